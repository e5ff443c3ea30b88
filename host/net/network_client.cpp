/*
 * Binds the netlib C library to the host. Startup() installs callbacks and limits, loads the
 * channel lists and starts the library; HandleResponse() then pumps it, and Destroy() undoes it
 * all and ends the object. Log lines come in through OnLogOutput(), possibly on several threads,
 * and wait as Record objects until GetRecords() takes them or TrimRecords() drops the oldest.
 * Pushed datagrams reach a UdpHandler, which stays tied to a service tag while the URL behind that
 * tag changes between starts. Request handles are kept in fixed-size pools for reuse.
 */
#include "host/net/network_client.h"

#include <algorithm>
#include <exception>

#include "engine/core/jobs.h"
#include "engine/core/log.h"

namespace NetLib {

namespace {

// The pointers borrow from texts, so the result is valid only while that vector lives unchanged.
std::vector<const char*> CStrings(const std::vector<std::string>& texts) {
  std::vector<const char*> pointers;
  pointers.reserve(texts.size());
  for (const std::string& text : texts) pointers.push_back(text.c_str());
  return pointers;
}

}  // namespace

// Accepts a line of exactly four tab-separated fields and keeps the fourth: a, b, c, d gives "d".
// Three or five fields give nothing, so the content itself cannot contain a tab. An empty fourth
// field still counts and gives an empty record.
std::optional<std::string> Record::Parse(std::string_view line) {
  std::size_t fields = 1;
  std::size_t lastTab = std::string_view::npos;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\t') continue;
    ++fields;
    lastTab = i;
    if (fields > 4) return std::nullopt;
  }
  if (fields != 4) return std::nullopt;
  return std::string(line.substr(lastTab + 1));
}

// The old chain moves into a local, whose destructor deletes those records on leaving the block.
// Self-assignment is skipped so that a chain does not delete itself.
RecordChain& RecordChain::operator=(RecordChain&& other) noexcept {
  if (this != &other) {
    RecordChain dropped(std::move(*this));
    head_ = other.head_;
    other.head_ = nullptr;
  }
  return *this;
}

RecordChain::~RecordChain() {
  while (head_ != nullptr) {
    Record* next = head_->Next;
    delete head_;
    head_ = next;
  }
}

// The object's address serves as the library's callback context, so it must stay valid until
// Destroy() has unhooked it.
UdpHandler::UdpHandler(DatagramCallback cb) : Callback(std::move(cb)) {
  _thisPtr = this;
  _thisHandle = CallbackRegistry::Register(this);
}

// One block shared by every handler. Its content holds just for the duration of a callback;
// whoever needs the bytes later must copy them.
BufferBlock& UdpHandler::Datagram() {
  static BufferBlock datagram;
  return datagram;
}

// The name is copied into channel_ because the library call needs a terminated string, which a
// string_view does not promise, and because unhooking later needs the same name.
void UdpHandler::EnableChannelHandler(std::string_view channel) {
  channel_ = channel;
  netlib_set_channel_handle_generic_datagram_callback(channel_.c_str(), _thisPtr, &OnGenericDatagram);
}

void UdpHandler::EnableGlobalHandler() {
  global_ = true;
  netlib_set_global_handle_generic_datagram_callback(_thisPtr, &OnGenericDatagram);
}

// Unhooks the old channel before hooking the new one, as EnableChannelHandler() overwrites the
// name needed for unhooking.
void UdpHandler::MoveToChannel(std::string_view channel) {
  if (channel == channel_) return;
  if (!channel_.empty()) netlib_set_channel_handle_generic_datagram_callback(channel_.c_str(), nullptr, nullptr);
  EnableChannelHandler(channel);
}

void UdpHandler::Destroy() {
  // The library must not call a deleted handler after a later start-up.
  if (!channel_.empty()) netlib_set_channel_handle_generic_datagram_callback(channel_.c_str(), nullptr, nullptr);
  if (global_) netlib_set_global_handle_generic_datagram_callback(nullptr, nullptr);
  // Comes last, since the handler must not be touched once its registration is released.
  CallbackRegistry::Release(_thisHandle);
}

// Copies the bytes into the shared block and passes that to the callback. Bytes is reset first so
// that the data does not land behind an earlier datagram. A datagram that cannot be appended is
// dropped without a callback, while one of zero length is delivered as an empty block.
void UdpHandler::OnGenericDatagram(void* context, const std::uint8_t* data, std::int32_t bytes, std::uint64_t) {
  auto* handler = static_cast<UdpHandler*>(context);
  BufferBlock& datagram = Datagram();
  datagram.Bytes = 0;
  if (bytes > 0 && !datagram.AppendData(data, bytes)) return;
  if (handler->Callback) handler->Callback(datagram);
  datagram.Bytes = 0;
}

