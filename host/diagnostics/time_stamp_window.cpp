/*
 * Draws the list of ended stamps as a scrolling overlay. Enabling the component registers a drawer
 * with the interface and disabling removes it; the drawer calls OnGUI, which copies the list, lays
 * out one row per stamp and lets the copy go. The scroll position is handed in and taken back on
 * each pass, because an immediate-mode interface is given its state anew each time.
 */
#include "host/diagnostics/time_stamp_window.h"

#include <fmt/format.h>

#include <chrono>
#include <iterator>

#include "engine/core/gui.h"
#include "engine/render/screen.h"
#include "engine/serial/component_registry.h"
#include "host/diagnostics/in_game_profiler.h"
#include "host/diagnostics/time_stamp.h"

namespace {
constexpr float kWidth = 530.0f;
constexpr float kRow = 35.0f;
constexpr int kFontSize = 30;
}  // namespace

void TimeStampWindow::Awake() { engine::SceneObject::DontDestroyOnLoad(&sceneObject()); }

void TimeStampWindow::OnEnable() {
  // Zero means no drawer is registered, so a repeated call adds no second one. The lambda holds a
  // bare this, which is why OnDisable must remove it before the component goes away.
  if (!drawer_) drawer_ = engine::Gui::AddDrawer([this] { OnGUI(); });
}

void TimeStampWindow::OnDisable() {
  if (drawer_) engine::Gui::RemoveDrawer(drawer_);
  drawer_ = 0;
}

// The view points into row_ and holds only until the next call, so each row is formatted and
// passed on before the next one.
template <typename... Args>
std::string_view TimeStampWindow::Format(fmt::format_string<Args...> format, Args&&... args) {
  row_.clear();
  fmt::format_to(std::back_inserter(row_), format, std::forward<Args>(args)...);
  return {row_.data(), row_.size()};
}

void TimeStampWindow::OnGUI() {
  // The colour is state of the whole interface, so it is put back at the end for whatever is drawn
  // afterwards.
  const glm::vec4 saved = engine::Gui::color();
  const auto width = static_cast<float>(engine::Screen::width());
  const auto height = static_cast<float>(engine::Screen::height());
  // Leaves 20 units free on the right, above and below: a screen of 1920 by 1080 gives a box from
  // x 1370 to 1900 and y 20 to 1060.
  const engine::GuiRect box{width - 550.0f, 20.0f, kWidth, height - 40.0f};
  engine::Gui::SetColor({0.0f, 0.0f, 0.0f, 1.0f});
  engine::Gui::Box(box);
  engine::Gui::SetColor({1.0f, 1.0f, 1.0f, 1.0f});
  // One copy of the list, taken under its lock, so count and rows agree; the copy and the row
  // texts reuse the window's buffers, so a steady frame allocates nothing.
  TimeStamp::CopyStamps(stamps_);
  const auto& stamps = stamps_;
  // One row more than there are stamps, for the "SinceStart" line: three stamps make 4 * 35 = 140
  // units.
  const engine::GuiRect content{0.0f, 0.0f, kWidth, kRow * static_cast<float>(stamps.size() + 1)};
  scrollPos = engine::Gui::BeginScrollView(box, {0.0f, scrollPos}, content).y;
  engine::Gui::Label({0.0f, 0.0f, kWidth, kRow}, Format("SinceStart {}", InGameProfiler::timeSinceStartup()),
                     kFontSize);
  float y = kRow;
  for (const auto& stamp : stamps) {
    const double ms = std::chrono::duration<double, std::milli>(stamp->timeSpan()).count();
    // The label is taller than the row step, so it is y that sets the spacing, not the label's
    // height.
    engine::Gui::Label({0.0f, y, kWidth, 50.0f}, Format("{} {}", stamp->label(), ms), kFontSize);
    y += kRow;
  }
  engine::Gui::EndScrollView();
  engine::Gui::SetColor(saved);
  stamps_.clear();  // the stamps are not kept alive between frames
}

namespace vorlan {
void RegisterTimeStampWindowComponents() {
  engine::ComponentRegistry::Instance().Add<TimeStampWindow>("TimeStampWindow").Field("scrollPos", &TimeStampWindow::scrollPos);
}
}  // namespace vorlan
