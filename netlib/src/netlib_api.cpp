// The C interface: argument checks and the hand-over to the library and the request handles.
#include <string>
#include <utility>
#include <vector>

#include "netlib/include/netlib.h"
#include "netlib/src/header_line.h"
#include "netlib/src/library.h"
#include "netlib/src/request_state.h"

using netlib::HttpHandle;
using netlib::HttpState;
using netlib::Library;
using netlib::Phase;
using netlib::RequestState;
using netlib::UdpHandle;
using netlib::UdpState;

namespace {

// A null text from the host becomes an empty one, so passing null to a text setter clears that
// setting.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// Copies the host's strings, leaving out null and empty entries. A null array or a count of zero
// or less gives an empty list, which the load functions refuse.
std::vector<std::string> Texts(const char* const* texts, int32_t count) {
  std::vector<std::string> result;
  for (int32_t i = 0; texts && i < count; ++i) {
    if (texts[i] && *texts[i]) result.emplace_back(texts[i]);
  }
  return result;
}

// An unchecked cast: the opaque pointer must come from the create function of the same kind, since
// nothing here can tell an HTTP handle from a UDP one.
template <typename Handle>
Handle* AsHandle(void* handle) {
  return static_cast<Handle*>(handle);
}

// Applies change to the handle's state: directly from inside one of its callbacks on the network thread,
// otherwise only while the request is idle.
template <typename Handle, typename Change>
void Configure(void* opaque, const char* what, Change change) {
  auto* handle = AsHandle<Handle>(opaque);
  // The create functions return null when there is no memory for the handle; such a handle is
  // ignored here without a log line.
  if (!handle) return;
  RequestState* running = netlib::CallbackScope::Current();
  if (running && running->owner == handle) {
    // The change goes to the state whose callback is running, without the handle's lock and
    // without the idle test, since a request in a callback is not idle. The owner test is what
    // makes the downcast valid: a state owned by this handle has this handle's state type.
    change(static_cast<decltype(*handle->state)&>(*running));
    return;
  }
  bool applied = false;
  {
    std::lock_guard lock(handle->mutex);
    // The test and the change share one lock with the idle test of the perform functions, so a
    // setting is either in place before the request starts or refused. A request that is done but
    // not yet idle again is refused as well.
    if (handle->state->phase.load() == Phase::Idle) {
      change(*handle->state);
      applied = true;
    }
  }
  // The setters return nothing, so this line is the only sign that a setting was dropped: a
  // timeout set too late logs "set_while_in_flight" with setting "timeout". It is written after
  // the lock is released because the log callback is host code and may use this handle.
  if (!applied) {
    Library::Instance().log().Write(NETLIB_LOG_REQUEST, NETLIB_LOG_ERROR, "set_while_in_flight",
                                    {{"setting", what}});
  }
}

// Starts the request while holding the handle's lock, so that a reset cannot swap the state
// between the idle test and the start. False means nothing was started: the handle is null, or its
// last perform has not returned to idle.
template <typename Handle>
bool PerformRequest(void* opaque, bool udp) {
  auto* handle = AsHandle<Handle>(opaque);
  if (!handle) return false;
  std::lock_guard lock(handle->mutex);
  if (handle->state->phase.load() != Phase::Idle) return false;
  Library::Instance().Perform(handle->state, udp);
  return true;
}

// Only passes on the wish to abort; the network thread acts on it later. Idle and finished
// requests are left alone, because they have nothing to stop.
template <typename Handle>
void AbortRequest(void* opaque, const char* message) {
  auto* handle = AsHandle<Handle>(opaque);
  if (!handle) return;
  std::shared_ptr<RequestState> state;
  uint64_t perform;
  {
    std::lock_guard lock(handle->mutex);
    if (handle->state->phase.load() != Phase::InFlight) return;
    state = handle->state;
    // Ties the abort to this perform. If perform 3 ends by itself and the host starts perform 4
    // before the network thread takes the command, the number 3 shows that the abort was not meant
    // for the new one.
    perform = state->performs.load();
  }
  // The local shared pointer keeps the state alive even if another thread resets or releases the
  // handle now that the lock is gone.
  Library::Instance().Abort(state, message, perform);
}

// Gives the handle a brand new state instead of clearing the old one, which the network thread may
// still be using. Settings, callbacks and headers all return to their defaults, and texts read
// from the old state must no longer be used.
template <typename Handle>
void ResetRequest(void* opaque) {
  auto* handle = AsHandle<Handle>(opaque);
  if (!handle) return;
  using State = typename std::remove_reference_t<decltype(*handle->state)>;
  std::shared_ptr<State> old;
  {
    std::lock_guard lock(handle->mutex);
    old = std::exchange(handle->state, std::make_shared<State>(handle));
  }
  // Called without the lock because Cancel waits for the network thread, and a callback there may
  // need this handle's lock, for example to abort; holding it here could leave both threads
  // waiting for each other. An idle state has nothing to cancel.
  if (old->phase.load() != Phase::Idle) Library::Instance().Cancel(old);
}

// Cancels what is under way, then frees the handle. Off the network thread, Cancel returns once
// the body or datagram is no longer read, so the host may free that memory after the release. No
// other thread may still be using the handle, since its mutex goes with it.
template <typename Handle>
void ReleaseRequest(void* opaque) {
  auto* handle = AsHandle<Handle>(opaque);
  if (!handle) return;
  std::shared_ptr<RequestState> state;
  {
    std::lock_guard lock(handle->mutex);
    // A copy, not a move: the state must outlive the wait in Cancel, and the inner scope makes
    // sure the mutex is unlocked before it is deleted with the handle.
    state = handle->state;
  }
  if (state->phase.load() != Phase::Idle) Library::Instance().Cancel(state);
  delete handle;
}

// Result texts stay with the state until the handle is reset, performed again or released.
template <typename Handle, typename Read>
auto ReadResult(void* opaque, Read read) -> decltype(read(std::declval<RequestState&>())) {
  auto* handle = AsHandle<Handle>(opaque);
  // A value-initialised result: 0 for a count, but a null pointer for a text, which is why the
  // text getters test the handle themselves first.
  if (!handle) return decltype(read(std::declval<RequestState&>()))();
  RequestState* running = netlib::CallbackScope::Current();
  // Inside one of the request's own callbacks the running state is read directly, so a callback
  // can ask for its retry count or address without taking the handle's lock.
  if (running && running->owner == handle) return read(*running);
  std::lock_guard lock(handle->mutex);
  return read(*handle->state);
}

const char* EmptyText() { return ""; }

}  // namespace

