#pragma once
// A datagram to the API server, tagged with 16 bytes of MD5 over its bytes and the shared
// secret. The tag is computed once per Init; a retained request sent again reuses it.
#include <array>
#include <optional>

#include "host/net/general_udp_request.h"

namespace NetLib {

class ApiServerUdpRequest : public GeneralUdpRequest {
 public:
  std::uint64_t UserId = 0;
  std::int32_t BodyLength = 0;
  std::optional<std::array<std::uint8_t, 16>> Hash;

  void Init(std::uint64_t userid, std::uint64_t messageId, std::string_view url, std::uint32_t timeout_ms,
            std::uint32_t retry);

 protected:
  void PrepareRequest() override;
  bool Recycle() override;
};

}  // namespace NetLib
