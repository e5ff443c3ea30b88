#include "netlib/src/network_thread.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#if defined(__linux__)
#include <sys/eventfd.h>
#endif

#include "netlib/src/header_line.h"

namespace netlib {
namespace {

constexpr int32_t kMaxDatagramBytes = 65507;
constexpr int kDatagramsPerWake = 256;
// Ended transfers kept for reuse; beyond this their easy handles are closed.
constexpr size_t kIdleTransfers = 1024;
// Hosts whose connections (as many as the per-host cap) libcurl's connection cache keeps open.
constexpr uint32_t kIdleConnectionHosts = 4;
// Hosts without requests whose entry (and its key's storage) is kept for the next burst.
constexpr size_t kIdleHosts = 64;
// How long the thread watches for the follow-up requests of finishes it handed to a waiting thread.
constexpr std::chrono::microseconds kCommandWatch{200};

// The slots a request counts against, into key: scheme, host and port of its URL as written, and where
// it connects to instead (connect IP, proxy).
void HostKey(const std::string& url, const HttpState& state, std::string& key) {
  size_t scheme = url.find("://");
  size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  key.assign(url, 0, url.find_first_of("/?#", start));
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (!state.connect_ip.empty()) key.append(" ip=").append(state.connect_ip);
  if (state.has_proxy) key.append(" proxy=").append(state.proxy);
}

bool IsHttpUrl(const std::string& url) {
  auto starts = [&](std::string_view scheme) {
    return url.size() >= scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), url.begin(),
                      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
  };
  return starts("http://") || starts("https://");
}

thread_local bool tl_network_thread = false;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Collects curl_easy_setopt results; the first failure is kept.
class EasyOptions {
 public:
  explicit EasyOptions(CURL* easy) : easy_(easy) {}
  template <typename T>
  void Set(CURLoption option, T value) {
    if (code_ == CURLE_OK) code_ = curl_easy_setopt(easy_, option, value);
  }
  CURLcode code() const { return code_; }

 private:
  CURL* easy_;
  CURLcode code_ = CURLE_OK;
};

bool AppendLine(curl_slist*& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list, line.c_str());
  if (!grown) return false;
  list = grown;
  return true;
}

std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Host and port of an http(s) URL, for the fixed-address table.
bool HostAndPort(const std::string& url, std::string& host, std::string& port) {
  CURLU* parsed = curl_url();
  if (!parsed) return false;
  bool ok = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  char* text = nullptr;
  if (ok && curl_url_get(parsed, CURLUPART_HOST, &text, 0) == CURLUE_OK) {
    host = text;
    curl_free(text);
  } else {
    ok = false;
  }
  text = nullptr;
  if (ok && curl_url_get(parsed, CURLUPART_PORT, &text, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    port = text;
    curl_free(text);
  } else {
    ok = false;
  }
  curl_url_cleanup(parsed);
  return ok;
}

}  // namespace

const char* ResultName(int32_t result) {
  switch (result) {
    case NETLIB_SUCCEEDED: return "Succeeded";
    case NETLIB_ERROR: return "Error";
    case NETLIB_TIMEOUT: return "Timeout";
    case NETLIB_EXCEPT: return "Except";
    case NETLIB_ABORT: return "Abort";
    default: return "Unknown";
  }
}

std::string UrlForLog(const std::string& url) {
  // Queries may carry tokens; log lines keep scheme, host and path only.
  return url.substr(0, url.find_first_of("?#"));
}

bool Library::OnNetworkThread() { return tl_network_thread; }

NetworkThread::NetworkThread(Library& library, uint64_t serial) : library_(library), serial_(serial) {}

NetworkThread::~NetworkThread() {
  Join();
  for (auto& transfer : idle_http_) curl_easy_cleanup(transfer->easy);
  if (multi_) CheckMulti(curl_multi_cleanup(multi_), "curl_multi_cleanup");
  if (wake_fd_ >= 0) close(wake_fd_);
}

bool NetworkThread::Start(std::string& error) {
  multi_ = curl_multi_init();
  if (!multi_) {
    error = "curl_multi_init failed";
    return false;
  }
  ApplyConnectionCap();
  if (!OpenWakeSignal(error)) return false;
  udp_open_ = udp_.Open(udp_error_);
  if (!udp_open_) {
    library_.log().Write(NETLIB_LOG_STATE, NETLIB_LOG_ERROR, "udp_unavailable", {{"error", udp_error_}});
  }
  try {
    thread_ = std::thread(&NetworkThread::Run, this);
  } catch (const std::exception& e) {
    error = std::string("network thread: ") + e.what();
    return false;
  }
  return true;
}

// curl_multi_wakeup writes to a Unix socket pair, and the kernel wakes the reader of a Unix socket as a
// synchronous wake-up: the scheduler tends to run the woken thread on the poster's CPU, behind a poster
// that keeps running (the host's main thread does). An eventfd wakes the network thread where it sleeps;
// on loopback UDP round trips that saves several microseconds per hand-over.
bool NetworkThread::OpenWakeSignal(std::string& error) {
#if defined(__linux__)
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) {
    error = std::string("eventfd: ") + std::strerror(errno);
    return false;
  }
#else
  (void)error;
#endif
  return true;
}

void NetworkThread::Wake() {
  if (wake_fd_ >= 0) {
    const uint64_t one = 1;
    if (write(wake_fd_, &one, sizeof(one)) == static_cast<ssize_t>(sizeof(one))) return;
  }
  CheckMulti(curl_multi_wakeup(multi_), "curl_multi_wakeup");
}

void NetworkThread::ClearWakeSignal() {
  uint64_t count = 0;
  if (read(wake_fd_, &count, sizeof(count)) < 0 && errno != EAGAIN) {
    library_.log().Write(NETLIB_LOG_STATE, NETLIB_LOG_ERROR, "wake_signal_error", {{"error", std::strerror(errno)}});
  }
}

void NetworkThread::Post(Command command, bool defer_wake) {
  bool signal;
  {
    std::lock_guard lock(inbox_mutex_);
    inbox_.push_back(std::move(command));
    signal = !wake_pending_ && !defer_wake;
    wake_pending_ = wake_pending_ || signal;
    signal = signal && !SignalWatcher();
  }
  if (signal) Wake();
}

