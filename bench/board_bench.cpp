// Board presentation hot paths against plain loops doing the same work, with heap
// allocations per frame in steady state (a replaced operator new; both must be 0).
//
// Culling: one visibility group evaluates 10,000 spheres, 100 of which cross the view's edge
// each frame; the baseline tests the same spheres against the same planes and compares with
// the stored states in a plain loop. ElementAnimations: 1,000 element animations (4 channels
// and 1 event at the end that restarts the animation) advanced per frame; the baseline
// evaluates the same curves and writes the same transforms. Repack: 300 pictures (20 to 120
// pixels a side) repacked into a 2048 element text sheet; the baseline clears a sheet of the
// same size and copies the same pictures row by row into the same places.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/paired.h"
#include "engine/core/clock.h"
#include "engine/core/message.h"
#include "engine/core/player.h"
#include "engine/motion/visibility_group.h"
#include "engine/render/camera.h"
#include "host/board/element_animation.h"
#include "host/board/element_text.h"

namespace {

constexpr int kSpheres = 10000;
constexpr int kMoving = 100;

// The player is the first member, so it exists before the constructor body creates the scene
// object.
struct CullScene {
  engine::Player player{std::make_unique<engine::ManualClock>()};
  engine::Camera* camera = nullptr;
  std::vector<engine::BoundingSphere> spheres;
  CullScene() {
    engine::SceneObject* object = engine::SceneObject::Create("camera");
    object->transform().SetPosition({0, 0, -10});
    camera = object->AddComponent<engine::Camera>();
    camera->orthographicSize = 50.0f;
    // Lays out 50 rows of 200 spheres one unit apart: sphere 0 is at (-100, -25) and sphere 9999
    // at (99, 24). With radius 0.4, neighbours don't touch.
    for (int i = 0; i < kSpheres; ++i)
      spheres.push_back({{static_cast<float>(i % 200) - 100.0f, static_cast<float>(i / 200) - 25.0f, 0.0f}, 0.4f});
  }
  // Moves 100 spheres in or out of view (the first 100 flip each frame).
  void Move(long long frame) {
    // Even frames, including frame 0, put the moving spheres at x 0; odd frames put them at x
    // 1000.
    const float x = frame % 2 ? 1000.0f : 0.0f;
    // The step of 97 spreads the moving spheres over the whole array, from index 0 to 99 * 97 =
    // 9603. Raising kMoving or the step must keep the last index below kSpheres.
    for (int i = 0; i < kMoving; ++i) spheres[static_cast<std::size_t>(i * 97)].position.x = x;
  }
};

// Turns totals into averages per frame, so 50 changes in 100 frames give 0.5. With no frames it
// reports 0 instead of dividing by zero.
void SetCounters(benchmark::State& state, long long frames, long long allocs, long long changes) {
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0;
  state.counters["changes_per_frame"] = frames ? static_cast<double>(changes) / static_cast<double>(frames) : 0;
}

void Culling(benchmark::State& state) {
  CullScene scene;
  auto group = engine::VisibilityGroup::Create();
  long long changes = 0;
  group->SetTargetCamera(scene.camera);
  // Move changes positions in place and the vector isn't resized after construction, so this
  // pointer stays valid for the whole run.
  group->SetBoundingSpheres(scene.spheres.data(), kSpheres);
  group->SetBoundingSphereCount(kSpheres);
  group->SetCallback([&](const engine::VisibilityGroup::StateChange&) { ++changes; });
  // The first evaluation happens before the timed loop, and changes is reset after it, so reports
  // of the initial states don't enter the average.
  group->Evaluate();
  long long frames = 0;
  changes = 0;
  // Read after the setup, so the difference taken at the end leaves out allocations made while
  // building the scene and the group.
  const long long before = static_cast<long long>(vorlan::bench::CppAllocations());
  for (auto _ : state) {
    scene.Move(frames++);
    group->Evaluate();
  }
  SetCounters(state, frames, static_cast<long long>(vorlan::bench::CppAllocations()) - before, changes);
}

void RawCulling(benchmark::State& state) {
  CullScene scene;
  // All spheres start as hidden, so the first frame counts every sphere in view as a change.
  std::vector<std::uint8_t> visible(kSpheres, 0);
  long long frames = 0, changes = 0;
  for (auto _ : state) {
    scene.Move(frames++);
    // Computed inside the loop, so the cost of getting the planes is part of the baseline's time.
    const auto planes = scene.camera->CalculateFrustumPlanes();
    for (int i = 0; i < kSpheres; ++i) {
      const engine::BoundingSphere& s = scene.spheres[static_cast<std::size_t>(i)];
      bool in = true;
      // A sphere is in view if its centre lies at most one radius outside each plane: with radius
      // 0.4, a distance of -0.3 passes and -0.5 fails. After a failure the remaining distances
      // aren't computed.
      for (const engine::Plane& p : planes) in = in && p.GetDistanceToPoint(s.position) >= -s.radius;
      if (in != (visible[static_cast<std::size_t>(i)] != 0)) {
        visible[static_cast<std::size_t>(i)] = in;
        ++changes;
      }
    }
    // Keeps the compiler from dropping the loop as work without a result.
    benchmark::DoNotOptimize(changes);
  }
  SetCounters(state, frames, 0, changes);
}

constexpr int kAnimations = 1000;

// The order of the channels matters: RawAnimations reads them by index as scale x, scale y,
// position y and position x. The Restart event sits at time 1, on the last key of the curves.
std::shared_ptr<vorlan::ElementAnimationData> AnimationData() {
  rapidjson::Document doc;
  doc.Parse(R"({"animation": [
      {"path": "icon", "property": "m_LocalScale.x", "curve": [{"time": 0, "value": 1}, {"time": 0.5, "value": 1.5}, {"time": 1, "value": 1}]},
      {"path": "icon", "property": "m_LocalScale.y", "curve": [{"time": 0, "value": 1}, {"time": 0.5, "value": 1.5}, {"time": 1, "value": 1}]},
      {"path": "icon", "property": "m_LocalPosition.y", "curve": [{"time": 0, "value": 0}, {"time": 0.3, "value": 0.4}, {"time": 1, "value": 0}]},
      {"path": "icon", "property": "m_LocalPosition.x", "curve": [{"time": 0, "value": 0}, {"time": 1, "value": 0.2}]}],
     "events": [{"func": "Restart", "time": 1}]})");
  auto data = vorlan::ReadElementAnimationData(doc, nullptr);
  // PlayAnimation is given this name, here and in Restarter, so the strings must stay equal.
  data->name = "Pop";
  return data;
}

