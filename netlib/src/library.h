// The process-wide library behind the C interface: global callbacks, channel and domain tables, the
// network thread's life, and the queue of finished requests and datagrams that netlib_handle_response
// drains on the caller's thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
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

// A finished request (state set) or a datagram that answered no request.
struct Completion {
  std::shared_ptr<RequestState> state;
  int32_t result = NETLIB_SUCCEEDED;
  std::string channel;
  std::vector<uint8_t> datagram;
  uint64_t message_id = 0;
};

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
  // Ends a request silently (handle reset or released).
  void Cancel(const std::shared_ptr<RequestState>& state);
  // perform: the state's performs count when the abort was asked for.
  void Abort(const std::shared_ptr<RequestState>& state, const char* message, uint64_t perform);
  void AbortAll(const char* message);
  void Flush();

  // Network thread side.
  void Complete(std::shared_ptr<RequestState> state, int32_t result);
  void CompleteDatagram(std::string channel, const uint8_t* data, size_t bytes, uint64_t message_id);
  void PostFromTask(uint64_t thread_serial, Command command);
  void FlushTaken(uint64_t generation);

  void HandleResponse();
  void SetChannelDatagramHandler(const std::string& channel, void* context, netlib_generic_datagram_fn fn);
  void SetGlobalDatagramHandler(void* context, netlib_generic_datagram_fn fn);

  static bool OnNetworkThread();

 private:
  Library() = default;
  bool Submit(Command command);
  bool SendFirstUdpAttempt(const std::shared_ptr<UdpState>& state);
  void Queue(Completion completion);
  void DeliverDatagram(const Completion& completion);

  LogOutput log_;
  ChannelTable channels_;
  DomainIpTable domains_;
  std::atomic<netlib_queue_task_fn> queue_task_{nullptr};
  std::atomic<netlib_parse_message_id_fn> parse_message_id_{nullptr};
  std::atomic<int32_t> polling_interval_ms_{1000};

  std::mutex lifecycle_mutex_;  // serialises Startup and Shutdown
  std::mutex mutex_;            // guards running_, thread_, retired_, thread_serial_
  bool running_ = false;
  std::unique_ptr<NetworkThread> thread_;
  std::unique_ptr<NetworkThread> retired_;  // stopped from inside its own callback, joined later
  uint64_t thread_serial_ = 0;

  std::mutex completions_mutex_;
  std::vector<Completion> completions_;
  std::vector<Completion> spare_completions_;  // an emptied batch, kept for its capacity
  // True while completions_ holds something: netlib_handle_response, called every frame, takes the lock
  // only then, so it never holds up a network thread that is queueing a finish.
  std::atomic<bool> completions_pending_{false};

  std::mutex handlers_mutex_;
  struct DatagramHandler {
    void* context = nullptr;
    netlib_generic_datagram_fn fn = nullptr;
  };
  std::map<std::string, DatagramHandler> channel_handlers_;
  DatagramHandler global_handler_;

  std::mutex flush_mutex_;
  std::condition_variable flush_cv_;
  uint64_t flush_requested_ = 0;
  uint64_t flush_taken_ = 0;
};

}  // namespace netlib
