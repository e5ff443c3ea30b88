/*
 * Collects error messages from any thread, packs them five at a time into JSON records and uploads
 * these over HTTP. Logging threads touch only the Collector; the queue, the timers and the saved
 * list belong to the main thread. Update moves completed batches into sendLogQueue_ and at
 * intervals sends from its front, while pause, quit and destruction force a send. A forced batch
 * is first stored in PlayerPrefs under a message id, and RecoverErrorLogs later removes
 * acknowledged entries from that list or queues the others again. Init comes first, since it reads
 * the bounds and subscribes to the log.
 */
#include "host/diagnostics/cs_error_monitor.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <utility>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <mutex>
#include <unordered_map>

#include "engine/core/application.h"
#include "engine/core/main_thread_queue.h"
#include "engine/core/player.h"
#include "engine/core/prefs.h"
#include "engine/serial/component_registry.h"
#include "engine/serial/object_description.h"
#include "host/boot/force_restart_window.h"
#include "host/boot/project_config.h"
#include "host/common/config.h"
#include "host/net/net_lib_manager_core.h"
#include "host/platform/platform_interface.h"

namespace {

constexpr std::string_view kLogTag = "[CSErrorLog]";
constexpr std::string_view kTestCacheSeparator = "\n------------割以永治-------------\n";
constexpr std::string_view kForceRestartDescKey = "force_restart_desc";
// The action of the record that counts records dropped by the bounds.
constexpr std::string_view kDroppedAction = "dropped";

// Logs at info level, which IsCollectedType leaves out, so the monitor's own progress lines are
// not collected again.
void Info(std::string_view text) { engine::Log::Info(std::string(kLogTag) + std::string(text)); }

bool IsCollectedType(engine::LogType type) {
  return type == engine::LogType::Error || type == engine::LogType::Assert || type == engine::LogType::Exception;
}

// The whole text must be one decimal number: "", "12a", "-1" and a value above 64 bits all give
// nothing.
std::optional<std::uint64_t> ParseId(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The acknowledged ids as {"12":true,"13":true}.
std::string IdsToJson(const std::map<std::uint64_t, bool>& ids) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  for (const auto& [id, acknowledged] : ids) {
    writer.Key(std::to_string(id).c_str());
    writer.Bool(acknowledged);
  }
  writer.EndObject();
  return buffer.GetString();
}

// One key that is no id, or one value that is no bool, rejects the whole object. RecoverErrorLogs
// then goes on as if nothing had been acknowledged.
std::optional<std::map<std::uint64_t, bool>> IdsFromJson(std::string_view json) {
  rapidjson::Document doc;
  doc.Parse(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsObject()) return std::nullopt;
  std::map<std::uint64_t, bool> ids;
  for (const auto& member : std::as_const(doc).GetObject()) {
    std::optional<std::uint64_t> id = ParseId({member.name.GetString(), member.name.GetStringLength()});
    if (!id || !member.value.IsBool()) return std::nullopt;
    ids[*id] = member.value.GetBool();
  }
  return ids;
}

// Seconds on the player's clock (injectable), or the steady clock without a player.
double MonotonicSeconds() {
  if (engine::Player* player = engine::Player::Current()) return player->realtimeSinceStartup();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Plain bytes, without quotes or escapes, because the upload body takes the records verbatim. The
// saved list stores them as JSON strings and is measured with JsonStringBytes instead.
std::size_t RecordBytes(const ReqData& data) {
  std::size_t bytes = 0;
  for (const std::string& message : data.messageList) bytes += message.size();
  return bytes;
}

// The bytes of text as a JSON string (quotes and escapes included).
std::size_t JsonStringBytes(const std::string& text) {
  // The record {"a":"b"} has 9 bytes but takes 15 here: four quotes gain a backslash each and two
  // outer quotes are added.
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return buffer.GetSize();
}

std::size_t SavedJsonBytes(const ReqData& data) { return data.ToJson().size(); }

// Strict on purpose of both members: the id must be an unsigned integer and each list item a
// string, or the value is refused. An id of 0 is accepted and marks an entry without an id.
std::optional<ReqData> ReqDataFromValue(const rapidjson::Value& value) {
  if (!value.IsObject()) return std::nullopt;
  auto id = value.FindMember("messageId");
  auto list = value.FindMember("messageList");
  if (id == value.MemberEnd() || !id->value.IsUint64() || list == value.MemberEnd() || !list->value.IsArray())
    return std::nullopt;
  ReqData data;
  data.messageId = id->value.GetUint64();
  for (const auto& item : list->value.GetArray()) {
    if (!item.IsString()) return std::nullopt;
    data.messageList.emplace_back(item.GetString(), item.GetStringLength());
  }
  return data;
}

// "SavedErrorLogs": a JSON array of requests, or one request object (the form earlier versions
// wrote). Nothing when the text is neither.
std::optional<std::vector<ReqData>> ParseSavedText(std::string_view text) {
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  if (doc.HasParseError()) return std::nullopt;
  const rapidjson::Value& read = doc;
  std::vector<ReqData> out;
  if (read.IsObject()) {
    std::optional<ReqData> single = ReqDataFromValue(read);
    if (!single) return std::nullopt;
    out.push_back(std::move(*single));
    return out;
  }
  if (!read.IsArray()) return std::nullopt;
  for (const auto& item : read.GetArray()) {
    std::optional<ReqData> entry = ReqDataFromValue(item);
    // One bad entry makes the whole text count as damaged; entries read before it are not
    // returned.
    if (!entry) return std::nullopt;
    out.push_back(std::move(*entry));
  }
  return out;
}

// Reads damaged text as an empty list. RecoverErrorLogs calls ParseSavedText itself because it
// wants to tell damaged from empty.
std::vector<ReqData> ParseSaved(std::string_view text) {
  if (text.empty()) return {};
  return ParseSavedText(text).value_or(std::vector<ReqData>{});
}

// An empty list becomes "" and not "[]", since RecoverErrorLogs takes the empty string to mean
// that nothing is saved.
std::string SavedToJson(const std::vector<ReqData>& saved) {
  if (saved.empty()) return "";
  std::string out = "[";
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (i > 0) out += ',';
    out += saved[i].ToJson();
  }
  out += ']';
  return out;
}

}  // namespace

// ---- ReqData ----

