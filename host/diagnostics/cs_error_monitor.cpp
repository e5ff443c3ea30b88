#include "host/diagnostics/cs_error_monitor.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <utility>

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

void Info(std::string_view text) { engine::Log::Info(std::string(kLogTag) + std::string(text)); }

bool IsCollectedType(engine::LogType type) {
  return type == engine::LogType::Error || type == engine::LogType::Assert || type == engine::LogType::Exception;
}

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
  if (doc.HasParseError() || !doc.IsObject()) return std::nullopt;
  const rapidjson::Document& read = doc;
  auto id = read.FindMember("messageId");
  auto list = read.FindMember("messageList");
  if (id == read.MemberEnd() || !id->value.IsUint64() || list == read.MemberEnd() || !list->value.IsArray())
    return std::nullopt;
  ReqData data;
  data.messageId = id->value.GetUint64();
  for (const auto& item : list->value.GetArray()) {
    if (!item.IsString()) return std::nullopt;
    data.messageList.emplace_back(item.GetString(), item.GetStringLength());
  }
  return data;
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

void BIRecordObject::Remove(std::string_view name) {
  for (Member& member : members_)
    if (member.name == name) member.present = false;
}

bool BIRecordObject::Has(std::string_view name) const {
  for (const Member& member : members_)
    if (member.name == name) return member.present;
  return false;
}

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

std::int64_t BIClientTime() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  return (ms + 500) / 1000;
}

BISettings BISettings::FromConfig(const vorlan::Config& config) {
  return BISettings{config.GetString("diagnostics.bi_token")};
}

