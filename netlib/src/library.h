// The process-wide library behind the C interface: global callbacks, channel and domain tables, the
// network thread's life, and the queue of finished requests and datagrams that netlib_handle_response
// drains on the caller's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "netlib/include/netlib.h"
#include "netlib/src/channel_table.h"
#include "netlib/src/log_output.h"
#include "netlib/src/request_state.h"
#include "netlib/src/udp_endpoint.h"

namespace netlib {

class NetworkThread;

// Work for the network thread, taken in the order it was posted.
struct Command {
  enum class Kind { PerformHttp, PerformUdp, Abort, Cancel, AbortAll, Resolved, Flush, Stop };
  Kind kind;
  std::shared_ptr<RequestState> state;
  std::string message;
  // Flush generation, resolution ticket, the perform an abort is meant for, or 1 for a UDP perform
  // whose begin callback already ran.
  uint64_t number = 0;
  std::optional<PeerAddress> address;
};

// A finished request, waiting for netlib_handle_response.
struct Finish {
  std::shared_ptr<RequestState> state;
  int32_t result = NETLIB_SUCCEEDED;
  uint64_t sequence = 0;
};

// A datagram that answered no request.
struct PushedDatagram {
  std::string channel;
  std::vector<uint8_t> bytes;
  uint64_t message_id = 0;
  uint64_t sequence = 0;
};

// Default bounds of the datagrams that answered no request: what waits for netlib_handle_response, and
// how many one call delivers.
constexpr int32_t kDefaultDatagramQueueCount = 4096;
constexpr int64_t kDefaultDatagramQueueBytes = 4 * 1024 * 1024;
constexpr int32_t kDefaultDatagramBudget = 256;
// Requests under way per host at once: as many as the host keeps request handles for, so a burst the
// host runs at once is not held back by netlib.
constexpr int32_t kDefaultMaxConnectionsPerHost = 64;
// How long WaitForResponse watches for a finish before it sleeps: the short watch at first, the long one
// while this thread's waits end that soon (requests answered in a steady stream).
constexpr std::chrono::microseconds kWaitSpin{100};
constexpr std::chrono::microseconds kWaitSpinLong{1000};

class Library {
 public:
  static Library& Instance();
  ~Library();

  LogOutput& log() { return log_; }
  ChannelTable& channels() { return channels_; }
  DomainIpTable& domains() { return domains_; }

  void SetQueueTaskCallback(netlib_queue_task_fn fn) { queue_task_.store(fn); }
  void SetParseMessageIdCallback(netlib_parse_message_id_fn fn) { parse_message_id_.store(fn); }
  void SetPollingInterval(int32_t ms) { polling_interval_ms_.store(ms < 1 ? 1 : ms); }
  int32_t PollingIntervalMs() const { return polling_interval_ms_.load(); }
  void SetMaxConnectionsPerHost(int32_t count) {
    max_connections_per_host_.store(count > 0 ? count : kDefaultMaxConnectionsPerHost, std::memory_order_relaxed);
  }
  int32_t MaxConnectionsPerHost() const { return max_connections_per_host_.load(std::memory_order_relaxed); }
  uint64_t ParseMessageId(const uint8_t* data, int32_t bytes) const;
  // Runs work through the host's queue-task callback, or at once without one.
  void QueueTask(std::function<void()> work);

  bool Startup();
  void Shutdown();

  // Starts a request whose phase the caller just set to InFlight; always ends in one completion.
  void Perform(std::shared_ptr<RequestState> state, bool udp);
  // Perform in two steps for UDP: PrepareToPerform under the handle's lock, then PerformUdp outside it
  // (the first attempt's begin callback may run in it, on the caller's thread).
  static void PrepareToPerform(RequestState& state);
  void PerformUdp(std::shared_ptr<UdpState> state);
  // Ends a request silently (handle reset or released). Returns once the network thread has let go of
  // the request, so its body or datagram is no longer read; on the network thread it cannot wait.
  void Cancel(const std::shared_ptr<RequestState>& state);
  // perform: the state's performs count when the abort was asked for.
  void Abort(const std::shared_ptr<RequestState>& state, const char* message, uint64_t perform);
  void AbortAll(const char* message);
  void Flush();