std::string ReqData::ToJson() const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("messageId");
  writer.Uint64(messageId);
  writer.Key("messageList");
  writer.StartArray();
  for (const std::string& message : messageList)
    writer.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
  writer.EndArray();
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::optional<ReqData> ReqData::FromJson(std::string_view json) {
  rapidjson::Document doc;
  doc.Parse(json.data(), json.size());
  if (doc.HasParseError()) return std::nullopt;
  return ReqDataFromValue(doc);
}

// ---- the record object ----

std::string EscapeBIText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out;
}

// A known name keeps its place in the output, also after Remove, so the member order is that of
// the first Set calls.
void BIRecordObject::Set(std::string_view name, std::string_view value) {
  for (Member& member : members_) {
    if (member.name == name) {
      member.value = value;
      member.present = true;
      return;
    }
  }
  members_.push_back(Member{std::string(name), std::string(value), true});
}

// Only marks the member absent; its slot stays so that a later Set brings it back at the same
// position.
void BIRecordObject::Remove(std::string_view name) {
  for (Member& member : members_)
    if (member.name == name) member.present = false;
}

bool BIRecordObject::Has(std::string_view name) const {
  for (const Member& member : members_)
    if (member.name == name) return member.present;
  return false;
}

// Values are always written as JSON strings, numbers included. Absent members are skipped before
// the separator is written, so no stray comma appears.
std::string BIRecordObject::ToString() const {
  std::string out = "{";
  bool first = true;
  for (const Member& member : members_) {
    if (!member.present) continue;
    if (!first) out += ", ";
    first = false;
    out += '"';
    out += EscapeBIText(member.name);
    out += "\":\"";
    out += EscapeBIText(member.value);
    out += '"';
  }
  out += '}';
  return out;
}

// The records must already be JSON objects, because they are joined without quoting or escaping.
// Only the token is escaped, and the time is written as a number.
std::string BuildBIUploadBody(const std::vector<std::string>& records, std::int64_t clientTime, std::string_view token) {
  std::string body = "{\"data\":[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0) body += ',';
    body += records[i];
  }
  body += "],\"c_time\":";
  body += std::to_string(clientTime);
  body += ",\"token\":\"";
  body += EscapeBIText(token);
  body += "\"}";
  return body;
}

// Seconds since the epoch, rounded to the nearest: 1499 ms gives 1 and 1500 ms gives 2.
std::int64_t BIClientTime() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  return (ms + 500) / 1000;
}

// A missing, zero or negative number leaves the default of BISettings in place, so no bound can be
// switched off through the configuration.
BISettings BISettings::FromConfig(const vorlan::Config& config) {
  BISettings settings;
  settings.token = config.GetString("diagnostics.bi_token");
  auto size = [&config](std::string_view key, std::size_t& value) {
    const std::int64_t read = config.GetInt(key, 0);
    if (read > 0) value = static_cast<std::size_t>(read);
  };
  auto seconds = [&config](std::string_view key, double& value) {
    const double read = config.GetDouble(key, 0.0);
    if (read > 0.0) value = read;
  };
  size("diagnostics.upload_max_bytes", settings.uploadMaxBytes);
  size("diagnostics.queue_max_records", settings.queueMaxRecords);
  size("diagnostics.queue_max_bytes", settings.queueMaxBytes);
  size("diagnostics.saved_max_bytes", settings.savedMaxBytes);
  size("diagnostics.max_distinct_messages", settings.maxDistinctMessages);
  size("diagnostics.test_copy_max_bytes", settings.testCopyMaxBytes);
  seconds("diagnostics.retry_initial_seconds", settings.retryInitialSeconds);
  seconds("diagnostics.retry_max_seconds", settings.retryMaxSeconds);
  // Keeps the ceiling at or above the first wait; otherwise the second failure in OnUploadFailed
  // would wait for less time than the first.
  if (settings.retryMaxSeconds < settings.retryInitialSeconds) settings.retryMaxSeconds = settings.retryInitialSeconds;
  return settings;
}

