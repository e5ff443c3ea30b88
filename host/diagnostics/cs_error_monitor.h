#pragma once
// The error monitor: collects the errors written to the log, packs them with device and
// run-time facts into BI records, queues the records with the BI events that any part of the
// host or Lua sends, and uploads the queue to the BI collector ("/dotJSON" of the "DA" service).
// Records being force-sent when the application pauses or quits are saved in the preferences
// store ("SavedErrorLogs", a list of requests with their message ids) before they are sent; an
// entry leaves the list only when the collector acknowledges it, so every unacknowledged batch
// is re-queued at the next start.
//
// Bounds (settings of [diagnostics], see BISettings): the bytes of records per upload, the
// queue's records and bytes (the oldest records are dropped and counted in one summary record),
// the distinct message texts counted, the saved list's bytes and the test-build copy of upload
// bodies. A failed upload delays the next regular one by a back-off in time that doubles up to
// a ceiling and resets on success.
//
// Threads. The log event reaches ErrorLogCollect on the thread that logged. The collector's
// state (ignore prefixes, per-message counts, Lua error count, the pending text and batches of
// five that are complete) is guarded by one mutex that is held only to update those few values.
// Records are made on the main thread: a batch completed on another thread becomes a record at
// the main thread's next step (a main-thread log line, SendBIInfo, TrySendBI or the frame step).
// The queue, the record object and the uploads are main-thread only. Everything else here is
// main-thread only too.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "host/common/singleton.h"

namespace vorlan {
class Config;
}

// One upload request: the records it carries and its message id (0 until it is sent).
struct ReqData {
  std::uint64_t messageId = 0;
  std::vector<std::string> messageList;

  // {"messageId":N,"messageList":["...",...]} (standard JSON, no spaces).
  std::string ToJson() const;
  // Nothing when the text is not such an object.
  static std::optional<ReqData> FromJson(std::string_view json);
};

// The BI record object: string members in the order in which they were first set; a removed
// member that is set again takes the place it had. Written as {"a":"1", "b":"2"}.
class BIRecordObject {
 public:
  void Set(std::string_view name, std::string_view value);
  void Remove(std::string_view name);
  bool Has(std::string_view name) const;
  std::string ToString() const;

 private:
  struct Member {
    std::string name;
    std::string value;
    bool present = true;
  };
  std::vector<Member> members_;
};

// JSON string escaping of the record format: quote, backslash, \b, \t, \n, \f, \r; other control
// characters as \u00XX; everything else (UTF-8 included) as it is.
std::string EscapeBIText(std::string_view text);
// The upload body of a request's records: {"data":[r1,r2],"c_time":T,"token":"..."}.
std::string BuildBIUploadBody(const std::vector<std::string>& records, std::int64_t clientTime, std::string_view token);
// Seconds since 1970-01-01 00:00 UTC, rounded to the nearest second.
std::int64_t BIClientTime();

// Settings of the [diagnostics] table; a missing or non-positive value keeps the default.
struct BISettings {
  std::string token;                       // bi_token: 6 lowercase hexadecimal characters
  std::size_t uploadMaxBytes = 32768;      // upload_max_bytes: record bytes per regular upload
  std::size_t queueMaxRecords = 500;       // queue_max_records
  std::size_t queueMaxBytes = 262144;      // queue_max_bytes
  std::size_t savedMaxBytes = 262144;      // saved_max_bytes: the saved list's JSON
  std::size_t maxDistinctMessages = 1000;  // max_distinct_messages: texts with a count
  std::size_t testCopyMaxBytes = 1048576;  // test_copy_max_bytes
  double retryInitialSeconds = 2.0;        // retry_initial_seconds: first back-off
  double retryMaxSeconds = 300.0;          // retry_max_seconds: back-off ceiling
  static BISettings FromConfig(const vorlan::Config& config);
  bool TokenWellFormed() const;
};

