#pragma once
// The HTTP request object of the host: obtained from the network manager, filled in, sent, and
// heard back from through one callback; then retained by its owner or returned to its pool.
//
// Main thread: everything but the native callbacks. The library calls begin, reset, start
// response, capture header, download body, upload body, check response and finish response on
// its own thread, one at a time and before the finish; those touch only this request's state.
// The finish (and with it the owner's callback) runs on the main thread inside
// netlib_handle_response().
//
// Objects are made with new; the constructor registers them (CallbackRegistry), and releasing
// the registration deletes them.
#include <netlib.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/net/buffer_block_cursors.h"
#include "host/net/callback_registry.h"
#include "host/net/header_map.h"
#include "host/net/result_code.h"
#include "host/net/use_counter.h"

namespace NetLib {

// The line handed to the library for one header: "name:value" with the value's surrounding blanks
// stripped, "name:" for nothing (no line is sent), "name;" for empty text (or only blanks).
std::string HeaderLine(std::string_view name, const std::optional<std::string>& value);

// A response header line split at its first colon: the name trimmed and lower-cased, the value
// trimmed. Nothing for a line without a colon or one that starts with it.
std::optional<std::pair<std::string, std::string>> ParseHeaderLine(std::string_view line);
// The same split without copies: name and value trimmed, the name as it came.
std::optional<std::pair<std::string_view, std::string_view>> SplitHeaderLine(std::string_view line);

class HttpRequest : public Registered {
 public:
  std::uint64_t MessageId = 0;
  std::string Url;
  std::optional<std::string> Ip;
  std::string Method;
  std::optional<std::string> Proxy;
  std::uint32_t TimeoutMs = 0;
  float ConnectTimeoutRatio = 1.0f;
  std::uint32_t MaxRetry = 0;  // after the finish: the retries the library made
  HeaderMap Headers;
  HeaderMap RetryHeaders;  // applied from the next retry or re-send on
  std::string Range;       // pending byte-range set
  std::int64_t _LowSpeedLimit = 0;
  std::int64_t _LowSpeedTime = 0;
  ResultCode Rcode = ResultCode::Unknown;
  std::int32_t Status = 0;
  std::string Desc;
  std::string ErrorMsg;
  std::string RealUrl;
  std::string Host;
  IntPtrReader Reader;
  IntPtrWriter Writer;
  std::function<void()> Callback;
  // Runs on the library's thread; empty text accepts the answer, other text refuses it.
  std::function<std::string()> CheckResponse;
  CallbackRegistry::Handle _thisHandle = 0;
  void* _thisPtr = nullptr;
  netlib_http_request_handle Handler = nullptr;
  std::int32_t RefCount = 0;
  UseCounter Uses;

  HttpRequest();
  ~HttpRequest() override;
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  void Init(std::uint64_t messageId, std::string_view url, std::string_view method, std::uint32_t timeout_ms,
            float ratio, std::uint32_t retry);

  // Ip = ip; with a non-empty channel base URL, Url becomes that base followed by the path and
  // query of the current Url.
  void SetConnectIp(std::string_view ip, std::string_view channel);
  void SetCallback(std::function<void()> cb) { Callback = std::move(cb); }
  void SetCheckResponse(std::function<std::string()> cb) { CheckResponse = std::move(cb); }
  void SetLowSpeedThreshold(std::int64_t speed, std::int64_t time) {
    _LowSpeedLimit = speed;
    _LowSpeedTime = time;
  }
  // The header's value; empty text when absent or nothing.
  std::string GetHeader(std::string_view key) const;
  void SetHeader(std::string_view key, std::optional<std::string> value) { Headers.Set(key, std::move(value)); }
  void SetRetryHeader(std::string_view key, std::optional<std::string> value) {
    RetryHeaders.Set(key, std::move(value));
  }
  // Appends "start-" (end < start) or "start-end" to Range, comma-separated.
  void SetRange(std::int64_t start, std::int64_t end);

  // Performs the request; the outcome arrives through Callback. Never call on a request in flight.
  void Send();
  // Ends the request with Abort: through the library when in flight, at once otherwise.
  void Abort(std::string_view msg);
  // Ends a request that was never sent, with Unavailable.
  void Discard(std::string_view msg);
  // Keeps the request with its owner after the current finish; call inside the callback to send again.
  void Retain();
  // Releases the registration (deletes the object). Only for a request that is not in flight.
  void Destroy();
  // A watch on the use counter, which advances when the object goes back to its pool.
  std::weak_ptr<const std::uint64_t> UseWatch() const { return Uses.Watch(); }

 protected:
  virtual void PrepareRequest() = 0;
  virtual void BeginRequest() = 0;
  virtual void ResetRequest() = 0;
  virtual void FinishRequest() = 0;
  virtual void StartResponse() = 0;
  // key: trimmed and lower-cased; both only valid during the call.
  virtual void CaptureHeader(const std::string& key, std::string_view value) = 0;
  // One response header line as the library gave it: split (SplitHeaderLine), the name lower-cased
  // and handed to CaptureHeader; lines that do not split are ignored. A class may keep the line and
  // call this later, on the main thread.
  virtual void CaptureHeaderLine(std::string_view line);
  // Hands header lines kept by CaptureHeaderLine to CaptureHeader; runs before CheckResponse and at
  // the end of a send.
  virtual void ApplyCapturedHeaders() {}
  virtual void DownloadBody(std::int32_t bytes) = 0;
  virtual void FinishResponse() = 0;
  // Writes a body piece through Writer; returns the count (the base fails the attempt).
  virtual std::int32_t UploadBody();
  // True when the object went back to a pool.
  virtual bool Recycle() { return false; }
  // Runs at every end of a send, before the owner's callback.
  virtual void EndOfSend() {}

  void SetUploadBody(const void* data, std::int64_t bytes);
  void SetUploadCallback(std::int64_t bytes);

 private:
  void Shutdown(ResultCode result, std::string msg);
  void HandleBegin();
  void HandleReset();
  void HandleFinish(std::int32_t result);
  void ConfigureHandle();

  static HttpRequest* FromContext(void* context) { return static_cast<HttpRequest*>(context); }
  static void OnBegin(void* context);
  static void OnReset(void* context);
  static void OnFinish(void* context, std::int32_t result);
  static void OnStartResponse(void* context, std::int32_t status, const char* reason, std::int32_t length);
  static void OnCaptureHeader(void* context, const char* line, std::int32_t length);
  static void OnDownloadBody(void* context, const std::uint8_t* data, std::int32_t bytes);
  static void OnFinishResponse(void* context);
  static const char* OnCheckResponse(void* context);
  static std::int32_t OnUploadBody(void* context, std::uint8_t* buffer, std::int32_t room);

  std::string checkResponseText_;  // keeps the check text alive while the library copies it
  std::string capturedName_;       // the lower-cased name of the header being captured, reused
};

}  // namespace NetLib
