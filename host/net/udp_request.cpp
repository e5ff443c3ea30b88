/*
 * Carries one datagram request through the native library and back. Send takes a handle from the
 * manager, configures it and starts it; the static callbacks then find the object again through
 * the context pointer. Completion, refusal and discarding meet in Shutdown, which stores the
 * result, runs Callback and drops one reference. Init and Retain each add one, and when the last
 * is gone the object is recycled or destroyed.
 */
#include "host/net/udp_request.h"

#include <stdexcept>

#include "host/net/net_lib_manager_core.h"

namespace NetLib {

namespace {
constexpr std::string_view kNoHandler = "Failed to Create UdpRequest Handler";
}

UdpRequest::UdpRequest() {
  _thisPtr = this;
  _thisHandle = CallbackRegistry::Register(this);
}

UdpRequest::~UdpRequest() = default;

// Clears both callbacks, so set them after Init and before Send.
void UdpRequest::Init(std::uint64_t messageId, std::string_view url, std::uint32_t timeout_ms, std::uint32_t retry) {
  MessageId = messageId;
  Url = url;
  TimeoutMs = timeout_ms;
  MaxRetry = retry;
  Callback = nullptr;
  CheckResponse = nullptr;
  ErrorMsg.clear();
  RealUrl.clear();
  Host.clear();
  RefCount += 1;
}

void UdpRequest::Send() {
  NetLibManagerCore* manager = NetLibManagerCore::Instance();
  // A missing manager is treated like a failed handle. Shutdown then runs inside Send, so the
  // object may be gone when Send returns.
  Handler = manager != nullptr ? manager->CreateUdpRequestHandler() : nullptr;
  if (Handler == nullptr) {
    Shutdown(ResultCode::Unavailable, std::string(kNoHandler));
    return;
  }
  netlib_set_udp_request_message_id(Handler, MessageId);
  netlib_set_udp_request_url(Handler, Url.c_str());
  netlib_set_udp_request_timeout(Handler, TimeoutMs);
  netlib_set_udp_request_max_retry_count(Handler, MaxRetry);
  netlib_set_udp_request_begin_callback(Handler, _thisPtr, &OnBegin);
  netlib_set_udp_request_reset_callback(Handler, _thisPtr, &OnReset);
  netlib_set_udp_request_finish_callback(Handler, _thisPtr, &OnFinish);
  netlib_set_udp_request_capture_datagram_callback(Handler, _thisPtr, &OnCaptureDatagram);
  // Decided once per send: a CheckResponse assigned later is not hooked up for this one.
  if (CheckResponse) netlib_set_udp_request_check_response_callback(Handler, _thisPtr, &OnCheckResponse);
  // Runs once the handle exists, since the SetUpload methods write to it, and before the request
  // is performed.
  PrepareRequest();
  if (!netlib_perform_udp_request(Handler)) {
    // Handler is cleared first, so code run by Shutdown does not see a handle that was already
    // given back.
    netlib_udp_request_handle refused = Handler;
    Handler = nullptr;
    manager->ReleaseUdpRequestHandler(refused);
    Shutdown(ResultCode::Except, "netlib refused to perform the request");
  }
}

void UdpRequest::Abort(std::string_view msg) {
  // With a live handle only the library is told; result, Callback and RefCount stay untouched
  // here.
  if (Handler != nullptr) {
    const std::string text(msg);
    netlib_abort_udp_request(Handler, text.c_str());
    return;
  }
  Shutdown(ResultCode::Abort, std::string(msg));
}

void UdpRequest::Discard(std::string_view msg) { Shutdown(ResultCode::Unavailable, std::string(msg)); }

void UdpRequest::Retain() {
  ErrorMsg.clear();
  RealUrl.clear();
  Host.clear();
  RefCount += 1;
}

void UdpRequest::Destroy() { CallbackRegistry::Release(_thisHandle); }

// A subclass that uses SetUploadCallback must override this; otherwise the throw reaches the
// library as -1.
std::int32_t UdpRequest::GenerateDatagram() {
  throw std::logic_error("UdpRequest::GenerateDatagram is not implemented");
}

void UdpRequest::SetUploadDatagram(const void* data, std::int32_t bytes) {
  netlib_set_udp_request_datagram(Handler, data, bytes);
}

void UdpRequest::SetUploadCallback(std::int32_t bytes) {
  netlib_set_udp_request_generate_datagram_callback(Handler, _thisPtr, &OnGenerateDatagram, bytes);
}

void UdpRequest::Shutdown(ResultCode result, std::string msg) {
  Rcode = result;
  ErrorMsg = std::move(msg);
  if (Callback) {
    // The copy keeps the running function alive if it calls Init, which clears Callback.
    auto callback = Callback;
    callback();
  }
  // Retain called inside the callback keeps the object: 1 becomes 2, drops back to 1, and the
  // request is reset instead of finished.
  RefCount -= 1;
  if (RefCount > 0) {
    ResetRequest();
    return;
  }
  FinishRequest();
  if (!Recycle()) Destroy();  // deletes this
}

void UdpRequest::HandleFinish(std::int32_t result) {
  // MaxRetry now takes the count read back from the handle, replacing the value given to Init.
  MaxRetry = netlib_get_udp_request_retry_count(Handler);
  const char* realUrl = netlib_get_udp_request_real_url(Handler);
  const char* channelIp = netlib_get_udp_request_channel_ip(Handler);
  const char* error = netlib_get_udp_request_error_message(Handler);
  // The texts are copied before the handle is given back, as they are read through it; null
  // becomes empty.
  RealUrl = realUrl != nullptr ? realUrl : "";
  Host = channelIp != nullptr ? channelIp : "";
  std::string message = error != nullptr ? error : "";
  netlib_udp_request_handle finished = Handler;
  Handler = nullptr;
  if (NetLibManagerCore* manager = NetLibManagerCore::Instance()) {
    manager->ReleaseUdpRequestHandler(finished);
  } else {
    netlib_release_udp_request(finished);
  }
  // Must stay last, because Shutdown may delete this object.
  Shutdown(static_cast<ResultCode>(result), std::move(message));
}

void UdpRequest::OnBegin(void* context) { FromContext(context)->BeginRequest(); }
void UdpRequest::OnReset(void* context) { FromContext(context)->ResetRequest(); }
void UdpRequest::OnFinish(void* context, std::int32_t result) { FromContext(context)->HandleFinish(result); }

const char* UdpRequest::OnCheckResponse(void* context) {
  UdpRequest* request = FromContext(context);
  // Kept in a member because the returned pointer must outlive this call.
  request->checkResponseText_ = request->CheckResponse ? request->CheckResponse() : std::string();
  return request->checkResponseText_.c_str();
}

void UdpRequest::OnCaptureDatagram(void* context, const std::uint8_t* data, std::int32_t bytes) {
  UdpRequest* request = FromContext(context);
  request->Reader.Set(data);
  request->CaptureDatagram(bytes);
}

std::int32_t UdpRequest::OnGenerateDatagram(void* context, std::uint8_t* buffer, std::int32_t room) {
  UdpRequest* request = FromContext(context);
  request->Writer.Set(buffer, room);
  // Exceptions must not unwind into the library, so failure is reported as -1.
  try {
    return request->GenerateDatagram();
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace NetLib
