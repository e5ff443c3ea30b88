/*
 * Shows the boot's progress as a status line and an eased bar, and offers retry or exit in a
 * network error window. UpdateState sets the text and empties the bar at each step; during the
 * download UpdateProgress drives both. Opening the window and retrying first kill the running
 * window tweens, then start their own. The widgets are weak references, and a missing one is
 * skipped.
 */
#include "host/preinit/pre_init_view.h"

#include <string>

#include "engine/core/log.h"
#include "engine/motion/shortcuts.h"
#include "engine/motion/tween.h"
#include "engine/serial/component_registry.h"
#include "engine/ui/button.h"
#include "host/boot/application_manager.h"
#include "host/content/download_manager.h"
#include "host/localization/localization_model.h"
#include "host/localization/pre_init_localization.h"
#include "host/preinit/loading_background.h"
#include "host/preinit/pre_init_text.h"

using vorlan::FormatArg;

namespace {

// The step out of three: StepText(2) passes 2 and 3 to the text.
std::string StepText(std::int32_t step) {
  const FormatArg args[] = {std::int64_t{step}, std::int64_t{3}};
  return PreInitLocalization::GetText("initialize_init_desc", args);
}

}  // namespace

void PreInitView::UpdateState(PreInitState state) {
  // A repeated state must not reset a bar that is already moving.
  if (state == _state) return;
  _state = state;
  engine::Log::Info("[PreInitView]Update state -> " + std::string(PreInitStateName(state)));
  switch (state) {
    case PreInitState::BeginInit:
      // The bar drops to a lower target in one frame, so 0 empties it without easing.
      SetBarTarget(0);
      SetStatus("");
      break;
    case PreInitState::CheckGrayRelease:
      SetBarTarget(0);
      SetStatus(StepText(1));
      break;
    case PreInitState::CheckUpdate:
      SetBarTarget(0);
      SetStatus(StepText(2));
      break;
    case PreInitState::HotfixFinish:
      SetStatus(StepText(3));
      SetBarTarget(0);
      break;
    case PreInitState::SwitchScene:
      SetStatus(PreInitLocalization::GetText("initialize_init_finish"));
      SetBarTarget(0);
      break;
    case PreInitState::None:
    // The download state keeps the current text and bar until UpdateProgress replaces them.
    case PreInitState::DownLoadUpdate: break;
  }
}

void PreInitView::UpdateProgress(std::int32_t downloadBytes, std::int32_t totalBytes) {
  // Nothing outstanding gives no share to show (and 0 / 0 would set the bar to NaN).
  if (totalBytes <= 0) return;
  SetBarTarget(static_cast<float>(downloadBytes) / static_cast<float>(totalBytes));
  std::string unit;
  const float number = DownloadManager::GetFormatedDownloadSize(totalBytes, unit);
  const EaseSlider* bar = _slider.Get();
  // The amount follows the eased bar and not the bytes received, so text and bar agree: with 5 of
  // 10 loaded but the bar at 0.2, the text gets 2 and 10.
  const float shown = bar ? bar->GetValueForDisplay() : static_cast<float>(downloadBytes) / static_cast<float>(totalBytes);
  const FormatArg args[] = {number * shown, number, unit};
  SetStatus(PreInitLocalization::GetText("init_download", args));
}

void PreInitView::OpenNetworkErrorWindow() {
  // A mask fade still running from a retry would otherwise work against the new one.
  KillWindowTweens();
  errorWindowOpen_ = true;
  if (engine::SceneObject* window = _errorWindow.Get()) engine::DOScale(window->transform(), 1.0f, kWindowTweenSeconds);
  FadeMask(kMaskAlpha);
}

void PreInitView::OnRetryBtnClick() {
  // Without this an unfinished opening tween would scale the window up again after it is set to 0
  // below.
  KillWindowTweens();
  errorWindowOpen_ = false;
  if (engine::SceneObject* window = _errorWindow.Get()) window->transform().SetLocalScale(glm::vec3(0.0f));
  FadeMask(0.0f);
  // Called last, so if the retry opens the window again, its tweens come after this clean-up and
  // survive.
  if (ApplicationManager* app = ApplicationManager::Instance()) app->RetryHotfix();
}

void PreInitView::OnExitBtnClick() { ApplicationManager::Exit(); }

void PreInitView::SetStatus(std::string_view text) {
  if (engine::Text* status = _sliderText.Get()) status->SetText(text);
}

void PreInitView::SetBarTarget(float value) {
  if (EaseSlider* bar = _slider.Get()) bar->SetValue(value);
}

void PreInitView::KillWindowTweens() {
  if (engine::SceneObject* window = _errorWindow.Get()) engine::Tweens::Kill(&window->transform());
  // Finds the fade by the image that FadeMask sets as its target.
  if (engine::Image* mask = _mask.Get()) engine::Tweens::Kill(mask);
}

// To black at the given alpha.
void PreInitView::FadeMask(float alpha) {
  engine::Image* mask = _mask.Get();
  if (!mask) return;
  // The tween runs on after this call, so it holds the image weakly and does nothing once the
  // image is destroyed.
  engine::Ref<engine::Image> ref(mask);
  engine::Tweens::To([ref] { return ref ? ref->color : glm::vec4(0.0f); },
                     [ref](glm::vec4 c) {
                       if (ref) ref->color = c;
                     },
                     glm::vec4(0.0f, 0.0f, 0.0f, alpha), kWindowTweenSeconds)
      .SetTarget(mask);
}

// Registers the view with the other pre-init widgets, and its two button handlers by type and
// method name. The handlers cast without a check, so they must be given a PreInitView component.
void RegisterPreInitComponents() {
  auto& registry = engine::ComponentRegistry::Instance();
  registry.Add<PreInitView>("PreInitView")
      .Field("_sliderText", &PreInitView::_sliderText)
      .Field("_slider", &PreInitView::_slider)
      .Field("_errorWindow", &PreInitView::_errorWindow)
      .Field("_mask", &PreInitView::_mask);
  RegisterEaseSlider();
  RegisterPreInitText();
  RegisterLoadingBackground();
  engine::UiMethods::Register("PreInitView", "OnRetryBtnClick",
                              [](engine::Component& c) { static_cast<PreInitView&>(c).OnRetryBtnClick(); });
  engine::UiMethods::Register("PreInitView", "OnExitBtnClick",
                              [](engine::Component& c) { static_cast<PreInitView&>(c).OnExitBtnClick(); });
  LocalizationModel::clearPreInitTexts = &PreInitLocalization::Clear;
}
