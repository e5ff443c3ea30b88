// Input costs against plain baselines measured in the same run.
//
// UiRaycast: the UI raycaster over a canvas of 1,000 graphics (a 40 x 25 grid of 30 x 25 boxes,
// every point over one), 256 points per iteration, beside a raw loop that tests the same points
// against the same 1,000 rectangles and keeps the hits in a reused list. "allocs_per_raycast"
// must be 0.
// ParseScript: a 10,000-record script read line by line into records (QXInputEvent::FromJson)
// beside RapidJSON parsing the same lines into one reused document.
// Replay: those records (taps on a button, no delays) replayed one per frame through the
// recording module, beside the standard module stepping the same taps fed as real input; the
// figure is per record.
// RecordHover / RecordDrag: one frame of pointer motion (hovering, or dragging with the button
// held) through the recording module while recording, beside the standard module; the
// "allocs_per_step" counters must be 0.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/paired.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/player.h"
#include "engine/input/input.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/graphic_raycaster.h"
#include "engine/ui/rect_transform.h"
#include "host/input/qx_input_manager.h"

namespace {

using TestInput::QXInputEvent;
using TestInput::QXInputManager;

class StepClock : public engine::Clock {
 public:
  double Now() override { return now; }
  double now = 0.0;
};

// A player with an overlay canvas under "UIRoot(Clone)", an event system with the standard
// module, and a button.
struct World {
  std::unique_ptr<engine::Player> player;
  StepClock* clock = nullptr;
  engine::SceneObject* canvasObject = nullptr;
  engine::GraphicRaycaster* raycaster = nullptr;
  engine::SceneObject* eventSystemObject = nullptr;
  engine::SceneObject* button = nullptr;

  World() {
    engine::Input::Reset();
    engine::Input::SetMousePresent(true);
    engine::Screen::SetResolution(1280, 720);
    auto c = std::make_unique<StepClock>();
    clock = c.get();
    player = std::make_unique<engine::Player>(std::move(c));
    engine::SceneObject* root = engine::SceneObject::Create("UIRoot(Clone)");
    canvasObject = engine::SceneObject::Create("Canvas");
    canvasObject->transform().SetParent(&root->transform(), false);
    canvasObject->AddComponent<engine::RectTransform>();
    canvasObject->AddComponent<engine::Canvas>();
    raycaster = canvasObject->AddComponent<engine::GraphicRaycaster>();
    eventSystemObject = engine::SceneObject::Create("EventSystem");
    eventSystemObject->AddComponent<engine::EventSystem>();
    eventSystemObject->AddComponent<engine::StandaloneInputModule>();
    button = Box("button", {100, 100}, {200, 200});
    Frame();
  }
  ~World() {
    QXInputManager::Instance().Reset();
    player.reset();
    engine::Input::Reset();
  }
  engine::SceneObject* Box(const std::string& name, glm::vec2 min, glm::vec2 size) {
    engine::SceneObject* o = engine::SceneObject::Create(name);
    o->transform().SetParent(&canvasObject->transform(), false);
    auto* rect = o->AddComponent<engine::RectTransform>();
    rect->anchorMin = rect->anchorMax = rect->pivot = glm::vec2(0.0f);
    rect->anchoredPosition = min;
    rect->sizeDelta = size;
    o->AddComponent<engine::Graphic>();
    return o;
  }
  void Frame() {
    clock->now += 1.0 / 60.0;
    player->Step();
  }
};

// ---- UI raycast over 1,000 graphics

constexpr int kColumns = 40, kRows = 25, kPoints = 256;

glm::vec2 PointAt(int i) { return {15.0f + static_cast<float>((i * 37) % kColumns) * 30.0f + 3.0f, 12.0f + static_cast<float>((i * 11) % kRows) * 25.0f + 2.0f}; }

void UiRaycast(benchmark::State& state) {
  World w;
  w.button->SetActive(false);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c)
      w.Box("cell", {15.0f + static_cast<float>(c) * 30.0f, 12.0f + static_cast<float>(r) * 25.0f}, {30.0f, 25.0f});
  w.Frame();
  engine::PointerEventData e;
  std::vector<engine::RaycastResult> results;
  results.reserve(16);
  std::size_t hits = 0;
  w.raycaster->Raycast(e, results);  // warm the raycaster's own list
  const auto before = vorlan::bench::CppAllocations();
  long long casts = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) {
      results.clear();
      e.position = PointAt(i);
      w.raycaster->Raycast(e, results);
      hits += results.size();
    }
    casts += kPoints;
  }
  const auto allocs = vorlan::bench::CppAllocations() - before;
  state.counters["allocs_per_raycast"] = casts ? static_cast<double>(allocs) / static_cast<double>(casts) : 0.0;
  state.counters["hits_per_raycast"] = casts ? static_cast<double>(hits) / static_cast<double>(casts) : 0.0;
}

void RawRectangles(benchmark::State& state) {
  struct Box {
    glm::vec2 min, max;
    int depth;
  };
  std::vector<Box> boxes;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      const glm::vec2 min(15.0f + static_cast<float>(c) * 30.0f, 12.0f + static_cast<float>(r) * 25.0f);
      boxes.push_back({min, min + glm::vec2(30.0f, 25.0f), static_cast<int>(boxes.size())});
    }
  std::vector<const Box*> hits;
  hits.reserve(16);
  std::size_t total = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) {
      hits.clear();
      const glm::vec2 p = PointAt(i);
      for (const Box& b : boxes)
        if (p.x >= b.min.x && p.y >= b.min.y && p.x <= b.max.x && p.y <= b.max.y) hits.push_back(&b);
      total += hits.size();
    }
    benchmark::DoNotOptimize(total);
  }
}