extern "C" {

// ---- Global -----------------------------------------------------------------------------------------

void netlib_set_log_output_callback(void* context, netlib_log_output_fn fn) {
  Library::Instance().log().SetOutput(context, fn);
}

void netlib_set_queue_task_callback(netlib_queue_task_fn fn) { Library::Instance().SetQueueTaskCallback(fn); }

void netlib_set_parse_message_id_callback(netlib_parse_message_id_fn fn) {
  Library::Instance().SetParseMessageIdCallback(fn);
}

// A null type or level turns into an empty text, which names nothing, so the call returns false
// and the mask stays. With "Channel|State" and "Info", the "channel_loaded" line below gets
// through.
bool netlib_set_log_output_mask(const char* type, const char* level) {
  return Library::Instance().log().SetMask(Text(type), Text(level));
}

bool netlib_load_channel_config_array(const char* key, const char* const* urls, int32_t count) {
  std::vector<std::string> list = Texts(urls, count);
  // Refused before the table is touched, so a call without a usable URL does not replace a channel
  // loaded earlier.
  if (!key || !*key || list.empty()) return false;
  Library& library = Library::Instance();
  // Logged before Load, because the count is read from the list that the next call moves away.
  library.log().Write(NETLIB_LOG_CHANNEL, NETLIB_LOG_INFO, "channel_loaded",
                      {{"key", key}, {"count", static_cast<uint32_t>(list.size())}});
  library.channels().Load(key, std::move(list));
  return true;
}

// Splits at commas, trims spaces (not TABs) and drops empty pieces: "a, b,," gives "a" and "b".
// The array version then does the checks, so a null or blank text returns false.
bool netlib_load_channel_config(const char* key, const char* urls) {
  std::vector<std::string> list;
  std::string text = Text(urls);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    // The last piece has no comma after it. Ending it at the text's size moves start one past the
    // size, which stops the loop; for "a,b" start goes 0, 2, 4.
    if (end == std::string::npos) end = text.size();
    std::string url = text.substr(start, end - start);
    while (!url.empty() && url.front() == ' ') url.erase(0, 1);
    while (!url.empty() && url.back() == ' ') url.pop_back();
    if (!url.empty()) list.push_back(url);
    start = end + 1;
  }
  // These pointers borrow from the strings in list, so list must not change from here on. The
  // array version makes its own copies before it returns.
  std::vector<const char*> pointers;
  for (const std::string& url : list) pointers.push_back(url.c_str());
  return netlib_load_channel_config_array(key, pointers.data(), static_cast<int32_t>(pointers.size()));
}

