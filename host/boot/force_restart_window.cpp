/*
 * Runs a modal window from filling to closing. Init sets the labels and stores the button type and
 * close callback, which OnButtonClick and OnClose read later, so Init has to come first.
 * RegisterStartupUiComponents binds the field and method names used in descriptions to these
 * members.
 */
#include "host/boot/force_restart_window.h"

#include "engine/serial/component_registry.h"
#include "engine/ui/button.h"
#include "host/boot/application_manager.h"
#include "host/boot/debug_info.h"
#include "host/boot/project_config.h"
#include "host/boot/screen_fitter.h"

namespace {

// Falls back to the key itself when no lookup is installed or it has no text, so the label is
// still filled without game texts.
std::string TextOf(std::string_view key) {
  if (ForceRestartWindow::gameText) {
    if (std::optional<std::string> text = ForceRestartWindow::gameText(key)) return *text;
  }
  return std::string(key);
}

void SetLabel(const engine::Ref<engine::Text>& label, const std::string& text) {
  if (engine::Text* t = label.Get()) t->SetText(text);
}

}  // namespace

void ForceRestartWindow::Init(std::string_view descKey, std::int32_t bcType, std::function<void()> closeCallback) {
  SetLabel(m_descText, TextOf(descKey));
  m_buttonClickType = bcType;
  // Uses the same test as OnButtonClick, so label and action agree: type 0 shows the restart text,
  // while 1 or 2 shows the exit text and exits.
  SetLabel(m_btnText, TextOf(bcType != kRestart ? "common_exit_button" : "force_restart_btn"));
  // The callback is tested here, before the move below leaves it in an unspecified state.
  if (engine::SceneObject* close = m_btnClose.Get())
    close->SetActive(static_cast<bool>(closeCallback) || ProjectConfig::IS_TEST_MODE());
  m_closeCallback = std::move(closeCallback);
  // Comes last, so the observer gets a completely filled window and can answer it from inside the
  // call.
  if (onOpened) onOpened(*this, descKey);
}

void ForceRestartWindow::Start() {
  // No camera is passed, so only the scaler changes.
  if (m_canvasScaler) ScreenFitter::FitScreen(ScreenFitter::ScreenRatio(), nullptr, {m_canvasScaler});
}

void ForceRestartWindow::OnButtonClick() {
  if (m_buttonClickType != kRestart) {
    ApplicationManager::Exit();
    return;
  }
  engine::Object::Destroy(&sceneObject());
  // Without an application manager the click just closes the window.
  if (ApplicationManager* app = ApplicationManager::Instance()) app->CheckRemoteHotfixRestart();
}

void ForceRestartWindow::OnClose() {
  if (m_closeCallback) {
    auto callback = m_closeCallback;  // the callback may re-init or destroy the window
    callback();
  }
  engine::Object::Destroy(&sceneObject());
}

void RegisterStartupUiComponents() {
  auto& registry = engine::ComponentRegistry::Instance();
  registry.Add<ForceRestartWindow>("ForceRestartWindow")
      .Field("m_descText", &ForceRestartWindow::m_descText)
      .Field("m_btnText", &ForceRestartWindow::m_btnText)
      .Field("m_btnClose", &ForceRestartWindow::m_btnClose)
      .Field("m_canvasScaler", &ForceRestartWindow::m_canvasScaler)
      .Field("m_buttonClickType", &ForceRestartWindow::m_buttonClickType);
  registry.Add<ScreenFitter>("ScreenFitter")
      .Field("mainCamera", &ScreenFitter::mainCamera)
      .Field("canvasScaler", &ScreenFitter::canvasScaler);
  registry.Add<DebugInfo>("DebugInfo").Field("infoText", &DebugInfo::infoText).Field("_info", &DebugInfo::_info);
  // The handlers are found by type and method name; the cast relies on the component being of the
  // type registered under that name.
  engine::UiMethods::Register("ForceRestartWindow", "OnButtonClick",
                              [](engine::Component& c) { static_cast<ForceRestartWindow&>(c).OnButtonClick(); });
  engine::UiMethods::Register("ForceRestartWindow", "OnClose",
                              [](engine::Component& c) { static_cast<ForceRestartWindow&>(c).OnClose(); });
}
