/*
 * netlib: the native network library behind the host's networking.
 *
 * HTTP requests run on libcurl's multi interface and UDP exchanges on a non-blocking socket, both driven
 * by one network thread that the library owns between netlib_startup() and netlib_shutdown().
 *
 * Conventions of the whole interface:
 * - Texts are NUL-terminated UTF-8. The library copies every text it is given before the call returns.
 * - Bodies and datagrams are a pointer and a byte count. A body or datagram given with
 *   netlib_set_http_request_body / netlib_set_udp_request_datagram is NOT copied: the memory must stay
 *   untouched until the request's finish callback has run, or until netlib_reset_* / netlib_release_* of
 *   its handle has returned: those wait until the network thread has let go of a request in flight. (Called
 *   from a callback on the network thread they cannot wait; the memory must then live until that callback
 *   has returned and the library has run once more, for example until the next netlib_flush_request.)
 * - Handles are opaque pointers; callback contexts are opaque pointers handed back unchanged.
 * - A request's finish callback and the generic-datagram callbacks run only inside
 *   netlib_handle_response(), on the thread that calls it. Every other per-request callback (begin,
 *   reset, start response, capture header, download body, finish response, check response, upload body,
 *   capture datagram, generate datagram) runs on the network thread, one at a time for a request, and
 *   always before that request's finish callback. The per-request setters may be called from inside those
 *   callbacks for the same handle (for example the range header in begin, header lines in reset).
 * - Each successful netlib_perform_* call ends with exactly one finish callback, also when the request is
 *   aborted or the library shuts down (result NETLIB_ABORT). Resetting or releasing a handle while its
 *   request is in flight ends the request silently: no finish callback follows for that perform.
 * - Log and queue-task callbacks may come from any thread.
 * - Texts returned for a handle (error message, real URL, channel IP) belong to the library and stay valid
 *   until the handle is reset, performed again or released.
 */
#ifndef VORLAN_NETLIB_H
#define VORLAN_NETLIB_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result of a request, passed to its finish callback. */
typedef enum netlib_result_code {
  NETLIB_SUCCEEDED = 0, /* an answer arrived (any HTTP status) */
  NETLIB_ERROR = 1,     /* transport failure: refused, unreachable, cut, name not resolved, ... */
  NETLIB_TIMEOUT = 2,   /* time limit, connect time limit or low-speed limit reached */
  NETLIB_EXCEPT = 3,    /* the request could not be run, or its check-response callback refused the answer */
  NETLIB_ABORT = 4      /* netlib_abort_*_request, netlib_reset_request or netlib_shutdown */
} netlib_result_code;

/* Log line types and levels; netlib_set_log_output_mask takes their names ("Request", "Warn"). */
typedef enum netlib_log_type {
  NETLIB_LOG_DOMAIN = 0,
  NETLIB_LOG_CHANNEL = 1,
  NETLIB_LOG_REQUEST = 2,
  NETLIB_LOG_STATE = 3
} netlib_log_type;

typedef enum netlib_log_level {
  NETLIB_LOG_DEBUG = 0,
  NETLIB_LOG_INFO = 1,
  NETLIB_LOG_WARN = 2,
  NETLIB_LOG_ERROR = 3,
  NETLIB_LOG_FATAL = 4
} netlib_log_level;

/* Declared for the host's binding; no operation of the library fills it. */
typedef struct netlib_channel_statistic_info {
  uint32_t ipv4TotalChannelCount;
  uint32_t ipv6TotalChannelCount;
  uint32_t ipv4ScoreOverThresholdChannelCount;
  uint32_t ipv6ScoreOverThresholdChannelCount;
} netlib_channel_statistic_info;

typedef void* netlib_http_request_handle;
typedef void* netlib_udp_request_handle;

/* ---- Global callbacks ---------------------------------------------------------------------------- */

/* One log line: four fields separated by TAB (type name, level name, milliseconds since 1970 UTC, content
 * as one JSON object), no line end. text is valid during the call only. Any thread. */
typedef void (*netlib_log_output_fn)(void* context, const char* text, int32_t length);
/* The host runs netlib_process_task(task) on a worker thread, or at once when it cannot queue work. */
typedef void (*netlib_queue_task_fn)(void* task);
/* The 64-bit message id of a datagram (network thread). Without this callback the library reads the first
 * 8 bytes little-endian (0 for shorter datagrams). */
typedef uint64_t (*netlib_parse_message_id_fn)(const uint8_t* data, int32_t bytes);
/* A datagram that answered no request (inside netlib_handle_response). data is valid during the call. */
typedef void (*netlib_generic_datagram_fn)(void* context, const uint8_t* data, int32_t bytes,
                                           uint64_t message_id);

