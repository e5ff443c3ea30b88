#pragma once
// The pre-initialisation view the boot shows before any downloaded content is there: an eased
// progress bar with a status line (texts from PreInitLocalization), and a network error window
// with a retry and an exit button over a full-screen dimmer. It is the "PreInit/Prefab/PreInitView"
// template's behaviour; the boot reaches it through IPreInitView. Main thread only.
#include <cstdint>
#include <string_view>

#include "engine/core/scene_object.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "host/boot/pre_init_view_interface.h"
#include "host/preinit/ease_slider.h"

class PreInitView : public engine::Behaviour, public IPreInitView {
 public:
  static constexpr float kWindowTweenSeconds = 1.0f / 6.0f;
  static constexpr float kMaskAlpha = 0.7f;

  engine::Ref<engine::Text> _sliderText;           // status line under the bar
  engine::Ref<EaseSlider> _slider;                 // the eased progress bar
  engine::Ref<engine::SceneObject> _errorWindow;   // hidden by a scale of 0
  engine::Ref<engine::Image> _mask;                // full-screen dimmer behind the window
  std::string_view TypeName() const override { return "PreInitView"; }

  // Shows a state's status line and bar target; repeating the current state does nothing.
  void UpdateState(PreInitState state) override;
  // Bar target downloadBytes / totalBytes; the status line follows the eased bar. A total of 0
  // or less leaves the view as it is.
  void UpdateProgress(std::int32_t downloadBytes, std::int32_t totalBytes) override;
  // Scales the window up and dims the screen behind it over 1/6 second.
  void OpenNetworkErrorWindow() override;
  // Hides the window at once, clears the dimmer and runs the hotfix road again.
  void OnRetryBtnClick() override;
  void OnExitBtnClick();

  PreInitState state() const override { return _state; }
  bool errorWindowOpen() const override { return errorWindowOpen_; }

 private:
  void SetStatus(std::string_view text);
  void SetBarTarget(float value);
  // Kills the window's and the dimmer's running tweens, so a later one never fights them.
  void KillWindowTweens();
  void FadeMask(float alpha);

  PreInitState _state = PreInitState::None;
  bool errorWindowOpen_ = false;
};

// Adds "PreInitView", "EaseSlider", "PreInitText" and "LoadingBackground" (and the view's button
// methods) to the component registry, and lets a language change clear the pre-init texts.
// Call once at start, after engine::RegisterUiComponents().
void RegisterPreInitComponents();