// Init only warns when this is false; the token is still sent as it is.
bool BISettings::TokenWellFormed() const {
  if (token.size() != 6) return false;
  for (const char c : token)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// ---- the collector: the state that logging threads share ----

class CSErrorMonitor::Collector {
 public:
  // Tells the caller what to do once the lock is released. The two follow-up actions open a window
  // or touch the main-thread queue, so they are not taken inside Collect.
  struct Outcome {
    bool collected = false;      // the message became an item of the pending text
    bool batchReady = false;     // it completed a batch of five items
    bool overTolerance = false;  // the Lua error count is above the tolerated count
  };

  // Runs on the thread that logged. Ignored messages leave before any count changes; the others
  // count as an error even when their text is no longer stored.
  Outcome Collect(std::string_view message, std::string_view stacktrace, engine::LogType type) {
    if (!IsCollectedType(type)) return {};
    // The item text and the map key are made before taking the lock, so that the lock covers
    // only the updates.
    const bool fromLua = message.starts_with(LuaExceptionPrefix);
    std::string item = "****\n";
    // A Lua item is made from the message alone and leaves out the stacktrace argument.
    if (fromLua) {
      item.append("[Lua]").append(message).append("\n");
    } else {
      item.append(message).append("\n").append(stacktrace).append("\n");
    }
    std::string key(message);

    Outcome outcome;
    std::lock_guard lock(mutex_);
    for (const auto& [prefix, ignored] : mapIgnorePrefix_)
      if (ignored && message.starts_with(prefix)) return {};
    hasError_.store(true, std::memory_order_relaxed);
    if (fromLua) ++luaExceptionCount_;
    // Repeated Lua errors count as well, including those past the copy limit below. With a
    // tolerance of 30 the 31st sets this, and so does each one after it until Reset.
    outcome.overTolerance = luaExceptionCount_ > luaTolerateExceptionCount_.load(std::memory_order_relaxed);
    // The key is the message without its stacktrace, so the same message from different places
    // shares one count.
    auto [count, inserted] = cacheLogStrMap_.try_emplace(std::move(key), 0);
    if (inserted) {
      // Node keys stay where they are when the map rehashes, so the order can point at them.
      countOrder_.push_back(&count->first);
      // The text first seen longest ago goes, however often it came since; if it appears again,
      // its count starts from zero. The limit is at least 1, so the entry just inserted is never
      // the one erased and count stays valid.
      if (countOrder_.size() > maxDistinct_) {
        cacheLogStrMap_.erase(*countOrder_.front());
        countOrder_.pop_front();
      }
    }
    // Still returns the outcome, since a message that is not stored again may have passed the Lua
    // tolerance.
    if (count->second >= kMaxCopiesPerMessage) return outcome;
    count->second += 1;
    logContentNum_ += 1;
    logContentStr_ += item;
    outcome.collected = true;
    if (logContentNum_ == kItemsPerRecord) {
      // Only reached when the main thread has not fetched batches for a while. The oldest batch
      // gives way and is counted, so that a summary record can report it.
      if (completed_.size() >= maxCompleted_) {
        completed_.erase(completed_.begin());
        ++droppedBatches_;
      }
      completed_.push_back(std::move(logContentStr_));
      // A moved-from string has no guaranteed content, so it is cleared before the next item is
      // appended.
      logContentStr_.clear();
      logContentNum_ = 0;
      outcome.batchReady = true;
    }
    return outcome;
  }

  // The completed batches in order, then (when asked) the pending text if it holds items;
  // dropped counts the batches that the bound dropped since the last call.
  std::vector<std::string> TakeBatches(bool includePending, std::uint64_t& dropped) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> batches = std::move(completed_);
    completed_.clear();
    dropped = droppedBatches_;
    droppedBatches_ = 0;
    // Sends a batch of fewer than five items; without includePending these wait until later errors
    // fill the batch.
    if (includePending && logContentNum_ > 0) {
      batches.push_back(std::move(logContentStr_));
      logContentStr_.clear();
      logContentNum_ = 0;
    }
    return batches;
  }

  void AddIgnorePrefix(std::string_view prefix) {
    // Every message starts with the empty prefix, so storing it would silence the whole collector.
    if (prefix.empty()) return;
    std::lock_guard lock(mutex_);
    mapIgnorePrefix_.try_emplace(std::string(prefix), true);
  }

  // Texts counted at most, and batches completed on other threads kept for the main thread.
  void SetLimits(std::size_t maxDistinct, std::size_t maxCompleted) {
    std::lock_guard lock(mutex_);
    // A limit of 0 would let Collect erase the entry it has just inserted and still uses.
    maxDistinct_ = std::max<std::size_t>(maxDistinct, 1);
    maxCompleted_ = std::max<std::size_t>(maxCompleted, 1);
    while (countOrder_.size() > maxDistinct_) {
      cacheLogStrMap_.erase(*countOrder_.front());
      countOrder_.pop_front();
    }
  }

  std::size_t DistinctCount() const {
    std::lock_guard lock(mutex_);
    return cacheLogStrMap_.size();
  }

  // Clears the counts and the error flag only. Pending text, completed batches and the ignored
  // prefixes stay, so nothing collected is lost.
  void Reset() {
    std::lock_guard lock(mutex_);
    countOrder_.clear();
    cacheLogStrMap_.clear();
    luaExceptionCount_ = 0;
    hasError_.store(false);
  }

  std::int32_t LuaExceptionCount() const {
    std::lock_guard lock(mutex_);
    return luaExceptionCount_;
  }
  std::int32_t PendingCount() const {
    std::lock_guard lock(mutex_);
    return logContentNum_;
  }

  // The atomics down to windowOpened_ can be read without the lock; the private members are
  // reached only while mutex_ is held.
  std::atomic<bool> hasError_{false};
  std::atomic<std::int32_t> luaTolerateExceptionCount_{30};
  // Set while a worker thread's request to open the restart window waits for the main thread.
  std::atomic<bool> windowRequestQueued_{false};
  // errorWindowOpened: written on the main thread, read by logging threads too.
  std::atomic<bool> windowOpened_{false};

 private:
  mutable std::mutex mutex_;
  std::map<std::string, bool, std::less<>> mapIgnorePrefix_;
  std::unordered_map<std::string, std::int32_t> cacheLogStrMap_;
  // Points at keys owned by the map, so an entry must leave both containers together, the map
  // first while the pointer can still be read.
  std::deque<const std::string*> countOrder_;  // keys of cacheLogStrMap_, oldest first
  std::size_t maxDistinct_ = BISettings{}.maxDistinctMessages;
  std::string logContentStr_;
  std::int32_t logContentNum_ = 0;
  std::vector<std::string> completed_;
  std::size_t maxCompleted_ = BISettings{}.queueMaxRecords;
  std::uint64_t droppedBatches_ = 0;
  std::int32_t luaExceptionCount_ = 0;
};

// ---- CSErrorMonitor ----

CSErrorMonitor::CSErrorMonitor() : collector_(std::make_shared<Collector>()) {}

CSErrorMonitor::~CSErrorMonitor() { Unsubscribe(); }

bool CSErrorMonitor::hasError() const { return collector_->hasError_.load(); }
bool CSErrorMonitor::errorWindowOpened() const { return collector_->windowOpened_.load(); }
std::int32_t CSErrorMonitor::luaTolerateExceptionCount() const { return collector_->luaTolerateExceptionCount_.load(); }
void CSErrorMonitor::SetLuaTolerateExceptionCount(std::int32_t count) {
  collector_->luaTolerateExceptionCount_.store(count);
}
std::int32_t CSErrorMonitor::luaExceptionCount() const { return collector_->LuaExceptionCount(); }
std::int32_t CSErrorMonitor::pendingItemCount() const { return collector_->PendingCount(); }
std::size_t CSErrorMonitor::distinctMessageCount() const { return collector_->DistinctCount(); }

std::vector<ReqData> CSErrorMonitor::QueuedRequests() const {
  std::vector<ReqData> out;
  for (const QueuedRequest& queued : sendLogQueue_) out.push_back(queued.data);
  return out;
}

// The order matters: limits and the ignored prefix are in place before Subscribe lets messages in,
// and the settings and fixed members before RecoverErrorLogs queues entries under the queue's
// bounds.
void CSErrorMonitor::Init() {
  settings_ = BISettings::FromConfig(vorlan::Config::Current());
  collector_->SetLimits(settings_.maxDistinctMessages, settings_.queueMaxRecords);
  if (!settings_.TokenWellFormed())
    engine::Log::Warning(std::string(kLogTag) + "diagnostics.bi_token is not 6 lowercase hexadecimal characters");
  AddLogIgnorePrefix("HTTP/1.1 404 Not Found");
  Subscribe();
  SetStaticMembers();
  RecoverErrorLogs();
}

void CSErrorMonitor::Subscribe() {
  if (subscribed_) return;
  subscribed_ = true;
  // The listener shares ownership of the collector but not of the monitor. A thread that is still
  // inside the listener while the monitor goes away therefore has a live collector to write to.
  std::shared_ptr<Collector> collector = collector_;
  engine::Ref<CSErrorMonitor> self(this);
  listenerId_ = engine::Log::AddThreadedListener(
      [collector, self](std::string_view message, std::string_view stacktrace, engine::LogType type) {
        const Collector::Outcome outcome = collector->Collect(message, stacktrace, type);
        HandleCollected(collector, self, outcome.overTolerance, outcome.batchReady);
      });
}