// Under inbox_mutex_: a thread watching for commands (WatchForCommands) is told through a flag, not the
// eventfd.
bool NetworkThread::SignalWatcher() {
  if (!watching_) return false;
  watch_signal_.store(true, std::memory_order_release);
  return true;
}

// The finishes of the last pass went to a thread waiting for them, and this thread has nothing else in
// flight: the requests that its callbacks start come within microseconds, with one wake-up once the
// delivery ends. Watching for that signal instead of sleeping in the poll saves this thread a sleep and
// a wake-up per batch (and on a busy machine the wait for a CPU after it). Bounded, yielding the CPU
// between looks; nothing is waiting on sockets meanwhile.
void NetworkThread::WatchForCommands() {
  {
    std::lock_guard lock(inbox_mutex_);
    if (wake_pending_ || !sent_udp_.empty()) return;
    watching_ = true;
    watch_signal_.store(false, std::memory_order_relaxed);
  }
  const auto until = Clock::now() + kCommandWatch;
  auto signalled = [this] { return watch_signal_.load(std::memory_order_acquire); };
  while (!signalled() && Clock::now() < until) {
    for (int i = 0; i < 16 && !signalled(); ++i) CpuRelax();
    std::this_thread::yield();
  }
  std::lock_guard lock(inbox_mutex_);
  watching_ = false;  // a signal from here on is the eventfd again; one given meanwhile set wake_pending_
}

void NetworkThread::WakeForDeferred() {
  bool signal;
  {
    std::lock_guard lock(inbox_mutex_);
    signal = !wake_pending_ && !inbox_.empty();
    wake_pending_ = wake_pending_ || signal;
    signal = signal && !SignalWatcher();
  }
  if (signal) Wake();
}

void NetworkThread::Join() {
  if (thread_.joinable() && !IsCurrentThread()) thread_.join();
}

// Finishes of one pass go to netlib_handle_response together: one lock and at most one wake-up of a
// waiting thread per pass, and a caller that delivers as soon as something waits gets the whole pass
// (and starts its follow-up requests together) instead of one finish per wake-up.
void NetworkThread::Complete(std::shared_ptr<RequestState> state, int32_t result, bool http) {
  state->phase.store(Phase::Done);
  finished_.push_back(Finish{std::move(state), result, 0});
  finished_http_ = finished_http_ || http;
}

// An HTTP request started from a finish callback reaches this thread as a command; a UDP one sends its
// first datagram from the caller's thread, and its answer comes through the socket.
void NetworkThread::PublishFinished() {
  if (finished_.empty()) return;
  if (library_.CompleteAll(finished_) && finished_http_) expect_commands_ = true;
  finished_http_ = false;
}

void NetworkThread::CheckMulti(CURLMcode code, const char* call) {
  if (code == CURLM_OK) return;
  library_.log().Write(NETLIB_LOG_STATE, NETLIB_LOG_ERROR, "curl_multi_error",
                       {{"call", call}, {"error", curl_multi_strerror(code)}});
}

// netlib's slots and libcurl's connections per host follow the library's setting; a raised cap lets
// waiting requests start. libcurl's cache of idle connections holds the cap's worth for a few hosts: left
// to itself it keeps 4 per easy handle in the multi handle, and a request is removed from it the moment
// it ends, so connections of a burst that ended would be closed and opened again by the next one.
void NetworkThread::ApplyConnectionCap() {
  const auto cap = static_cast<uint32_t>(library_.MaxConnectionsPerHost());
  if (cap == max_per_host_) return;
  slot_freed_ = slot_freed_ || cap > max_per_host_;
  max_per_host_ = cap;
  CheckMulti(curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(cap)),
             "curl_multi_setopt");
  CheckMulti(curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, static_cast<long>(kIdleConnectionHosts * cap)),
             "curl_multi_setopt");
}

void NetworkThread::Run() {
  tl_network_thread = true;
  while (!stopping_) {
    ProcessInbox();
    if (stopping_) break;
    ApplyConnectionCap();
    ReceiveDatagrams();
    PublishFinished();  // UDP answers need not wait for the HTTP transfers' turn
    StartWaiting();
    int running = 0;
    CheckMulti(curl_multi_perform(multi_, &running), "curl_multi_perform");
    ProcessFinishedTransfers();
    StartWaiting();  // added handles are due at once, so the poll below returns for them
    ExpireUdp();
    PublishFinished();
    PollOnce();
  }
  AbortEverything("netlib shutdown");
  PublishFinished();
  tl_network_thread = false;
}

void NetworkThread::ProcessInbox() {
  {
    std::lock_guard lock(inbox_mutex_);
    taken_.swap(inbox_);
    taken_udp_.swap(sent_udp_);
    wake_pending_ = false;  // a later post signals again
  }
  // Requests sent from the caller's thread first: a command about one of them was posted after it.
  AdoptSentUdp(taken_udp_);
  for (Command& command : taken_) ProcessCommand(command);
  taken_.clear();
}

void NetworkThread::ProcessCommand(Command& command) {
  switch (command.kind) {
    case Command::Kind::PerformHttp:
      if (stopping_) {
        command.state->real_url = command.state->url;
        command.state->error_message = "netlib shutdown";
        Complete(command.state, NETLIB_ABORT);
      } else {
        StartHttp(std::static_pointer_cast<HttpState>(command.state));
      }
      break;
    case Command::Kind::PerformUdp:
      if (stopping_) {
        command.state->real_url = command.state->url;
        command.state->error_message = "netlib shutdown";
        Complete(command.state, NETLIB_ABORT);
      } else {
        StartUdp(std::static_pointer_cast<UdpState>(command.state), command.number != 0);
      }
      break;
    case Command::Kind::Abort:
      if (command.number != command.state->performs.load()) break;  // meant for an earlier perform
      KeepEarlyAbort(command.state, command.message);
      AbortRequest(command.state.get(), command.message);
      break;
    case Command::Kind::Cancel:
      if (HttpTransfer* transfer = FindHttp(command.state.get())) DropHttp(*transfer);
      if (UdpTransfer* transfer = FindUdp(command.state.get())) DropUdp(*transfer);
      if (command.number) {
        PublishFinished();
        library_.CommandTaken(command.number);  // its canceller waits for this
      }
      break;
    case Command::Kind::AbortAll:
      AbortEverything(command.message);
      break;
    case Command::Kind::Resolved:
      OnResolved(command);
      break;
    case Command::Kind::Flush:
      PublishFinished();  // a flush returns with every finish so far queued for netlib_handle_response
      library_.CommandTaken(command.number);
      break;
    case Command::Kind::Stop:
      stopping_ = true;
      break;
  }
}

