/*
 * Carries the network logic behind the manager: it builds the URL table, starts and pumps the
 * client, numbers messages and hands out pooled requests and buffer cursors. Init() must run
 * before traffic, since it fills UrlConfig, loads the message sequence and starts the client.
 * After that Update() advances the clock, samples reachability and lets the client deliver
 * results, in that order. Request objects travel from a pool through their Init() to the caller
 * and come back through the Release functions. The destructor shuts the client down before it
 * empties the pools.
 */
#include "host/net/net_lib_manager_core.h"

#include <algorithm>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "host/common/config.h"

namespace NetLib {

namespace {
// Live managers, oldest first; the last is the instance. Main thread.
std::vector<NetLibManagerCore*>& LiveManagers() {
  // A function static, so the list exists by the time the first manager registers.
  static std::vector<NetLibManagerCore*> live;
  return live;
}

// A value of zero or below yields the fallback, so a configured 0 cannot switch a limit off and a
// negative number cannot turn into a huge unsigned one.
std::size_t ConfigSize(const vorlan::Config& config, std::string_view path, std::size_t fallback) {
  const std::int64_t value = config.GetInt(path, static_cast<std::int64_t>(fallback));
  return value > 0 ? static_cast<std::size_t>(value) : fallback;
}
}  // namespace

NetLibManagerOptions NetLibManagerOptions::FromCurrentConfig() {
  const vorlan::Config& config = vorlan::Config::Current();
  RecordLimits records;
  records.maxCount = ConfigSize(config, "net.records.max_count", records.maxCount);
  records.maxBytes = ConfigSize(config, "net.records.max_bytes", records.maxBytes);
  DatagramLimits datagrams;
  // Clamped before narrowing: a configured 3000000000 becomes INT32_MAX, where a bare cast would
  // give a negative count.
  datagrams.maxCount = static_cast<std::int32_t>(
      std::min<std::size_t>(ConfigSize(config, "net.datagrams.max_count", datagrams.maxCount), INT32_MAX));
  datagrams.maxBytes = static_cast<std::int64_t>(ConfigSize(config, "net.datagrams.max_bytes", datagrams.maxBytes));
  datagrams.budgetPerFrame = static_cast<std::int32_t>(
      std::min<std::size_t>(ConfigSize(config, "net.datagrams.budget_per_frame", datagrams.budgetPerFrame), INT32_MAX));
  const auto maxConnections = static_cast<std::int32_t>(std::min<std::size_t>(
      ConfigSize(config, "net.max_connections_per_host", kDefaultMaxConnectionsPerHost), INT32_MAX));
  return {config.testMode, UrlSettings::FromConfig(config), records, datagrams, maxConnections};
}

// options_ is declared before client_ in the class, so it is already filled when the client's
// limits are read from it. Swapping the two declarations would read them uninitialised.
NetLibManagerCore::NetLibManagerCore(NetLibManagerOptions options)
    : options_(std::move(options)), client_(new NetworkClient(kHandleSlots, options_.records, options_.datagrams,
                                options_.maxConnectionsPerHost)) {
  LiveManagers().push_back(this);
}

// The client goes first, so the library is shut down before pooled objects disappear. Only objects
// waiting in the pools are ended here; one still held by a caller is not reached. The manager
// leaves the live list last, so Instance() can still find it while its requests are being
// destroyed.
NetLibManagerCore::~NetLibManagerCore() {
  working_ = false;
  client_->Destroy();
  client_ = nullptr;
  DestroyPooled(GeneralHttpRequestPool);
  DestroyPooled(ApiServerHttpRequestPool);
  DestroyPooled(FileDownloaderPool);
  DestroyPooled(GeneralUdpRequestPool);
  DestroyPooled(ApiServerUdpRequestPool);
  // Flush() detaches the whole chain. Next is read before the delete, because the link lives
  // inside the cursor itself.
  for (BufferBlockReader* reader = BufferBlockReaderPool.Flush(); reader != nullptr;) {
    BufferBlockReader* next = reader->Next;
    delete reader;
    reader = next;
  }
  for (BufferBlockWriter* writer = BufferBlockWriterPool.Flush(); writer != nullptr;) {
    BufferBlockWriter* next = writer->Next;
    delete writer;
    writer = next;
  }
  std::erase(LiveManagers(), this);
}

// Same walk as for the cursors, but each request ends through its own Destroy() and is not touched
// after that call.
template <typename T>
void NetLibManagerCore::DestroyPooled(Quessa::List::SlistQueue<T>& pool) {
  for (T* request = pool.Flush(); request != nullptr;) {
    T* next = Quessa::List::NextOf(request);
    request->Destroy();
    request = next;
  }
}

// The newest live manager, or null when none exists, so callers have to check.
NetLibManagerCore* NetLibManagerCore::Instance() {
  const std::vector<NetLibManagerCore*>& live = LiveManagers();
  return live.empty() ? nullptr : live.back();
}

std::string NetLibManagerCore::SelectedServerName() const {
  return engine::PlayerPrefs::GetString(SelectedServer, DefaultSelectedServer);
}

// The current reachability is recorded before the first Update(); otherwise the default status 0
// would make an online start look like a regained connection.
void NetLibManagerCore::Init() {
  UrlConfig = BuildUrlConfig(options_.urls, options_.testMode, SelectedServerName());
  LastNetworkStatus = engine::Application::internetReachability();
  LastStatusTimestamp = elapsedTime_;
  sequence_ = static_cast<std::uint32_t>(engine::PlayerPrefs::GetInt(MessageIdKey, 0));
  working_ = client_->Startup(UrlConfig);
  if (!working_) engine::Log::Error("[NetLib]netlib start-up failed; request callbacks are skipped");
}

// The URLs are switched before Startup(), which compares the new table with the one of the
// previous start to retire old channel lists and move datagram handlers.
void NetLibManagerCore::RestartNetwork() {
  if (!options_.testMode) return;
  const std::string s = SelectedServerName();
  // Pinned means that the overrides hold a non-empty list for the tag; an empty override list does
  // not stop the switch.
  auto pinned = [&](std::string_view tag) {
    const std::vector<std::string>* urls = FindUrls(options_.urls.overrides, tag);
    return urls != nullptr && !urls->empty();
  };
  // Just the first URL is replaced; alternates behind it stay. A missing or empty list is left
  // alone.
  if (std::vector<std::string>* udp = FindUrls(UrlConfig, "BL-UDP"); udp != nullptr && !udp->empty() && !pinned("BL-UDP")) {
    udp->front() = TestUdpUrl(options_.urls, s);
  }
  if (std::vector<std::string>* api = FindUrls(UrlConfig, "BL"); api != nullptr && !api->empty() && !pinned("BL")) {
    api->front() = TestApiUrl(options_.urls, s);
  }
  client_->Shutdown();
  working_ = client_->Startup(UrlConfig);
  if (!working_) engine::Log::Error("[NetLib]netlib start-up failed after the restart; request callbacks are skipped");
}

void NetLibManagerCore::FlushRequests() { client_->FlushRequest(); }

// The clock and the reachability sample come before delivery, so callbacks run by HandleResponse()
// already see this frame's values.
void NetLibManagerCore::Update(float deltaSeconds) {
  elapsedTime_ += deltaSeconds;
  SampleReachability();
  client_->HandleResponse();
}

// Compares the current status with the last one. Any change moves LastStatusTimestamp, but just a
// step from 0 to non-zero counts as regained; going from 1 to 2 does not. The flag is cleared
// first, so it lasts for one sample.
void NetLibManagerCore::SampleReachability() {
  becameReachable_ = false;
  const int status = engine::Application::internetReachability();
  if (status == LastNetworkStatus) return;
  const bool regained = LastNetworkStatus == 0 && status != 0;
  LastNetworkStatus = status;
  LastStatusTimestamp = elapsedTime_;
  // The window runs from the last reported recovery, and a suppressed one does not extend it. With
  // a report at 100 s, a recovery at 130 s stays silent and one at 160 s is reported.
  if (regained && (!lastRegainedAt_ || elapsedTime_ - *lastRegainedAt_ >= kReachabilityWindowSeconds)) {
    becameReachable_ = true;
    lastRegainedAt_ = elapsedTime_;
  }
}

// Increments before returning, so an empty store gives 1 as the first id. The value is stored on
// each call so that a later Init() continues from it.
std::uint64_t NetLibManagerCore::GenerateMessageId() {
  sequence_ += 1;
  // The store holds signed 32-bit numbers: 2147483648 is written as -2147483648, and the cast to
  // uint32 in Init() turns it back into 2147483648.
  engine::PlayerPrefs::SetInt(MessageIdKey, static_cast<std::int32_t>(static_cast<std::uint32_t>(sequence_)));
  return sequence_;
}

GeneralHttpRequest* NetLibManagerCore::CreateGeneralHttpRequest(std::uint64_t messageId, std::string_view url,
                                                                std::string_view method, std::uint32_t timeout_ms,
                                                                std::uint32_t retry) {
  // The pool may return an object that served an earlier request, so Init() has to set it up
  // before it is handed out.
  GeneralHttpRequest* request = TakeOrMake(GeneralHttpRequestPool);
  request->Init(messageId, url, method, timeout_ms, retry);
  return request;
}

GeneralHttpRequest* NetLibManagerCore::CreateGeneralHttpRequest(std::string_view url, std::string_view method,
                                                                std::uint32_t timeout_ms, std::uint32_t retry) {
  return CreateGeneralHttpRequest(GenerateMessageId(), url, method, timeout_ms, retry);
}

ApiServerHttpRequest* NetLibManagerCore::CreateApiServerHttpRequest(std::uint64_t userid, std::int64_t serverTime,
                                                                    std::string_view url, std::uint32_t timeout_ms,
                                                                    std::uint32_t retry) {
  ApiServerHttpRequest* request = TakeOrMake(ApiServerHttpRequestPool);
  request->Init(userid, serverTime, GenerateMessageId(), url, timeout_ms, retry);
  return request;
}

GeneralUdpRequest* NetLibManagerCore::CreateGeneralUdpRequest(std::uint64_t messageId, std::string_view url,
                                                              std::uint32_t timeout_ms, std::uint32_t retry) {
  GeneralUdpRequest* request = TakeOrMake(GeneralUdpRequestPool);
  request->Init(messageId, url, timeout_ms, retry);
  return request;
}

GeneralUdpRequest* NetLibManagerCore::CreateGeneralUdpRequest(std::string_view url, std::uint32_t timeout_ms,
                                                              std::uint32_t retry) {
  return CreateGeneralUdpRequest(GenerateMessageId(), url, timeout_ms, retry);
}

ApiServerUdpRequest* NetLibManagerCore::CreateApiServerUdpRequest(std::uint64_t userid, std::string_view url,
                                                                  std::uint32_t timeout_ms, std::uint32_t retry) {
  ApiServerUdpRequest* request = TakeOrMake(ApiServerUdpRequestPool);
  request->Init(userid, GenerateMessageId(), url, timeout_ms, retry);
  return request;
}

FileDownloader* NetLibManagerCore::CreateFileDownloader(std::string_view path, std::string_view url,
                                                        std::uint32_t timeout_ms, std::uint32_t retry) {
  FileDownloader* request = TakeOrMake(FileDownloaderPool);
  request->Init(path, GenerateMessageId(), url, timeout_ms, retry);
  return request;
}

BufferBlockReader* NetLibManagerCore::CreateBufferBlockReader(BufferBlock* buf) {
  BufferBlockReader* reader = TakeOrMake(BufferBlockReaderPool);
  reader->Init(buf);
  return reader;
}

BufferBlockWriter* NetLibManagerCore::CreateBufferBlockWriter(BufferBlock* buf) {
  BufferBlockWriter* writer = TakeOrMake(BufferBlockWriterPool);
  writer->Init(buf);
  return writer;
}

// The cursor is cleared and its use ended before it enters the pool, where the next Create call
// may pick it up. Release it once only: the pool links it through its own Next field, and a second
// push would corrupt the chain.
void NetLibManagerCore::ReleaseBufferBlockReader(BufferBlockReader* reader) {
  reader->Clear();
  reader->Uses.End();
  BufferBlockReaderPool.PushTail(reader);
}

void NetLibManagerCore::ReleaseBufferBlockWriter(BufferBlockWriter* writer) {
  writer->Clear();
  writer->Uses.End();
  BufferBlockWriterPool.PushTail(writer);
}

// Takes the records out of the client; the local chain deletes them on return, so their contents
// are delivered once. Contents are joined as they are, without quoting: {"a":1} and {"b":2} give
// [{"a":1},{"b":2}].
std::string NetLibManagerCore::GetRecords() {
  RecordChain records = client_->GetRecords();
  std::string joined = "[";
  for (Record* record = records.Head(); record != nullptr; record = record->Next) {
    if (record != records.Head()) joined += ',';
    joined += record->Content;
  }
  joined += ']';
  return joined;
}

std::string NetLibManagerCore::GetUrl(std::string_view key) const {
  const std::vector<std::string>* urls = FindUrls(UrlConfig, key);
  if (urls == nullptr || urls->empty()) {
    engine::Log::Error("[NetLib]no URL for service tag " + std::string(key));
    return {};
  }
  return urls->front();
}

// Retries rotate through the list: with three URLs, retryTimes 0, 1, 2, 3 picks entries 0, 1, 2,
// 0. The check for an empty list also protects the modulo from a zero divisor.
std::string NetLibManagerCore::GetHotfixUrl(std::uint32_t retryTimes) const {
  const std::vector<std::string>* urls = FindUrls(UrlConfig, "HT");
  if (urls == nullptr || urls->empty()) {
    engine::Log::Error("[NetLib]no URL for service tag HT");
    return {};
  }
  const std::string& base = (*urls)[retryTimes % urls->size()];
  return base + (options_.testMode ? "/vorlan_hotfix/local" : "/hotfix");
}

}  // namespace NetLib