// ---- a 10,000-record script

constexpr int kRecords = 10000;

std::vector<std::string> ScriptLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < kRecords; ++i) {
    QXInputEvent e;
    e.state = i % 2 == 0 ? "pressed" : "released";
    e.path = "/UIRoot(Clone)/Canvas/button";
    e.time = 0.0f;
    e.position = {100.0f + static_cast<float>(i % 7), 100.0f};
    lines.push_back(e.ToJson());
  }
  return lines;
}

const std::vector<std::string>& Lines() {
  static const std::vector<std::string> lines = ScriptLines();
  return lines;
}

void ParseScript(benchmark::State& state) {
  const auto& lines = Lines();
  std::vector<QXInputEvent> records(lines.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < lines.size(); ++i) benchmark::DoNotOptimize(records[i].FromJson(lines[i]));
  }
}

void RapidJsonAlone(benchmark::State& state) {
  const auto& lines = Lines();
  rapidjson::Document doc;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      doc.Parse(line.data(), line.size());
      benchmark::DoNotOptimize(doc.HasParseError());
    }
  }
}

// ---- replay against the standard module

void Replay(benchmark::State& state) {
  World w;
  std::vector<QXInputEvent> script;
  for (const std::string& line : Lines()) {
    script.emplace_back();
    script.back().FromJson(line);
  }
  auto& m = QXInputManager::Instance();
  long long records = 0;
  for (auto _ : state) {
    bool done = false;
    if (!m.StartReplay(script, [&](bool, const std::string&) { done = true; })) state.SkipWithError("replay refused");
    while (!done) w.Frame();
    w.Frame();  // the standard module takes over again
    records += kRecords;
  }
  state.SetItemsProcessed(records);
}

void StandardTaps(benchmark::State& state) {
  World w;
  long long records = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRecords; ++i) {
      if (i % 2 == 0) engine::Input::FeedMouseMotion({200.0f + static_cast<float>(i % 7), 200.0f});
      engine::Input::FeedMouseButton(0, i % 2 == 0);
      w.Frame();
    }
    w.Frame();
    records += kRecords;
  }
  state.SetItemsProcessed(records);
}

// ---- recording steps against the standard module

constexpr int kSteps = 1000;

template <bool kRecord, bool kDrag>
void MotionSteps(benchmark::State& state) {
  World w;
  std::size_t blocks = 0;
  if (kRecord) {
    QXInputManager::Instance().StartRecord([&](const std::string&) { ++blocks; });
    w.Frame();
  }
  engine::Input::FeedMouseMotion({150.0f, 150.0f});
  if (kDrag) engine::Input::FeedMouseButton(0, true);
  w.Frame();
  for (int i = 0; i < 4; ++i) {  // past the drag threshold: the drag is under way
    engine::Input::FeedMouseMotion({160.0f + 10.0f * static_cast<float>(i), 150.0f});
    w.Frame();
  }
  const auto before = vorlan::bench::CppAllocations();
  long long steps = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSteps; ++i) {
      engine::Input::FeedMouseMotion({120.0f + static_cast<float>(i % 100), 150.0f + static_cast<float>(i % 50)});
      w.Frame();
    }
    steps += kSteps;
  }
  const auto allocs = vorlan::bench::CppAllocations() - before;
  state.counters["allocs_per_step"] = steps ? static_cast<double>(allocs) / static_cast<double>(steps) : 0.0;
  benchmark::DoNotOptimize(blocks);
}

}  // namespace

int main(int argc, char** argv) {
  engine::Log::SetErrorsOnly(true);  // the replay's progress lines are not what is measured
  engine::Log::SetStderr(false);
  Lines();
  using vorlan::bench::RegisterPairs;
  auto micro = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMicrosecond); };
  auto milli = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); };
  RegisterPairs("UiRaycast", &UiRaycast, &RawRectangles, {}, vorlan::bench::kDefaultPairs, micro);
  RegisterPairs("ParseScript", &ParseScript, &RapidJsonAlone, {}, vorlan::bench::kDefaultPairs, milli);
  RegisterPairs("Replay", &Replay, &StandardTaps, {}, vorlan::bench::kDefaultPairs, milli);
  RegisterPairs("RecordHover", &MotionSteps<true, false>, &MotionSteps<false, false>, {}, vorlan::bench::kDefaultPairs, milli);
  RegisterPairs("RecordDrag", &MotionSteps<true, true>, &MotionSteps<false, true>, {}, vorlan::bench::kDefaultPairs, milli);
  benchmark::Initialize(&argc, argv);
  vorlan::bench::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("raw rectangle loop / UI raycast over 1,000 graphics (time ratio)", "UiRaycast", "at least 0.5");
  reporter.PrintRatio("RapidJSON alone / parsing a 10,000-record script", "ParseScript", "at least 0.67");
  reporter.PrintRatio("standard module / replay, per record", "Replay", "at least 0.5");
  reporter.PrintRatio("standard module / recording, hover steps", "RecordHover", "at least 0.67");
  reporter.PrintRatio("standard module / recording, drag steps", "RecordDrag", "at least 0.67");
  benchmark::Shutdown();
  return 0;
}