// Works like the channel version: null and empty addresses are skipped, and if none remain the
// call returns false without touching the table.
bool netlib_load_domain_ip_array(const char* host, const char* const* ips, int32_t count) {
  std::vector<std::string> list = Texts(ips, count);
  if (!host || !*host || list.empty()) return false;
  Library& library = Library::Instance();
  library.log().Write(NETLIB_LOG_DOMAIN, NETLIB_LOG_INFO, "domain_ip_loaded",
                      {{"host", host}, {"count", static_cast<uint32_t>(list.size())}});
  library.domains().Load(host, std::move(list));
  return true;
}

bool netlib_load_domain_ip(const char* host, const char* ip) {
  const char* ips[] = {ip};
  return netlib_load_domain_ip_array(host, ips, 1);
}

// Values below 1 are stored as 1 ms.
void netlib_set_polling_interval(int32_t ms) { Library::Instance().SetPollingInterval(ms); }

bool netlib_startup(void) { return Library::Instance().Startup(); }

void netlib_handle_response(void) { Library::Instance().HandleResponse(); }

// Only waits and delivers nothing itself; after true, the host calls netlib_handle_response to run
// what is queued.
bool netlib_wait_for_response(int32_t timeout_ms) { return Library::Instance().WaitForResponse(timeout_ms); }

void netlib_flush_request(void) { Library::Instance().Flush(); }

// Aborts the requests instead of resetting handles: no handle's state is replaced here, and the
// function's own name serves as the abort message.
void netlib_reset_request(void) { Library::Instance().AbortAll("netlib_reset_request"); }

void netlib_shutdown(void) { Library::Instance().Shutdown(); }

void netlib_set_channel_handle_generic_datagram_callback(const char* channel, void* context,
                                                         netlib_generic_datagram_fn fn) {
  // A missing channel name is ignored and not taken to mean every channel; the global handler has
  // its own function below.
  if (!channel || !*channel) return;
  Library::Instance().SetChannelDatagramHandler(channel, context, fn);
}

void netlib_set_global_handle_generic_datagram_callback(void* context, netlib_generic_datagram_fn fn) {
  Library::Instance().SetGlobalDatagramHandler(context, fn);
}

void netlib_set_generic_datagram_queue_limit(int32_t max_datagrams, int64_t max_bytes) {
  Library::Instance().SetDatagramQueueLimit(max_datagrams, max_bytes);
}

void netlib_set_generic_datagram_budget(int32_t per_call) { Library::Instance().SetDatagramBudget(per_call); }

// Zero or less brings back the default of 64.
void netlib_set_max_connections_per_host(int32_t max_connections) {
  Library::Instance().SetMaxConnectionsPerHost(max_connections);
}

// ---- HTTP -------------------------------------------------------------------------------------------

netlib_http_request_handle netlib_create_http_request(void) { return new (std::nothrow) HttpHandle(); }

void netlib_reset_http_request(netlib_http_request_handle handle) { ResetRequest<HttpHandle>(handle); }

void netlib_release_http_request(netlib_http_request_handle handle) { ReleaseRequest<HttpHandle>(handle); }

// Like the setters after it, this hands Configure a lambda that runs before Configure returns, so
// capturing the arguments by reference is sound.
void netlib_set_http_request_message_id(netlib_http_request_handle handle, uint64_t message_id) {
  Configure<HttpHandle>(handle, "message_id", [&](HttpState& s) { s.message_id = message_id; });
}

void netlib_set_http_request_method(netlib_http_request_handle handle, const char* method) {
  Configure<HttpHandle>(handle, "method", [&](HttpState& s) { s.method = Text(method); });
}

void netlib_set_http_request_url(netlib_http_request_handle handle, const char* url) {
  Configure<HttpHandle>(handle, "url", [&](HttpState& s) { s.url = Text(url); });
}

void netlib_set_http_request_timeout(netlib_http_request_handle handle, uint32_t timeout_ms) {
  Configure<HttpHandle>(handle, "timeout", [&](HttpState& s) { s.timeout_ms = timeout_ms; });
}

void netlib_set_http_request_connect_timeout_ratio(netlib_http_request_handle handle, float ratio) {
  Configure<HttpHandle>(handle, "connect_timeout_ratio", [&](HttpState& s) { s.connect_timeout_ratio = ratio; });
}