// Both handle pools get their full size at once, filled with null; the separate counters tell how
// many slots are in use.
NetworkClient::NetworkClient(std::size_t cache, RecordLimits limits, DatagramLimits datagrams,
                             std::int32_t maxConnectionsPerHost)
    : HttpHandlerPool(cache, nullptr),
      UdpHandlerPool(cache, nullptr),
      recordLimits_(limits),
      datagramLimits_(datagrams),
      maxConnectionsPerHost_(maxConnectionsPerHost) {
  _thisPtr = this;
  _thisHandle = CallbackRegistry::Register(this);
}

// Deletes records nobody collected, both the queued and the kept ones. No lock is taken, so
// producers must have stopped, which Destroy() sees to.
NetworkClient::~NetworkClient() {
  RecordChain dropped(Records.Flush());
  RecordChain kept(keptRecords_.Flush());
}

// Order matters here. RetireChannels() needs started_ to hold the previous table, while
// FollowTags() needs it to hold the new one, so the assignment sits between them. Each list is
// loaded under its first URL as key.
bool NetworkClient::Startup(const UrlTable& config) {
  netlib_set_log_output_callback(_thisPtr, &OnLogOutput);
  netlib_set_queue_task_callback(&OnQueueTask);
  netlib_set_parse_message_id_callback(&OnParseMessageId);
  netlib_set_log_output_mask("Request", "Warn");
  netlib_set_generic_datagram_queue_limit(datagramLimits_.maxCount, datagramLimits_.maxBytes);
  netlib_set_generic_datagram_budget(datagramLimits_.budgetPerFrame);
  netlib_set_max_connections_per_host(maxConnectionsPerHost_);
  RetireChannels(config);
  for (const auto& [tag, urls] : config) {
    if (!urls.empty()) LoadUriConfig(urls.front(), urls);
  }
  started_ = config;
  FollowTags();
  return netlib_startup();
}

// The library keeps a channel list once loaded. A list whose only URL is its own key routes every
// attempt of a request to the URL it was given, as if no list were loaded, so that is how a list
// of an earlier configuration is retired: its alternates no longer take requests.
void NetworkClient::RetireChannels(const UrlTable& config) {
  for (const auto& [tag, urls] : started_) {
    if (urls.empty()) continue;
    const std::string& key = urls.front();
    // A key that is also a first URL in the new table is skipped, because Startup() loads its list
    // afresh. If a tag goes from [u1, u2] to [u3, u2], u1 is reloaded as [u1] and u3 gets the new
    // list.
    const bool kept = std::any_of(config.begin(), config.end(),
                                  [&](const auto& entry) { return !entry.second.empty() && entry.second.front() == key; });
    if (!kept) LoadUriConfig(key, {key});
  }
}

// Handlers without a tag keep the channel they were given, and so does one whose tag has no URL in
// the new table.
void NetworkClient::FollowTags() {
  for (UdpHandler* handler = UdpHandlers.Head; handler != nullptr; handler = handler->Next) {
    if (handler->tag.empty()) continue;
    if (const std::string* key = KeyOf(handler->tag)) handler->MoveToChannel(*key);
  }
}

// Points into started_, so the result must not be kept across a Startup().
const std::string* NetworkClient::KeyOf(const std::string& tag) const {
  for (const auto& [name, urls] : started_) {
    if (name == tag && !urls.empty()) return &urls.front();
  }
  return nullptr;
}

// Matches a tag's name or its first URL. With "BL" holding [u1, u2], both "BL" and u1 give "BL",
// but u2 gives an empty string.
std::string NetworkClient::TagOf(std::string_view channel) const {
  for (const auto& [name, urls] : started_) {
    if (name == channel || (!urls.empty() && urls.front() == channel)) return name;
  }
  return {};
}

void NetworkClient::LoadUriConfig(const std::string& key, const std::vector<std::string>& urls) {
  const std::vector<const char*> pointers = CStrings(urls);
  netlib_load_channel_config_array(key.c_str(), pointers.data(), static_cast<std::int32_t>(pointers.size()));
}

void NetworkClient::SetDomainIp(const std::string& host, const std::vector<std::string>& ips) {
  const std::vector<const char*> pointers = CStrings(ips);
  netlib_load_domain_ip_array(host.c_str(), pointers.data(), static_cast<std::int32_t>(pointers.size()));
}