bool BISettings::TokenWellFormed() const {
  if (token.size() != 6) return false;
  for (const char c : token)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// ---- the collector: the state that logging threads share ----

class CSErrorMonitor::Collector {
 public:
  struct Outcome {
    bool collected = false;      // the message became an item of the pending text
    bool batchReady = false;     // it completed a batch of five items
    bool overTolerance = false;  // the Lua error count is above the tolerated count
  };

  Outcome Collect(std::string_view message, std::string_view stacktrace, engine::LogType type) {
    if (!IsCollectedType(type)) return {};
    // The item text and the map key are made before taking the lock, so that the lock covers
    // only the updates.
    const bool fromLua = message.starts_with(LuaExceptionPrefix);
    std::string item = "****\n";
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
    outcome.overTolerance = luaExceptionCount_ > luaTolerateExceptionCount_.load(std::memory_order_relaxed);
    auto [count, inserted] = cacheLogStrMap_.try_emplace(std::move(key), 0);
    if (count->second >= kMaxCopiesPerMessage) return outcome;
    count->second += 1;
    logContentNum_ += 1;
    logContentStr_ += item;
    outcome.collected = true;
    if (logContentNum_ == kItemsPerRecord) {
      completed_.push_back(std::move(logContentStr_));
      logContentStr_.clear();
      logContentNum_ = 0;
      outcome.batchReady = true;
    }
    return outcome;
  }

  // The completed batches in order, then (when asked) the pending text if it holds items.
  std::vector<std::string> TakeBatches(bool includePending) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> batches = std::move(completed_);
    completed_.clear();
    if (includePending && logContentNum_ > 0) {
      batches.push_back(std::move(logContentStr_));
      logContentStr_.clear();
      logContentNum_ = 0;
    }
    return batches;
  }

  void AddIgnorePrefix(std::string_view prefix) {
    if (prefix.empty()) return;
    std::lock_guard lock(mutex_);
    mapIgnorePrefix_.try_emplace(std::string(prefix), true);
  }

  void Reset() {
    std::lock_guard lock(mutex_);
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
  std::string logContentStr_;
  std::int32_t logContentNum_ = 0;
  std::vector<std::string> completed_;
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

std::vector<ReqData> CSErrorMonitor::QueuedRequests() const {
  std::vector<ReqData> out;
  for (const QueuedRequest& queued : sendLogQueue_) out.push_back(queued.data);
  return out;
}

void CSErrorMonitor::Init() {
  settings_ = BISettings::FromConfig(vorlan::Config::Current());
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

void CSErrorMonitor::HandleCollected(const std::shared_ptr<Collector>& collector,
                                     const engine::Ref<CSErrorMonitor>& self, bool overTolerance, bool batchReady) {
  if (!overTolerance && !batchReady) return;
  if (engine::Log::IsMainThread()) {
    if (CSErrorMonitor* monitor = self.Get()) monitor->AfterCollect(overTolerance, batchReady);
    return;
  }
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

void CSErrorMonitor::ResetDatas() {
  collector_->Reset();
  collector_->windowOpened_.store(false);
}

std::string CSErrorMonitor::GetServerTime() {
  if (serverTimeDelta_ == 0) return "0";
  engine::Player* player = engine::Player::Current();
  std::int32_t t = player ? static_cast<std::int32_t>(player->realtimeSinceStartup()) : 0;
  if (t < lastRecordCpuTime_) t = lastRecordCpuTime_;
  lastRecordCpuTime_ = t;
  return std::to_string(static_cast<std::int64_t>(serverTimeDelta_) + t);
}

void CSErrorMonitor::EnqueueCollected(bool includePending) {
  for (const std::string& batch : collector_->TakeBatches(includePending)) EnQueueLog("cserror", "", "", batch);
}

void CSErrorMonitor::SetDynamicMembers() {
  jsonDict_.Set("client_time", std::to_string(BIClientTime()));
  const std::int32_t user = userId_ > 0 ? userId_ : engine::PlayerPrefs::GetInt(ProjectConfig::UserIdForHostKey, 0);
  jsonDict_.Set("userid", std::to_string(user));
  jsonDict_.Set("cs_time", GetServerTime());
  jsonDict_.Set("app_version", ProjectConfig::CLIENT_CODE_VERSION());
  jsonDict_.Set("network", std::to_string(engine::Application::internetReachability()));
}

void CSErrorMonitor::EnQueueLog(std::string_view strEvent, std::string_view strAction, std::string_view strScene,
                                std::string_view msg) {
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
  QueuedRequest queued;
  queued.data.messageList.push_back(jsonDict_.ToString());
  queued.serial = nextSerial_++;
  sendLogQueue_.push_back(std::move(queued));
  if (ProjectConfig::IS_LOG_ENABLED()) Info("step.enqueue log");
}

void CSErrorMonitor::SendBIInfo(std::string_view strEvent, std::string_view strScene, std::string_view strAction,
                                std::string_view msg) {
  EnqueueCollected(true);
  EnQueueLog(strEvent, strAction, strScene, msg);
  if (ProjectConfig::IS_LOG_ENABLED()) {
    Info("添加一条待发送的BIInfo, event = " + std::string(strEvent) + ", scene = " + std::string(strScene) +
         ", action = " + std::string(strAction) + ", msg = " + std::string(msg));
  }
}

void CSErrorMonitor::SendBIInfoToInstance(const std::string& strEvent, const std::string& strScene,
                                          const std::string& strAction, const std::string& msg) {
  if (CSErrorMonitor* monitor = Instance()) monitor->SendBIInfo(strEvent, strScene, strAction, msg);
}

void CSErrorMonitor::Update() {
  EnqueueCollected(false);
  if (frameCount_ >= kUploadEveryFrames - 1) {
    frameCount_ = 0;
    TrySendBI(false);
  } else {
    frameCount_ += 1;
  }
}

void CSErrorMonitor::OnApplicationPause(bool paused) {
  if (paused) TrySendBI(true);
}

void CSErrorMonitor::OnApplicationQuit() { TrySendBI(true); }

void CSErrorMonitor::OnDestroy() {
  if (!IsRegisteredInstance()) return;  // a duplicate of the boot scene never collected
  Unsubscribe();
  TrySendBI(true);
}

void CSErrorMonitor::TrySendBI(bool bForce) {
  if (bForce) {
    EnqueueCollected(true);
  } else {
    EnqueueCollected(false);
    if (isSending_) return;
  }
  if (sendLogQueue_.empty()) return;
  if (bForce) {
    SendForced();
  } else {
    SendRegular();
  }
}

void CSErrorMonitor::SendRegular() {
  ReqData head = sendLogQueue_.front().data;  // a copy: a failed send leaves the queued id as it was
  const std::uint64_t serial = sendLogQueue_.front().serial;
  isSending_ = true;
  engine::Ref<CSErrorMonitor> self(this);
  SendHttpReq(head, [self, serial](bool success, std::uint64_t messageId) {
    CSErrorMonitor* monitor = self.Get();
    if (!monitor) return;
    if (success) {
      // Only the entry that was sent leaves the queue: a forced send may have taken it already
      // and newer records may have taken its place.
      auto& queue = monitor->sendLogQueue_;
      if (!queue.empty() && queue.front().serial == serial) queue.pop_front();
      Info("step.send callback 收到一条普通ErrorLog请求回复，成功，messageId = " + std::to_string(messageId));
    } else {
      Info("step.send callback收到一条普通ErrorLog请求回复，失败，messageId = " + std::to_string(messageId));
    }
    monitor->isSending_ = false;
  });
}

void CSErrorMonitor::SendForced() {
  cacheSentLogMessageIdsMap_.clear();
  ReqData combined;
  for (QueuedRequest& queued : sendLogQueue_)
    for (std::string& message : queued.data.messageList) combined.messageList.push_back(std::move(message));
  sendLogQueue_.clear();
  engine::Ref<CSErrorMonitor> self(this);
  SendHttpReq(combined, [self](bool success, std::uint64_t messageId) {
    CSErrorMonitor* monitor = self.Get();
    if (!monitor) return;
    if (success && !monitor->cacheSentLogMessageIdsMap_.contains(messageId)) {
      monitor->cacheSentLogMessageIdsMap_[messageId] = true;
      Info("step.force send callback 收到一条Force ErrorLog请求回复，messageId = " + std::to_string(messageId));
    }
    monitor->SaveAcknowledgedIds();
    monitor->RecoverErrorLogs();
  });
  engine::PlayerPrefs::SetString(SavedErrorLogsKey, combined.ToJson());
  // Saved at once: the point of the saved copy is to outlive a kill that follows the pause.
  engine::PlayerPrefs::Save();
  Info("step.force send 已强制发送全部ErrorLog并保存，messageId = " + std::to_string(combined.messageId));
}

void CSErrorMonitor::SaveAcknowledgedIds() {
  engine::PlayerPrefs::SetString(SavedErrorLogMessageIdsKey, IdsToJson(cacheSentLogMessageIdsMap_));
  engine::PlayerPrefs::Save();
}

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
  if (ProjectConfig::IS_TEST_MODE()) {
    testCacheLogStringBuider_.append(kTestCacheSeparator)
        .append(std::to_string(reqData.messageId))
        .append("->")
        .append(body);
  }
  request->Send();
}

void CSErrorMonitor::RecoverErrorLogs() {
  const std::string saved = engine::PlayerPrefs::GetString(SavedErrorLogsKey, "");
  if (saved.empty()) {
    Info("step.recover 没有需要恢复的ErrorLog");
    return;
  }
  cacheSentLogMessageIdsMap_.clear();
  const std::string idsText = engine::PlayerPrefs::GetString(SavedErrorLogMessageIdsKey, "");
  if (!idsText.empty()) {
    if (auto ids = IdsFromJson(idsText)) {
      cacheSentLogMessageIdsMap_ = std::move(*ids);
    } else {
      engine::Log::Warning(std::string(kLogTag) + "step.recover damaged SavedErrorLogMessageIds ignored");
    }
  }
  if (std::optional<ReqData> data = ReqData::FromJson(saved)) {
    if (cacheSentLogMessageIdsMap_.contains(data->messageId)) {
      Info("step.recover 本条已发送成功，无需恢复， messageId = " + std::to_string(data->messageId));
    } else {
      const std::uint64_t id = data->messageId;
      sendLogQueue_.push_back(QueuedRequest{std::move(*data), nextSerial_++});
      Info("step.recover 恢复一条待发送的ErrorLog, messageId = " + std::to_string(id));
    }
  } else {
    engine::Log::Warning(std::string(kLogTag) + "step.recover damaged SavedErrorLogs dropped");
  }
  engine::PlayerPrefs::SetString(SavedErrorLogsKey, "");
  engine::PlayerPrefs::SetString(SavedErrorLogMessageIdsKey, "");
}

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
  window->transform().SetLocalPosition(glm::vec3(0.0f));
  window->transform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  std::function<void()> closeCallback;
  if (canClose) {
    closeCallback = [] {
      if (CSErrorMonitor* m = Instance()) m->collector_->windowOpened_.store(false);
    };
  }
  component->Init(descKey, isExit ? 1 : ForceRestartWindow::kRestart, std::move(closeCallback));
}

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
