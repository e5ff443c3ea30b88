// Background ("mute") downloads of single keys and the download records of DownloadManager.
#include <exception>
#include <string>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/player.h"
#include "host/common/composite_format.h"
#include "host/content/addressable_loader.h"
#include "host/content/download_manager.h"
#include "host/diagnostics/bi_events.h"

namespace {

// Gives 0 when no player exists, so the callers need no check of their own.
// DownloadManager::Update stamps end times on this clock too.
float UnscaledNow() {
  auto* player = engine::Player::Current();
  return player ? static_cast<float>(player->unscaledTime()) : 0.0f;
}

// Does nothing while no error monitor exists. The message ends with the current reachability
// number, so a failure can be told from a missing network.
void SendMuteEvent(bool ok) {
  if (!vorlan::BiEvents::MonitorExists()) return;
  vorlan::BiEvents::Send("net", "addr", ok ? "mdl_ok" : "mdl_f",
                         std::string(ok ? "Download success " : "Download failed ") +
                             std::to_string(engine::Application::internetReachability()));
}

}  // namespace

// A record started at 10 and ended at 12.5, printed at 20, gives "started 10s ago. duration
// 2.500s"; an unfinished one has a dash in place of the duration.
std::string DownloadInfo::ToString() const {
  const float elapsed = UnscaledNow() - startTime;
  std::string out;
  if (isDone()) {
    const vorlan::FormatArg args[] = {location, elapsed, endTime - startTime};
    vorlan::CompositeFormat("{0}. started {1:0}s ago. duration {2:0.000}s", args, out);
  } else {
    const vorlan::FormatArg args[] = {location, elapsed};
    vorlan::CompositeFormat("{0}. started {1:0}s ago. -", args, out);
  }
  return out;
}

// Returns at once. The callback runs later, from the worker, with the success flag of its own key.
void DownloadManager::MuteDownload(std::string key, ResultCallback resultCallback) {
  muteDownloadQueue.push_back({std::move(key), std::move(resultCallback)});
  if (m_isMuteDownloading) return;
  m_isMuteDownloading = true;  // set before the worker runs, so a second call in this frame only queues
  StartCoroutine(MuteDownloadWorker());
}

// Handles one key at a time and ends when the queue is empty. Keys that a callback or another
// caller adds during a wait are picked up by the same loop.
engine::FrameTask DownloadManager::MuteDownloadWorker() {
  m_isMuteDownloading = true;
  while (!muteDownloadQueue.empty()) {
    // The task leaves the queue before the first wait, because MuteDownload may push to the queue
    // while this coroutine is suspended.
    MuteDownloadTask task = std::move(muteDownloadQueue.front());
    muteDownloadQueue.pop_front();
    engine::Log::Info("[MuteDownload]Start downloading " + task.key);
    bool ok = false;
    // An error in one key's download ends that key as a failure; the queue goes on.
    try {
      while (AddressableLoader::isLoadingAsset()) {
        engine::Log::Info("[MuteDownload]waiting...");
        co_await engine::NextFrame();
      }
      engine::Task<std::shared_ptr<DownloadCollection>> collect = Download(std::vector<std::string>{task.key});
      std::shared_ptr<DownloadCollection> collection = co_await collect;
      engine::Log::Info("[MuteDownload]Downloading...");
      while (!collection->IsDone()) co_await engine::NextFrame();
      ok = collection->Status() == engine::OperationStatus::Succeeded;
      collection->Release();
    } catch (const std::exception& e) {
      engine::Log::Error("[MuteDownload]Error downloading " + task.key + ": " + e.what());
      ok = false;
    }
    engine::Log::Info((ok ? "[MuteDownload]Success " : "[MuteDownload]Failed ") + task.key);
    SendMuteEvent(ok);
    // An exception from the callback is caught here because it would otherwise end the worker with
    // m_isMuteDownloading still true, and later calls would only queue.
    if (task.callback) {
      try {
        task.callback(ok);
      } catch (const std::exception& e) {
        engine::Log::Error("[MuteDownload]callback of " + task.key + " failed: " + e.what());
      }
    }
  }
  // No wait lies between the last empty check and this line, so no key can be queued in between
  // and left without a worker.
  m_isMuteDownloading = false;
}

// An index out of range gives a default DownloadInfo. The values are copied, so the result does
// not depend on the record afterwards.
DownloadInfo DownloadManager::GetDownloadInfo(std::int32_t index) const {
  if (index < 0 || index >= GetDownloadCount()) return {};
  const DownloadLocation& record = *m_downloadLocations[static_cast<std::size_t>(index)];
  DownloadInfo info;
  info.location = record.location ? record.location->primaryKey : std::string();
  info.success = record.Status() == engine::OperationStatus::Succeeded;
  info.startTime = record.startTime;
  info.endTime = record.endTime;
  return info;
}

// The end time is the frame in which completion is noticed, so durations are rounded up to a whole
// frame. Finished records leave only the running list here.
void DownloadManager::Update() {
  if (m_runningDownloads.empty()) return;
  const float now = UnscaledNow();
  std::erase_if(m_runningDownloads, [now](const std::shared_ptr<DownloadLocation>& record) {
    if (!record->IsDone()) return false;
    record->endTime = now;
    return true;
  });
}
