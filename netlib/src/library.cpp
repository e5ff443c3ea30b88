#include "netlib/src/library.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>
#include <cstring>

#include "netlib/src/network_thread.h"

namespace netlib {
namespace {

thread_local bool tl_handling_response = false;
// Commands posted by this thread inside netlib_handle_response whose wake-up is still owed, and how many.
thread_local bool tl_wake_owed = false;
thread_local int tl_posts_owed = 0;
// A delivery that starts many requests wakes the network thread after every few of them, so it sends the
// first ones while the rest are delivered (interleaved at 16 in flight: 1.05x against one wake-up at the
// end).
constexpr int kDeferredPostsPerWake = 4;
// This thread's last wait for a finish ended within kWaitSpinLong.
thread_local bool tl_waits_end_soon = false;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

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
  uint64_t issued;
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    running_ = false;
    issued = tickets_issued_;
    thread_->Post(Command{Command::Kind::Stop, nullptr, "", 0, std::nullopt});
    thread = std::move(thread_);
    if (on_network_thread) {
      retired_ = std::move(thread);
    }
  }
  if (thread) thread.reset();  // joins: every command posted before the stop was processed
  CommandTaken(issued);
  log_.Write(NETLIB_LOG_STATE, NETLIB_LOG_INFO, "shutdown", {});
}

// Requests started from finish callbacks (a caller that sends the next request when one ends) are
// posted without waking the network thread; it is woken after every kDeferredPostsPerWake of them and
// when netlib_handle_response's delivery ends. A few wake-ups, and passes of the thread, then start the
// whole batch instead of one request per wake-up. A command that its caller waits for (a ticket) wakes
// the thread at once.
bool Library::Submit(Command command, uint64_t* ticket) {
  const bool defer = tl_handling_response && !ticket && !OnNetworkThread();
  std::lock_guard lock(mutex_);
  if (!running_) return false;
  // Issued under the lock every post takes, so tickets reach the thread in their order.
  if (ticket) *ticket = command.number = ++tickets_issued_;
  thread_->Post(std::move(command), defer);
  if (defer && ++tl_posts_owed >= kDeferredPostsPerWake) {
    thread_->WakeForDeferred();
    tl_posts_owed = 0;
    tl_wake_owed = false;
  } else {
    tl_wake_owed = tl_wake_owed || defer;
  }
  return true;
}

void Library::WakeDeferred() {
  if (!tl_wake_owed) return;
  tl_wake_owed = false;
  tl_posts_owed = 0;
  std::lock_guard lock(mutex_);
  if (running_) thread_->WakeForDeferred();
}

void Library::WaitTaken(uint64_t ticket, const char* what) {
  WakeDeferred();
  std::unique_lock lock(taken_mutex_);
  if (taken_cv_.wait_for(lock, std::chrono::seconds(2), [&] { return tickets_taken_ >= ticket; })) return;
  log_.Write(NETLIB_LOG_STATE, NETLIB_LOG_WARN, "network_thread_slow", {{"waiting_for", what}});
  taken_cv_.wait(lock, [&] { return tickets_taken_ >= ticket; });
}

void Library::CommandTaken(uint64_t ticket) {
  {
    std::lock_guard lock(taken_mutex_);
    tickets_taken_ = std::max(tickets_taken_, ticket);
  }
  taken_cv_.notify_all();
}

void Library::PrepareToPerform(RequestState& state) {
  state.retry_count = 0;
  state.real_url.clear();
  // Room for the URL the network thread writes back, made here: memory the network thread allocated
  // and this thread frees would move between the two threads' heaps on every request.
  state.real_url.reserve(state.url.size());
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
  // A finished request was let go of before its finish was queued.
  if (state->phase.load() == Phase::Done) return;
  if (OnNetworkThread()) {
    Submit(Command{Command::Kind::Cancel, state, "", 0, std::nullopt});
    return;
  }
  // The transfer may still be in the network thread's hands (curl reading the body, a retry about to
  // resend the datagram): the caller frees that memory once this returns.
  uint64_t ticket = 0;
  if (Submit(Command{Command::Kind::Cancel, state, "", 0, std::nullopt}, &ticket)) WaitTaken(ticket, "cancel");
}

void Library::Abort(const std::shared_ptr<RequestState>& state, const char* message, uint64_t perform) {
  Submit(Command{Command::Kind::Abort, state, message ? message : "", perform, std::nullopt});
}

void Library::AbortAll(const char* message) {
  Submit(Command{Command::Kind::AbortAll, nullptr, message ? message : "", 0, std::nullopt});
}