void netlib_set_http_request_max_retry_count(netlib_http_request_handle handle, uint32_t count) {
  Configure<HttpHandle>(handle, "max_retry_count", [&](HttpState& s) { s.max_retry = count; });
}

// Both values change in one step, so a request cannot start with the new limit and the old time.
void netlib_set_http_request_low_speed_threshold(netlib_http_request_handle handle, int64_t limit,
                                                 int64_t time) {
  Configure<HttpHandle>(handle, "low_speed_threshold", [&](HttpState& s) {
    s.low_speed_limit = limit;
    s.low_speed_time = time;
  });
}

// Context and function are replaced as a pair. The context is stored as a bare pointer, so what it
// points to must live as long as the callback can still run.
void netlib_set_http_request_begin_callback(netlib_http_request_handle handle, void* context,
                                            netlib_request_event_fn fn) {
  Configure<HttpHandle>(handle, "begin_callback", [&](HttpState& s) { s.begin = {context, fn}; });
}

void netlib_set_http_request_reset_callback(netlib_http_request_handle handle, void* context,
                                            netlib_request_event_fn fn) {
  Configure<HttpHandle>(handle, "reset_callback", [&](HttpState& s) { s.reset = {context, fn}; });
}

// Finished requests wait in a queue that netlib_handle_response drains on the thread that calls
// it, so the host has to keep calling that to learn of a finish.
void netlib_set_http_request_finish_callback(netlib_http_request_handle handle, void* context,
                                             netlib_request_finish_fn fn) {
  Configure<HttpHandle>(handle, "finish_callback", [&](HttpState& s) { s.finish = {context, fn}; });
}

void netlib_set_http_request_start_response_callback(netlib_http_request_handle handle, void* context,
                                                     netlib_http_start_response_fn fn) {
  Configure<HttpHandle>(handle, "start_response_callback", [&](HttpState& s) { s.start_response = {context, fn}; });
}

void netlib_set_http_request_capture_header_callback(netlib_http_request_handle handle, void* context,
                                                     netlib_http_capture_header_fn fn) {
  Configure<HttpHandle>(handle, "capture_header_callback", [&](HttpState& s) { s.capture_header = {context, fn}; });
}

void netlib_set_http_request_download_body_callback(netlib_http_request_handle handle, void* context,
                                                    netlib_data_fn fn) {
  Configure<HttpHandle>(handle, "download_body_callback", [&](HttpState& s) { s.download_body = {context, fn}; });
}

void netlib_set_http_request_finish_response_callback(netlib_http_request_handle handle, void* context,
                                                      netlib_request_event_fn fn) {
  Configure<HttpHandle>(handle, "finish_response_callback",
                        [&](HttpState& s) { s.finish_response = {context, fn}; });
}

void netlib_set_http_request_check_response_callback(netlib_http_request_handle handle, void* context,
                                                     netlib_check_response_fn fn) {
  Configure<HttpHandle>(handle, "check_response_callback", [&](HttpState& s) { s.check_response = {context, fn}; });
}

void netlib_set_http_request_connect_ip(netlib_http_request_handle handle, const char* ip) {
  Configure<HttpHandle>(handle, "connect_ip", [&](HttpState& s) { s.connect_ip = Text(ip); });
}

// The flag keeps apart what the text alone cannot: null means no proxy was set, while "" is a
// proxy setting that happens to be empty.
void netlib_set_http_request_proxy(netlib_http_request_handle handle, const char* proxy) {
  Configure<HttpHandle>(handle, "proxy", [&](HttpState& s) {
    s.proxy = Text(proxy);
    s.has_proxy = proxy != nullptr;
  });
}

// Keeps the pointer, not a copy, so the bytes must stay readable until the request has finished or
// been cancelled. A size below zero counts as 0, and has_body stays true even then: an empty body
// differs from none. Clearing upload_body lets the latest of the three body setters win.
void netlib_set_http_request_body(netlib_http_request_handle handle, const void* data, int64_t bytes) {
  Configure<HttpHandle>(handle, "body", [&](HttpState& s) {
    s.body = data;
    s.body_bytes = bytes < 0 ? 0 : bytes;
    s.has_body = true;
    s.upload_body = {};
  });
}

