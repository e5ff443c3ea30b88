// UIOutline::ModifyMesh on 1,000 glyph quads beside a pass-through modifier that makes the same
// copies (the mesh to a triangle list and back) without growing anything. Both refill the
// helper from the same quads each iteration; allocations are counted over the timed loop.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "allocation_counter.h"
#include "engine/core/clock.h"
#include "engine/core/player.h"
#include "engine/core/scene_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "host/ui/ui_outline.h"
#include "paired.h"

namespace {

// This is also the argument given to RegisterPairs, which puts it in the name "ModifyMesh/1000".
// main() spells that name out in its lookups, so a new count must be changed there too. Run()
// never reads the argument.
constexpr int kQuads = 1000;

class PassThrough : public engine::IMeshModifier {
 public:
  void ModifyMesh(engine::VertexHelper& vh) override {
    vh.GetUIVertexStream(list_);
    vh.AddUIVertexTriangleStream(list_);
  }

 private:
  // Kept between calls so that its storage can be reused; a local vector would have to allocate on
  // each call.
  std::vector<engine::UIVertex> list_;
};

void Fill(engine::VertexHelper& vh) {
  vh.Clear();
  for (int q = 0; q < kQuads; ++q) {
    // A grid of 50 quads per row, texture cells in rows of 40. Quad 61 is column 11 of row 1, so x
    // = 264 and y = 30, with u = 21/40 = 0.525 and v = 1/40 = 0.025. The row divisions stay in
    // integers before the cast, or the rows would slant.
    const float x = static_cast<float>(q % 50) * 24.0f, y = static_cast<float>(q / 50) * 30.0f;
    const float u = static_cast<float>(q % 40) / 40.0f, v = static_cast<float>(q / 40) / 40.0f;
    engine::UIVertex quad[4];
    const glm::vec2 corners[4] = {{0, 0}, {0, 28}, {20, 28}, {20, 0}};
    for (int k = 0; k < 4; ++k) {
      quad[k].position = glm::vec3(x + corners[k].x, y + corners[k].y, 0.0f);
      quad[k].uv0 = glm::vec4(u + corners[k].x / 1000.0f, v + corners[k].y / 1000.0f, 0.0f, 0.0f);
    }
    vh.AddUIVertexQuad(quad);
  }
}

void Run(benchmark::State& state, engine::IMeshModifier& modifier) {
  engine::VertexHelper vh;
  Fill(vh);
  modifier.ModifyMesh(vh);  // warm: every buffer at its size
  Fill(vh);
  long long iterations = 0;
  const auto before = vorlan::bench::CppAllocations();
  for (auto _ : state) {
    // ModifyMesh rewrites the helper in place, so without a refill each pass would take the
    // previous output as its input. The refill is timed on both sides of the pair.
    Fill(vh);
    modifier.ModifyMesh(vh);
    benchmark::DoNotOptimize(vh.vertices().data());
    ++iterations;
  }
  const auto allocs = vorlan::bench::CppAllocations() - before;
  state.counters["allocs_per_call"] = iterations ? static_cast<double>(allocs) / static_cast<double>(iterations) : 0;
}

engine::Player* g_player = nullptr;
// The registered benchmark functions take only the state, so Outline() reaches the component
// through this pointer; main() sets it before the run.
vorlan::UIOutline* g_outline = nullptr;

void Outline(benchmark::State& state) { Run(state, *g_outline); }

void PassThroughCopies(benchmark::State& state) {
  PassThrough pass;
  Run(state, pass);
}

}  // namespace

int main(int argc, char** argv) {
  auto player = std::make_unique<engine::Player>(std::make_unique<engine::ManualClock>());
  g_player = player.get();
  engine::SceneObject* object = engine::SceneObject::Create("Outlined");
  object->AddComponent<engine::RectTransform>();
  object->AddComponent<engine::Graphic>();
  g_outline = object->AddComponent<vorlan::UIOutline>();
  g_outline->SetWidth(2);

  vorlan::bench::RegisterPairs("ModifyMesh", &Outline, &PassThroughCopies, {kQuads});
  benchmark::Initialize(&argc, argv);
  vorlan::bench::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("UIOutline.ModifyMesh on 1,000 quads / a pass-through making the same copies", "ModifyMesh/1000",
                      "at least 0.333, i.e. at most 3x");
  const double ratio = reporter.MedianRatio("ModifyMesh/1000");
  // The ratio is pass-through time over outline time, so 0.5 prints as 2.00x. The test also keeps
  // a zero ratio out of the division.
  if (ratio > 0) std::printf("the outline costs %.2fx the pass-through (target at most 3)\n", 1.0 / ratio);
  std::printf("allocations per call: %.0f (target 0)\n", reporter.Counter("ModifyMesh/1000", "allocs_per_call"));
  return 0;
}
