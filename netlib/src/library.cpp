#include "netlib/src/library.h"

#include <chrono>
#include <cstring>

#include "netlib/src/network_thread.h"

namespace netlib {
namespace {

thread_local bool tl_handling_response = false;

struct Task {
  std::function<void()> work;
};

bool GlobalInit() {
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

}  // namespace

Library& Library::Instance() {
  static Library library;
  return library;
}

Library::~Library() {
  Shutdown();
  std::lock_guard lock(mutex_);
  retired_.reset();
}

uint64_t Library::ParseMessageId(const uint8_t* data, int32_t bytes) const {
  if (netlib_parse_message_id_fn fn = parse_message_id_.load()) return fn(data, bytes);
  if (bytes < 8) return 0;
  uint64_t id = 0;
  for (int i = 7; i >= 0; --i) id = (id << 8) | data[i];
  return id;
}

void Library::QueueTask(std::function<void()> work) {
  netlib_queue_task_fn fn = queue_task_.load();
  if (!fn) {
    work();
    return;
  }
  fn(new Task{std::move(work)});
}

bool Library::Startup() {
  if (OnNetworkThread()) return false;  // a thread cannot start its own successor
  std::lock_guard lifecycle(lifecycle_mutex_);
  std::unique_ptr<NetworkThread> retired;
  {
    std::lock_guard lock(mutex_);
    retired = std::move(retired_);
    if (running_) return true;
  }
  retired.reset();  // joins a thread that was stopped from inside one of its callbacks
  if (!GlobalInit()) {
    log_.Write(NETLIB_LOG_STATE, NETLIB_LOG_FATAL, "startup_failed", {{"error", "curl_global_init failed"}});
    return false;
  }
  uint64_t serial;
  {
    std::lock_guard lock(mutex_);
    serial = ++thread_serial_;
  }
  auto thread = std::make_unique<NetworkThread>(*this, serial);
  std::string error;
  if (!thread->Start(error)) {
    log_.Write(NETLIB_LOG_STATE, NETLIB_LOG_FATAL, "startup_failed", {{"error", error}});
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    thread_ = std::move(thread);
    running_ = true;
  }
  log_.Write(NETLIB_LOG_STATE, NETLIB_LOG_INFO, "startup", {{"curl", curl_version()}});
  return true;
}

void Library::Shutdown() {
  std::unique_lock lifecycle(lifecycle_mutex_, std::defer_lock);
  // From inside a network-thread callback the thread cannot be joined; it is stopped and joined later.
  bool on_network_thread = OnNetworkThread();
  if (!on_network_thread) lifecycle.lock();
  std::unique_ptr<NetworkThread> thread;
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    running_ = false;
    thread_->Post(Command{Command::Kind::Stop, nullptr, "", 0, std::nullopt});
    thread = std::move(thread_);
    if (on_network_thread) {
      retired_ = std::move(thread);
    }
  }
  if (thread) thread.reset();  // joins
  {
    std::lock_guard lock(flush_mutex_);
    flush_taken_ = flush_requested_;
  }
  flush_cv_.notify_all();
  log_.Write(NETLIB_LOG_STATE, NETLIB_LOG_INFO, "shutdown", {});
}

bool Library::Submit(Command command) {
  std::lock_guard lock(mutex_);
  if (!running_) return false;
  thread_->Post(std::move(command));
  return true;
}

void Library::PrepareToPerform(RequestState& state) {
  state.retry_count = 0;
  state.real_url.clear();
  state.channel_ip.clear();
  state.error_message.clear();
  state.performs.fetch_add(1);
  state.phase.store(Phase::InFlight);
}

void Library::Perform(std::shared_ptr<RequestState> state, bool udp) {
  PrepareToPerform(*state);
  Command command{udp ? Command::Kind::PerformUdp : Command::Kind::PerformHttp, state, "", 0, std::nullopt};
  if (!Submit(std::move(command))) {
    state->real_url = state->url;
    state->error_message = "netlib is not started";
    Complete(std::move(state), NETLIB_ERROR);
  }
}

void Library::PerformUdp(std::shared_ptr<UdpState> state) {
  if (SendFirstUdpAttempt(state)) return;
  Command command{Command::Kind::PerformUdp, state, "", 0, std::nullopt};
  if (!Submit(std::move(command))) {
    state->real_url = state->url;
    state->error_message = "netlib is not started";
    Complete(std::move(state), NETLIB_ERROR);
  }
}

// The first attempt of a UDP request to a numeric address leaves from the caller's thread, which saves
// waking the network thread for it; the network thread takes the request over as awaiting its answer
// (receiving, retries, time-out, abort). Its begin callback runs here: the network thread does not know
// the request yet. False, before any callback ran, when the network thread is to send it as usual (a
// name to resolve, a generated datagram, no socket, not started, or called on the network thread).
bool Library::SendFirstUdpAttempt(const std::shared_ptr<UdpState>& state) {
  if (OnNetworkThread() || state->generate_datagram || state->cancelled.load()) return false;
  thread_local UdpUrlCache urls;
  auto transfer = std::make_unique<UdpTransfer>();
  transfer->route = channels_.RouteFor(state->url);
  transfer->attempt_url = transfer->route.UrlForAttempt(state->url, 0);
  std::optional<UdpUrl> url = urls.Parse(transfer->attempt_url);
  std::optional<PeerAddress> peer = url ? NumericAddress(url->host, url->port) : std::nullopt;
  if (!peer) return false;
  {
    std::lock_guard lock(mutex_);
    if (!running_ || !thread_->UdpOpen()) return false;
  }
  log_.Write(NETLIB_LOG_REQUEST, NETLIB_LOG_DEBUG, "perform",
             {{"id", state->message_id}, {"url", UrlForLog(state->url)}});
  const std::string url_before_begin = state->url;
  if (!InvokeCallback(*state, [&] {
        if (state->begin) state->begin.fn(state->begin.context);
      })) {
    return true;  // cancelled meanwhile: ends without a finish, as on the network thread
  }
  Command begun{Command::Kind::PerformUdp, state, "", 1, std::nullopt};  // number 1: begin already ran
  if (state->url != url_before_begin || state->generate_datagram) {
    // Changed by the begin callback: the network thread sends it from its new settings.
    if (!Submit(std::move(begun))) {
      state->real_url = state->url;
      state->error_message = "netlib is not started";
      Complete(state, NETLIB_ERROR);
    }
    return true;
  }
  transfer->state = state;
  transfer->peer = *peer;
  transfer->stage = UdpTransfer::Stage::Waiting;
  uint32_t timeout = state->timeout_ms ? state->timeout_ms : kDefaultUdpTimeoutMs;
  transfer->deadline = Clock::now() + std::chrono::milliseconds(timeout);
  {
    std::lock_guard lock(mutex_);
    if (running_) {
      // Under mutex_: the thread (and its sockets) cannot be shut down while the datagram leaves.
      thread_->SendFirstUdpAttempt(std::move(transfer));
      return true;
    }
  }
  state->real_url = state->url;  // shut down during the begin callback
  state->error_message = "netlib is not started";
  Complete(state, NETLIB_ERROR);
  return true;
}

void Library::Cancel(const std::shared_ptr<RequestState>& state) {
  if (CallbackScope::Current() == state.get()) {
    state->cancelled.store(true);  // the network thread is inside this state's callback and holds its lock
  } else {
    std::lock_guard lock(state->callback_mutex);
    state->cancelled.store(true);
  }
  Submit(Command{Command::Kind::Cancel, state, "", 0, std::nullopt});
}

void Library::Abort(const std::shared_ptr<RequestState>& state, const char* message, uint64_t perform) {
  Submit(Command{Command::Kind::Abort, state, message ? message : "", perform, std::nullopt});
}

void Library::AbortAll(const char* message) {
  Submit(Command{Command::Kind::AbortAll, nullptr, message ? message : "", 0, std::nullopt});
}

void Library::Flush() {
  if (OnNetworkThread()) return;  // the thread is awake already
  uint64_t generation;
  {
    std::lock_guard lock(flush_mutex_);
    generation = ++flush_requested_;
  }
  if (!Submit(Command{Command::Kind::Flush, nullptr, "", generation, std::nullopt})) return;
  std::unique_lock lock(flush_mutex_);
  flush_cv_.wait_for(lock, std::chrono::seconds(2), [&] { return flush_taken_ >= generation; });
}

void Library::FlushTaken(uint64_t generation) {
  {
    std::lock_guard lock(flush_mutex_);
    flush_taken_ = std::max(flush_taken_, generation);
  }
  flush_cv_.notify_all();
}

void Library::PostFromTask(uint64_t thread_serial, Command command) {
  std::lock_guard lock(mutex_);
  if (running_ && thread_->serial() == thread_serial) thread_->Post(std::move(command));
}

void Library::Complete(std::shared_ptr<RequestState> state, int32_t result) {
  state->phase.store(Phase::Done);
  Completion completion;
  completion.state = std::move(state);
  completion.result = result;
  Queue(std::move(completion));
}

void Library::CompleteDatagram(std::string channel, const uint8_t* data, size_t bytes, uint64_t message_id) {
  Completion completion;
  completion.channel = std::move(channel);
  completion.datagram.assign(data, data + bytes);
  completion.message_id = message_id;
  Queue(std::move(completion));
}

void Library::Queue(Completion completion) {
  std::lock_guard lock(completions_mutex_);
  completions_.push_back(std::move(completion));
  completions_pending_.store(true, std::memory_order_release);
}

void Library::HandleResponse() {
  if (tl_handling_response || !completions_pending_.load(std::memory_order_acquire)) return;
  tl_handling_response = true;
  std::vector<Completion> batch;
  {
    std::lock_guard lock(completions_mutex_);
    batch.swap(completions_);
    completions_.swap(spare_completions_);
    completions_pending_.store(false, std::memory_order_relaxed);
  }
  for (const Completion& completion : batch) {
    if (!completion.state) {
      DeliverDatagram(completion);
      continue;
    }
    RequestState& state = *completion.state;
    if (state.cancelled.load()) continue;
    state.phase.store(Phase::Idle);
    if (state.finish) state.finish.fn(state.finish.context, completion.result);
  }
  tl_handling_response = false;
  batch.clear();
  std::lock_guard lock(completions_mutex_);
  if (spare_completions_.capacity() < batch.capacity()) spare_completions_.swap(batch);
}

void Library::DeliverDatagram(const Completion& completion) {
  DatagramHandler handler;
  {
    std::lock_guard lock(handlers_mutex_);
    auto it = completion.channel.empty() ? channel_handlers_.end() : channel_handlers_.find(completion.channel);
    handler = (it != channel_handlers_.end()) ? it->second : global_handler_;
  }
  if (!handler.fn) {
    log_.Write(NETLIB_LOG_CHANNEL, NETLIB_LOG_DEBUG, "datagram_dropped",
               {{"channel", completion.channel}, {"id", completion.message_id}});
    return;
  }
  handler.fn(handler.context, completion.datagram.data(), static_cast<int32_t>(completion.datagram.size()),
             completion.message_id);
}

void Library::SetChannelDatagramHandler(const std::string& channel, void* context,
                                        netlib_generic_datagram_fn fn) {
  std::lock_guard lock(handlers_mutex_);
  if (fn) {
    channel_handlers_[channel] = {context, fn};
  } else {
    channel_handlers_.erase(channel);
  }
}

void Library::SetGlobalDatagramHandler(void* context, netlib_generic_datagram_fn fn) {
  std::lock_guard lock(handlers_mutex_);
  global_handler_ = {context, fn};
}

}  // namespace netlib

extern "C" void netlib_process_task(void* task) {
  if (!task) return;
  std::unique_ptr<netlib::Task> owned(static_cast<netlib::Task*>(task));
  owned->work();
}