void CSErrorMonitor::Unsubscribe() {
  if (!subscribed_) return;
  subscribed_ = false;
  engine::Log::RemoveListener(listenerId_);
}

void CSErrorMonitor::ErrorLogCollect(std::string_view message, std::string_view stacktrace, engine::LogType type) {
  const Collector::Outcome outcome = collector_->Collect(message, stacktrace, type);
  HandleCollected(collector_, engine::Ref<CSErrorMonitor>(this), outcome.overTolerance, outcome.batchReady);
}

// On the main thread the follow-up happens at once. On another thread a ready batch needs no
// message, because Update fetches completed batches each frame; only the restart window has to be
// posted.
void CSErrorMonitor::HandleCollected(const std::shared_ptr<Collector>& collector,
                                     const engine::Ref<CSErrorMonitor>& self, bool overTolerance, bool batchReady) {
  if (!overTolerance && !batchReady) return;
  if (engine::Log::IsMainThread()) {
    if (CSErrorMonitor* monitor = self.Get()) monitor->AfterCollect(overTolerance, batchReady);
    return;
  }
  // exchange(true) lets one thread win when several pass the tolerance together, so a single
  // request is posted. The posted task clears the flag before it opens the window.
  if (overTolerance && !collector->windowOpened_.load() && !collector->windowRequestQueued_.exchange(true)) {
    std::shared_ptr<Collector> keep = collector;
    engine::MainThreadQueue::Post([keep] {
      keep->windowRequestQueued_.store(false);
      CSErrorMonitor::OpenForceRestartWindow(kForceRestartDescKey, false, false);
    });
  }
}

void CSErrorMonitor::AfterCollect(bool overTolerance, bool batchReady) {
  if (overTolerance) OpenForceRestartWindow(kForceRestartDescKey, false, false);
  if (batchReady) EnqueueCollected(false);
}

// Members that do not change per record are set once and reused by MakeRecord. These calls also
// fix their place at the front of each record.
void CSErrorMonitor::SetStaticMembers() {
  Tarrow::PlatformInterface& platform = Tarrow::PlatformInterface::Instance();
  jsonDict_.Set("token", settings_.token);
  jsonDict_.Set("channelid", std::to_string(platform.GetChannel()));
  jsonDict_.Set("env", ProjectConfig::IS_TEST_MODE() ? "0" : "1");
  jsonDict_.Set("os_name", platform.GetOSName());
  jsonDict_.Set("os_version", platform.GetOSVersion());
  jsonDict_.Set("os_model", platform.GetDeviceModel());
}

void CSErrorMonitor::AddLogIgnorePrefix(std::string_view prefix) { collector_->AddIgnorePrefix(prefix); }

// Also marks the window as closed, so that passing the tolerance again can open a new one.
void CSErrorMonitor::ResetDatas() {
  collector_->Reset();
  collector_->windowOpened_.store(false);
}

// Gives "0" while no server time is known. The local part never runs backwards: with a delta of
// 1000 and a clock of 50 the result is "1050", and it stays so if the clock then reads 40.
std::string CSErrorMonitor::GetServerTime() {
  if (serverTimeDelta_ == 0) return "0";
  engine::Player* player = engine::Player::Current();
  std::int32_t t = player ? static_cast<std::int32_t>(player->realtimeSinceStartup()) : 0;
  if (t < lastRecordCpuTime_) t = lastRecordCpuTime_;
  lastRecordCpuTime_ = t;
  return std::to_string(static_cast<std::int64_t>(serverTimeDelta_) + t);
}

void CSErrorMonitor::EnqueueCollected(bool includePending) {
  std::uint64_t dropped = 0;
  for (const std::string& batch : collector_->TakeBatches(includePending, dropped)) EnQueueLog("cserror", "", "", batch);
  // Each completed batch would have become one record, so the number of lost batches is passed on
  // as a number of records.
  if (dropped > 0) NoteDropped(dropped);
}

void CSErrorMonitor::SetDynamicMembers() {
  jsonDict_.Set("client_time", std::to_string(BIClientTime()));
  // Until a user id is set, the one stored in the preferences is used, and 0 when there is none.
  const std::int32_t user = userId_ > 0 ? userId_ : engine::PlayerPrefs::GetInt(ProjectConfig::UserIdForHostKey, 0);
  jsonDict_.Set("userid", std::to_string(user));
  jsonDict_.Set("cs_time", GetServerTime());
  jsonDict_.Set("app_version", ProjectConfig::CLIENT_CODE_VERSION());
  jsonDict_.Set("network", std::to_string(engine::Application::internetReachability()));
}

// jsonDict_ is shared by all records, so an empty action or scene must be removed explicitly;
// otherwise the value of the previous record would appear in this one. The text is finished here,
// which makes client_time the moment of queueing, not of sending.
std::string CSErrorMonitor::MakeRecord(std::string_view strEvent, std::string_view strAction,
                                       std::string_view strScene, std::string_view msg) {
  jsonDict_.Set("event", strEvent);
  if (strAction.empty()) {
    jsonDict_.Remove("action");
  } else {
    jsonDict_.Set("action", strAction);
  }
  if (strScene.empty()) {
    jsonDict_.Remove("scene");
  } else {
    jsonDict_.Set("scene", strScene);
  }
  jsonDict_.Set("msg", msg);
  SetDynamicMembers();
  return jsonDict_.ToString();
}

std::string CSErrorMonitor::MakeDropSummary(std::uint64_t count, std::string_view where) {
  return MakeRecord("cserror", kDroppedAction, "",
                    std::string(kLogTag) + std::to_string(count) + " oldest records dropped: " + std::string(where));
}

void CSErrorMonitor::EnQueueLog(std::string_view strEvent, std::string_view strAction, std::string_view strScene,
                                std::string_view msg) {
  QueuedRequest queued;
  queued.data.messageList.push_back(MakeRecord(strEvent, strAction, strScene, msg));
  PushQueued(std::move(queued));
  if (ProjectConfig::IS_LOG_ENABLED()) Info("step.enqueue log");
}

