// The network thread: owns the libcurl multi handle and the UDP sockets, sleeps in curl_multi_poll and
// is woken when a command is posted (an eventfd in the poll set where the system has one, otherwise
// curl_multi_wakeup). Every attempt of every request runs here.
#pragma once

#include <curl/curl.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "netlib/src/channel_table.h"
#include "netlib/src/library.h"
#include "netlib/src/request_state.h"
#include "netlib/src/udp_endpoint.h"

namespace netlib {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kDefaultUdpTimeoutMs = 5000;

// Kept in a pool with its easy handle and the storage of its texts once its request ends.
struct HttpTransfer {
  std::shared_ptr<HttpState> state;
  size_t index = 0;  // in NetworkThread::http_
  ChannelRoute route;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  curl_slist* connect_to = nullptr;
  curl_slist* resolve = nullptr;
  bool added = false;  // in the multi handle
  std::string host_key;         // the connection slots it counts against
  bool holds_slot = false;      // under way: counts against its host's slots
  bool waiting_for_slot = false;  // in its host's waiting line
  uint32_t attempt = 0;
  std::string attempt_url;
  std::string primary_ip;
  bool response_started = false;
  bool in_interim_response = false;
  char error_buffer[CURL_ERROR_SIZE] = {};
  // What the easy handle was last configured with. A request of the same method and kind of body keeps
  // the handle as it is and sets only the options that differ: a reset and re-copying the same URL and
  // proxy texts cost libcurl allocations on every request.
  bool configured = false;
  std::string configured_method;
  int configured_body = 0;  // BodyKind in network_thread.cpp
  std::string configured_url;
  std::string configured_proxy;
};

struct UdpTransfer {
  enum class Stage { Resolving, Waiting };
  std::shared_ptr<UdpState> state;
  ChannelRoute route;
  uint32_t attempt = 0;
  std::string attempt_url;
  Stage stage = Stage::Resolving;
  uint64_t ticket = 0;
  PeerAddress peer;
  Clock::time_point deadline;
  std::vector<uint8_t> generated;
  std::string send_error;  // a first attempt sent from the caller's thread that failed to leave
};

class NetworkThread {
 public:
  NetworkThread(Library& library, uint64_t serial);
  ~NetworkThread();
  NetworkThread(const NetworkThread&) = delete;
  NetworkThread& operator=(const NetworkThread&) = delete;

  bool Start(std::string& error);
  // Any thread, while the library holds this thread as running. defer_wake: the caller signals later
  // (WakeForDeferred), so that a burst of posts costs one wake-up; a sleeping thread takes the command
  // then, an awake one at its next pass.
  void Post(Command command, bool defer_wake = false);
  void WakeForDeferred();
  void Join();
  // Caller's thread, under the library's lock while it holds this thread as running: sends the first
  // attempt of a UDP request whose begin callback already ran (stage Waiting, peer, deadline and URL set)
  // and hands it over as awaiting its answer. Saves waking this thread for the send.
  void SendFirstUdpAttempt(std::unique_ptr<UdpTransfer> transfer);
  bool UdpOpen() const { return udp_open_; }
  bool IsCurrentThread() const { return std::this_thread::get_id() == thread_.get_id(); }
  uint64_t serial() const { return serial_; }

 private:
  struct Outcome {
    int32_t result;
    bool retryable;
    std::string message;
  };

  void Run();
  void ApplyConnectionCap();
  void ProcessInbox();
  void ProcessCommand(Command& command);
  void PollOnce();
  int PollTimeoutMs() const;
  bool OpenWakeSignal(std::string& error);
  void Wake();
  void ClearWakeSignal();
  bool SignalWatcher();
  void WatchForCommands();

  // HTTP.
  void StartHttp(std::shared_ptr<HttpState> state);
  void BeginHttpAttempt(HttpTransfer& transfer);
  bool ConfigureEasy(HttpTransfer& transfer, std::string& error);
  void ProcessFinishedTransfers();
  void OnHttpAttemptDone(HttpTransfer& transfer, CURLcode code);
  void FinishHttp(HttpTransfer& transfer, int32_t result, const std::string& message);
  void DropHttp(HttpTransfer& transfer);
  void DetachEasy(HttpTransfer& transfer);
  void StartWhenSlotFree(HttpTransfer& transfer);
  void AddToMulti(HttpTransfer& transfer);
  void ReleaseSlot(HttpTransfer& transfer);
  void StartWaiting();
  HttpTransfer* TakeTransfer();
  HttpTransfer* FindHttp(const RequestState* state);
  static size_t OnHeaderLine(char* data, size_t size, size_t count, void* user);
  static size_t OnBodyData(char* data, size_t size, size_t count, void* user);
  static size_t OnUploadData(char* buffer, size_t size, size_t count, void* user);