int NetworkThread::PollTimeoutMs() const {
  int timeout = library_.PollingIntervalMs();
  auto now = Clock::now();
  for (const auto& transfer : udp_transfers_) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(transfer->deadline - now).count();
    timeout = static_cast<int>(std::clamp<int64_t>(left, 0, timeout));
  }
  return timeout;
}

void NetworkThread::PollOnce() {
  // The wake-up signal first, then the open UDP sockets; revents is only written when something is ready.
  curl_waitfd fds[3];
  unsigned count = 0;
  if (wake_fd_ >= 0) fds[count++] = {wake_fd_, CURL_WAIT_POLLIN, 0};
  const std::array<int, 2> sockets = udp_.Sockets();
  std::array<int, 2> udp_index{-1, -1};
  for (size_t s = 0; s < sockets.size(); ++s) {
    if (sockets[s] < 0) continue;
    udp_index[s] = static_cast<int>(count);
    fds[count++] = {sockets[s], CURL_WAIT_POLLIN, 0};
  }
  int timeout_ms = PollTimeoutMs();
  if (std::exchange(expect_commands_, false) && timeout_ms > 0 && http_.empty() && udp_transfers_.empty()) {
    WatchForCommands();
  }
  if (wake_signalled_) {
    // Cleared only now, so that the commands it announced were started first.
    wake_signalled_ = false;
    ClearWakeSignal();
  }
  {
    // A post made after ProcessInbox took the inbox may have counted on a signal just cleared, and a
    // request sent from the caller's thread meanwhile is not in this poll's time limit: then do not
    // sleep. Otherwise a sender whose time limit ends before poll_until_ wakes this thread.
    std::lock_guard lock(inbox_mutex_);
    if (wake_pending_ || !inbox_.empty() || !sent_udp_.empty()) timeout_ms = 0;
    poll_until_ = Clock::now() + std::chrono::milliseconds(timeout_ms);
  }
  CURLMcode code = curl_multi_poll(multi_, fds, count, timeout_ms, nullptr);
  if (code != CURLM_OK) {
    CheckMulti(code, "curl_multi_poll");
    udp_ready_ = {true, true};  // unknown: look
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // keep a broken poll from spinning
    return;
  }
  wake_signalled_ = wake_fd_ >= 0 && fds[0].revents != 0;
  for (size_t s = 0; s < sockets.size(); ++s) udp_ready_[s] = udp_index[s] >= 0 && fds[udp_index[s]].revents != 0;
}

// ---- HTTP ------------------------------------------------------------------------------------------

HttpTransfer* NetworkThread::FindHttp(const RequestState* state) {
  return static_cast<HttpTransfer*>(state->network_transfer);
}

// A pooled transfer (with its easy handle and text storage) listed as under way, or a new one.
HttpTransfer* NetworkThread::TakeTransfer() {
  std::unique_ptr<HttpTransfer> transfer;
  if (!idle_http_.empty()) {
    transfer = std::move(idle_http_.back());
    idle_http_.pop_back();
  } else {
    transfer = std::make_unique<HttpTransfer>();
    transfer->easy = curl_easy_init();
  }
  transfer->index = http_.size();
  http_.push_back(std::move(transfer));
  return http_.back().get();
}

void NetworkThread::StartHttp(std::shared_ptr<HttpState> state) {
  if (state->cancelled.load()) return;
  HttpTransfer& ref = *TakeTransfer();
  ref.added = ref.holds_slot = ref.waiting_for_slot = false;
  ref.attempt = 0;
  library_.channels().RouteInto(state->url, ref.route);
  state->network_transfer = &ref;
  ref.state = std::move(state);
  if (library_.log().Enabled(NETLIB_LOG_REQUEST, NETLIB_LOG_DEBUG)) {
    library_.log().Write(NETLIB_LOG_REQUEST, NETLIB_LOG_DEBUG, "perform",
                         {{"id", ref.state->message_id}, {"url", UrlForLog(ref.state->url)}, {"method", ref.state->method}});
  }
  if (!ref.easy) {
    FinishHttp(ref, NETLIB_EXCEPT, "curl_easy_init failed");
    return;
  }
  BeginHttpAttempt(ref);
}

void NetworkThread::BeginHttpAttempt(HttpTransfer& transfer) {
  HttpState& state = *transfer.state;
  if (transfer.attempt > 0 && !InvokeCallback(state, [&] {
        if (state.reset) state.reset.fn(state.reset.context);
      })) {
    return DropHttp(transfer);
  }
  state.range.clear();
  if (!InvokeCallback(state, [&] {
        if (state.begin) state.begin.fn(state.begin.context);
      })) {
    return DropHttp(transfer);
  }
  transfer.route.UrlForAttempt(state.url, transfer.attempt, transfer.attempt_url);
  transfer.response_started = false;
  transfer.in_interim_response = false;
  transfer.primary_ip.clear();
  transfer.error_buffer[0] = '\0';
  std::string error;
  if (!ConfigureEasy(transfer, error)) return FinishHttp(transfer, NETLIB_EXCEPT, error);
  StartWhenSlotFree(transfer);
}

void NetworkThread::StartWhenSlotFree(HttpTransfer& transfer) {
  HostKey(transfer.attempt_url, *transfer.state, transfer.host_key);
  HostSlots& slots = hosts_[transfer.host_key];
  if (slots.active < max_per_host_ && slots.waiting.empty()) return AddToMulti(transfer);
  slots.waiting.push_back(&transfer);
  transfer.waiting_for_slot = true;
}