// The serial identifies a queue entry even when its message id is still 0. Drop summaries are left
// out of both totals, so reporting a loss cannot itself push records out.
void CSErrorMonitor::PushQueued(QueuedRequest queued) {
  queued.serial = nextSerial_++;
  queued.bytes = RecordBytes(queued.data);
  if (queued.dropped == 0) {
    queuedRecords_ += queued.data.messageList.size();
    queuedBytes_ += queued.bytes;
  }
  sendLogQueue_.push_back(std::move(queued));
  EnforceQueueBound();
}

// Undoes exactly what PushQueued added to the totals, and forgets the open summary if that is the
// entry leaving. The iterator is invalid afterwards.
void CSErrorMonitor::EraseQueued(std::deque<QueuedRequest>::iterator at) {
  if (at->dropped == 0) {
    queuedRecords_ -= at->data.messageList.size();
    queuedBytes_ -= at->bytes;
  }
  if (at->serial == summarySerial_) summarySerial_ = 0;
  sendLogQueue_.erase(at);
}

bool CSErrorMonitor::IsQueued(std::uint64_t messageId) const {
  return std::any_of(sendLogQueue_.begin(), sendLogQueue_.end(),
                     [messageId](const QueuedRequest& queued) { return queued.data.messageId == messageId; });
}

// Drops from the front until both bounds hold. With a record bound of 3 and four single records
// queued, the oldest goes and a summary of 1 takes its place at the front.
void CSErrorMonitor::EnforceQueueBound() {
  std::uint64_t dropped = 0;
  std::uint64_t folded = 0;
  std::vector<std::uint64_t> unsaved;
  while (queuedRecords_ > settings_.queueMaxRecords || queuedBytes_ > settings_.queueMaxBytes) {
    // The oldest entry goes, except the summary that counts the drops; older summaries are
    // folded into it.
    auto victim = std::find_if(sendLogQueue_.begin(), sendLogQueue_.end(),
                               [this](const QueuedRequest& queued) { return queued.serial != summarySerial_; });
    if (victim == sendLogQueue_.end()) break;
    // The newest entry stays even when it alone is above the byte bound: it goes out alone.
    if (victim->dropped == 0 && victim->data.messageList.size() == queuedRecords_) break;
    if (victim->dropped != 0) {
      folded += victim->dropped;
    } else {
      dropped += victim->data.messageList.size();
    }
    // An entry with a message id also has a copy on the saved list, which is removed in one write
    // after the loop.
    if (victim->data.messageId != 0) unsaved.push_back(victim->data.messageId);
    EraseQueued(victim);
  }
  if (!unsaved.empty()) {
    // A dropped entry of the saved list is dropped there too; it would come back at the next
    // start otherwise.
    std::vector<ReqData> saved = SavedRequests();
    std::erase_if(saved, [&unsaved](const ReqData& entry) {
      return std::find(unsaved.begin(), unsaved.end(), entry.messageId) != unsaved.end();
    });
    WriteSaved(saved);
  }
  if (dropped + folded > 0) NoteDropped(dropped, folded);
}

// New losses come in records, while folded is the count of older summaries that were counted
// before. Dropping 3 records and folding a summary of 10 adds 3 to droppedRecords_ but makes the
// new text say 13.
void CSErrorMonitor::NoteDropped(std::uint64_t records, std::uint64_t folded) {
  droppedRecords_ += records;
  const std::uint64_t count = records + folded;
  auto open = std::find_if(sendLogQueue_.begin(), sendLogQueue_.end(),
                           [this](const QueuedRequest& queued) { return queued.serial == summarySerial_; });
  // A summary under way was already copied into a request and leaves the queue when that succeeds.
  // Adding to it now would lose the new count, so a fresh summary is started.
  const bool inFlight = open != sendLogQueue_.end() &&
                        std::find(sendingSerials_.begin(), sendingSerials_.end(), open->serial) != sendingSerials_.end();
  if (open != sendLogQueue_.end() && !inFlight) {
    open->dropped += count;
    open->data.messageList.assign(1, MakeDropSummary(open->dropped, "the upload queue was full"));
    open->bytes = RecordBytes(open->data);
    return;
  }
  // One line per burst: later drops add to this record until it is sent.
  engine::Log::Warning(std::string(kLogTag) + "step.enqueue queue full, dropping the oldest records");
  // Inserted by hand and not through PushQueued, which appends at the back and would run the bound
  // check again from inside itself.
  QueuedRequest summary;
  summary.dropped = count;
  summary.data.messageList.push_back(MakeDropSummary(count, "the upload queue was full"));
  summary.bytes = RecordBytes(summary.data);
  summary.serial = nextSerial_++;
  summarySerial_ = summary.serial;
  // At the front, where the dropped records were.
  sendLogQueue_.push_front(std::move(summary));
}

// Collected errors are queued first, so they stand before the event that followed them. The scene
// comes before the action here but after it in EnQueueLog, and the compiler would not notice a
// swap.
void CSErrorMonitor::SendBIInfo(std::string_view strEvent, std::string_view strScene, std::string_view strAction,
                                std::string_view msg) {
  EnqueueCollected(true);
  EnQueueLog(strEvent, strAction, strScene, msg);
  if (ProjectConfig::IS_LOG_ENABLED()) {
    Info("添加一条待发送的BIInfo, event = " + std::string(strEvent) + ", scene = " + std::string(strScene) +
         ", action = " + std::string(strAction) + ", msg = " + std::string(msg));
  }
}

// Without a live monitor the event is dropped silently.
void CSErrorMonitor::SendBIInfoToInstance(const std::string& strEvent, const std::string& strScene,
                                          const std::string& strAction, const std::string& msg) {
  if (CSErrorMonitor* monitor = Instance()) monitor->SendBIInfo(strEvent, strScene, strAction, msg);
}

// Batches are fetched every frame, but a regular send is tried only once in kUploadEveryFrames
// calls.
void CSErrorMonitor::Update() {
  EnqueueCollected(false);
  if (frameCount_ >= kUploadEveryFrames - 1) {
    frameCount_ = 0;
    TrySendBI(false);
  } else {
    frameCount_ += 1;
  }
}

// A paused application may be killed without another call, so the queue is sent and saved now.
void CSErrorMonitor::OnApplicationPause(bool paused) {
  if (paused) TrySendBI(true);
}

void CSErrorMonitor::OnApplicationQuit() { TrySendBI(true); }

void CSErrorMonitor::OnDestroy() {
  if (!IsRegisteredInstance()) return;  // a duplicate of the boot scene never collected
  // Listening stops before the last forced send, so that no later message is collected into a
  // batch that this monitor would never send.
  Unsubscribe();
  TrySendBI(true);
}