// Receives the Restart event through the message registered in main and plays the same animation
// again on its own object, so the number of running animations stays at kAnimations. The player
// field is the animation component, not the engine::Player.
struct Restarter : engine::Behaviour {
  vorlan::ElementAnimation* player = nullptr;
  void Restart() { player->PlayAnimation(&sceneObject(), "Pop"); }
};

// The child must be called "icon", the path used by the curves, and must be the first child,
// because RawAnimations fetches it by index. Both callers construct a Player first.
std::vector<engine::SceneObject*> MakeElements() {
  std::vector<engine::SceneObject*> out;
  for (int i = 0; i < kAnimations; ++i) {
    engine::SceneObject* element = engine::SceneObject::Create("element");
    engine::SceneObject* icon = engine::SceneObject::Create("icon");
    icon->transform().SetParent(&element->transform());
    out.push_back(element);
  }
  return out;
}

constexpr float kDt = 1.0f / 60.0f;

void ElementAnimations(benchmark::State& state) {
  engine::Player player(std::make_unique<engine::ManualClock>());
  auto* anim = engine::SceneObject::Create("views")->AddComponent<vorlan::ElementAnimation>();
  anim->animations = {AnimationData()};
  for (engine::SceneObject* element : MakeElements()) {
    // The target is set before the animation starts, so it is in place when the first Restart
    // arrives.
    element->AddComponent<Restarter>()->player = anim;
    anim->PlayAnimation(element, "Pop");
  }
  // 120 steps of 1/60 s make 2 s, twice the length of the 1 s animation.
  for (int i = 0; i < 120; ++i) anim->Advance(kDt);  // every entry restarted once: lists pooled
  long long frames = 0;
  const long long before = static_cast<long long>(vorlan::bench::CppAllocations());
  for (auto _ : state) {
    anim->Advance(kDt);
    ++frames;
  }
  SetCounters(state, frames, static_cast<long long>(vorlan::bench::CppAllocations()) - before, 0);
}

