/*
 * Signs a request on top of the general HTTP request: the first attempt signs the normal headers,
 * and a reset for another attempt signs the retry headers. Both signatures use the signing
 * settings current at that moment.
 */
#include "host/net/api_server_http_request.h"

#include "host/net/net_lib_manager_core.h"

namespace NetLib {

void ApiServerHttpRequest::Init(std::uint64_t userid, std::int64_t serverTime, std::uint64_t messageId,
                                std::string_view url, std::uint32_t timeout_ms, std::uint32_t retry) {
  GeneralHttpRequest::Init(messageId, url, "POST", timeout_ms, retry);
  UserId = userid;
  ServerTime = serverTime;
  // Drops an earlier use's Addition, which would otherwise enter the next signature.
  Addition.reset();
}

std::string ApiServerHttpRequest::Signature(std::string_view /*header*/, const SigningSettings& settings,
                                            bool retry) const {
  HttpSignatureInput input;
  input.method = Method;
  input.url = Url;
  input.headers = &Headers;
  input.retryHeaders = retry ? &RetryHeaders : nullptr;
  input.body = ReqBody.Used();
  input.userId = UserId;
  input.serverTime = ServerTime;
  input.addition = Addition;
  return HttpSignature(input, settings);
}

void ApiServerHttpRequest::PrepareRequest() {
  // Must precede the base call, so that the header is already set when the base prepares the
  // request.
  Headers.Set(SignatureHeader, Signature(SignatureHeader, SigningSettings::Current(), false));
  GeneralHttpRequest::PrepareRequest();
}

void ApiServerHttpRequest::ResetRequest() {
  if (!RetryHeaders.empty()) {
    RetryHeaders.Set(SignatureHeader, Signature(SignatureHeader, SigningSettings::Current(), true));
  }
  GeneralHttpRequest::ResetRequest();
}

bool ApiServerHttpRequest::Recycle() {
  NetLibManagerCore* manager = NetLibManagerCore::Instance();
  // Without a manager nothing is released, and false tells the caller so.
  if (manager == nullptr) return false;
  manager->ReleaseApiServerHttpRequest(this);
  return true;
}

}  // namespace NetLib