// A forced send includes an unfinished batch and ignores both a running upload and the waiting
// time after a failure. A regular one respects both, so at most one regular upload is under way.
void CSErrorMonitor::TrySendBI(bool bForce) {
  if (bForce) {
    EnqueueCollected(true);
  } else {
    EnqueueCollected(false);
    if (isSending_) return;
    if (MonotonicSeconds() < nextUploadTime_) return;  // backing off after a failure
  }
  if (sendLogQueue_.empty()) return;
  if (bForce) {
    SendForced();
  } else {
    SendRegular();
  }
}

// Doubles the wait up to the maximum: with 5 and 60 seconds the waits are 5, 10, 20, 40, 60 and
// then 60 again. Regular and forced uploads share this state.
void CSErrorMonitor::OnUploadFailed() {
  backoffSeconds_ = backoffSeconds_ <= 0.0 ? settings_.retryInitialSeconds
                                           : std::min(backoffSeconds_ * 2.0, settings_.retryMaxSeconds);
  nextUploadTime_ = MonotonicSeconds() + backoffSeconds_;
}

void CSErrorMonitor::OnUploadSucceeded() {
  backoffSeconds_ = 0.0;
  nextUploadTime_ = 0.0;
}

// Copies entries from the front into one request and leaves them in the queue until the answer
// arrives. The serials tell the callback which ones it may remove.
void CSErrorMonitor::SendRegular() {
  // An entry of the saved list goes alone, under its own message id; fresh records are joined
  // up to the byte bound (at least one) and get a new message id at every attempt.
  ReqData batch;  // a copy: a failed send leaves the queue as it was
  std::vector<std::uint64_t> serials;
  auto at = sendLogQueue_.begin();
  if (at->data.messageId != 0) {
    batch = at->data;
    serials.push_back(at->serial);
  } else {
    std::size_t bytes = 0;
    // Stops at the first saved entry, which needs a request of its own. With a bound of 1000 and
    // entries of 600, 300 and 200 bytes the first two go together; the serials test lets a single
    // oversized entry through.
    for (; at != sendLogQueue_.end() && at->data.messageId == 0; ++at) {
      if (!serials.empty() && bytes + at->bytes > settings_.uploadMaxBytes) break;
      bytes += at->bytes;
      batch.messageList.insert(batch.messageList.end(), at->data.messageList.begin(), at->data.messageList.end());
      serials.push_back(at->serial);
    }
  }
  // Read before SendHttpReq writes a new id into the batch, so 0 still means fresh records in the
  // callback.
  const std::uint64_t savedId = batch.messageId;
  // Set before the send, because SendHttpReq can call back immediately when no network manager
  // works; set afterwards, these would stay on for good.
  sendingSerials_ = serials;
  isSending_ = true;
  engine::Ref<CSErrorMonitor> self(this);
  SendHttpReq(batch, [self, serials, savedId](bool success, std::uint64_t messageId) {
    CSErrorMonitor* monitor = self.Get();
    if (!monitor) return;
    monitor->sendingSerials_.clear();
    monitor->isSending_ = false;
    if (success) {
      // Only the entries that were sent leave the queue: a forced send may have taken them
      // already and a drop summary may have been put in front of them.
      std::erase_if(monitor->sendLogQueue_, [monitor, &serials](const QueuedRequest& queued) {
        if (std::find(serials.begin(), serials.end(), queued.serial) == serials.end()) return false;
        // The totals are adjusted here because EraseQueued would change the deque while erase_if
        // is walking over it.
        if (queued.dropped == 0) {
          monitor->queuedRecords_ -= queued.data.messageList.size();
          monitor->queuedBytes_ -= queued.bytes;
        }
        if (queued.serial == monitor->summarySerial_) monitor->summarySerial_ = 0;
        return true;
      });
      Info("step.send callback 收到一条普通ErrorLog请求回复，成功，messageId = " + std::to_string(messageId));
      monitor->OnUploadSucceeded();
      // The acknowledgement is stored before RecoverErrorLogs, which reads the ids back from the
      // preferences and not from this map.
      if (savedId != 0) {
        monitor->cacheSentLogMessageIdsMap_[savedId] = true;
        monitor->SaveAcknowledgedIds();
        monitor->RecoverErrorLogs();  // takes the acknowledged entry off the saved list
      }
    } else {
      Info("step.send callback收到一条普通ErrorLog请求回复，失败，messageId = " + std::to_string(messageId));
      monitor->OnUploadFailed();
    }
  });
}

// Splits the queue in three: saved entries already being uploaded stay, other saved entries go out
// again under their own ids, and the fresh records are joined into one new batch that is saved
// before it is sent.
void CSErrorMonitor::SendForced() {
  NetLib::NetLibManagerCore* manager = NetLib::NetLibManagerCore::Instance();
  if (manager == nullptr || !manager->Working()) {
    // Without a message id the batch could not be told apart in the saved list; it stays queued.
    Info("step.force send no network manager, the records stay queued");
    return;
  }
  cacheSentLogMessageIdsMap_.clear();
  ReqData combined;
  std::vector<ReqData> savedEntries;  // already on the saved list under their own ids
  std::deque<QueuedRequest> kept;     // a saved entry whose regular upload is in flight
  for (QueuedRequest& queued : sendLogQueue_) {
    if (queued.data.messageId != 0) {
      const bool inFlight =
          std::find(sendingSerials_.begin(), sendingSerials_.end(), queued.serial) != sendingSerials_.end();
      if (inFlight) {
        kept.push_back(std::move(queued));
      } else {
        savedEntries.push_back(std::move(queued.data));
      }
      continue;
    }
    for (std::string& message : queued.data.messageList) combined.messageList.push_back(std::move(message));
  }
  sendLogQueue_ = std::move(kept);
  // Counted anew from the entries that stayed. These are saved entries, never drop summaries, so
  // all of them belong in the totals.
  queuedRecords_ = 0;
  queuedBytes_ = 0;
  for (const QueuedRequest& queued : sendLogQueue_) {
    queuedRecords_ += queued.data.messageList.size();
    queuedBytes_ += queued.bytes;
  }
  // An open summary has no message id, so it has gone into the combined batch and can no longer be
  // extended.
  summarySerial_ = 0;
  // These are on the saved list already and need no second write.
  for (ReqData& entry : savedEntries) SendForcedEntry(std::move(entry));
  if (combined.messageList.empty()) return;
  // The id is given and the batch saved before it is sent: a kill at any point after this
  // leaves it on the saved list.
  combined.messageId = manager->GenerateMessageId();
  SaveForcedBatch(combined);
  Info("step.force send 已强制发送全部ErrorLog并保存，messageId = " + std::to_string(combined.messageId));
  SendForcedEntry(std::move(combined));
}

