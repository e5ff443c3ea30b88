#pragma once
// The modal window shown when the game cannot go on: one message and one button that restarts
// the hotfix road (or exits), and a close button in test builds or when the opener allows it.
// The window is an object template; the error monitor instantiates it and calls Init.
// Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/scene_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"

class ForceRestartWindow : public engine::Behaviour {
 public:
  static constexpr std::int32_t kRestart = 0;  // any other button type exits

  engine::Ref<engine::Text> m_descText;
  engine::Ref<engine::Text> m_btnText;
  engine::Ref<engine::SceneObject> m_btnClose;
  engine::Ref<engine::CanvasScaler> m_canvasScaler;  // optional
  std::function<void()> m_closeCallback;             // optional
  std::int32_t m_buttonClickType = kRestart;
  std::string_view TypeName() const override { return "ForceRestartWindow"; }

  // The game text of a key; nothing when there is no game text model. The game text model
  // installs it while it exists.
  using GameTextLookup = std::function<std::optional<std::string>(std::string_view key)>;
  static inline GameTextLookup gameText;
  // Observer of every window that Init fills (the headless host reports and answers it).
  static inline std::function<void(ForceRestartWindow& window, std::string_view descKey)> onOpened;

  // Fills the message (game text of descKey) and the button text, and shows the close button
  // when a close callback is given or the build is a test build.
  void Init(std::string_view descKey, std::int32_t bcType, std::function<void()> closeCallback);
  // Exits the application (bcType not 0), or destroys the window and restarts the hotfix road.
  void OnButtonClick();
  // Calls the close callback if any, then destroys the window.
  void OnClose();

 protected:
  // Fits the window's canvas to the screen before its first frame.
  void Start() override;
};

// Registers ForceRestartWindow, ScreenFitter and DebugInfo (and the window's button methods)
// for scene and template descriptions. Call once at start, after engine::RegisterUiComponents().
void RegisterStartupUiComponents();
