// Cost of the engine kinds a game's characters and lists are made of, and their heap
// allocations in steady state.
//
// Skeletons: one frame poses and draws 200 skeletons of 30 bones and 30 region attachments each,
// playing a looping animation that rotates every bone (linear and Bézier keys) and moves every
// third one: each renderer advances its animation state, applies the timelines to the setup
// pose, computes the bone world matrices and builds its quads. The baseline is the same bone
// transform arithmetic in a raw loop over flat arrays: for every bone, its rotation and offset
// interpolated between the same keys (the same curve function eases the Bézier segment), the
// local matrix composed with its parent's, and the four corners of each attachment transformed
// and placed by the object's matrix. Target: at most 2x the raw loop, 0 allocations.
//
// Scrolling: a recycling list of 10,000 rows 40 high in a 400-high viewport (40 kept beyond each
// edge) moves one screen a frame and jumps back to the top at the end, binding every row that
// comes in. The baseline finds the same rows by binary search over the same row starts and
// "binds" them (stores each index). Target: 0 allocations per frame after warm-up.
// Each figure is the median of interleaved pairs; "allocs_per_frame" comes from a replaced
// operator new.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/paired.h"
#include "engine/core/clock.h"
#include "engine/core/player.h"
#include "engine/core/scene_object.h"
#include "engine/skeletal/skeleton_renderer.h"
#include "engine/ui/recycling_view.h"