class CSErrorMonitor : public vorlan::SingletonInSceneDontDestroy<CSErrorMonitor> {
 public:
  static constexpr const char* kTypeName = "CSErrorMonitor";
  static constexpr std::string_view SavedErrorLogsKey = "SavedErrorLogs";
  static constexpr std::string_view SavedErrorLogMessageIdsKey = "SavedErrorLogMessageIds";
  static constexpr std::string_view LuaExceptionPrefix = "LuaException:";
  static constexpr int kMaxCopiesPerMessage = 11;
  static constexpr int kItemsPerRecord = 5;
  static constexpr int kUploadEveryFrames = 31;
  static constexpr std::uint32_t kUploadTimeoutMs = 8000;

  // Scene setting: the built-in object template of the restart window.
  std::string m_forceRestartWnd = "UI/ForceRestartWindow";

  CSErrorMonitor();
  ~CSErrorMonitor() override;

  // Starts collecting: ignores "HTTP/1.1 404 Not Found", subscribes to the log event of every
  // thread, fills the static members of the record object and re-queues saved requests.
  // Called once by the boot; a second call does not subscribe a second time.
  void Init();
  // Queues a record of the errors pending so far (if any), then the BI event's record.
  void SendBIInfo(std::string_view strEvent, std::string_view strScene, std::string_view strAction,
                  std::string_view msg);
  // SendBIInfo of the registered monitor; the event is dropped when there is none. A sink for
  // code below this library (the Lua host's BI hook, the boot services).
  static void SendBIInfoToInstance(const std::string& strEvent, const std::string& strScene,
                                   const std::string& strAction, const std::string& msg);
  // The upload step: one regular upload at a time of the records at the queue's head (joined
  // up to upload_max_bytes; a saved entry goes alone), not before the back-off after a failure
  // has passed; or (forced) the whole queue: saved entries under their ids and the other
  // records in one new request that is saved before it is sent, until acknowledged.
  void TrySendBI(bool bForce);
  // Messages starting with prefix are never collected; empty or known prefixes are ignored.
  void AddLogIgnorePrefix(std::string_view prefix);
  // Clears the per-message counts, the Lua error count, the window flag and hasError.
  void ResetDatas();
  // serverTimeDelta plus the real time since start in whole seconds, never going backwards;
  // "0" while serverTimeDelta is 0.
  std::string GetServerTime();
  // Drops the acknowledged entries of the saved list and queues every other entry that is not
  // queued or being force-sent already. The entries stay saved until acknowledged.
  void RecoverErrorLogs();
  // Opens the restart window under the monitor once (until ResetDatas or its close callback).
  // Does nothing without a monitor.
  static void OpenForceRestartWindow(std::string_view descKey, bool isExit, bool canClose);

  // The log event's handler; any thread.
  void ErrorLogCollect(std::string_view message, std::string_view stacktrace, engine::LogType type);

  std::int32_t serverTimeDelta() const { return serverTimeDelta_; }
  void SetServerTimeDelta(std::int32_t seconds) { serverTimeDelta_ = seconds; }
  std::int32_t userId() const { return userId_; }
  void SetUserId(std::int32_t id) { userId_ = id; }
  bool hasError() const;
  bool errorWindowOpened() const;
  std::int32_t luaTolerateExceptionCount() const;
  void SetLuaTolerateExceptionCount(std::int32_t count);
  // The newest upload bodies of this process within test_copy_max_bytes, test builds only.
  const std::string& TestCacheSendErrorLog() const { return testCacheLogStringBuider_; }

  // Inspection (tools and tests).
  std::vector<ReqData> QueuedRequests() const;
  std::int32_t luaExceptionCount() const;
  std::int32_t pendingItemCount() const;
  bool isSending() const { return isSending_; }
  std::int32_t frameCount() const { return frameCount_; }
  const std::map<std::uint64_t, bool>& acknowledgedMessageIds() const { return cacheSentLogMessageIdsMap_; }
  // The saved list as it is in the preferences store (both the list and the older single form).
  static std::vector<ReqData> SavedRequests();
  // Records in the queue, the summary record not counted.
  std::size_t queuedRecordCount() const { return queuedRecords_; }
  std::size_t queuedByteCount() const { return queuedBytes_; }
  // Records dropped by the bounds since Init.
  std::uint64_t droppedRecordCount() const { return droppedRecords_; }
  // Seconds the next regular upload waits after the last failure; 0 after a success.
  double backoffSeconds() const { return backoffSeconds_; }
  std::size_t distinctMessageCount() const;
  const BISettings& settings() const { return settings_; }

