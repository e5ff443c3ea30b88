/*
 * Ends an outgoing datagram with a tag over its bytes, the user id, the body length and the
 * current signing settings, then lets the base class hand it over for sending.
 */
#include "host/net/api_server_udp_request.h"

#include "host/net/net_lib_manager_core.h"
#include "host/net/request_signing.h"

namespace NetLib {

void ApiServerUdpRequest::Init(std::uint64_t userid, std::uint64_t messageId, std::string_view url,
                               std::uint32_t timeout_ms, std::uint32_t retry) {
  UdpRequest::Init(messageId, url, timeout_ms, retry);
  UserId = userid;
  BodyLength = 0;
  Hash.reset();
}

void ApiServerUdpRequest::PrepareRequest() {
  if (!Hash) {
    // Appending must come before the base call, which passes on the array's address and length:
    // growth can move the array.
    Hash = DatagramTag(ReqDatagram.Used(), UserId, BodyLength, SigningSettings::Current());
    ReqDatagram.AppendData(Hash->data(), static_cast<std::int32_t>(Hash->size()));
  }
  GeneralUdpRequest::PrepareRequest();
}

bool ApiServerUdpRequest::Recycle() {
  NetLibManagerCore* manager = NetLibManagerCore::Instance();
  if (manager == nullptr) return false;
  manager->ReleaseApiServerUdpRequest(this);
  return true;
}

}  // namespace NetLib