void RawAnimations(benchmark::State& state) {
  engine::Player player(std::make_unique<engine::ManualClock>());
  const auto data = AnimationData();
  // Replaces the component's bookkeeping with the least the work needs: the transform to write and
  // a time per element.
  struct Item {
    engine::Transform* icon;
    float time;
  };
  std::vector<Item> items;
  for (engine::SceneObject* element : MakeElements()) items.push_back({element->transform().GetChild(0), 0.0f});
  long long frames = 0;
  for (auto _ : state) {
    for (Item& item : items) {
      item.time += kDt;
      // Whole vectors are read first because the setters take whole vectors; this keeps the z
      // values, which no curve drives.
      glm::vec3 s = item.icon->localScale(), p = item.icon->localPosition();
      s.x = data->animation[0].curve.Evaluate(item.time);
      s.y = data->animation[1].curve.Evaluate(item.time);
      p.y = data->animation[2].curve.Evaluate(item.time);
      p.x = data->animation[3].curve.Evaluate(item.time);
      item.icon->SetLocalScale(s);
      item.icon->SetLocalPosition(p);
      // Checked after the writes, so the values at the end of the curves still reach the transform
      // before the time starts again from 0.
      if (item.time >= data->length) item.time = 0.0f;
    }
    // Makes the compiler treat the written transforms as observed, so the writes can't be removed.
    benchmark::ClobberMemory();
    ++frames;
  }
  SetCounters(state, frames, 0, 0);
}

constexpr int kPictures = 300;
constexpr int kSheet = 2048;

// Sizes come from the index, so both repack benchmarks get identical pictures. The remainder is 0
// to 100, giving sides of 20 to 120: picture 1 is 57 x 73 and picture 3 is 30 x 78.
std::vector<std::shared_ptr<engine::Sprite>> Pictures() {
  std::vector<std::shared_ptr<engine::Sprite>> out;
  for (int i = 0; i < kPictures; ++i) {
    const int w = 20 + (i * 37) % 101, h = 20 + (i * 53) % 101;
    auto texture = engine::Texture2D::Create(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) texture->SetPixel(x, y, glm::u8vec4(x, y, i % 256, 255));
    out.push_back(engine::Sprite::Create(texture, {0, 0, static_cast<float>(w), static_cast<float>(h)}, {0.5f, 0.5f}));
  }
  return out;
}

void Repack(benchmark::State& state) {
  engine::Player player(std::make_unique<engine::ManualClock>());
  engine::SceneObject* object = engine::SceneObject::Create("ElementTextManager");
  // The object is inactive while the component is added and its size is set, so the manager is
  // activated with kSheet already in place.
  object->SetActive(false);
  auto* manager = object->AddComponent<vorlan::ElementTextManager>();
  manager->m_maxSize = kSheet;
  object->SetActive(true);
  const auto pictures = Pictures();
  for (int i = 0; i < kPictures; ++i) {
    const std::string name = "picture" + std::to_string(i);
    manager->RetainSprite(name);  // no picture table here: the run ends at once with nothing
    manager->AdoptSprite(name, pictures[static_cast<std::size_t>(i)]);
  }
  // Packs once outside the timing to prove that the pictures fit. On failure the benchmark is
  // marked as an error and the loop below doesn't run.
  if (!manager->PackAll(true)) state.SkipWithError("300 pictures do not fit");
  long long frames = 0;
  for (auto _ : state) {
    manager->PackAll(true);
    ++frames;
  }
  // kIsRate divides the total by the elapsed time, so 10 frames in one second give 3000 pictures
  // per second.
  state.counters["pictures_per_second"] = benchmark::Counter(static_cast<double>(frames) * kPictures, benchmark::Counter::kIsRate);
  // This and the next counter are fixed zeros, not measurements.
  state.counters["allocs_per_frame"] = 0;
  state.counters["changes_per_frame"] = 0;
}

