// Pictures from LoadUrlImage's disk copies: 200 different 256x256 PNGs answered from the disk
// cache (memory cache emptied before each pass), beside reading the same files and decoding
// them with the same decoder. Target: at most 1.15 times the plain reads (ratio >= 0.87).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "bench/paired.h"
#include "engine/core/clock.h"
#include "engine/core/file_util.h"
#include "engine/core/paths.h"
#include "engine/core/player.h"
#include "host/content/path_helper.h"
#include "host/url_image/load_url_image.h"
#include "engine/content/content_fixture.h"

namespace {

namespace fs = std::filesystem;
constexpr int kImages = 200;

// Owns the scratch directory and the player, and writes the picture files both benchmarks read.
// The process id in the name keeps two runs at once from deleting each other's files, as the
// constructor and destructor both remove the whole directory.
struct Rig {
  fs::path dir = fs::temp_directory_path() / ("vorlan-url-image-bench-" + std::to_string(::getpid()));
  std::unique_ptr<engine::Player> player;
  std::vector<std::string> urls;
  std::vector<std::string> paths;

  Rig() {
    fs::remove_all(dir);
    engine::Paths::Configure({dir / "data", dir / "app", dir / "res"});
    player = std::make_unique<engine::Player>(std::make_unique<engine::ManualClock>());
    vorlan::PathHelper::Init();
    for (int i = 0; i < kImages; ++i) {
      urls.push_back("https://img.vorlan.invalid/avatar/" + std::to_string(i) + ".png");
      // Each file goes where the loader itself says the copy of that URL belongs, so no download
      // is needed. Names under .invalid never resolve.
      paths.push_back(vorlan::LoadUrlImage::GetLocalPath(urls.back()));
      engine::WriteFileAtomic(paths.back(), vorlan::test::Png(256, 256, static_cast<unsigned char>(i)));
    }
  }
  ~Rig() {
    // The loader is reset while the player still exists, and the files go last.
    vorlan::LoadUrlImage::ResetForTests();
    player.reset();
    fs::remove_all(dir);
  }
};

// Built by whichever benchmark runs first, ahead of its timed loop, and destroyed when the program
// exits.
Rig& TheRig() {
  static Rig rig;
  return rig;
}

void FromDiskCache(benchmark::State& state) {
  Rig& rig = TheRig();
  vorlan::LoadUrlImage& loader = *vorlan::LoadUrlImage::Instance();
  int ok = 0;
  for (auto _ : state) {
    vorlan::LoadUrlImage::ResetForTests();
    for (const auto& url : rig.urls)
      loader.LoadSprite(url, [&ok](bool answer, std::shared_ptr<engine::Sprite>, std::int64_t) { ok += answer; }, true);
  }
  // The loop never steps the player, so only answers that arrive without a step are counted. Three
  // iterations need 3 * 200 = 600 good ones; fewer mark the run as failed.
  if (ok != kImages * static_cast<int>(state.iterations())) state.SkipWithError("a disk copy did not load");
}

void PlainReadAndDecode(benchmark::State& state) {
  Rig& rig = TheRig();
  for (auto _ : state) {
    for (const auto& path : rig.paths) {
      auto bytes = engine::ReadFile(path);
      auto texture = std::make_shared<engine::Texture2D>();
      // The read is checked first, so a missing file is never dereferenced.
      if (!bytes || !texture->LoadImage(*bytes)) state.SkipWithError("a file did not decode");
      benchmark::DoNotOptimize(texture->pixels().data());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  vorlan::bench::RegisterPairs("DiskCopies", &FromDiskCache, &PlainReadAndDecode, {}, vorlan::bench::kDefaultPairs,
                               [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); });
  benchmark::Initialize(&argc, argv);
  vorlan::bench::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Plain time over loader time: 40 ms against 46 ms gives 0.87, which is 1.15 times the plain
  // reads.
  reporter.PrintRatio("200 disk copies: plain read and decode / LoadUrlImage", "DiskCopies",
                      "at least 0.87, i.e. at most 1.15 times");
  benchmark::Shutdown();
  return 0;
}
