/*
 * Holds the start-up view's state, byte counts and error window flag, and calls the static
 * observers after storing each new value.
 */
#include "host/boot/pre_init_view.h"

#include "host/boot/application_manager.h"

std::string_view PreInitStateName(PreInitState state) {
  switch (state) {
    case PreInitState::None: return "None";
    case PreInitState::BeginInit: return "BeginInit";
    case PreInitState::CheckGrayRelease: return "CheckGrayRelease";
    case PreInitState::CheckUpdate: return "CheckUpdate";
    case PreInitState::DownLoadUpdate: return "DownLoadUpdate";
    case PreInitState::HotfixFinish: return "HotfixFinish";
    case PreInitState::SwitchScene: return "SwitchScene";
  }
  return "Unknown";
}

void PreInitView::UpdateState(PreInitState state) {
  // Compared before the assignment. Repeating a state notifies nobody, whereas UpdateProgress
  // reports every call.
  const bool changed = state != _state;
  _state = state;
  if (changed && onStateChanged) onStateChanged(state);
}

void PreInitView::UpdateProgress(std::int32_t downloadBytes, std::int32_t totalBytes) {
  downloaded_ = downloadBytes;
  total_ = totalBytes;
  if (onProgress) onProgress(downloadBytes, totalBytes);
}

void PreInitView::OpenNetworkErrorWindow() {
  errorWindowOpen_ = true;
  if (onErrorWindow) onErrorWindow();
}

void PreInitView::OnRetryBtnClick() {
  // Cleared before the retry, so that a retry that fails at once can open the window again without
  // its flag being wiped.
  errorWindowOpen_ = false;
  if (ApplicationManager* app = ApplicationManager::Instance()) app->RetryHotfix();
  if (onRetry) onRetry();
}

void PreInitView::OnExitBtnClick() { ApplicationManager::Exit(); }