  // Network thread side.
  void Complete(std::shared_ptr<RequestState> state, int32_t result);
  // Queues every finish of batch (phases already Done) in its order and empties it. True when a thread
  // was in WaitForResponse for them.
  bool CompleteAll(std::vector<Finish>& batch);
  void CompleteDatagram(std::string channel, const uint8_t* data, size_t bytes, uint64_t message_id);
  void PostFromTask(uint64_t thread_serial, Command command);
  // The network thread has processed the command of this ticket (and every earlier one).
  void CommandTaken(uint64_t ticket);

  void HandleResponse();
  // Blocks until a finish or datagram waits for HandleResponse, or the time is up; true when one waits.
  bool WaitForResponse(int32_t timeout_ms);
  void SetDatagramQueueLimit(int32_t count, int64_t bytes);
  void SetDatagramBudget(int32_t per_call);
  void SetChannelDatagramHandler(const std::string& channel, void* context, netlib_generic_datagram_fn fn);
  void SetGlobalDatagramHandler(void* context, netlib_generic_datagram_fn fn);

  static bool OnNetworkThread();

 private:
  Library() = default;
  // ticket: when given, the command gets a ticket (its number) in the order commands reach the thread.
  bool Submit(Command command, uint64_t* ticket = nullptr);
  // Signals the network thread for commands this thread posted with a deferred wake.
  void WakeDeferred();
  void WaitTaken(uint64_t ticket, const char* what);
  bool SendFirstUdpAttempt(const std::shared_ptr<UdpState>& state);
  void DeliverDatagram(const PushedDatagram& datagram);
  bool SpinForCompletion(std::chrono::microseconds watch) const;

  LogOutput log_;
  ChannelTable channels_;
  DomainIpTable domains_;
  std::atomic<netlib_queue_task_fn> queue_task_{nullptr};
  std::atomic<netlib_parse_message_id_fn> parse_message_id_{nullptr};
  std::atomic<int32_t> polling_interval_ms_{1000};
  std::atomic<int32_t> max_connections_per_host_{kDefaultMaxConnectionsPerHost};

  std::mutex lifecycle_mutex_;  // serialises Startup and Shutdown
  std::mutex mutex_;            // guards running_, thread_, retired_, thread_serial_, tickets_issued_
  bool running_ = false;
  std::unique_ptr<NetworkThread> thread_;
  std::unique_ptr<NetworkThread> retired_;  // stopped from inside its own callback, joined later
  uint64_t thread_serial_ = 0;
  uint64_t tickets_issued_ = 0;

  // Finishes and unanswered datagrams in completion order (by sequence). Finishes are never dropped;
  // datagrams are bounded in count and bytes, the oldest dropped first.
  std::mutex completions_mutex_;
  std::condition_variable completions_cv_;
  int waiters_ = 0;  // threads asleep in WaitForResponse
  std::atomic<int> watchers_{0};  // threads in WaitForResponse, watching the flag or asleep
  uint64_t next_sequence_ = 0;
  std::vector<Finish> finishes_;
  std::vector<Finish> spare_finishes_;  // an emptied batch, kept for its capacity
  std::deque<PushedDatagram> datagrams_;
  int64_t datagram_bytes_ = 0;
  int32_t max_datagrams_ = kDefaultDatagramQueueCount;
  int64_t max_datagram_bytes_ = kDefaultDatagramQueueBytes;
  int32_t datagram_budget_ = kDefaultDatagramBudget;
  uint64_t dropped_in_burst_ = 0;  // datagrams dropped since the last delivery
  // True while a finish or datagram waits: netlib_handle_response, called every frame, takes the lock
  // only then, so it never holds up a network thread that is queueing a finish.
  std::atomic<bool> completions_pending_{false};

  std::mutex handlers_mutex_;
  struct DatagramHandler {
    void* context = nullptr;
    netlib_generic_datagram_fn fn = nullptr;
  };
  std::map<std::string, DatagramHandler> channel_handlers_;
  DatagramHandler global_handler_;

  std::mutex taken_mutex_;
  std::condition_variable taken_cv_;
  uint64_t tickets_taken_ = 0;
};

}  // namespace netlib