namespace {

constexpr int kSkeletons = 200;
constexpr int kBones = 30;
constexpr float kDt = 1.0f / 60.0f;

// A tree of 30 bones (bone i hangs from bone (i - 1) / 2), one attachment per bone, and a
// 1-second loop rotating every bone and moving every third.
std::string SkeletonJson() {
  std::string bones, slots, attachments, timelines;
  for (int i = 0; i < kBones; ++i) {
    const std::string name = "b" + std::to_string(i);
    bones += (i ? "," : "") + std::string("{\"name\":\"") + name + "\"" +
             (i ? ",\"parent\":\"b" + std::to_string((i - 1) / 2) + "\",\"x\":10,\"rotation\":15" : "") + "}";
    slots += (i ? "," : "") + std::string("{\"name\":\"s") + std::to_string(i) + "\",\"bone\":\"" + name +
             "\",\"attachment\":\"a\"}";
    attachments +=
        (i ? "," : "") + std::string("\"s") + std::to_string(i) + "\":{\"a\":{\"x\":5,\"width\":10,\"height\":4}}";
    timelines += (i ? "," : "") + std::string("\"") + name +
                 "\":{\"rotate\":[{\"time\":0,\"angle\":0},{\"time\":0.5,\"angle\":30,\"curve\":[0.25,0,0.75,1]},"
                 "{\"time\":1,\"angle\":0}]" +
                 (i % 3 == 0 ? ",\"translate\":[{\"time\":0,\"x\":0,\"y\":0},{\"time\":1,\"x\":4,\"y\":2}]" : "") + "}";
  }
  return "{\"bones\":[" + bones + "],\"slots\":[" + slots + "],\"attachments\":{" + attachments +
         "},\"animations\":{\"move\":{\"bones\":{" + timelines + "}}}}";
}

void SetCounters(benchmark::State& state, long long frames, long long allocs) {
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0;
}

void Skeletons(benchmark::State& state) {
  engine::Player player(std::make_unique<engine::ManualClock>());
  std::string error;
  auto data = engine::skeletal::SkeletonData::Parse(SkeletonJson(), &error);
  if (!data) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<engine::skeletal::SkeletonRenderer*> renderers;
  for (int i = 0; i < kSkeletons; ++i) {
    auto* r = engine::SceneObject::Create("skeleton")->AddComponent<engine::skeletal::SkeletonRenderer>();
    r->SetSkeletonData(data);
    r->state()->SetAnimation(0, "move", true)->trackTime();
    renderers.push_back(r);
  }
  for (int i = 0; i < 3; ++i)
    for (auto* r : renderers) r->Pose(kDt);  // start events delivered, lists settled
  long long frames = 0;
  const auto before = static_cast<long long>(vorlan::bench::CppAllocations());
  for (auto _ : state) {
    for (auto* r : renderers) r->Pose(kDt);
    benchmark::DoNotOptimize(renderers.back()->quads().data());
    ++frames;
  }
  SetCounters(state, frames, static_cast<long long>(vorlan::bench::CppAllocations()) - before);
}

struct RawSkeleton {
  float time = 0;
  float rotation[kBones], a[kBones], b[kBones], c[kBones], d[kBones], x[kBones], y[kBones];
  float corners[kBones][8];
};

void RawSkeletons(benchmark::State& state) {
  std::vector<RawSkeleton> skeletons(kSkeletons);
  engine::skeletal::Curve linear, bezier;
  bezier.SetBezier(0.25f, 0, 0.75f, 1);
  const engine::skeletal::Curve* curves[2] = {&linear, &bezier};
  const float times[3] = {0, 0.5f, 1}, angles[3] = {0, 30, 0};
  const glm::mat4 toWorld(1.0f);
  constexpr float kRad = std::numbers::pi_v<float> / 180.0f;
  long long frames = 0;
  for (auto _ : state) {
    for (RawSkeleton& s : skeletons) {
      s.time = std::fmod(s.time + kDt, 1.0f);
      for (int i = 0; i < kBones; ++i) {
        const int k = s.time < times[1] ? 0 : 1;  // each bone's own keys
        const float p = curves[k]->Apply((s.time - times[k]) / (times[k + 1] - times[k]));
        const float angle = angles[k] + (angles[k + 1] - angles[k]) * p;
        const float r = ((i ? 15.0f : 0.0f) + angle) * kRad;
        const float cos = std::cos(r), sin = std::sin(r);
        const float lx = (i ? 10.0f : 0.0f) + (i % 3 == 0 ? 4 * s.time : 0.0f), ly = i % 3 == 0 ? 2 * s.time : 0.0f;
        float pa = 1, pb = 0, pc = 0, pd = 1, px = 0, py = 0;
        if (i) {
          const int q = (i - 1) / 2;
          pa = s.a[q], pb = s.b[q], pc = s.c[q], pd = s.d[q], px = s.x[q], py = s.y[q];
        }
        s.a[i] = pa * cos + pb * sin;
        s.b[i] = -pa * sin + pb * cos;
        s.c[i] = pc * cos + pd * sin;
        s.d[i] = -pc * sin + pd * cos;
        s.x[i] = pa * lx + pb * ly + px;
        s.y[i] = pc * lx + pd * ly + py;
        const float local[8] = {0, -2, 0, 2, 10, 2, 10, -2};
        for (int v = 0; v < 4; ++v) {
          const glm::vec4 world = toWorld * glm::vec4(s.a[i] * local[2 * v] + s.b[i] * local[2 * v + 1] + s.x[i],
                                                      s.c[i] * local[2 * v] + s.d[i] * local[2 * v + 1] + s.y[i], 0, 1);
          s.corners[i][2 * v] = world.x;
          s.corners[i][2 * v + 1] = world.y;
        }
      }
    }
    benchmark::DoNotOptimize(skeletons.back().corners[kBones - 1]);
    ++frames;
  }
  SetCounters(state, frames, 0);
}

constexpr int kRows = 10000;
constexpr float kRow = 40, kViewport = 400, kMargin = 40;

void Scroll(benchmark::State& state) {
  engine::Player player(std::make_unique<engine::ManualClock>());
  engine::SceneObject* object = engine::SceneObject::Create("list");
  object->AddComponent<engine::RectTransform>()->sizeDelta = {300, kViewport};
  auto* view = object->AddComponent<engine::RecyclingView>();
  view->itemSize = {300, kRow};
  view->margin = kMargin;
  std::vector<int> shown(kRows, 0);
  view->bind = [&shown](engine::RecyclingViewItem&, int index) { ++shown[static_cast<std::size_t>(index)]; };
  view->SetItemCount(kRows);
  auto step = [view] {
    if (view->scrollPosition() >= view->maxScroll())
      view->SetScrollPosition(0);
    else
      view->ScrollBy(kViewport);
  };
  for (int i = 0; i < 2 * kRows / 10 + 4; ++i) step();  // through the list once and back: the pool is full
  const int created = view->createdCount();
  long long frames = 0;
  const auto before = static_cast<long long>(vorlan::bench::CppAllocations());
  for (auto _ : state) {
    step();
    ++frames;
  }
  SetCounters(state, frames, static_cast<long long>(vorlan::bench::CppAllocations()) - before);
  state.counters["items"] = view->createdCount();
  if (view->createdCount() != created) state.SkipWithError("items were created after warm-up");
}

void RawScroll(benchmark::State& state) {
  std::vector<float> starts(kRows);
  for (int i = 0; i < kRows; ++i) starts[static_cast<std::size_t>(i)] = static_cast<float>(i) * kRow;
  std::vector<int> shown(kRows, 0);
  const float max = kRows * kRow - kViewport;
  float scroll = 0;
  long long frames = 0;
  for (auto _ : state) {
    scroll = scroll >= max ? 0 : std::min(max, scroll + kViewport);
    const auto first = std::upper_bound(starts.begin(), starts.end(), scroll - kMargin - kRow) - starts.begin();
    const auto last = std::lower_bound(starts.begin(), starts.end(), scroll + kViewport + kMargin) - starts.begin();
    for (auto i = first; i < last; ++i) ++shown[static_cast<std::size_t>(i)];
    benchmark::DoNotOptimize(shown.data());
    ++frames;
  }
  SetCounters(state, frames, 0);
}

}  // namespace

int main(int argc, char** argv) {
  vorlan::bench::RegisterPairs("Skeletons", &Skeletons, &RawSkeletons);
  vorlan::bench::RegisterPairs("Scroll", &Scroll, &RawScroll);
  benchmark::Initialize(&argc, argv);
  vorlan::bench::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("frame posing and drawing 200 skeletons of 30 bones / raw bone arithmetic", "Skeletons",
                      "at least 0.5, i.e. at most 2x");
  if (const double ratio = reporter.MedianRatio("Skeletons"); ratio > 0)
    std::printf("skeletons cost %.2fx the raw loop (target at most 2)\n", 1.0 / ratio);
  std::printf("skeleton allocations per frame: %.0f (target 0)\n", reporter.Counter("Skeletons", "allocs_per_frame"));
  reporter.PrintRatio("scrolling a 10,000-row list one screen a frame / raw row search", "Scroll", "none; for scale");
  std::printf("scroll allocations per frame: %.0f (target 0), items alive: %.0f\n",
              reporter.Counter("Scroll", "allocs_per_frame"), reporter.Counter("Scroll", "items"));
  benchmark::Shutdown();
  return 0;
}