void NetworkClient::Shutdown() { netlib_shutdown(); }

// The library stops first, then the pooled handles and the datagram handlers go. The log callback
// is removed while this object, its context, still exists.
void NetworkClient::Destroy() {
  netlib_shutdown();
  for (std::size_t i = 0; i < HttpHandlerCount; ++i) {
    netlib_release_http_request(HttpHandlerPool[i]);
    HttpHandlerPool[i] = nullptr;
  }
  HttpHandlerCount = 0;
  for (std::size_t i = 0; i < UdpHandlerCount; ++i) {
    netlib_release_udp_request(UdpHandlerPool[i]);
    UdpHandlerPool[i] = nullptr;
  }
  UdpHandlerCount = 0;
  for (UdpHandler* handler = UdpHandlers.Flush(); handler != nullptr;) {
    UdpHandler* next = handler->Next;
    handler->Destroy();
    handler = next;
  }
  netlib_set_log_output_callback(nullptr, nullptr);
  CallbackRegistry::Release(_thisHandle);  // deletes this
}

void NetworkClient::HandleResponse() { netlib_handle_response(); }
void NetworkClient::FlushRequest() { netlib_flush_request(); }
void NetworkClient::ResetRequest() { netlib_reset_request(); }

// Takes the most recently returned handle and clears its slot, so the pool holds no second
// reference to it. Pooled handles were already reset when they were given back.
netlib_http_request_handle NetworkClient::CreateHttpRequestHandler() {
  if (HttpHandlerCount > 0) {
    netlib_http_request_handle handle = HttpHandlerPool[--HttpHandlerCount];
    HttpHandlerPool[HttpHandlerCount] = nullptr;
    return handle;
  }
  return netlib_create_http_request();
}

netlib_udp_request_handle NetworkClient::CreateUdpRequestHandler() {
  if (UdpHandlerCount > 0) {
    netlib_udp_request_handle handle = UdpHandlerPool[--UdpHandlerCount];
    UdpHandlerPool[UdpHandlerCount] = nullptr;
    return handle;
  }
  return netlib_create_udp_request();
}

// A null handle is ignored. With 64 slots filled, one more returned handle is released to the
// library instead of being pooled.
void NetworkClient::ReleaseHttpRequestHandler(netlib_http_request_handle handle) {
  if (handle == nullptr) return;
  if (HttpHandlerCount == HttpHandlerPool.size()) {
    netlib_release_http_request(handle);
    return;
  }
  netlib_reset_http_request(handle);
  HttpHandlerPool[HttpHandlerCount++] = handle;
}

void NetworkClient::ReleaseUdpRequestHandler(netlib_udp_request_handle handle) {
  if (handle == nullptr) return;
  if (UdpHandlerCount == UdpHandlerPool.size()) {
    netlib_release_udp_request(handle);
    return;
  }
  netlib_reset_udp_request(handle);
  UdpHandlerPool[UdpHandlerCount++] = handle;
}

namespace {

// Appends a chain (linked through Next, ending with null) to a queue.
void AppendChain(Quessa::List::SlistQueue<Record>& queue, Record* first) {
  if (first == nullptr) return;
  Record* last = first;
  while (last->Next != nullptr) last = last->Next;
  queue.PushTail(first, last);
}

}  // namespace

// Records reaches its consumer side (Flush) only under recordMutex_, so GetRecords and a trimming
// producer are never both consumers at once; records still queued are newer than the kept ones.
RecordChain NetworkClient::GetRecords() {
  std::lock_guard lock(recordMutex_);
  AppendChain(keptRecords_, Records.Flush());
  Record* all = keptRecords_.Flush();
  std::size_t count = 0;
  std::size_t bytes = 0;
  for (Record* record = all; record != nullptr; record = record->Next) {
    ++count;
    bytes += record->Content.size();
  }
  // Subtracts what was taken instead of storing zero, because producers may be adding to the
  // counters at the same moment.
  pendingRecords_.fetch_sub(count);
  pendingRecordBytes_.fetch_sub(bytes);
  // Collecting ends a run of drops, so the next overflow logs its warning again.
  droppingRecords_ = false;
  return RecordChain(all);
}