// The attempt's time limits start here: libcurl counts them from the handle's addition.
void NetworkThread::AddToMulti(HttpTransfer& transfer) {
  ++hosts_.find(transfer.host_key)->second.active;
  transfer.holds_slot = true;
  CURLMcode code = curl_multi_add_handle(multi_, transfer.easy);
  if (code != CURLM_OK) {
    CheckMulti(code, "curl_multi_add_handle");
    return FinishHttp(transfer, NETLIB_EXCEPT, std::string("curl_multi_add_handle: ") + curl_multi_strerror(code));
  }
  transfer.added = true;
}

void NetworkThread::ReleaseSlot(HttpTransfer& transfer) {
  if (!transfer.holds_slot && !transfer.waiting_for_slot) return;
  HostSlots& slots = hosts_.find(transfer.host_key)->second;
  if (transfer.waiting_for_slot) {
    slots.waiting.erase(std::find(slots.waiting.begin(), slots.waiting.end(), &transfer));
    transfer.waiting_for_slot = false;
  }
  if (transfer.holds_slot) {
    --slots.active;
    transfer.holds_slot = false;
    slot_freed_ = true;
  }
}

void NetworkThread::StartWaiting() {
  if (!slot_freed_) return;
  slot_freed_ = false;
  for (auto it = hosts_.begin(); it != hosts_.end();) {
    HostSlots& slots = it->second;
    while (slots.active < max_per_host_ && !slots.waiting.empty()) {
      HttpTransfer* next = slots.waiting.front();
      slots.waiting.pop_front();
      next->waiting_for_slot = false;
      AddToMulti(*next);  // a failure finishes it and frees its slot again, within this entry
    }
    const bool idle = slots.active == 0 && slots.waiting.empty();
    it = (idle && hosts_.size() > kIdleHosts) ? hosts_.erase(it) : std::next(it);
  }
}

// How a request's body goes out; with the method, what decides whether an easy handle can be kept as
// it was configured for the previous request.
enum BodyKind : int { kNoBody = 1, kFieldsBody, kSizedUpload, kChunkedUpload };

bool NetworkThread::ConfigureEasy(HttpTransfer& transfer, std::string& error) {
  const HttpState& state = *transfer.state;
  CURL* easy = transfer.easy;
  curl_slist_free_all(transfer.headers);
  curl_slist_free_all(transfer.connect_to);
  curl_slist_free_all(transfer.resolve);
  transfer.headers = transfer.connect_to = transfer.resolve = nullptr;

  std::string method = UpperCase(state.method.empty() ? "GET" : state.method);
  BodyKind body = kNoBody;
  if (state.upload_body) {
    body = state.upload_total < 0 ? kChunkedUpload : kSizedUpload;
  } else if (state.has_body && (state.body_bytes > 0 || method != "GET")) {
    body = kFieldsBody;
  }
  const bool kept = transfer.configured && transfer.configured_body == body && transfer.configured_method == method;
  transfer.configured = false;  // until every option below is set
  EasyOptions options(easy);
  if (!kept) {
    curl_easy_reset(easy);
    options.Set(CURLOPT_PRIVATE, static_cast<void*>(&transfer));
    options.Set(CURLOPT_ERRORBUFFER, transfer.error_buffer);
    options.Set(CURLOPT_NOSIGNAL, 1L);
    options.Set(CURLOPT_TCP_KEEPALIVE, 1L);
    options.Set(CURLOPT_SSL_VERIFYPEER, 1L);
    options.Set(CURLOPT_SSL_VERIFYHOST, 2L);
    options.Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    options.Set(CURLOPT_HEADERFUNCTION, &NetworkThread::OnHeaderLine);
    options.Set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    options.Set(CURLOPT_WRITEFUNCTION, &NetworkThread::OnBodyData);
    options.Set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  }
  if (!kept || transfer.configured_url != transfer.attempt_url) {
    options.Set(CURLOPT_URL, transfer.attempt_url.c_str());
    transfer.configured_url = transfer.attempt_url;
  }
  // Without a proxy of its own a request goes direct (an empty proxy), whatever the environment says.
  static const std::string direct;
  const std::string& proxy = state.has_proxy ? state.proxy : direct;
  if (!kept || proxy != transfer.configured_proxy) {
    options.Set(CURLOPT_PROXY, proxy.c_str());
    transfer.configured_proxy = proxy;
  }
  // Every option a request may set is set again here, to its default when the request has none.
  long total_ms = 0;
  long connect_ms = 0;
  if (state.timeout_ms > 0) {
    total_ms = static_cast<long>(state.timeout_ms);
    float ratio = state.connect_timeout_ratio;
    connect_ms = (ratio > 0.0f && ratio < 1.0f)
                     ? std::max(1L, static_cast<long>(static_cast<double>(state.timeout_ms) * ratio))
                     : total_ms;
  }
  options.Set(CURLOPT_TIMEOUT_MS, total_ms);
  options.Set(CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
  const bool low_speed = state.low_speed_limit > 0 && state.low_speed_time > 0;
  options.Set(CURLOPT_LOW_SPEED_LIMIT, low_speed ? static_cast<long>(state.low_speed_limit) : 0L);
  options.Set(CURLOPT_LOW_SPEED_TIME, low_speed ? static_cast<long>(state.low_speed_time) : 0L);

  // The method's options in the order that gives libcurl's request kind (POSTFIELDS makes it a POST).
  const bool has_body = body != kNoBody;
  if (body == kSizedUpload || body == kChunkedUpload) {
    options.Set(CURLOPT_POST, 1L);
    options.Set(CURLOPT_READFUNCTION, &NetworkThread::OnUploadData);
    options.Set(CURLOPT_READDATA, static_cast<void*>(&transfer));
    options.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(state.upload_total));
    if (body == kChunkedUpload && !AppendLine(transfer.headers, "Transfer-Encoding: chunked")) {
      error = "out of memory";
      return false;
    }
  } else if (body == kFieldsBody) {
    const char* fields = state.body && state.body_bytes > 0 ? static_cast<const char*>(state.body) : "";
    options.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(state.body ? state.body_bytes : 0));
    options.Set(CURLOPT_POSTFIELDS, fields);
  }
  if (method == "HEAD") {
    options.Set(CURLOPT_NOBODY, 1L);
  } else if (method == "GET" && !has_body) {
    options.Set(CURLOPT_HTTPGET, 1L);
  } else if (method == "POST" && !has_body) {
    options.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    options.Set(CURLOPT_POSTFIELDS, "");
  } else if (method != "POST" && !kept) {
    options.Set(CURLOPT_CUSTOMREQUEST, method.c_str());  // kept with the handle: part of what it was kept for
  }

  for (const std::string& line : state.header_lines) {
    if (!AppendLine(transfer.headers, line)) {
      error = "out of memory";
      return false;
    }
  }
  options.Set(CURLOPT_HTTPHEADER, transfer.headers);
  options.Set(CURLOPT_RANGE, state.range.empty() ? nullptr : state.range.c_str());
  options.Set(CURLOPT_CONNECT_TO, static_cast<curl_slist*>(nullptr));
  options.Set(CURLOPT_RESOLVE, static_cast<curl_slist*>(nullptr));

  if (!state.connect_ip.empty()) {
    bool v6 = state.connect_ip.find(':') != std::string::npos && state.connect_ip.front() != '[';
    std::string target = v6 ? "[" + state.connect_ip + "]" : state.connect_ip;
    if (!AppendLine(transfer.connect_to, "::" + target + ":")) {
      error = "out of memory";
      return false;
    }
    options.Set(CURLOPT_CONNECT_TO, transfer.connect_to);
  } else if (!library_.domains().Empty()) {
    std::string host, port;
    if (HostAndPort(transfer.attempt_url, host, port)) {
      std::vector<std::string> ips = library_.domains().Lookup(host);
      if (!ips.empty()) {
        std::string entry = host + ":" + port + ":";
        for (size_t i = 0; i < ips.size(); ++i) {
          bool v6 = ips[i].find(':') != std::string::npos;
          entry += (i ? "," : "") + (v6 ? "[" + ips[i] + "]" : ips[i]);
        }
        if (!AppendLine(transfer.resolve, entry)) {
          error = "out of memory";
          return false;
        }
        options.Set(CURLOPT_RESOLVE, transfer.resolve);
      }
    }
  }
  if (options.code() != CURLE_OK) {
    error = std::string("curl_easy_setopt: ") + curl_easy_strerror(options.code());
    return false;
  }
  transfer.configured = true;
  transfer.configured_method = std::move(method);
  transfer.configured_body = body;
  return true;
}