// The places are found once before the timing, so the loop measures only clearing and copying, not
// the search for free space.
void RawRepack(benchmark::State& state) {
  engine::Player player(std::make_unique<engine::ManualClock>());
  const auto pictures = Pictures();
  vorlan::ShelfPacker packer(kSheet, kSheet);
  std::vector<vorlan::IntRect> places;
  for (const auto& p : pictures) {
    vorlan::IntRect rect;
    packer.FindEmptySpace({p->texture()->width(), p->texture()->height()}, rect);
    places.push_back(rect);
  }
  // Four bytes per pixel make 2048 * 2048 * 4 = 16,777,216 bytes; the cast makes the product a
  // size_t calculation.
  std::vector<std::uint8_t> sheet(static_cast<std::size_t>(kSheet) * kSheet * 4);
  long long frames = 0;
  for (auto _ : state) {
    std::fill(sheet.begin(), sheet.end(), 0);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      const engine::Texture2D& t = *pictures[i]->texture();
      const vorlan::IntRect& r = places[i];
      // Rows are copied one at a time because picture and sheet differ in row length. For a place
      // at x 10, y 5, row 2 starts at byte ((5 + 2) * 2048 + 10) * 4 = 57,384 of the sheet.
      for (int y = 0; y < r.height; ++y)
        std::copy_n(t.pixels().data() + static_cast<std::size_t>(y) * t.width() * 4, static_cast<std::size_t>(r.width) * 4,
                    sheet.data() + (static_cast<std::size_t>(r.y + y) * kSheet + static_cast<std::size_t>(r.x)) * 4);
    }
    benchmark::DoNotOptimize(sheet.data());
    benchmark::ClobberMemory();
    ++frames;
  }
  state.counters["pictures_per_second"] = benchmark::Counter(static_cast<double>(frames) * kPictures, benchmark::Counter::kIsRate);
  state.counters["allocs_per_frame"] = 0;
  state.counters["changes_per_frame"] = 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the benchmarks run, because the animation event finds Restart by this name.
  engine::Messages::Register<Restarter>("Restart", &Restarter::Restart);
  // The number in braces becomes part of the result name, as in "Culling/10000". The benchmark
  // functions use the constants directly, so changing one also means changing the names looked up
  // below.
  vorlan::bench::RegisterPairs("Culling", &Culling, &RawCulling, {kSpheres});
  vorlan::bench::RegisterPairs("ElementAnimations", &ElementAnimations, &RawAnimations, {kAnimations});
  vorlan::bench::RegisterPairs("Repack", &Repack, &RawRepack, {kPictures});
  benchmark::Initialize(&argc, argv);
  vorlan::bench::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The reporter gathers its figures during the run, so ratios and counters can be asked for only
  // after it.
  reporter.PrintRatio("culling 10,000 spheres, 1 % changing / raw loop over the same spheres and planes",
                      "Culling/10000", "at least 0.8");
  std::printf("culling allocations per frame: %.0f (target 0)\n", reporter.Counter("Culling/10000", "allocs_per_frame"));
  reporter.PrintRatio("1,000 element animations / raw evaluation of the same curves", "ElementAnimations/1000",
                      "at least 0.5");
  std::printf("animation allocations per frame: %.0f (target 0)\n",
              reporter.Counter("ElementAnimations/1000", "allocs_per_frame"));
  reporter.PrintRatio("repack of 300 pictures into a 2048 sheet / the same copies in a plain loop", "Repack/300",
                      "at least 0.8");
  std::printf("repack: %.0f pictures per second\n", reporter.Counter("Repack/300", "pictures_per_second"));
  benchmark::Shutdown();
  return 0;
}