// Once queued, the record may be taken and deleted by another thread, so it is not touched again
// and its size comes in as a parameter. The totals include this record: with maxCount 100, the
// 101st pending record starts a trim.
void NetworkClient::AddRecord(Record* record, std::size_t bytes) {
  Records.ChainQueue(record);
  const std::size_t count = pendingRecords_.fetch_add(1) + 1;
  const std::size_t total = pendingRecordBytes_.fetch_add(bytes) + bytes;
  if (count > recordLimits_.maxCount || total > recordLimits_.maxBytes) TrimRecords();
}

bool NetworkClient::RecordsOverLimits() const {
  return pendingRecords_.load() > recordLimits_.maxCount || pendingRecordBytes_.load() > recordLimits_.maxBytes;
}

// A producer that finds the lock taken leaves its record to the holder, which checks the bounds
// again after letting go, so at most the records of producers racing a trim exceed them. A record
// is queued before it is counted, so the flush finds every counted record.
void NetworkClient::TrimRecords() {
  bool firstOfRun = false;
  do {
    std::unique_lock lock(recordMutex_, std::try_to_lock);
    if (!lock.owns_lock()) break;  // another thread is trimming or the records are being taken
    AppendChain(keptRecords_, Records.Flush());
    std::size_t dropped = 0;
    // Drops from the head, where the oldest records are. A record larger than maxBytes goes too:
    // with a limit of 1000 bytes, a newest record of 1500 is still over once the older ones are
    // gone.
    while (!keptRecords_.IsEmpty() && RecordsOverLimits()) {
      Record* oldest = keptRecords_.PopHead();
      pendingRecords_.fetch_sub(1);
      pendingRecordBytes_.fetch_sub(oldest->Content.size());
      delete oldest;
      ++dropped;
    }
    // Set under the lock, so one thread alone reports a run of drops.
    if (dropped > 0 && !droppingRecords_) firstOfRun = droppingRecords_ = true;
  } while (RecordsOverLimits());
  // Logged after the loop, when recordMutex_ is no longer held, so a slow log call does not block
  // GetRecords().
  if (firstOfRun) {
    engine::Log::Warning("[NetLib]network log records are not being collected: the oldest beyond " +
                         std::to_string(recordLimits_.maxCount) + " records or " +
                         std::to_string(recordLimits_.maxBytes) + " bytes are dropped");
  }
}

// Accepts a tag or a URL. A known tag is hooked at its current first URL and moves with it on
// later starts; other text is hooked as given and has no tag to follow. UdpHandlers keeps the
// handler until Destroy().
void NetworkClient::SetChannelUdpDatagramHandler(std::string_view channel, UdpHandler::DatagramCallback cb) {
  auto* handler = new UdpHandler(std::move(cb));
  UdpHandlers.PushTail(handler);
  handler->tag = TagOf(channel);
  const std::string* key = handler->tag.empty() ? nullptr : KeyOf(handler->tag);
  handler->EnableChannelHandler(key != nullptr ? std::string_view(*key) : channel);
}

void NetworkClient::SetGlobalUdpDatagramHandler(UdpHandler::DatagramCallback cb) {
  auto* handler = new UdpHandler(std::move(cb));
  UdpHandlers.PushTail(handler);
  handler->EnableGlobalHandler();
}

// The length is passed on because the text is not assumed to be terminated. Lines that Parse()
// rejects leave no record.
void NetworkClient::OnLogOutput(void* context, const char* text, std::int32_t length) {
  if (context == nullptr || text == nullptr || length < 0) return;
  std::optional<std::string> content = Record::Parse(std::string_view(text, static_cast<std::size_t>(length)));
  if (!content) return;
  auto* record = new Record();
  record->Content = std::move(*content);
  // Read before AddRecord(), which may not look into the record once it is queued.
  const std::size_t bytes = record->Content.size();
  static_cast<NetworkClient*>(context)->AddRecord(record, bytes);
}

void NetworkClient::OnQueueTask(void* task) {
  try {
    engine::Jobs::Run([task] { netlib_process_task(task); });
  } catch (const std::exception&) {
    // If Jobs::Run throws, the task is processed on the calling thread, so it is not lost.
    netlib_process_task(task);
  }
}

// Reads the first eight bytes as a little-endian number, starting from the highest byte: 01 02
// followed by six zero bytes gives 0x0201, or 513. Shorter or null data gives 0.
std::uint64_t NetworkClient::OnParseMessageId(const std::uint8_t* data, std::int32_t bytes) {
  if (data == nullptr || bytes < 8) return 0;
  std::uint64_t id = 0;
  for (int i = 7; i >= 0; --i) id = (id << 8) | data[i];
  return id;
}

}  // namespace NetLib
