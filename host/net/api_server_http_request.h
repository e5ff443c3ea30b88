#pragma once
// An HTTP request to the game's API server, signed with the "Signature" header.
#include <optional>
#include <string>

#include "host/net/general_http_request.h"
#include "host/net/request_signing.h"

namespace NetLib {

class ApiServerHttpRequest : public GeneralHttpRequest {
 public:
  static constexpr std::string_view SignatureHeader = "Signature";

  std::uint64_t UserId = 0;
  std::optional<std::string> Addition;  // signed, and appended to the header value when non-empty
  std::int64_t ServerTime = 0;          // seconds since 1970 (UTC), as the owner knows it

  // Method "POST"; Addition = nothing.
  void Init(std::uint64_t userid, std::int64_t serverTime, std::uint64_t messageId, std::string_view url,
            std::uint32_t timeout_ms, std::uint32_t retry);

  // The header value over the current request; with retry, RetryHeaders are signed first. The
  // shared secret and labels come from the [net] settings.
  std::string Signature(std::string_view header, const SigningSettings& settings, bool retry) const;

 protected:
  void PrepareRequest() override;
  void ResetRequest() override;
  bool Recycle() override;
};

}  // namespace NetLib