void netlib_set_http_request_upload_body_callback(netlib_http_request_handle handle, void* context,
                                                  netlib_fill_buffer_fn fn, int64_t total) {
  Configure<HttpHandle>(handle, "upload_body_callback", [&](HttpState& s) {
    s.upload_body = {context, fn};
    // A negative total must not reach the state, where -1 is the mark of a chunked body: passing
    // -1 here gives an upload of 0 bytes, not a chunked one.
    s.upload_total = total < 0 ? 0 : total;
    s.has_body = false;
  });
}

void netlib_set_http_request_chunked_body_callback(netlib_http_request_handle handle, void* context,
                                                   netlib_fill_buffer_fn fn) {
  Configure<HttpHandle>(handle, "chunked_body_callback", [&](HttpState& s) {
    s.upload_body = {context, fn};
    // Marks a body whose length is not known in advance; the sized setter above cannot produce
    // this value.
    s.upload_total = -1;
    s.has_body = false;
  });
}

// Adds a copy of the line without looking for the same name, so two calls leave two lines. To
// replace a header, remove it first.
void netlib_append_http_request_header(netlib_http_request_handle handle, const char* line) {
  if (!line || !*line) return;
  Configure<HttpHandle>(handle, "header", [&](HttpState& s) { s.header_lines.emplace_back(line); });
}

void netlib_remove_http_request_header(netlib_http_request_handle handle, const char* name) {
  if (!name || !*name) return;
  Configure<HttpHandle>(handle, "header", [&](HttpState& s) {
    // Removes each line with this name, not just the first, and ignores letter case: "accept"
    // takes out both "Accept: a" and "ACCEPT: b".
    std::erase_if(s.header_lines,
                  [&](const std::string& line) { return netlib::EqualsIgnoreCase(netlib::HeaderLineName(line), name); });
  });
}

// Kept in a field of its own, so removing a header named Range does not clear it; a null range
// does.
void netlib_set_http_request_range_header(netlib_http_request_handle handle, const char* range) {
  Configure<HttpHandle>(handle, "range", [&](HttpState& s) { s.range = Text(range); });
}

// True says only that the request was started. How it went comes later, as the result given to the
// finish callback.
bool netlib_perform_http_request(netlib_http_request_handle handle) {
  return PerformRequest<HttpHandle>(handle, false);
}

void netlib_abort_http_request(netlib_http_request_handle handle, const char* message) {
  AbortRequest<HttpHandle>(handle, message);
}

// A null handle reads as 0, the same as a request that was not retried.
uint32_t netlib_get_http_request_retry_count(netlib_http_request_handle handle) {
  return ReadResult<HttpHandle>(handle, [](RequestState& s) { return s.retry_count; });
}

const char* netlib_get_http_request_real_url(netlib_http_request_handle handle) {
  // Without this test a null handle would give the host a null pointer; this way it gets an empty
  // text.
  if (!handle) return EmptyText();
  return ReadResult<HttpHandle>(handle, [](RequestState& s) { return s.real_url.c_str(); });
}

const char* netlib_get_http_request_channel_ip(netlib_http_request_handle handle) {
  if (!handle) return EmptyText();
  return ReadResult<HttpHandle>(handle, [](RequestState& s) { return s.channel_ip.c_str(); });
}

const char* netlib_get_http_request_error_message(netlib_http_request_handle handle) {
  if (!handle) return EmptyText();
  return ReadResult<HttpHandle>(handle, [](RequestState& s) { return s.error_message.c_str(); });
}

// ---- UDP --------------------------------------------------------------------------------------------

netlib_udp_request_handle netlib_create_udp_request(void) { return new (std::nothrow) UdpHandle(); }

void netlib_reset_udp_request(netlib_udp_request_handle handle) { ResetRequest<UdpHandle>(handle); }

void netlib_release_udp_request(netlib_udp_request_handle handle) { ReleaseRequest<UdpHandle>(handle); }

void netlib_set_udp_request_message_id(netlib_udp_request_handle handle, uint64_t message_id) {
  Configure<UdpHandle>(handle, "message_id", [&](UdpState& s) { s.message_id = message_id; });
}

void netlib_set_udp_request_url(netlib_udp_request_handle handle, const char* url) {
  Configure<UdpHandle>(handle, "url", [&](UdpState& s) { s.url = Text(url); });
}

void netlib_set_udp_request_timeout(netlib_udp_request_handle handle, uint32_t timeout_ms) {
  Configure<UdpHandle>(handle, "timeout", [&](UdpState& s) { s.timeout_ms = timeout_ms; });
}

void netlib_set_udp_request_max_retry_count(netlib_udp_request_handle handle, uint32_t count) {
  Configure<UdpHandle>(handle, "max_retry_count", [&](UdpState& s) { s.max_retry = count; });
}