/* ---- Per-request callbacks (network thread unless noted) ------------------------------------------ */

/* begin: start of every attempt. reset: before every retry, ahead of the next begin. */
typedef void (*netlib_request_event_fn)(void* context);
/* finish: once per perform, inside netlib_handle_response; result is a netlib_result_code. */
typedef void (*netlib_request_finish_fn)(void* context, int32_t result);
/* start response: status line of a final (non-1xx) response; reason is not NUL-terminated. */
typedef void (*netlib_http_start_response_fn)(void* context, int32_t status, const char* reason,
                                              int32_t length);
/* capture header: one header line without its line end, not NUL-terminated. */
typedef void (*netlib_http_capture_header_fn)(void* context, const char* line, int32_t length);
/* download body / capture datagram: bytes of the answer, valid during the call. */
typedef void (*netlib_data_fn)(void* context, const uint8_t* data, int32_t bytes);
/* check response: after an attempt got its answer. NULL or "" accepts it; any other text refuses it
 * (result NETLIB_EXCEPT with that text, retried like a transport failure). The library copies the text. */
typedef const char* (*netlib_check_response_fn)(void* context);
/* upload body / generate datagram: write at most room bytes into buffer, return the count written.
 * For a chunked body 0 ends the body; a negative count fails the attempt. */
typedef int32_t (*netlib_fill_buffer_fn)(void* context, uint8_t* buffer, int32_t room);

/* ---- Global operations (any thread unless noted) -------------------------------------------------- */

/* Lines are handed over one at a time; when this returns, the previous callback is no longer running. */
void netlib_set_log_output_callback(void* context, netlib_log_output_fn fn);
void netlib_set_queue_task_callback(netlib_queue_task_fn fn);
/* Runs a task handed out through the queue-task callback; each task is run exactly once. */
void netlib_process_task(void* task);
void netlib_set_parse_message_id_callback(netlib_parse_message_id_fn fn);
/* Keeps log lines of the named type (or several names joined by '|', or "All") at the named level or
 * above; the default is "All" and "Warn". False for an unknown name; the mask is then unchanged. */
bool netlib_set_log_output_mask(const char* type, const char* level);

/* Registers a channel list: alternative base URLs (scheme, host, optional port) of one service, key being
 * the list's name (the host passes its first URL). A request whose URL starts with the key or one of the
 * URLs walks the list on retries. Loading a key again replaces its list. False when count < 1. */
bool netlib_load_channel_config_array(const char* key, const char* const* urls, int32_t count);
/* The same with the URLs in one text, separated by ','. */
bool netlib_load_channel_config(const char* key, const char* urls);
/* Fixed addresses for a host name, used instead of name resolution (HTTP and UDP). */
bool netlib_load_domain_ip(const char* host, const char* ip);
bool netlib_load_domain_ip_array(const char* host, const char* const* ips, int32_t count);
/* Longest sleep of the network thread between checks, in milliseconds (default 1000; at least 1). */
void netlib_set_polling_interval(int32_t ms);
/* HTTP requests under way at once per host (scheme, host and port, with connect IP and proxy), and the
 * connections libcurl opens to one host at most (default 64; a value < 1 restores it). Requests beyond it
 * wait in the library, and their time limit starts only when one of the host's slots is free. Takes
 * effect for requests started after the call. */
void netlib_set_max_connections_per_host(int32_t max_connections);

/* Starts the network thread; true when usable (also when already started). False when called from a
 * callback on the network thread. */
bool netlib_startup(void);
/* Delivers finished requests and generic datagrams on the calling thread (the host's main thread), in
 * the order they were completed: every finish, and at most the datagram budget of generic datagrams per
 * call (finishes completed after the first datagram left waiting stay with it for the next call). Calls
 * made from inside a callback of this function do nothing. */
void netlib_handle_response(void);
/* Blocks the calling thread until a finish or a generic datagram waits for netlib_handle_response, or
 * timeout_ms has passed; true when one waits. Lets a thread that only drives netlib sleep between
 * completions instead of polling. With timeout_ms above 0 it first watches for a finish for at most
 * 100 microseconds without sleeping, which saves a wake-up when the finish is that close. */
bool netlib_wait_for_response(int32_t timeout_ms);
/* Wakes the network thread and waits (at most 2 s) until it has taken every request performed before the
 * call. From the network thread it only wakes. */
void netlib_flush_request(void);
/* Aborts every request in flight (one NETLIB_ABORT finish each); the library keeps running. */
void netlib_reset_request(void);
/* Stops the network thread; every request still in flight ends with NETLIB_ABORT, its finish waiting for
 * the next netlib_handle_response(). Handles stay valid; netlib_startup() may be called again. */