void CSErrorMonitor::SendForcedEntry(ReqData entry) {
  const std::uint64_t id = entry.messageId;
  // Entered before the send, since the callback may run inside SendHttpReq. While the id is here,
  // RecoverErrorLogs keeps the saved entry without queueing it a second time.
  forcedInFlight_.insert(id);
  engine::Ref<CSErrorMonitor> self(this);
  SendHttpReq(entry, [self, id](bool success, std::uint64_t messageId) {
    CSErrorMonitor* monitor = self.Get();
    if (!monitor) return;
    // Must come before RecoverErrorLogs below; a failed entry would otherwise count as still under
    // way and not be queued again.
    monitor->forcedInFlight_.erase(id);
    if (success && !monitor->cacheSentLogMessageIdsMap_.contains(messageId)) {
      monitor->cacheSentLogMessageIdsMap_[messageId] = true;
      Info("step.force send callback 收到一条Force ErrorLog请求回复，messageId = " + std::to_string(messageId));
    }
    if (success) {
      monitor->OnUploadSucceeded();
    } else {
      monitor->OnUploadFailed();
    }
    // Needed after a failure too, because RecoverErrorLogs replaces the map with what is stored,
    // and acknowledgements of other forced entries would be lost.
    monitor->SaveAcknowledgedIds();
    monitor->RecoverErrorLogs();  // drops it from the saved list, or queues it again
  });
}

// Works in two steps: the batch is cut to the bound by itself, then the oldest saved requests give
// way until the whole list fits. The batch is changed in place, so what is sent matches what was
// saved.
void CSErrorMonitor::SaveForcedBatch(ReqData& batch) {
  const std::size_t bound = settings_.savedMaxBytes;
  // With 130 bytes, a bound of 100 and first records of 20 and 25 bytes as JSON strings, dropping
  // one leaves 109 and dropping two leaves 83; the extra byte each time is the comma.
  std::size_t bytes = SavedJsonBytes(batch);
  std::uint64_t dropped = 0;
  std::size_t first = 0;  // records before it are dropped
  auto fits = [&](std::size_t extra) { return bytes + extra <= bound; };
  while (!fits(0) && first < batch.messageList.size()) bytes -= JsonStringBytes(batch.messageList[first++]) + 1;
  dropped = first;
  std::string summary;
  if (dropped > 0) {
    summary = MakeDropSummary(dropped, "the saved batch was full");
    // The summary needs room as well: at 83 bytes, one of 30 would make 114, so another record
    // goes. The text is built again each time because its count has changed.
    while (!fits(JsonStringBytes(summary) + 1) && first < batch.messageList.size()) {
      bytes -= JsonStringBytes(batch.messageList[first++]) + 1;
      summary = MakeDropSummary(++dropped, "the saved batch was full");
    }
    // Erased before the summary is inserted, while first still matches the positions in the list.
    batch.messageList.erase(batch.messageList.begin(), batch.messageList.begin() + static_cast<std::ptrdiff_t>(first));
    batch.messageList.insert(batch.messageList.begin(), std::move(summary));
    droppedRecords_ += dropped;
    engine::Log::Warning(std::string(kLogTag) + "step.force send batch above diagnostics.saved_max_bytes, " +
                         std::to_string(dropped) + " oldest records dropped");
  }

  std::vector<ReqData> saved = SavedRequests();
  saved.push_back(batch);
  std::size_t total = 0;
  for (const ReqData& entry : saved) total += SavedJsonBytes(entry) + 1;
  std::size_t unsaved = 0;
  // The new batch is at the back, so it is the entry that remains even if it exceeds the bound
  // alone.
  while (total > bound && saved.size() > 1) {
    total -= SavedJsonBytes(saved.front()) + 1;
    saved.erase(saved.begin());
    ++unsaved;
  }
  if (unsaved > 0) {
    engine::Log::Warning(std::string(kLogTag) + "step.force send saved list above diagnostics.saved_max_bytes, " +
                         std::to_string(unsaved) + " oldest saved requests dropped");
  }
  WriteSaved(saved);
}

void CSErrorMonitor::SaveAcknowledgedIds() {
  engine::PlayerPrefs::SetString(SavedErrorLogMessageIdsKey, IdsToJson(cacheSentLogMessageIdsMap_));
  engine::PlayerPrefs::Save();
}

// Reads the preferences at every call and keeps no copy in memory; damaged text gives an empty
// list.
std::vector<ReqData> CSErrorMonitor::SavedRequests() {
  return ParseSaved(engine::PlayerPrefs::GetString(SavedErrorLogsKey, ""));
}

void CSErrorMonitor::WriteSaved(const std::vector<ReqData>& saved) {
  engine::PlayerPrefs::SetString(SavedErrorLogsKey, SavedToJson(saved));
  // Saved at once: the point of the saved list is to outlive a kill.
  engine::PlayerPrefs::Save();
}

// The callback may run before this returns: with success for an empty list, with failure when no
// manager works, both with id 0. Callers therefore set their state first.
void CSErrorMonitor::SendHttpReq(ReqData& reqData, SendCallback callback) {
  if (reqData.messageList.empty()) {
    callback(true, 0);
    return;
  }
  NetLib::NetLibManagerCore* manager = NetLib::NetLibManagerCore::Instance();
  // A manager whose library did not start never calls back; that is a failure now.
  if (manager == nullptr || !manager->Working()) {
    callback(false, 0);
    return;
  }
  const std::string body = BuildBIUploadBody(reqData.messageList, BIClientTime(), settings_.token);
  // The new id is written back to the caller's request; an entry that has one keeps it, so its
  // acknowledgement can be matched with the saved list.
  if (reqData.messageId == 0) reqData.messageId = manager->GenerateMessageId();
  NetLib::GeneralHttpRequest* request = manager->CreateGeneralHttpRequest(
      reqData.messageId, manager->GetTarrowBIUrl(), "POST", kUploadTimeoutMs, 0);
  request->SetHeader("Content-Type", std::string("application/octet-stream"));
  request->SetHeader(ProjectConfig::NET_CLIENT_HEADER_KEY(),
                     ProjectConfig::GenerateClientHeader(ProjectConfig::CLIENT_CODE_VERSION()) + ";app(0)");
  request->AppendBody(reinterpret_cast<const std::uint8_t*>(body.data()), static_cast<std::int32_t>(body.size()));
  request->SetCallback([request, callback = std::move(callback)] {
    callback(request->Rcode == NetLib::ResultCode::Succeeded, request->MessageId);
  });
  if (ProjectConfig::IS_TEST_MODE()) AppendTestCopy(reqData.messageId, body);
  request->Send();
}

