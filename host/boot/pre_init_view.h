#pragma once
// The pre-initialisation view shown while the boot runs: a status line with a progress bar and a
// network error window. This is the view's state model; drawing comes with the UI layer.
#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/core/scene_object.h"

enum class PreInitState : std::int32_t {
  None = 0,
  BeginInit = 1,
  CheckGrayRelease = 2,
  CheckUpdate = 3,
  DownLoadUpdate = 4,
  HotfixFinish = 5,
  SwitchScene = 6,
};

std::string_view PreInitStateName(PreInitState state);

class PreInitView : public engine::Behaviour {
 public:
  void UpdateState(PreInitState state);
  void UpdateProgress(std::int32_t downloadBytes, std::int32_t totalBytes);
  void OpenNetworkErrorWindow();
  // Button handlers; the retry handler is installed by the boot.
  void OnRetryBtnClick();
  void OnExitBtnClick();

  PreInitState state() const { return _state; }
  bool errorWindowOpen() const { return errorWindowOpen_; }
  std::int32_t downloadedBytes() const { return downloaded_; }
  std::int32_t totalBytes() const { return total_; }
  std::string_view TypeName() const override { return "PreInitView"; }

  // Observers of every view in the process (the host prints state changes and progress).
  static inline std::function<void(PreInitState)> onStateChanged;
  static inline std::function<void(std::int32_t, std::int32_t)> onProgress;
  static inline std::function<void()> onErrorWindow;
  static inline std::function<void()> onRetry;

 private:
  PreInitState _state = PreInitState::None;
  bool errorWindowOpen_ = false;
  std::int32_t downloaded_ = 0;
  std::int32_t total_ = 0;
};