size_t NetworkThread::OnHeaderLine(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<HttpTransfer*>(user);
  HttpState& state = *transfer.state;
  size_t bytes = size * count;
  std::string_view line = TrimLineEnd(std::string_view(data, bytes));
  bool alive = true;
  if (auto status = ParseStatusLine(line)) {
    transfer.in_interim_response = status->status >= 100 && status->status < 200;
    if (!transfer.in_interim_response) {
      transfer.response_started = true;
      alive = InvokeCallback(state, [&] {
        if (state.start_response) {
          state.start_response.fn(state.start_response.context, status->status, status->reason.data(),
                                  static_cast<int32_t>(status->reason.size()));
        }
      });
    }
  } else if (line.empty()) {
    transfer.in_interim_response = false;
  } else if (transfer.response_started && !transfer.in_interim_response) {
    alive = InvokeCallback(state, [&] {
      if (state.capture_header) {
        state.capture_header.fn(state.capture_header.context, line.data(), static_cast<int32_t>(line.size()));
      }
    });
  }
  return alive ? bytes : 0;
}

size_t NetworkThread::OnBodyData(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<HttpTransfer*>(user);
  HttpState& state = *transfer.state;
  size_t bytes = size * count;
  bool alive = InvokeCallback(state, [&] {
    if (state.download_body) {
      state.download_body.fn(state.download_body.context, reinterpret_cast<const uint8_t*>(data),
                             static_cast<int32_t>(bytes));
    }
  });
  return alive ? bytes : 0;
}

size_t NetworkThread::OnUploadData(char* buffer, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<HttpTransfer*>(user);
  HttpState& state = *transfer.state;
  size_t room = std::min<size_t>(size * count, INT32_MAX);
  int32_t written = -1;
  InvokeCallback(state, [&] {
    written = state.upload_body.fn(state.upload_body.context, reinterpret_cast<uint8_t*>(buffer),
                                   static_cast<int32_t>(room));
  });
  if (written < 0) return CURL_READFUNC_ABORT;
  return std::min(static_cast<size_t>(written), room);
}

void NetworkThread::ProcessFinishedTransfers() {
  CURLMsg* message;
  int left = 0;
  while ((message = curl_multi_info_read(multi_, &left))) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    CURLcode code = message->data.result;  // copied: the message dies with the removal below
    char* user = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &user);
    if (user) OnHttpAttemptDone(*reinterpret_cast<HttpTransfer*>(user), code);
  }
}

