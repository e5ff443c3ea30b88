#pragma once
// The datagram twin of HttpRequest: one datagram out, the answer datagram back, with the
// library's time limit and retries. Same life and threading rules as HttpRequest.
#include <netlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/net/buffer_block_cursors.h"
#include "host/net/callback_registry.h"
#include "host/net/result_code.h"
#include "host/net/use_counter.h"

namespace NetLib {

class UdpRequest : public Registered {
 public:
  std::uint64_t MessageId = 0;
  std::string Url;  // "udp://host:port"
  std::uint32_t TimeoutMs = 0;
  std::uint32_t MaxRetry = 0;
  ResultCode Rcode = ResultCode::Unknown;
  std::string ErrorMsg;
  std::string RealUrl;
  std::string Host;
  IntPtrReader Reader;
  IntPtrWriter Writer;
  std::function<void()> Callback;
  std::function<std::string()> CheckResponse;  // library thread; empty text accepts
  CallbackRegistry::Handle _thisHandle = 0;
  void* _thisPtr = nullptr;
  netlib_udp_request_handle Handler = nullptr;
  std::int32_t RefCount = 0;
  UseCounter Uses;

  UdpRequest();
  ~UdpRequest() override;
  UdpRequest(const UdpRequest&) = delete;
  UdpRequest& operator=(const UdpRequest&) = delete;

  // Adds one hold (RefCount is 0 on a new or recycled object).
  void Init(std::uint64_t messageId, std::string_view url, std::uint32_t timeout_ms, std::uint32_t retry);
  void SetCallback(std::function<void()> cb) { Callback = std::move(cb); }
  void SetCheckResponse(std::function<std::string()> cb) { CheckResponse = std::move(cb); }

  void Send();
  void Abort(std::string_view msg);
  void Discard(std::string_view msg);
  // Keeps the request after the current finish; the answer is emptied once the callback returns.
  void Retain();
  void Destroy();
  // A watch on the use counter, which advances when the object goes back to its pool.
  std::weak_ptr<const std::uint64_t> UseWatch() const { return Uses.Watch(); }

 protected:
  virtual void PrepareRequest() = 0;
  virtual void BeginRequest() = 0;
  virtual void ResetRequest() = 0;
  virtual void FinishRequest() = 0;
  virtual void CaptureDatagram(std::int32_t bytes) = 0;
  virtual std::int32_t GenerateDatagram();
  virtual bool Recycle() { return false; }

  void SetUploadDatagram(const void* data, std::int32_t bytes);
  void SetUploadCallback(std::int32_t bytes);

 private:
  void Shutdown(ResultCode result, std::string msg);
  void HandleFinish(std::int32_t result);

  static UdpRequest* FromContext(void* context) { return static_cast<UdpRequest*>(context); }
  static void OnBegin(void* context);
  static void OnReset(void* context);
  static void OnFinish(void* context, std::int32_t result);
  static const char* OnCheckResponse(void* context);
  static void OnCaptureDatagram(void* context, const std::uint8_t* data, std::int32_t bytes);
  static std::int32_t OnGenerateDatagram(void* context, std::uint8_t* buffer, std::int32_t room);

  std::string checkResponseText_;
};

}  // namespace NetLib