void CSErrorMonitor::AppendTestCopy(std::uint64_t messageId, const std::string& body) {
  std::string entry = std::string(kTestCacheSeparator) + std::to_string(messageId) + "->" + body;
  const std::size_t bound = settings_.testCopyMaxBytes;
  std::string& copy = testCacheLogStringBuider_;
  // The text before the body counts towards the bound too, so a body slightly shorter than the
  // bound can still end up here.
  if (entry.size() >= bound) {
    // Alone above the bound: the start of the newest body.
    copy.assign(entry, 0, bound);
    return;
  }
  // With a bound of 100, a copy of 90 and an entry of 30, the search starts at 20 and everything
  // before the next separator is cut, so slightly less than the bound may remain.
  copy += entry;
  if (copy.size() <= bound) return;
  // The newest whole entries that fit; the last one starts inside the window, so a separator
  // is always found.
  copy.erase(0, copy.find(kTestCacheSeparator, copy.size() - bound));
}

// Compares the saved list with the acknowledged ids. An acknowledged entry is removed, one already
// queued or being sent stays on the list only, and the rest stay and are queued as well. It runs
// at start and again after uploads of saved entries.
void CSErrorMonitor::RecoverErrorLogs() {
  const std::string savedText = engine::PlayerPrefs::GetString(SavedErrorLogsKey, "");
  if (savedText.empty()) {
    Info("step.recover 没有需要恢复的ErrorLog");
    return;
  }
  // The stored ids are the authority here, so whatever the map held is replaced, also when the
  // stored text is empty or damaged.
  cacheSentLogMessageIdsMap_.clear();
  const std::string idsText = engine::PlayerPrefs::GetString(SavedErrorLogMessageIdsKey, "");
  if (!idsText.empty()) {
    if (auto ids = IdsFromJson(idsText)) {
      cacheSentLogMessageIdsMap_ = std::move(*ids);
    } else {
      engine::Log::Warning(std::string(kLogTag) + "step.recover damaged SavedErrorLogMessageIds ignored");
    }
  }
  std::optional<std::vector<ReqData>> saved = ParseSavedText(savedText);
  if (!saved) {
    engine::Log::Warning(std::string(kLogTag) + "step.recover damaged SavedErrorLogs dropped");
    // Goes on with an empty list, so that the write below replaces the damaged text and the next
    // start does not meet it again.
    saved.emplace();
  }
  std::vector<ReqData> kept;
  std::vector<ReqData> toQueue;
  for (ReqData& entry : *saved) {
    if (cacheSentLogMessageIdsMap_.contains(entry.messageId)) {
      Info("step.recover 本条已发送成功，无需恢复， messageId = " + std::to_string(entry.messageId));
      continue;
    }
    // Without this test, each finished upload would queue the other waiting entries once more.
    const bool waiting = entry.messageId != 0 && (IsQueued(entry.messageId) || forcedInFlight_.contains(entry.messageId));
    if (waiting) {
      kept.push_back(std::move(entry));
      continue;
    }
    Info("step.recover 恢复一条待发送的ErrorLog, messageId = " + std::to_string(entry.messageId));
    // An entry without an id (an earlier version saved one when it had no network) cannot be
    // acknowledged by id: it is queued as fresh records and leaves the list.
    if (entry.messageId != 0) kept.push_back(entry);
    toQueue.push_back(std::move(entry));
  }
  // The list is written first: queueing may drop entries from it (the queue's bound).
  engine::PlayerPrefs::SetString(SavedErrorLogMessageIdsKey, "");
  // The save inside also makes the emptied id list permanent. Those ids are no longer needed, as
  // their entries have just left the list.
  WriteSaved(kept);
  for (ReqData& entry : toQueue) {
    QueuedRequest queued;
    queued.data = std::move(entry);
    // The entry keeps its message id, so SendRegular sends it alone under that id; an id of 0
    // makes it join the fresh records.
    PushQueued(std::move(queued));
  }
}

// Opens at most one window at a time and does nothing without a live monitor. The flag is set
// before the template is loaded, so an error logged during loading does not open a second one.
void CSErrorMonitor::OpenForceRestartWindow(std::string_view descKey, bool isExit, bool canClose) {
  CSErrorMonitor* monitor = Instance();
  if (monitor == nullptr || monitor->errorWindowOpened()) return;
  monitor->collector_->windowOpened_.store(true);
  auto tmpl = engine::Resources::LoadTemplate(monitor->m_forceRestartWnd);
  engine::SceneObject* window = tmpl ? tmpl->Instantiate(&monitor->transform()) : nullptr;
  ForceRestartWindow* component = window ? window->GetComponent<ForceRestartWindow>() : nullptr;
  if (component == nullptr) {
    // Left marked open: a missing template must not be retried on every later error.
    engine::Log::Warning(std::string(kLogTag) + "restart window template " + monitor->m_forceRestartWnd +
                         " has no ForceRestartWindow");
    return;
  }
  // The window is a child of the monitor, so its local pose is reset to lie exactly at the
  // parent's place.
  window->transform().SetLocalPosition(glm::vec3(0.0f));
  window->transform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  std::function<void()> closeCallback;
  // Only a closable window gets a callback that lowers the flag. For the others it stays up until
  // ResetDatas, which keeps later errors from opening another window.
  if (canClose) {
    closeCallback = [] {
      if (CSErrorMonitor* m = Instance()) m->collector_->windowOpened_.store(false);
    };
  }
  component->Init(descKey, isExit ? 1 : ForceRestartWindow::kRestart, std::move(closeCallback));
}

// The tolerance goes through a custom reader because it lives in the collector's atomic and not in
// a plain field; a value that is no integer is refused.
void RegisterDiagnosticsComponents() {
  engine::ComponentRegistry::Instance()
      .Add<CSErrorMonitor>("CSErrorMonitor")
      .Field("m_forceRestartWnd", &CSErrorMonitor::m_forceRestartWnd)
      .Custom("luaTolerateExceptionCount", [](CSErrorMonitor& monitor, const rapidjson::Value& value,
                                              engine::LoadContext&) {
        if (!value.IsInt()) return false;
        monitor.SetLuaTolerateExceptionCount(value.GetInt());
        return true;
      });
}
