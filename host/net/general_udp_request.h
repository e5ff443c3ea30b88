#pragma once
// A UDP request whose datagrams live in memory: build the request in ReqDatagram (for example
// with BufferBlockWriter) and read the answer from RespDatagram.
#include "host/net/buffer_block.h"
#include "host/net/udp_request.h"

namespace NetLib {

class GeneralUdpRequest : public UdpRequest {
 public:
  GeneralUdpRequest* Next = nullptr;
  BufferBlock ReqDatagram;
  BufferBlock RespDatagram;

 protected:
  void PrepareRequest() override;
  void BeginRequest() override {}
  void ResetRequest() override { RespDatagram.Bytes = 0; }
  void FinishRequest() override;
  void CaptureDatagram(std::int32_t bytes) override;
  bool Recycle() override;
};

}  // namespace NetLib
