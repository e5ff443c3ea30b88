// What one request handle holds: its settings, callbacks and results. A handle points to one state at a
// time; reset gives it a fresh state, so a network thread still finishing the old request never touches
// the new one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "netlib/include/netlib.h"

namespace netlib {

enum class Phase : uint8_t {
  Idle,      // configurable, may be performed
  InFlight,  // performed, the network thread owns it
  Done,      // its finish waits for netlib_handle_response
};

template <typename Fn>
struct Callback {
  void* context = nullptr;
  Fn fn = nullptr;
  explicit operator bool() const { return fn != nullptr; }
};

struct RequestState {
  explicit RequestState(const void* owner) : owner(owner) {}
  virtual ~RequestState() = default;

  const void* const owner;  // the handle, compared only, never dereferenced

  // Settings.
  uint64_t message_id = 0;
  std::string url;
  uint32_t timeout_ms = 0;
  uint32_t max_retry = 0;
  Callback<netlib_request_event_fn> begin;
  Callback<netlib_request_event_fn> reset;
  Callback<netlib_request_finish_fn> finish;
  Callback<netlib_check_response_fn> check_response;

  // Results, written by the network thread before the finish is queued.
  uint32_t retry_count = 0;
  std::string real_url;
  std::string channel_ip;
  std::string error_message;

  std::atomic<Phase> phase{Phase::Idle};
  // Counts the performs of this state; an abort names the perform it was meant for, so one that reaches
  // the network thread after its request ended never ends the next perform.
  std::atomic<uint64_t> performs{0};
  // Set by reset or release of the handle: no callback of this state runs after that.
  std::atomic<bool> cancelled{false};
  // Held by the network thread around every callback, so a reset waits for a running callback to end.
  std::mutex callback_mutex;
  // The network thread's transfer of this HTTP request while it has one; touched on that thread only.
  void* network_transfer = nullptr;
};

struct HttpState final : RequestState {
  using RequestState::RequestState;

  std::string method = "GET";
  float connect_timeout_ratio = 1.0f;
  int64_t low_speed_limit = 0;
  int64_t low_speed_time = 0;
  Callback<netlib_http_start_response_fn> start_response;
  Callback<netlib_http_capture_header_fn> capture_header;
  Callback<netlib_data_fn> download_body;
  Callback<netlib_request_event_fn> finish_response;
  Callback<netlib_fill_buffer_fn> upload_body;
  int64_t upload_total = 0;  // -1: chunked
  std::string connect_ip;
  std::string proxy;
  bool has_proxy = false;
  const void* body = nullptr;
  int64_t body_bytes = 0;
  bool has_body = false;
  std::vector<std::string> header_lines;
  std::string range;  // current attempt only
};

struct UdpState final : RequestState {
  using RequestState::RequestState;

  const void* datagram = nullptr;
  int32_t datagram_bytes = 0;
  Callback<netlib_data_fn> capture_datagram;
  Callback<netlib_fill_buffer_fn> generate_datagram;
};

// The object behind an opaque handle.
template <typename State>
struct RequestHandle {
  RequestHandle() : state(std::make_shared<State>(this)) {}
  std::mutex mutex;  // guards the state pointer
  std::shared_ptr<State> state;
};

using HttpHandle = RequestHandle<HttpState>;
using UdpHandle = RequestHandle<UdpState>;

// Callbacks of a state run through this on the network thread: never after the state was cancelled,
// and with the state marked as the one whose callback runs, so setters called from inside reach it.
class CallbackScope {
 public:
  explicit CallbackScope(RequestState& state);
  ~CallbackScope();
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

  bool Active() const { return active_; }

  // The state whose callback runs on this thread, or null.
  static RequestState* Current();

 private:
  RequestState& state_;
  std::unique_lock<std::mutex> lock_;
  RequestState* previous_;
  bool active_;
};

// Runs f() as a callback of state; false when the state was cancelled and nothing ran.
template <typename F>
bool InvokeCallback(RequestState& state, F&& f) {
  CallbackScope scope(state);
  if (!scope.Active()) return false;
  f();
  return true;
}

}  // namespace netlib
