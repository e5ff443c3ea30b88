// A recorded script from anywhere: every line goes through the record parser (a refused line
// changes nothing), and the accepted records are replayed over a small UI. The replay must end
// (finish listener called) within a bound of frames: retries, corrections and steps back are
// each limited, so a script that loops for ever is a fault. Delays are clamped to half a second
// so the bound stays small; a frame is a tenth of a second.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

class StepClock : public engine::Clock {
 public:
  double Now() override { return now; }
  double now = 0.0;
};

engine::SceneObject* Box(engine::SceneObject* parent, const char* name, glm::vec2 min, glm::vec2 size) {
  engine::SceneObject* o = engine::SceneObject::Create(name);
  o->transform().SetParent(&parent->transform(), false);
  auto* rect = o->AddComponent<engine::RectTransform>();
  rect->anchorMin = rect->anchorMax = rect->pivot = glm::vec2(0.0f);
  rect->anchoredPosition = min;
  rect->sizeDelta = size;
  o->AddComponent<engine::Graphic>();
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static const bool quiet = [] {
    engine::Log::SetErrorsOnly(true);
    engine::Log::SetStderr(false);
    return true;
  }();
  (void)quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<TestInput::QXInputEvent> script;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    TestInput::QXInputEvent e;
    const TestInput::QXInputEvent before = e;
    if (e.FromJson(std::string_view(text).substr(at, nl - at))) {
      if (!(e.time >= 0.0f)) e.time = 0.0f;  // NaN and negatives
      e.time = std::fmin(e.time, 0.5f);
      script.push_back(e);
    } else if (e.path != before.path || e.state != before.state || e.time != before.time) {
      __builtin_trap();  // a refused line left its mark
    }
    at = nl + 1;
  }
  if (script.empty() || script.size() > 64) return 0;

  engine::Input::Reset();
  engine::Input::SetMousePresent(true);
  engine::Screen::SetResolution(1280, 720);
  auto owned = std::make_unique<StepClock>();
  StepClock* clock = owned.get();
  auto player = std::make_unique<engine::Player>(std::move(owned));
  engine::SceneObject* root = engine::SceneObject::Create("UIRoot(Clone)");
  engine::SceneObject* canvas = engine::SceneObject::Create("Canvas");
  canvas->transform().SetParent(&root->transform(), false);
  canvas->AddComponent<engine::RectTransform>();
  canvas->AddComponent<engine::Canvas>();
  canvas->AddComponent<engine::GraphicRaycaster>();
  Box(canvas, "button", {100, 100}, {200, 100});
  Box(Box(canvas, "windowMask", {0, 0}, {1280, 720}), "Item1", {400, 300}, {50, 50});
  engine::SceneObject* es = engine::SceneObject::Create("EventSystem");
  es->AddComponent<engine::EventSystem>();
  es->AddComponent<engine::StandaloneInputModule>();

  auto& manager = TestInput::QXInputManager::Instance();
  manager.Reset();
  bool finished = false;
  if (manager.StartReplay(script, [&](bool, const std::string&) { finished = true; })) {
    // Per record: 3 retries of 2.5 s, a correction, a step back, and as many again after it.
    const std::size_t bound = 400 * script.size() + 100;
    for (std::size_t frame = 0; frame < bound && !finished; ++frame) {
      clock->now += 0.1;
      player->Step();
    }
    if (!finished) __builtin_trap();  // an endless replay
  }
  manager.Reset();
  player.reset();
  engine::Input::Reset();
  return 0;
}
