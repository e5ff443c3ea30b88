/*
 * Sends one in-memory datagram and gathers received bytes in another; both are emptied when the
 * request finishes, and their arrays are kept only up to a small size.
 */
#include "host/net/general_udp_request.h"

#include "host/net/net_lib_manager_core.h"

namespace NetLib {

namespace {
constexpr std::int32_t kKeptDatagramBytes = 2048;
}

void GeneralUdpRequest::PrepareRequest() { SetUploadDatagram(ReqDatagram.Data.data(), ReqDatagram.Bytes); }

void GeneralUdpRequest::FinishRequest() {
  ReqDatagram.Reset(kKeptDatagramBytes);
  RespDatagram.Reset(kKeptDatagramBytes);
}

void GeneralUdpRequest::CaptureDatagram(std::int32_t bytes) {
  if (bytes <= 0 || !RespDatagram.Hold(bytes)) return;
  // Datagrams are appended one after another, with no mark between them.
  Reader.Read(RespDatagram.Data.data(), RespDatagram.Bytes, bytes);
  RespDatagram.Commit(bytes);
}

bool GeneralUdpRequest::Recycle() {
  NetLibManagerCore* manager = NetLibManagerCore::Instance();
  if (manager == nullptr) return false;
  manager->ReleaseGeneralUdpRequest(this);
  return true;
}

}  // namespace NetLib
