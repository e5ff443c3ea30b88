// The bundle cache tools over 10,000 cached bundles (16-digit names, 32-digit hashes, one in a
// hundred with a stale "__data.part<n>" beside it): the listing, the occupied size and the
// listing text, each paired per round with a plain recursive walk that sums every file's size.
// The tools walk two levels and look up one file per hash folder, so each should take at most
// the plain walk's time (ratio walk / tool at least 1).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "bench/paired.h"
#include "engine/content/content_system.h"
#include "engine/core/clock.h"
#include "engine/core/file_util.h"
#include "engine/core/log.h"
#include "engine/core/player.h"
#include "engine/core/scene_object.h"
#include "host/content/download_manager.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBundles = 10000;

struct Fixture {
  fs::path base;
  fs::path root;
  std::unique_ptr<engine::Player> player;
  DownloadManager* manager = nullptr;
  bool ready = false;
};

Fixture& F() {
  static Fixture f;
  return f;
}

std::string Hex(std::mt19937_64& rng, int digits) {
  static const char* kDigits = "0123456789abcdef";
  std::string s(static_cast<std::size_t>(digits), '0');
  for (char& c : s) c = kDigits[rng() % 16];
  return s;
}

// The content system's cache root is set by Initialize (its catalog is missing here, which
// does not matter); the stale temporaries are planted after its start-up sweep.
bool Setup() {
  Fixture& f = F();
  std::random_device rd;
  f.base = fs::temp_directory_path() / ("vorlan-bundle-cache-bench-" + std::to_string(rd()));
  engine::ContentSettings settings;
  settings.appDataPath = f.base / "app";
  settings.writablePath = f.base / "data";
  f.player = std::make_unique<engine::Player>(std::make_unique<engine::ManualClock>());
  DownloadManager::remoteLoadPathPrefix = "http://remote.vorlan.invalid";
  f.manager = engine::SceneObject::Create("dm")->AddComponent<DownloadManager>();
  auto init = engine::ContentSystem::Initialize(settings);
  for (int i = 0; i < 100000 && !init.IsDone(); ++i) f.player->Step();
  if (!init.IsDone()) return false;
  f.root = engine::ContentSystem::BundleCacheRoot();
  std::mt19937_64 rng(12345);
  const std::string bytes(256, 'b');
  for (int i = 0; i < kBundles; ++i) {
    const fs::path folder = f.root / Hex(rng, 16) / Hex(rng, 32);
    if (!engine::WriteFileAtomic(folder / "__data", bytes)) return false;
    if (i % 100 == 0 && !engine::WriteFileAtomic(folder / ("__data.part" + std::to_string(i)), bytes)) return false;
  }
  return f.ready = engine::ContentSystem::bundleCache().List().size() == kBundles;
}

std::uint64_t PlainWalk(const fs::path& root) {
  std::uint64_t total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) total += it->file_size(ec);
  return total;
}

bool Ready(benchmark::State& state) {
  if (!F().ready) state.SkipWithError("no bundle cache fixture");
  return F().ready;
}

void Walk(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(PlainWalk(F().root));
}

void List(benchmark::State& state) {
  if (!Ready(state)) return;
  std::vector<CachedAssetBundleInfo> bundles;
  for (auto _ : state) {
    bundles.clear();
    F().manager->GetCachedAssetBundles(bundles);
    benchmark::DoNotOptimize(bundles.data());
  }
  state.counters["bundles"] = static_cast<double>(bundles.size());
}

void Size(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(F().manager->GetCachedAssetBundlesSize());
}

void Text(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(F().manager->GetCachedAssetBundleInfo());
}

void Tune(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->MinTime(0.2); }

}  // namespace

int main(int argc, char** argv) {
  const bool ready = Setup();
  if (!ready) std::fprintf(stderr, "bundle cache fixture could not be built under %s\n", F().base.c_str());
  engine::Log::SetStderr(false);  // the size logs its MB line on every iteration
  vorlan::bench::RegisterPairs("List", &List, &Walk, {}, vorlan::bench::kDefaultPairs, Tune);
  vorlan::bench::RegisterPairs("Size", &Size, &Walk, {}, vorlan::bench::kDefaultPairs, Tune);
  vorlan::bench::RegisterPairs("Text", &Text, &Walk, {}, vorlan::bench::kDefaultPairs, Tune);
  benchmark::Initialize(&argc, argv);
  vorlan::bench::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("list of 10,000 bundles / plain recursive walk", "List", "at least 1 (at most 1.0 times the walk)");
  reporter.PrintRatio("occupied size / plain recursive walk", "Size", "at least 1");
  reporter.PrintRatio("listing text / plain recursive walk", "Text", "at least 1");
  engine::ContentSystem::Shutdown();
  F().player.reset();
  std::error_code ec;
  fs::remove_all(F().base, ec);
  return ready ? 0 : 1;
}