// The first attempt's begin callback may run inside netlib_perform_udp_request, on the caller's
// thread, so the host should not hold a lock there that this callback also takes.
void netlib_set_udp_request_begin_callback(netlib_udp_request_handle handle, void* context,
                                           netlib_request_event_fn fn) {
  Configure<UdpHandle>(handle, "begin_callback", [&](UdpState& s) { s.begin = {context, fn}; });
}

void netlib_set_udp_request_reset_callback(netlib_udp_request_handle handle, void* context,
                                           netlib_request_event_fn fn) {
  Configure<UdpHandle>(handle, "reset_callback", [&](UdpState& s) { s.reset = {context, fn}; });
}

void netlib_set_udp_request_finish_callback(netlib_udp_request_handle handle, void* context,
                                            netlib_request_finish_fn fn) {
  Configure<UdpHandle>(handle, "finish_callback", [&](UdpState& s) { s.finish = {context, fn}; });
}

void netlib_set_udp_request_capture_datagram_callback(netlib_udp_request_handle handle, void* context,
                                                      netlib_data_fn fn) {
  Configure<UdpHandle>(handle, "capture_datagram_callback", [&](UdpState& s) { s.capture_datagram = {context, fn}; });
}

void netlib_set_udp_request_check_response_callback(netlib_udp_request_handle handle, void* context,
                                                    netlib_check_response_fn fn) {
  Configure<UdpHandle>(handle, "check_response_callback", [&](UdpState& s) { s.check_response = {context, fn}; });
}

// Stores the pointer without copying, as for an HTTP body, so the bytes must outlast the request.
// A negative size becomes 0, and a generator set earlier is dropped so that it cannot compete with
// this datagram.
void netlib_set_udp_request_datagram(netlib_udp_request_handle handle, const void* data, int32_t bytes) {
  Configure<UdpHandle>(handle, "datagram", [&](UdpState& s) {
    s.datagram = data;
    s.datagram_bytes = bytes < 0 ? 0 : bytes;
    s.generate_datagram = {};
  });
}

void netlib_set_udp_request_generate_datagram_callback(netlib_udp_request_handle handle, void* context,
                                                       netlib_fill_buffer_fn fn, int32_t /*bytes*/) {
  Configure<UdpHandle>(handle, "generate_datagram_callback",
                       [&](UdpState& s) { s.generate_datagram = {context, fn}; });
}

// Does not use PerformRequest, because that holds the handle's lock through the whole start. Here
// only the idle test and the preparation are locked, which is enough to keep two threads from
// starting the same request.
bool netlib_perform_udp_request(netlib_udp_request_handle opaque) {
  auto* handle = AsHandle<UdpHandle>(opaque);
  if (!handle) return false;
  std::shared_ptr<UdpState> state;
  {
    std::lock_guard lock(handle->mutex);
    if (handle->state->phase.load() != Phase::Idle) return false;
    state = handle->state;
    Library::PrepareToPerform(*state);
  }
  // Outside the handle's lock: the begin callback may run in here and use the handle.
  Library::Instance().PerformUdp(std::move(state));
  // The handle is not touched after PerformUdp: the begin callback may have reset or released it
  // by now, and the moved shared pointer kept the state alive in the meantime.
  return true;
}

void netlib_abort_udp_request(netlib_udp_request_handle handle, const char* message) {
  AbortRequest<UdpHandle>(handle, message);
}

uint32_t netlib_get_udp_request_retry_count(netlib_udp_request_handle handle) {
  return ReadResult<UdpHandle>(handle, [](RequestState& s) { return s.retry_count; });
}

const char* netlib_get_udp_request_real_url(netlib_udp_request_handle handle) {
  if (!handle) return EmptyText();
  return ReadResult<UdpHandle>(handle, [](RequestState& s) { return s.real_url.c_str(); });
}

const char* netlib_get_udp_request_channel_ip(netlib_udp_request_handle handle) {
  if (!handle) return EmptyText();
  return ReadResult<UdpHandle>(handle, [](RequestState& s) { return s.channel_ip.c_str(); });
}

// The text lives in the state's own string, so a host that wants it after the next perform, reset
// or release has to copy it.
const char* netlib_get_udp_request_error_message(netlib_udp_request_handle handle) {
  if (!handle) return EmptyText();
  return ReadResult<UdpHandle>(handle, [](RequestState& s) { return s.error_message.c_str(); });
}

}  // extern "C"