void Library::Flush() {
  if (OnNetworkThread()) return;  // the thread is awake already
  uint64_t ticket = 0;
  if (!Submit(Command{Command::Kind::Flush, nullptr, "", 0, std::nullopt}, &ticket)) return;
  std::unique_lock lock(taken_mutex_);
  taken_cv_.wait_for(lock, std::chrono::seconds(2), [&] { return tickets_taken_ >= ticket; });
}

void Library::PostFromTask(uint64_t thread_serial, Command command) {
  std::lock_guard lock(mutex_);
  if (running_ && thread_->serial() == thread_serial) thread_->Post(std::move(command));
}

void Library::Complete(std::shared_ptr<RequestState> state, int32_t result) {
  state->phase.store(Phase::Done);
  bool wake;
  {
    std::lock_guard lock(completions_mutex_);
    finishes_.push_back(Finish{std::move(state), result, next_sequence_++});
    completions_pending_.store(true, std::memory_order_release);
    wake = waiters_ > 0;
  }
  if (wake) completions_cv_.notify_all();
}

bool Library::CompleteAll(std::vector<Finish>& batch) {
  const bool watched = watchers_.load(std::memory_order_relaxed) > 0;
  bool wake;
  {
    std::lock_guard lock(completions_mutex_);
    for (Finish& finish : batch) {
      finish.sequence = next_sequence_++;
      finishes_.push_back(std::move(finish));
    }
    completions_pending_.store(true, std::memory_order_release);
    wake = waiters_ > 0;
  }
  batch.clear();
  if (wake) completions_cv_.notify_all();
  return wake || watched;
}

void Library::CompleteDatagram(std::string channel, const uint8_t* data, size_t bytes, uint64_t message_id) {
  bool wake = false;
  bool burst_starts = false;
  int32_t max_count;
  int64_t max_bytes;
  {
    std::lock_guard lock(completions_mutex_);
    max_count = max_datagrams_;
    max_bytes = max_datagram_bytes_;
    const auto size = static_cast<int64_t>(bytes);
    uint64_t dropped = 0;
    while (!datagrams_.empty() && (static_cast<int64_t>(datagrams_.size()) >= max_count ||
                                   datagram_bytes_ + size > max_bytes)) {
      datagram_bytes_ -= static_cast<int64_t>(datagrams_.front().bytes.size());
      datagrams_.pop_front();
      ++dropped;
    }
    if (size > max_bytes) {
      ++dropped;  // larger than the whole queue may hold
    } else {
      datagrams_.push_back(PushedDatagram{std::move(channel), {data, data + bytes}, message_id, next_sequence_++});
      datagram_bytes_ += size;
      completions_pending_.store(true, std::memory_order_release);
      wake = waiters_ > 0;
    }
    burst_starts = dropped > 0 && dropped_in_burst_ == 0;
    dropped_in_burst_ += dropped;
  }
  if (wake) completions_cv_.notify_all();
  if (burst_starts) {
    log_.Write(NETLIB_LOG_REQUEST, NETLIB_LOG_WARN, "datagram_queue_full",
               {{"max_datagrams", max_count}, {"max_bytes", static_cast<uint64_t>(max_bytes)}, {"dropping", "oldest"}});
  }
}

void Library::HandleResponse() {
  if (tl_handling_response || !completions_pending_.load(std::memory_order_acquire)) return;
  tl_handling_response = true;
  std::vector<Finish> finishes;
  std::vector<PushedDatagram> datagrams;
  {
    std::lock_guard lock(completions_mutex_);
    const size_t take = std::min(datagrams_.size(), static_cast<size_t>(datagram_budget_));
    datagrams.reserve(take);
    for (size_t i = 0; i < take; ++i) {
      datagram_bytes_ -= static_cast<int64_t>(datagrams_.front().bytes.size());
      datagrams.push_back(std::move(datagrams_.front()));
      datagrams_.pop_front();
    }
    // Finishes completed after the first datagram left for the next call wait with it, keeping the order.
    const uint64_t before = datagrams_.empty() ? UINT64_MAX : datagrams_.front().sequence;
    auto kept = std::find_if(finishes_.begin(), finishes_.end(), [&](const Finish& f) { return f.sequence > before; });
    finishes.swap(spare_finishes_);
    finishes.assign(std::make_move_iterator(finishes_.begin()), std::make_move_iterator(kept));
    finishes_.erase(finishes_.begin(), kept);
    completions_pending_.store(!finishes_.empty() || !datagrams_.empty(), std::memory_order_relaxed);
    dropped_in_burst_ = 0;
  }
  auto datagram = datagrams.begin();
  for (const Finish& finish : finishes) {
    for (; datagram != datagrams.end() && datagram->sequence < finish.sequence; ++datagram) DeliverDatagram(*datagram);
    RequestState& state = *finish.state;
    if (state.cancelled.load()) continue;
    state.phase.store(Phase::Idle);
    if (state.finish) state.finish.fn(state.finish.context, finish.result);
  }
  for (; datagram != datagrams.end(); ++datagram) DeliverDatagram(*datagram);
  tl_handling_response = false;
  WakeDeferred();
  finishes.clear();
  std::lock_guard lock(completions_mutex_);
  if (spare_finishes_.capacity() < finishes.capacity()) spare_finishes_.swap(finishes);
}