  // UDP.
  void StartUdp(std::shared_ptr<UdpState> state, bool begun);
  void BeginUdpAttempt(UdpTransfer& transfer, bool begun = false);
  bool AdoptSentUdp();
  void AdoptSentUdp(std::vector<std::unique_ptr<UdpTransfer>>& sent);
  void OnResolved(const Command& command);
  void SendDatagram(UdpTransfer& transfer, const PeerAddress& peer);
  void UdpAttemptFailed(UdpTransfer& transfer, Outcome outcome);
  void FinishUdp(UdpTransfer& transfer, int32_t result, const std::string& message);
  void DropUdp(UdpTransfer& transfer);
  UdpTransfer* FindUdp(const RequestState* state);
  void ReceiveDatagrams();
  void OnDatagram(const uint8_t* data, size_t bytes, const PeerAddress& from);
  void ExpireUdp();
  std::string ChannelOfPeer(const PeerAddress& peer) const;

  // Both.
  void AbortRequest(const RequestState* state, const std::string& message);
  void AbortEverything(const std::string& message);
  void KeepEarlyAbort(const std::shared_ptr<RequestState>& state, const std::string& message);
  bool TakeEarlyAbort(const RequestState* state, std::string& message);
  bool CheckResponse(RequestState& state, std::string& refusal);
  void LogRetry(const RequestState& state, const std::string& url, uint32_t attempt, const Outcome& o);
  void LogFinish(const RequestState& state, int32_t result);
  void CheckMulti(CURLMcode code, const char* call);
  // Finishes are collected per pass and handed to the library together.
  void Complete(std::shared_ptr<RequestState> state, int32_t result, bool http = false);
  void PublishFinished();

  Library& library_;
  const uint64_t serial_;
  CURLM* multi_ = nullptr;
  UdpEndpoint udp_;
  bool udp_open_ = false;
  std::string udp_error_;
  std::thread thread_;

  int wake_fd_ = -1;  // eventfd; -1 where curl_multi_wakeup wakes the thread

  std::mutex inbox_mutex_;
  std::vector<Command> inbox_;
  // Set when a wake-up was signalled and the thread has not yet taken the inbox: later posts need no
  // further signal. Guarded by inbox_mutex_. Commands posted with a deferred wake may wait in the inbox
  // without it.
  bool wake_pending_ = false;
  bool wake_signalled_ = false;  // network thread: the last poll saw the eventfd set
  // Guarded by inbox_mutex_: the thread watches watch_signal_ instead of sleeping (WatchForCommands),
  // and a post that would signal sets the flag instead of the eventfd.
  bool watching_ = false;
  std::atomic<bool> watch_signal_{false};
  bool expect_commands_ = false;  // network thread: the last HTTP finishes went to a waiting thread
  bool finished_http_ = false;    // network thread: finished_ holds an HTTP finish
  // UDP requests whose first datagram left from the caller's thread, not yet taken over by this thread,
  // and the latest time the current poll sleeps to. Guarded by inbox_mutex_.
  std::vector<std::unique_ptr<UdpTransfer>> sent_udp_;
  Clock::time_point poll_until_{};

  // Network thread only.
  bool stopping_ = false;
  std::vector<Command> taken_;  // the inbox being processed; keeps its capacity for the next swap
  std::vector<Finish> finished_;  // finishes of this pass, not yet handed to the library
  std::vector<std::unique_ptr<UdpTransfer>> taken_udp_;  // sent_udp_ being taken over
  // Aborts of UDP requests in flight that were not found: their first datagram is leaving from the
  // caller's thread; applied when the request is taken over.
  std::vector<std::pair<std::shared_ptr<RequestState>, std::string>> early_aborts_;
  std::array<bool, 2> udp_ready_{};  // per socket of udp_.Sockets(): the last poll saw a datagram waiting
  UdpUrlCache udp_urls_;
  std::vector<std::unique_ptr<HttpTransfer>> http_;  // under way, each at its index
  std::vector<std::unique_ptr<HttpTransfer>> idle_http_;  // ended, with their easy handles
  std::list<std::unique_ptr<UdpTransfer>> udp_transfers_;  // in send order
  // Requests under way per host, and the ones waiting for one of them to end. The wait happens here
  // rather than inside libcurl, whose time limit would already run while a request waits.
  struct HostSlots {
    uint32_t active = 0;
    std::deque<HttpTransfer*> waiting;
  };
  std::unordered_map<std::string, HostSlots> hosts_;
  uint32_t max_per_host_ = 0;  // the cap as last applied to the multi handle
  bool slot_freed_ = false;
  std::unordered_map<std::string, std::string> peer_channels_;  // "ip:port" of a send -> channel key
  uint64_t next_ticket_ = 0;
};

const char* ResultName(int32_t result);
std::string UrlForLog(const std::string& url);

}  // namespace netlib