void NetworkThread::DetachEasy(HttpTransfer& transfer) {
  ReleaseSlot(transfer);
  if (!transfer.added) return;
  const char* ip = nullptr;
  if (curl_easy_getinfo(transfer.easy, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip) transfer.primary_ip = ip;
  CheckMulti(curl_multi_remove_handle(multi_, transfer.easy), "curl_multi_remove_handle");
  transfer.added = false;
}

bool NetworkThread::CheckResponse(RequestState& state, std::string& refusal) {
  return InvokeCallback(state, [&] {
    if (!state.check_response) return;
    const char* text = state.check_response.fn(state.check_response.context);
    if (text) refusal = text;
  });
}

void NetworkThread::OnHttpAttemptDone(HttpTransfer& transfer, CURLcode code) {
  DetachEasy(transfer);
  HttpState& state = *transfer.state;
  if (state.cancelled.load()) return DropHttp(transfer);
  if (transfer.response_started && !InvokeCallback(state, [&] {
        if (state.finish_response) state.finish_response.fn(state.finish_response.context);
      })) {
    return DropHttp(transfer);
  }
  Outcome outcome{NETLIB_SUCCEEDED, false, ""};
  if (code != CURLE_OK) {
    std::string text = transfer.error_buffer[0] ? transfer.error_buffer : curl_easy_strerror(code);
    switch (code) {
      case CURLE_OPERATION_TIMEDOUT:
        outcome = {NETLIB_TIMEOUT, true, text};
        break;
      case CURLE_URL_MALFORMAT:
        outcome = {NETLIB_ERROR, false, text};
        break;
      case CURLE_UNSUPPORTED_PROTOCOL:
        // Also an http(s) answer that is not HTTP (a captive portal, a wrong service): the next channel
        // may answer properly.
        outcome = {NETLIB_ERROR, IsHttpUrl(transfer.attempt_url), text};
        break;
      case CURLE_ABORTED_BY_CALLBACK:
      case CURLE_READ_ERROR:
      case CURLE_OUT_OF_MEMORY:
      case CURLE_BAD_FUNCTION_ARGUMENT:
        outcome = {NETLIB_EXCEPT, false, text};
        break;
      default:
        outcome = {NETLIB_ERROR, true, text};
        break;
    }
  } else {
    std::string refusal;
    if (!CheckResponse(state, refusal)) return DropHttp(transfer);
    if (!refusal.empty()) outcome = {NETLIB_EXCEPT, true, refusal};
  }
  if (outcome.result != NETLIB_SUCCEEDED && outcome.retryable && transfer.attempt < state.max_retry) {
    ++transfer.attempt;
    LogRetry(state, transfer.route.UrlForAttempt(state.url, transfer.attempt), transfer.attempt, outcome);
    return BeginHttpAttempt(transfer);
  }
  FinishHttp(transfer, outcome.result, outcome.message);
}

void NetworkThread::FinishHttp(HttpTransfer& transfer, int32_t result, const std::string& message) {
  DetachEasy(transfer);
  std::shared_ptr<HttpState> state = transfer.state;
  state->retry_count = transfer.attempt;
  state->real_url = transfer.attempt_url.empty() ? state->url : transfer.attempt_url;
  state->channel_ip = transfer.primary_ip;
  state->error_message = message;
  if (library_.log().Enabled(NETLIB_LOG_REQUEST, result == NETLIB_SUCCEEDED || result == NETLIB_ABORT
                                                     ? NETLIB_LOG_INFO
                                                     : NETLIB_LOG_ERROR)) {
    LogFinish(*state, result);
  }
  // Queued before the transfer is torn down: the owner can take the finish while this thread cleans up.
  Complete(std::move(state), result, true);
  DropHttp(transfer);
}

void NetworkThread::DropHttp(HttpTransfer& transfer) {
  DetachEasy(transfer);
  curl_slist_free_all(transfer.headers);
  curl_slist_free_all(transfer.connect_to);
  curl_slist_free_all(transfer.resolve);
  transfer.headers = transfer.connect_to = transfer.resolve = nullptr;
  transfer.state->network_transfer = nullptr;
  transfer.state.reset();
  // Off the list of transfers under way: the last one takes its place.
  const size_t index = transfer.index;
  std::unique_ptr<HttpTransfer> ended = std::move(http_[index]);
  if (index + 1 != http_.size()) {
    http_[index] = std::move(http_.back());
    http_[index]->index = index;
  }
  http_.pop_back();
  if (ended->easy && idle_http_.size() < kIdleTransfers) {
    idle_http_.push_back(std::move(ended));
  } else if (ended->easy) {
    curl_easy_cleanup(ended->easy);
  }
}

// ---- UDP -------------------------------------------------------------------------------------------

UdpTransfer* NetworkThread::FindUdp(const RequestState* state) {
  for (auto& transfer : udp_transfers_) {
    if (transfer->state.get() == state) return transfer.get();
  }
  return nullptr;
}

void NetworkThread::StartUdp(std::shared_ptr<UdpState> state, bool begun) {
  if (state->cancelled.load()) return;
  auto transfer = std::make_unique<UdpTransfer>();
  transfer->state = state;
  transfer->route = library_.channels().RouteFor(state->url);
  UdpTransfer& ref = *transfer;
  udp_transfers_.push_back(std::move(transfer));
  library_.log().Write(NETLIB_LOG_REQUEST, NETLIB_LOG_DEBUG, "perform",
                       {{"id", state->message_id}, {"url", UrlForLog(state->url)}});
  std::string text;
  if (TakeEarlyAbort(state.get(), text)) return FinishUdp(ref, NETLIB_ABORT, text);
  BeginUdpAttempt(ref, begun);
}

// begun: the begin callback of this attempt already ran on the caller's thread.
void NetworkThread::BeginUdpAttempt(UdpTransfer& transfer, bool begun) {
  UdpState& state = *transfer.state;
  if (transfer.attempt > 0 && !InvokeCallback(state, [&] {
        if (state.reset) state.reset.fn(state.reset.context);
      })) {
    return DropUdp(transfer);
  }
  if (!begun && !InvokeCallback(state, [&] {
        if (state.begin) state.begin.fn(state.begin.context);
      })) {
    return DropUdp(transfer);
  }
  transfer.attempt_url = transfer.route.UrlForAttempt(state.url, transfer.attempt);
  uint32_t timeout = state.timeout_ms ? state.timeout_ms : kDefaultUdpTimeoutMs;
  transfer.deadline = Clock::now() + std::chrono::milliseconds(timeout);
  transfer.stage = UdpTransfer::Stage::Resolving;
  transfer.ticket = ++next_ticket_;
  if (!udp_open_) return FinishUdp(transfer, NETLIB_ERROR, udp_error_);
  std::optional<UdpUrl> url = udp_urls_.Parse(transfer.attempt_url);
  if (!url) return FinishUdp(transfer, NETLIB_ERROR, "not a udp://host:port URL: " + transfer.attempt_url);
  std::optional<PeerAddress> peer = NumericAddress(url->host, url->port);
  if (!peer) {
    for (const std::string& ip : library_.domains().Lookup(url->host)) {
      if ((peer = NumericAddress(ip, url->port))) break;
    }
  }
  if (peer) return SendDatagram(transfer, *peer);

  // A name: resolved off this thread through the host's task queue.
  std::shared_ptr<RequestState> target = transfer.state;
  uint64_t ticket = transfer.ticket;
  uint64_t serial = serial_;
  Library* library = &library_;
  std::string host = url->host;
  uint16_t port = url->port;
  library_.QueueTask([library, serial, target, ticket, host, port] {
    Command command{Command::Kind::Resolved, target, "", ticket, std::nullopt};
    command.address = ResolveAddress(host, port, command.message);
    library->PostFromTask(serial, std::move(command));
  });
}

void NetworkThread::OnResolved(const Command& command) {
  UdpTransfer* transfer = FindUdp(command.state.get());
  if (!transfer || transfer->ticket != command.number || transfer->stage != UdpTransfer::Stage::Resolving) {
    return;  // the attempt timed out or ended meanwhile
  }
  if (!command.address) return UdpAttemptFailed(*transfer, {NETLIB_ERROR, true, command.message});
  SendDatagram(*transfer, *command.address);
}

void NetworkThread::SendDatagram(UdpTransfer& transfer, const PeerAddress& peer) {
  UdpState& state = *transfer.state;
  const uint8_t* data = static_cast<const uint8_t*>(state.datagram);
  size_t bytes = state.datagram && state.datagram_bytes > 0 ? static_cast<size_t>(state.datagram_bytes) : 0;
  if (state.generate_datagram) {
    transfer.generated.resize(kMaxDatagramBytes);
    int32_t written = -1;
    if (!InvokeCallback(state, [&] {
          written = state.generate_datagram.fn(state.generate_datagram.context, transfer.generated.data(),
                                               kMaxDatagramBytes);
        })) {
      return DropUdp(transfer);
    }
    if (written < 0) return FinishUdp(transfer, NETLIB_EXCEPT, "generate datagram callback failed");
    data = transfer.generated.data();
    bytes = std::min<size_t>(static_cast<size_t>(written), kMaxDatagramBytes);
  }
  transfer.peer = peer;
  if (!transfer.route.key.empty()) peer_channels_[peer.Key()] = transfer.route.key;
  std::string error;
  if (!udp_.Send(peer, data ? data : reinterpret_cast<const uint8_t*>(""), bytes, error)) {
    return UdpAttemptFailed(transfer, {NETLIB_ERROR, true, error});
  }
  transfer.stage = UdpTransfer::Stage::Waiting;
}

void NetworkThread::SendFirstUdpAttempt(std::unique_ptr<UdpTransfer> transfer) {
  UdpTransfer& sent = *transfer;
  const UdpState& state = *sent.state;
  const uint8_t* data = static_cast<const uint8_t*>(state.datagram);
  size_t bytes = data && state.datagram_bytes > 0 ? static_cast<size_t>(state.datagram_bytes) : 0;
  bool signal = false;
  {
    // Listed before the datagram leaves, and sent under the lock this thread takes to adopt it: an answer
    // that overtakes the adoption finds its request there (OnDatagram) instead of passing for a generic
    // datagram, and nothing (abort, time-out) can end the request while its datagram is leaving.
    std::lock_guard lock(inbox_mutex_);
    sent_udp_.push_back(std::move(transfer));
    bool failed = !udp_.Send(sent.peer, data ? data : reinterpret_cast<const uint8_t*>(""), bytes, sent.send_error);
    // A sleeping thread wakes on the answer, or by poll_until_ at the latest, and adopts the request then;
    // it is woken now only when the request's time limit ends sooner, or to retry a failed send.
    // A watching thread stops watching for it: its answer comes through the socket, which the watch does
    // not see.
    if (SignalWatcher()) return;
    if (!wake_pending_ && (failed || sent.deadline < poll_until_)) signal = wake_pending_ = true;
  }
  if (signal) Wake();
}

// Takes over the requests sent from the caller's thread; true when there were any.
bool NetworkThread::AdoptSentUdp() {
  {
    std::lock_guard lock(inbox_mutex_);
    if (sent_udp_.empty()) return false;
    taken_udp_.swap(sent_udp_);
  }
  AdoptSentUdp(taken_udp_);
  return true;
}

void NetworkThread::AdoptSentUdp(std::vector<std::unique_ptr<UdpTransfer>>& sent) {
  for (std::unique_ptr<UdpTransfer>& owned : sent) {
    if (owned->state->cancelled.load()) continue;
    UdpTransfer& transfer = *owned;
    udp_transfers_.push_back(std::move(owned));
    if (!transfer.route.key.empty()) peer_channels_[transfer.peer.Key()] = transfer.route.key;
    std::string text;
    if (TakeEarlyAbort(transfer.state.get(), text)) {
      FinishUdp(transfer, NETLIB_ABORT, text);
    } else if (!transfer.send_error.empty()) {
      UdpAttemptFailed(transfer, {NETLIB_ERROR, true, transfer.send_error});
    }
  }
  sent.clear();
  // Aborts of requests that ended otherwise (cancelled) are not kept.
  auto ended = [](const auto& entry) {
    return entry.first->cancelled.load() || entry.first->phase.load() != Phase::InFlight;
  };
  early_aborts_.erase(std::remove_if(early_aborts_.begin(), early_aborts_.end(), ended), early_aborts_.end());
}

void NetworkThread::UdpAttemptFailed(UdpTransfer& transfer, Outcome outcome) {
  UdpState& state = *transfer.state;
  if (outcome.retryable && transfer.attempt < state.max_retry) {
    ++transfer.attempt;
    LogRetry(state, transfer.route.UrlForAttempt(state.url, transfer.attempt), transfer.attempt, outcome);
    return BeginUdpAttempt(transfer);
  }
  FinishUdp(transfer, outcome.result, outcome.message);
}

void NetworkThread::FinishUdp(UdpTransfer& transfer, int32_t result, const std::string& message) {
  std::shared_ptr<UdpState> state = transfer.state;
  state->retry_count = transfer.attempt;
  state->real_url = transfer.attempt_url.empty() ? state->url : transfer.attempt_url;
  state->channel_ip = transfer.peer.length ? transfer.peer.Ip() : "";
  state->error_message = message;
  LogFinish(*state, result);
  Complete(std::move(state), result);
  DropUdp(transfer);
}

void NetworkThread::DropUdp(UdpTransfer& transfer) {
  udp_transfers_.remove_if([&](const std::unique_ptr<UdpTransfer>& t) { return t.get() == &transfer; });
}

void NetworkThread::ReceiveDatagrams() {
  if (!udp_ready_[0] && !udp_ready_[1]) return;
  std::array<bool, 2> ready = std::exchange(udp_ready_, {});
  udp_.ReceiveAll([this](const uint8_t* data, size_t bytes, const PeerAddress& from) { OnDatagram(data, bytes, from); },
                  kDatagramsPerWake, ready);
}

void NetworkThread::OnDatagram(const uint8_t* data, size_t bytes, const PeerAddress& from) {
  uint64_t id = library_.ParseMessageId(data, static_cast<int32_t>(bytes));
  auto find_answered = [&]() -> UdpTransfer* {
    for (auto& transfer : udp_transfers_) {
      if (transfer->stage == UdpTransfer::Stage::Waiting && transfer->state->message_id == id &&
          transfer->peer == from) {
        return transfer.get();
      }
    }
    return nullptr;
  };
  UdpTransfer* answered = find_answered();
  // The answer to a request sent from the caller's thread may come before this thread adopted it.
  if (!answered && AdoptSentUdp()) answered = find_answered();
  if (!answered) {
    PublishFinished();  // datagrams and finishes reach netlib_handle_response in the order they came
    library_.CompleteDatagram(ChannelOfPeer(from), data, bytes, id);
    return;
  }
  UdpState& state = *answered->state;
  if (!InvokeCallback(state, [&] {
        if (state.capture_datagram) {
          state.capture_datagram.fn(state.capture_datagram.context, data, static_cast<int32_t>(bytes));
        }
      })) {
    return DropUdp(*answered);
  }
  std::string refusal;
  if (!CheckResponse(state, refusal)) return DropUdp(*answered);
  if (!refusal.empty()) return UdpAttemptFailed(*answered, {NETLIB_EXCEPT, true, refusal});
  FinishUdp(*answered, NETLIB_SUCCEEDED, "");
}

void NetworkThread::ExpireUdp() {
  auto now = Clock::now();
  std::vector<const RequestState*> expired;
  for (const auto& transfer : udp_transfers_) {
    if (transfer->deadline <= now) expired.push_back(transfer->state.get());
  }
  for (const RequestState* state : expired) {
    UdpTransfer* transfer = FindUdp(state);
    if (!transfer) continue;
    uint32_t timeout = state->timeout_ms ? state->timeout_ms : kDefaultUdpTimeoutMs;
    UdpAttemptFailed(*transfer, {NETLIB_TIMEOUT, true, "no answer within " + std::to_string(timeout) + " ms"});
  }
}

std::string NetworkThread::ChannelOfPeer(const PeerAddress& peer) const {
  std::string key = peer.Key();
  auto learned = peer_channels_.find(key);
  if (learned != peer_channels_.end()) return learned->second;
  for (const ChannelList& list : library_.channels().Snapshot()) {
    for (const std::string& url : list.urls) {
      std::optional<UdpUrl> parsed = ParseUdpUrl(url);
      if (!parsed || parsed->port != peer.Port()) continue;
      std::optional<PeerAddress> address = NumericAddress(parsed->host, parsed->port);
      if (address && address->Key() == key) return list.key;
      for (const std::string& ip : library_.domains().Lookup(parsed->host)) {
        address = NumericAddress(ip, parsed->port);
        if (address && address->Key() == key) return list.key;
      }
    }
  }
  return "";
}

// ---- Both ------------------------------------------------------------------------------------------

void NetworkThread::AbortRequest(const RequestState* target, const std::string& message) {
  std::string text = message.empty() ? "aborted" : message;
  if (HttpTransfer* transfer = FindHttp(target)) {
    DetachEasy(*transfer);
    HttpState& state = *transfer->state;
    if (transfer->response_started && !InvokeCallback(state, [&] {
          if (state.finish_response) state.finish_response.fn(state.finish_response.context);
        })) {
      return DropHttp(*transfer);
    }
    return FinishHttp(*transfer, NETLIB_ABORT, text);
  }
  if (UdpTransfer* transfer = FindUdp(target)) FinishUdp(*transfer, NETLIB_ABORT, text);
}

// An abort of a UDP request in flight that this thread does not have yet (its perform is still on the
// caller's thread) is kept for it.
void NetworkThread::KeepEarlyAbort(const std::shared_ptr<RequestState>& state, const std::string& message) {
  if (FindUdp(state.get()) || !dynamic_cast<const UdpState*>(state.get())) return;
  if (state->phase.load() != Phase::InFlight || state->cancelled.load()) return;
  early_aborts_.emplace_back(state, message.empty() ? "aborted" : message);
}

bool NetworkThread::TakeEarlyAbort(const RequestState* state, std::string& message) {
  auto early = std::find_if(early_aborts_.begin(), early_aborts_.end(),
                            [&](const auto& entry) { return entry.first.get() == state; });
  if (early == early_aborts_.end()) return false;
  message = std::move(early->second);
  early_aborts_.erase(early);
  return true;
}

void NetworkThread::AbortEverything(const std::string& message) {
  std::vector<const RequestState*> targets;
  for (const auto& transfer : http_) targets.push_back(transfer->state.get());
  for (const auto& transfer : udp_transfers_) targets.push_back(transfer->state.get());
  for (const RequestState* target : targets) AbortRequest(target, message);
}

void NetworkThread::LogRetry(const RequestState& state, const std::string& url, uint32_t attempt,
                             const Outcome& outcome) {
  library_.log().Write(NETLIB_LOG_REQUEST, NETLIB_LOG_WARN, "retry",
                       {{"id", state.message_id},
                        {"url", UrlForLog(url)},
                        {"attempt", attempt},
                        {"code", ResultName(outcome.result)},
                        {"error", outcome.message}});
}

void NetworkThread::LogFinish(const RequestState& state, int32_t result) {
  bool failed = result == NETLIB_ERROR || result == NETLIB_TIMEOUT || result == NETLIB_EXCEPT;
  library_.log().Write(NETLIB_LOG_REQUEST, failed ? NETLIB_LOG_ERROR : NETLIB_LOG_INFO, "finish",
                       {{"id", state.message_id},
                        {"url", UrlForLog(state.real_url)},
                        {"code", ResultName(result)},
                        {"retries", state.retry_count},
                        {"error", state.error_message}});
}

}  // namespace netlib