bool Library::WaitForResponse(int32_t timeout_ms) {
  WakeDeferred();
  if (completions_pending_.load(std::memory_order_acquire)) return true;
  if (timeout_ms <= 0) return false;
  const auto begin = std::chrono::steady_clock::now();
  const auto limit = std::chrono::milliseconds(timeout_ms);
  struct Watching {
    std::atomic<int>& count;
    explicit Watching(std::atomic<int>& c) : count(c) { count.fetch_add(1, std::memory_order_relaxed); }
    ~Watching() { count.fetch_sub(1, std::memory_order_relaxed); }
  } watching(watchers_);
  if (SpinForCompletion(std::min<std::chrono::microseconds>(tl_waits_end_soon ? kWaitSpinLong : kWaitSpin, limit))) {
    tl_waits_end_soon = true;
    return true;
  }
  std::unique_lock lock(completions_mutex_);
  ++waiters_;
  bool pending = completions_cv_.wait_for(lock, limit, [&] {
    return completions_pending_.load(std::memory_order_relaxed);
  });
  --waiters_;
  tl_waits_end_soon = pending && std::chrono::steady_clock::now() - begin <= kWaitSpinLong;
  return pending;
}

// A finish often follows within microseconds (a loopback answer, a network thread already at work on
// it). Watching the flag that long saves both threads a sleep and a wake-up per finish; a finish queued
// meanwhile sees no waiter and signals nothing, so the network thread (often the busier one) does not
// pay for the waiter's wake-up. While waits end within the long watch (a steady stream of answers, as
// when every finish starts the next request), the watch is long enough to span the gap between them;
// one wait that sleeps past it makes the next watch short again. Bounded far below a frame.
bool Library::SpinForCompletion(std::chrono::microseconds watch) const {
  // Between looks the CPU is offered to other threads: on a busy machine the network thread may be
  // waiting for this very CPU, and a plain spin would hold it up for the whole watch.
  const auto until = std::chrono::steady_clock::now() + watch;
  do {
    for (int i = 0; i < 16; ++i) {
      if (completions_pending_.load(std::memory_order_acquire)) return true;
      CpuRelax();
    }
    std::this_thread::yield();
  } while (std::chrono::steady_clock::now() < until);
  return completions_pending_.load(std::memory_order_acquire);
}

void Library::SetDatagramQueueLimit(int32_t count, int64_t bytes) {
  std::lock_guard lock(completions_mutex_);
  max_datagrams_ = count > 0 ? count : kDefaultDatagramQueueCount;
  max_datagram_bytes_ = bytes > 0 ? bytes : kDefaultDatagramQueueBytes;
}

void Library::SetDatagramBudget(int32_t per_call) {
  std::lock_guard lock(completions_mutex_);
  datagram_budget_ = per_call > 0 ? per_call : kDefaultDatagramBudget;
}

void Library::DeliverDatagram(const PushedDatagram& datagram) {
  DatagramHandler handler;
  {
    std::lock_guard lock(handlers_mutex_);
    auto it = datagram.channel.empty() ? channel_handlers_.end() : channel_handlers_.find(datagram.channel);
    handler = (it != channel_handlers_.end()) ? it->second : global_handler_;
  }
  if (!handler.fn) {
    log_.Write(NETLIB_LOG_CHANNEL, NETLIB_LOG_DEBUG, "datagram_dropped",
               {{"channel", datagram.channel}, {"id", datagram.message_id}});
    return;
  }
  handler.fn(handler.context, datagram.bytes.data(), static_cast<int32_t>(datagram.bytes.size()),
             datagram.message_id);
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
