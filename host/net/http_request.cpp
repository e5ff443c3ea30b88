/*
 * Carries one HTTP exchange from a filled-in request to its owner's callback by way of netlib.
 * Send takes a library handle from the manager core, copies the request's fields onto it and
 * registers static callbacks that forward the native events to the virtual hooks. The finish, a
 * send that cannot start, an abort without a handle and a discard all meet in Shutdown, which
 * settles the result code, runs the owner's callback and drops one reference. At zero the object
 * is recycled or deleted, so callers must not touch it after such an end unless they retained it.
 */
#include "host/net/http_request.h"

#include <fmt/format.h>

#include <cctype>
#include <stdexcept>

#include "host/net/net_lib_manager_core.h"

namespace NetLib {

namespace {

constexpr std::string_view kNoHandler = "Failed to Create HttpRequest Handler";

// CR and LF go as well as blanks, so a header line that still has its line ending gives a bare
// value. The result is a view into text and lives no longer than it.
std::string_view Trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Offset where the path of a URL starts (after "scheme://authority"), or npos when the URL has none.
std::size_t PathStart(std::string_view url) {
  const std::size_t scheme = url.find("://");
  const std::size_t authority = scheme == std::string_view::npos ? 0 : scheme + 3;
  return url.find_first_of("/?#", authority);
}

}  // namespace

std::string_view ResultCodeName(ResultCode code) {
  switch (code) {
    case ResultCode::Succeeded: return "Succeeded";
    case ResultCode::Error: return "Error";
    case ResultCode::Timeout: return "Timeout";
    case ResultCode::Except: return "Except";
    case ResultCode::Abort: return "Abort";
    case ResultCode::Unavailable: return "Unavailable";
    case ResultCode::Not2xx: return "Not2xx";
    case ResultCode::Unknown: return "Unknown";
  }
  // HandleFinish casts the library's integer straight to ResultCode, so a value that matches none
  // of the cases still gets a name here.
  return "Unknown";
}

std::string HeaderLine(std::string_view name, const std::optional<std::string>& value) {
  std::string line(name);
  // For the name "X", the value " a " gives "X:a", two spaces give "X;" and nothing gives "X:".
  const std::optional<std::string_view> wire = WireValue(value);
  if (!wire) {
    line += ':';
  } else if (wire->empty()) {
    line += ';';
  } else {
    line += ':';
    line += *wire;
  }
  return line;
}

std::optional<std::pair<std::string_view, std::string_view>> SplitHeaderLine(std::string_view line) {
  const std::size_t colon = line.find(':');
  // A status line such as "HTTP/1.1 200 OK" has no colon and gives nothing. Later colons stay in
  // the value: "T: 10:30" splits into "T" and "10:30".
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  return std::pair{Trim(line.substr(0, colon)), Trim(line.substr(colon + 1))};
}

namespace {

void AssignLowerCase(std::string& to, std::string_view from) {
  to.assign(from);
  // std::tolower is undefined for negative values other than EOF, hence the cast for bytes above
  // 127.
  for (char& c : to) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace

std::optional<std::pair<std::string, std::string>> ParseHeaderLine(std::string_view line) {
  auto split = SplitHeaderLine(line);
  if (!split) return std::nullopt;
  std::string name;
  AssignLowerCase(name, split->first);
  return std::pair{std::move(name), std::string(split->second)};
}

HttpRequest::HttpRequest() {
  // Stored as an HttpRequest pointer, the same type FromContext casts back to; a void pointer made
  // from a derived type could not be cast back that way.
  _thisPtr = this;
  _thisHandle = CallbackRegistry::Register(this);
}

HttpRequest::~HttpRequest() = default;

void HttpRequest::Init(std::uint64_t messageId, std::string_view url, std::string_view method,
                       std::uint32_t timeout_ms, float ratio, std::uint32_t retry) {
  MessageId = messageId;
  Url = url;
  Method = method;
  TimeoutMs = timeout_ms;
  ConnectTimeoutRatio = ratio;
  MaxRetry = retry;
  Ip.reset();
  Proxy.reset();
  Headers.Clear();
  RetryHeaders.Clear();
  Status = 0;
  _LowSpeedLimit = 0;
  _LowSpeedTime = 0;
  Callback = nullptr;
  CheckResponse = nullptr;
  Range.clear();
  Desc.clear();
  ErrorMsg.clear();
  RealUrl.clear();
  Host.clear();
  // One reference stands for the coming send. Shutdown drops it, and Retain adds one to keep the
  // object beyond that.
  RefCount = 1;
}

void HttpRequest::SetConnectIp(std::string_view ip, std::string_view channel) {
  Ip = std::string(ip);
  if (channel.empty()) return;
  const std::size_t start = PathStart(Url);
  std::string rest = start == std::string::npos ? std::string() : Url.substr(start);
  Url = std::string(channel) + rest;
}

std::string HttpRequest::GetHeader(std::string_view key) const {
  const HeaderMap::Value* value = Headers.Find(key);
  return value != nullptr && *value ? **value : std::string();
}

void HttpRequest::SetRange(std::int64_t start, std::int64_t end) {
  if (!Range.empty()) Range += ',';
  // SetRange(0, 99) followed by SetRange(200, -1) leaves "0-99,200-".
  Range += end < start ? fmt::format("{}-", start) : fmt::format("{}-{}", start, end);
}

void HttpRequest::ConfigureHandle() {
  netlib_set_http_request_message_id(Handler, MessageId);
  netlib_set_http_request_method(Handler, Method.c_str());
  netlib_set_http_request_url(Handler, Url.c_str());
  netlib_set_http_request_timeout(Handler, TimeoutMs);
  netlib_set_http_request_connect_timeout_ratio(Handler, ConnectTimeoutRatio);
  netlib_set_http_request_max_retry_count(Handler, MaxRetry);
  netlib_set_http_request_low_speed_threshold(Handler, _LowSpeedLimit, _LowSpeedTime);
  netlib_set_http_request_begin_callback(Handler, _thisPtr, &OnBegin);
  netlib_set_http_request_reset_callback(Handler, _thisPtr, &OnReset);
  netlib_set_http_request_finish_callback(Handler, _thisPtr, &OnFinish);
  netlib_set_http_request_start_response_callback(Handler, _thisPtr, &OnStartResponse);
  netlib_set_http_request_capture_header_callback(Handler, _thisPtr, &OnCaptureHeader);
  netlib_set_http_request_download_body_callback(Handler, _thisPtr, &OnDownloadBody);
  netlib_set_http_request_finish_response_callback(Handler, _thisPtr, &OnFinishResponse);
  if (Ip) netlib_set_http_request_connect_ip(Handler, Ip->c_str());
  if (Proxy) netlib_set_http_request_proxy(Handler, Proxy->c_str());
  // Registered only when a check is set by the time of Send; one set later does not take part in
  // this send.
  if (CheckResponse) netlib_set_http_request_check_response_callback(Handler, _thisPtr, &OnCheckResponse);
}

void HttpRequest::Send() {
  NetLibManagerCore* manager = NetLibManagerCore::Instance();
  Handler = manager != nullptr ? manager->CreateHttpRequestHandler() : nullptr;
  if (Handler == nullptr) {
    Shutdown(ResultCode::Unavailable, std::string(kNoHandler));
    return;
  }
  ConfigureHandle();
  // Runs once the handle is configured but before the headers are appended, so a hook can use
  // Handler and headers it sets still go out.
  PrepareRequest();
  for (const auto& [name, value] : Headers) {
    netlib_append_http_request_header(Handler, HeaderLine(name, value).c_str());
  }
  if (!netlib_perform_http_request(Handler)) {
    // Refused without a finish callback: end the send here so the owner still hears of it.
    netlib_http_request_handle refused = Handler;
    // Cleared before Shutdown so that the owner's callback finds a request no longer in flight and
    // may retain and send it again.
    Handler = nullptr;
    manager->ReleaseHttpRequestHandler(refused);
    Shutdown(ResultCode::Except, "netlib refused to perform the request");
  }
}

void HttpRequest::Abort(std::string_view msg) {
  if (Handler != nullptr) {
    const std::string text(msg);
    netlib_abort_http_request(Handler, text.c_str());
    return;
  }
  Shutdown(ResultCode::Abort, std::string(msg));
}

void HttpRequest::Discard(std::string_view msg) { Shutdown(ResultCode::Unavailable, std::string(msg)); }

void HttpRequest::Retain() {
  Status = 0;
  Desc.clear();
  ErrorMsg.clear();
  RealUrl.clear();
  Host.clear();
  // Inside the callback this takes the count from 1 to 2, and Shutdown's decrement brings it back
  // to 1, which keeps the object alive. RetryHeaders are merged here because the next Send appends
  // Headers alone.
  RefCount += 1;
  for (const auto& [name, value] : RetryHeaders) Headers.Set(name, value);
  RetryHeaders.Clear();
  ResetRequest();
}

void HttpRequest::Destroy() { CallbackRegistry::Release(_thisHandle); }

std::int32_t HttpRequest::UploadBody() { throw std::logic_error("HttpRequest::UploadBody is not implemented"); }

void HttpRequest::SetUploadBody(const void* data, std::int64_t bytes) {
  netlib_set_http_request_body(Handler, data, bytes);
}

// A negative count means the length is not known and the body goes out chunked; a positive one
// announces that many bytes. Zero sets an empty body, with no upload callback. Handler must be
// set.
void HttpRequest::SetUploadCallback(std::int64_t bytes) {
  if (bytes < 0) {
    netlib_set_http_request_chunked_body_callback(Handler, _thisPtr, &OnUploadBody);
  } else if (bytes > 0) {
    netlib_set_http_request_upload_body_callback(Handler, _thisPtr, &OnUploadBody, bytes);
  } else {
    netlib_set_http_request_body(Handler, nullptr, 0);
  }
}

void HttpRequest::Shutdown(ResultCode result, std::string msg) {
  Rcode = result;
  ErrorMsg = std::move(msg);
  // Applies to Succeeded alone: a 206 stays Succeeded and a 404 becomes Not2xx, while a Timeout
  // stays a Timeout whatever the status.
  if (result == ResultCode::Succeeded && (Status < 200 || Status > 299)) Rcode = ResultCode::Not2xx;
  EndOfSend();
  NetLibManagerCore* manager = NetLibManagerCore::Instance();
  if (Callback && manager != nullptr && manager->Working()) {
    auto callback = Callback;  // the owner may replace Callback while it runs
    callback();
  }
  // If the callback retains and its new Send fails at once, Shutdown nests: the count goes from 1
  // to 2, the inner call leaves 1 and this one reaches 0, so the object is given up once.
  RefCount -= 1;
  if (RefCount > 0) return;
  FinishRequest();
  if (!Recycle()) Destroy();  // deletes this
}

void HttpRequest::HandleBegin() {
  BeginRequest();
  // Read after BeginRequest so that ranges added by the hook count, and cleared once handed over
  // so that a later begin does not send them again.
  if (!Range.empty()) {
    netlib_set_http_request_range_header(Handler, Range.c_str());
    Range.clear();
  }
}

void HttpRequest::HandleReset() {
  ResetRequest();
  for (const auto& [name, value] : RetryHeaders) {
    // Names compare without regard to case. A line already on the request with the same wire
    // value stays as it is (appending it again would send the header twice).
    const HeaderMap::Value* stored = Headers.Find(name);
    // Compared before Set, because stored points at the entry Set overwrites. "a " and "a" are the
    // same on the wire; nothing and empty text are not.
    const bool sameOnWire = stored != nullptr && WireValue(*stored) == WireValue(value);
    if (stored != nullptr && !sameOnWire) netlib_remove_http_request_header(Handler, name.c_str());
    Headers.Set(name, value);
    if (!sameOnWire) netlib_append_http_request_header(Handler, HeaderLine(name, value).c_str());
  }
  RetryHeaders.Clear();
}

void HttpRequest::HandleFinish(std::int32_t result) {
  // Overwrites the limit with the count of retries made, so an owner that sends the request again
  // has to set MaxRetry anew.
  MaxRetry = netlib_get_http_request_retry_count(Handler);
  const char* realUrl = netlib_get_http_request_real_url(Handler);
  const char* channelIp = netlib_get_http_request_channel_ip(Handler);
  const char* error = netlib_get_http_request_error_message(Handler);
  // The texts are copied here because the handle they were read from is released below, before the
  // owner sees them.
  RealUrl = realUrl != nullptr ? realUrl : "";
  Host = channelIp != nullptr ? channelIp : "";
  std::string message = error != nullptr ? error : "";
  netlib_http_request_handle finished = Handler;
  Handler = nullptr;
  if (NetLibManagerCore* manager = NetLibManagerCore::Instance()) {
    manager->ReleaseHttpRequestHandler(finished);
  } else {
    netlib_release_http_request(finished);
  }
  Shutdown(static_cast<ResultCode>(result), std::move(message));
}

void HttpRequest::OnBegin(void* context) { FromContext(context)->HandleBegin(); }
void HttpRequest::OnReset(void* context) { FromContext(context)->HandleReset(); }
void HttpRequest::OnFinish(void* context, std::int32_t result) { FromContext(context)->HandleFinish(result); }

void HttpRequest::OnStartResponse(void* context, std::int32_t status, const char* reason, std::int32_t length) {
  HttpRequest* request = FromContext(context);
  request->Status = status;
  // A null reason or a length of zero or less gives empty text.
  request->Desc.assign(reason != nullptr ? reason : "", reason != nullptr && length > 0 ? length : 0);
  request->StartResponse();
}

void HttpRequest::OnCaptureHeader(void* context, const char* line, std::int32_t length) {
  if (line == nullptr || length <= 0) return;
  FromContext(context)->CaptureHeaderLine(std::string_view(line, static_cast<std::size_t>(length)));
}

// Split in place and the name lower-cased into a buffer the request keeps: no allocation once the
// request has seen a header name that long.
void HttpRequest::CaptureHeaderLine(std::string_view line) {
  if (auto header = SplitHeaderLine(line)) {
    AssignLowerCase(capturedName_, header->first);
    CaptureHeader(capturedName_, header->second);
  }
}

void HttpRequest::OnDownloadBody(void* context, const std::uint8_t* data, std::int32_t bytes) {
  HttpRequest* request = FromContext(context);
  // Reader gets the pointer without a length, so DownloadBody has to keep its reads within bytes.
  request->Reader.Set(data);
  request->DownloadBody(bytes);
}

void HttpRequest::OnFinishResponse(void* context) { FromContext(context)->FinishResponse(); }

const char* HttpRequest::OnCheckResponse(void* context) {
  HttpRequest* request = FromContext(context);
  if (request->CheckResponse) request->ApplyCapturedHeaders();  // the check may read them
  request->checkResponseText_ = request->CheckResponse ? request->CheckResponse() : std::string();
  return request->checkResponseText_.c_str();
}

std::int32_t HttpRequest::OnUploadBody(void* context, std::uint8_t* buffer, std::int32_t room) {
  HttpRequest* request = FromContext(context);
  request->Writer.Set(buffer, room);
  // An exception must not unwind through the library's frames. The base UploadBody throws, so a
  // class that asks for an upload callback without overriding it ends up at -1.
  try {
    return request->UploadBody();
  } catch (const std::exception&) {
    return -1;  // fails the attempt
  }
}

}  // namespace NetLib
