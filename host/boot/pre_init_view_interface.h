#pragma once
// What the boot asks of the pre-initialisation view (the progress bar with its status line and
// the network error window). The view itself lives above the boot (host/preinit); the boot finds
// it as a component of the "PreInit/Prefab/PreInitView" template that implements this interface.
// Every call is display only and never fails. Main thread only.
#include <cstdint>
#include <string_view>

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

class IPreInitView {
 public:
  virtual ~IPreInitView() = default;
  virtual void UpdateState(PreInitState state) = 0;
  virtual void UpdateProgress(std::int32_t downloadBytes, std::int32_t totalBytes) = 0;
  virtual void OpenNetworkErrorWindow() = 0;
  // The retry button's handler: closes the window and runs the hotfix road again.
  virtual void OnRetryBtnClick() = 0;
  virtual PreInitState state() const = 0;
  virtual bool errorWindowOpen() const = 0;
};