void netlib_shutdown(void);

/* Datagrams from a peer of the channel key (a loaded channel list) that answer no request. A second
 * registration for a channel replaces the first. A NULL fn removes the handler. Main thread. */
void netlib_set_channel_handle_generic_datagram_callback(const char* channel, void* context,
                                                         netlib_generic_datagram_fn fn);
/* Datagrams that answer no request and have no channel handler. */
void netlib_set_global_handle_generic_datagram_callback(void* context, netlib_generic_datagram_fn fn);
/* Bounds of the generic datagrams waiting for netlib_handle_response: at most max_datagrams of them and
 * max_bytes in all (defaults 4096 and 4 MiB; a value < 1 restores its default). When a datagram arrives
 * at a full queue the oldest waiting ones are dropped to make room, with one log line (Request, Warn,
 * "datagram_queue_full") per burst of drops between two deliveries. Finishes are never dropped. */
void netlib_set_generic_datagram_queue_limit(int32_t max_datagrams, int64_t max_bytes);
/* Generic datagrams delivered by one netlib_handle_response call at most (default 256; < 1 restores it). */
void netlib_set_generic_datagram_budget(int32_t per_call);

/* ---- HTTP requests ------------------------------------------------------------------------------- */

/* A new idle handle, or NULL when out of memory. The caller owns it until netlib_release_http_request. */
netlib_http_request_handle netlib_create_http_request(void);
/* Makes the handle as new (every setting and callback cleared); ends a request in flight silently and
 * returns once the network thread has let go of it (its body is no longer read). */
void netlib_reset_http_request(netlib_http_request_handle handle);
/* Frees the handle; ends a request in flight silently, waiting as netlib_reset_http_request does. */
void netlib_release_http_request(netlib_http_request_handle handle);

/* Settings. From the owner's thread while the handle is idle, or from the network thread inside one of
 * this handle's callbacks. Ignored (with a log line) while the request is in flight otherwise. */
void netlib_set_http_request_message_id(netlib_http_request_handle handle, uint64_t message_id);
void netlib_set_http_request_method(netlib_http_request_handle handle, const char* method);
void netlib_set_http_request_url(netlib_http_request_handle handle, const char* url);
/* Time limit of one attempt in milliseconds; 0 means none. At most 16 requests per host (scheme, host and
 * port, with the connect IP and proxy) are under way at once; the others wait for one of them to end, and
 * an attempt's time limit starts only when it is under way. */
void netlib_set_http_request_timeout(netlib_http_request_handle handle, uint32_t timeout_ms);
/* Connect time limit = time limit * ratio (ratio outside (0, 1] means the whole time limit). */
void netlib_set_http_request_connect_timeout_ratio(netlib_http_request_handle handle, float ratio);
/* Retries after the first attempt on transport failures and time-outs; for http and https URLs an answer
 * that is not HTTP or has a broken status line counts as a transport failure. */
void netlib_set_http_request_max_retry_count(netlib_http_request_handle handle, uint32_t count);
/* Abort with NETLIB_TIMEOUT when fewer than limit bytes per second arrive for time seconds; 0 0 is off. */
void netlib_set_http_request_low_speed_threshold(netlib_http_request_handle handle, int64_t limit,
                                                 int64_t time);
void netlib_set_http_request_begin_callback(netlib_http_request_handle handle, void* context,
                                            netlib_request_event_fn fn);
void netlib_set_http_request_reset_callback(netlib_http_request_handle handle, void* context,
                                            netlib_request_event_fn fn);
void netlib_set_http_request_finish_callback(netlib_http_request_handle handle, void* context,
                                             netlib_request_finish_fn fn);
void netlib_set_http_request_start_response_callback(netlib_http_request_handle handle, void* context,
                                                     netlib_http_start_response_fn fn);
void netlib_set_http_request_capture_header_callback(netlib_http_request_handle handle, void* context,
                                                     netlib_http_capture_header_fn fn);
void netlib_set_http_request_download_body_callback(netlib_http_request_handle handle, void* context,
                                                    netlib_data_fn fn);
/* Called once per attempt that received a response, after its last body chunk. */
void netlib_set_http_request_finish_response_callback(netlib_http_request_handle handle, void* context,
                                                      netlib_request_event_fn fn);
void netlib_set_http_request_check_response_callback(netlib_http_request_handle handle, void* context,
                                                     netlib_check_response_fn fn);