  class Collector;

 protected:
  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

 private:
  struct QueuedRequest {
    ReqData data;              // messageId is not 0 for an entry of the saved list
    std::uint64_t serial = 0;  // identifies the entry while a regular upload of it is in flight
    std::size_t bytes = 0;     // the records' bytes
    std::uint64_t dropped = 0;  // not 0: the summary record of this many dropped records
  };
  using SendCallback = std::function<void(bool success, std::uint64_t messageId)>;

  void Subscribe();
  void Unsubscribe();
  void SetStaticMembers();
  // Turns the batches that other threads completed (and, with includePending, the pending
  // text) into "cserror" records, in the order they were collected.
  void EnqueueCollected(bool includePending);
  void EnQueueLog(std::string_view strEvent, std::string_view strAction, std::string_view strScene,
                  std::string_view msg);
  std::string MakeRecord(std::string_view strEvent, std::string_view strAction, std::string_view strScene,
                         std::string_view msg);
  std::string MakeDropSummary(std::uint64_t count, std::string_view where);
  void PushQueued(QueuedRequest queued);
  void EraseQueued(std::deque<QueuedRequest>::iterator at);
  // Drops the oldest entries (never the open summary) until the queue is within its bounds.
  void EnforceQueueBound();
  // records: newly dropped; folded: counts of older summaries that were dropped.
  void NoteDropped(std::uint64_t records, std::uint64_t folded = 0);
  bool IsQueued(std::uint64_t messageId) const;
  void OnUploadFailed();
  void OnUploadSucceeded();
  // Trims a new forced batch to the saved list's bound and appends it to the list.
  void SaveForcedBatch(ReqData& batch);
  void SendForcedEntry(ReqData entry);
  void AppendTestCopy(std::uint64_t messageId, const std::string& body);
  static void WriteSaved(const std::vector<ReqData>& saved);
  void SetDynamicMembers();
  void SendRegular();
  void SendForced();
  void SendHttpReq(ReqData& reqData, SendCallback callback);
  void SaveAcknowledgedIds();
  void AfterCollect(bool overTolerance, bool batchReady);
  // Acts on a collected message: on the main thread at once, from another thread by asking the
  // main thread to open the window (records wait for the main thread's next step).
  static void HandleCollected(const std::shared_ptr<Collector>& collector, const engine::Ref<CSErrorMonitor>& self,
                              bool overTolerance, bool batchReady);

  std::shared_ptr<Collector> collector_;
  engine::Log::ListenerId listenerId_ = 0;
  bool subscribed_ = false;
  std::int32_t serverTimeDelta_ = 0;
  std::int32_t userId_ = 0;
  std::deque<QueuedRequest> sendLogQueue_;
  std::size_t queuedRecords_ = 0;
  std::size_t queuedBytes_ = 0;
  std::uint64_t nextSerial_ = 1;
  std::uint64_t summarySerial_ = 0;  // the summary entry that later drops add to; 0 when none
  std::uint64_t droppedRecords_ = 0;
  std::vector<std::uint64_t> sendingSerials_;  // entries of the regular upload in flight
  std::set<std::uint64_t> forcedInFlight_;     // message ids of forced uploads in flight
  double nextUploadTime_ = 0.0;
  double backoffSeconds_ = 0.0;
  BIRecordObject jsonDict_;
  std::map<std::uint64_t, bool> cacheSentLogMessageIdsMap_;
  std::int32_t lastRecordCpuTime_ = 0;
  bool isSending_ = false;
  std::int32_t frameCount_ = 0;
  std::string testCacheLogStringBuider_;
  BISettings settings_;
};

// Registers CSErrorMonitor (fields m_forceRestartWnd, luaTolerateExceptionCount) for scene
// descriptions. Call once at start.
void RegisterDiagnosticsComponents();