/* Connect to this address instead of resolving the URL's host; TLS still checks the host name. */
void netlib_set_http_request_connect_ip(netlib_http_request_handle handle, const char* ip);
/* Proxy URL for this request; without one no proxy is used. */
void netlib_set_http_request_proxy(netlib_http_request_handle handle, const char* proxy);
/* Request body, not copied (see the conventions above). */
void netlib_set_http_request_body(netlib_http_request_handle handle, const void* data, int64_t bytes);
/* Body of a known total size asked for in pieces through fn. */
void netlib_set_http_request_upload_body_callback(netlib_http_request_handle handle, void* context,
                                                  netlib_fill_buffer_fn fn, int64_t total);
/* Body of unknown size sent chunked; fn returning 0 ends it. */
void netlib_set_http_request_chunked_body_callback(netlib_http_request_handle handle, void* context,
                                                   netlib_fill_buffer_fn fn);
/* One header line: "Name: value", "Name:" (drops a header the library would send) or "Name;" (empty). */
void netlib_append_http_request_header(netlib_http_request_handle handle, const char* line);
/* Removes every line of that header name (compared without regard to case). */
void netlib_remove_http_request_header(netlib_http_request_handle handle, const char* name);
/* Byte-range set without its unit ("100-", "0-99,200-") for the current attempt only: it is cleared
 * before each begin callback, so set it from there. */
void netlib_set_http_request_range_header(netlib_http_request_handle handle, const char* range);
/* Starts the request. True when accepted: exactly one finish callback follows. False (no callback) for a
 * NULL handle or one already in flight. */
bool netlib_perform_http_request(netlib_http_request_handle handle);
/* Ends the request in flight with NETLIB_ABORT and message (NULL for a default one); nothing when idle. */
void netlib_abort_http_request(netlib_http_request_handle handle, const char* message);
/* After the finish: retries made, URL of the last attempt, address connected to, error text ("" on
 * success). */
uint32_t netlib_get_http_request_retry_count(netlib_http_request_handle handle);
const char* netlib_get_http_request_real_url(netlib_http_request_handle handle);
const char* netlib_get_http_request_channel_ip(netlib_http_request_handle handle);
const char* netlib_get_http_request_error_message(netlib_http_request_handle handle);

/* ---- UDP requests -------------------------------------------------------------------------------- */
/* One datagram to a "udp://host:port" URL; the answer is the first datagram from that peer whose message
 * id (parse-message-id callback) equals the request's. Same handle rules as HTTP requests. */

netlib_udp_request_handle netlib_create_udp_request(void);
void netlib_reset_udp_request(netlib_udp_request_handle handle);
void netlib_release_udp_request(netlib_udp_request_handle handle);

void netlib_set_udp_request_message_id(netlib_udp_request_handle handle, uint64_t message_id);
void netlib_set_udp_request_url(netlib_udp_request_handle handle, const char* url);
/* Time to wait for the answer of one attempt in milliseconds; 0 means the default of 5000. */
void netlib_set_udp_request_timeout(netlib_udp_request_handle handle, uint32_t timeout_ms);
void netlib_set_udp_request_max_retry_count(netlib_udp_request_handle handle, uint32_t count);
void netlib_set_udp_request_begin_callback(netlib_udp_request_handle handle, void* context,
                                           netlib_request_event_fn fn);
void netlib_set_udp_request_reset_callback(netlib_udp_request_handle handle, void* context,
                                           netlib_request_event_fn fn);
void netlib_set_udp_request_finish_callback(netlib_udp_request_handle handle, void* context,
                                            netlib_request_finish_fn fn);
/* The answer datagram, in one call. */
void netlib_set_udp_request_capture_datagram_callback(netlib_udp_request_handle handle, void* context,
                                                      netlib_data_fn fn);
void netlib_set_udp_request_check_response_callback(netlib_udp_request_handle handle, void* context,
                                                    netlib_check_response_fn fn);
/* The datagram to send, not copied (see the conventions above). */
void netlib_set_udp_request_datagram(netlib_udp_request_handle handle, const void* data, int32_t bytes);
/* The datagram written by fn at each attempt instead; bytes is a size hint (the room is always 65507). */
void netlib_set_udp_request_generate_datagram_callback(netlib_udp_request_handle handle, void* context,
                                                       netlib_fill_buffer_fn fn, int32_t bytes);
bool netlib_perform_udp_request(netlib_udp_request_handle handle);
void netlib_abort_udp_request(netlib_udp_request_handle handle, const char* message);
uint32_t netlib_get_udp_request_retry_count(netlib_udp_request_handle handle);
const char* netlib_get_udp_request_real_url(netlib_udp_request_handle handle);
const char* netlib_get_udp_request_channel_ip(netlib_udp_request_handle handle);
const char* netlib_get_udp_request_error_message(netlib_udp_request_handle handle);

#ifdef __cplusplus
}
#endif

#endif /* VORLAN_NETLIB_H */
