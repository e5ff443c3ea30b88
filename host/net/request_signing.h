#pragma once
// Signatures of API server requests: the "Signature" header of HTTP requests (HMAC-SHA256 over
// a canonical form of the request, keyed through a chain from the shared secret) and the
// 16-byte MD5 tag of API datagrams. Pure functions; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/net/header_map.h"

namespace vorlan {
class Config;
}

namespace NetLib {

// The shared secret and key labels, from the [net] settings. Never logged.
struct SigningSettings {
  std::string secret;        // net.signing_secret, 61 printable ASCII characters
  std::string httpKeyLabel;  // net.http_key_label, 14 ASCII characters
  std::string udpKeyLabel;   // net.udp_key_label, 13 ASCII characters

  static SigningSettings FromConfig(const vorlan::Config& config);
  // The settings of Config::Current(), read once; logs one error when they are missing or of
  // the wrong length (requests are still signed with what is there).
  static const SigningSettings& Current();
  // Replaces what Current() returns (tests, and after the config was reloaded).
  static void SetCurrent(SigningSettings settings);
  bool Valid() const;
};

using Digest = std::array<std::uint8_t, 32>;

std::string Hex(std::span<const std::uint8_t> bytes);
Digest Sha256(std::span<const std::uint8_t> bytes);
// HMAC-SHA256 of the bytes of text under key.
Digest HmacSha256(std::span<const std::uint8_t> key, std::string_view text);

// Seconds since 1970 as "yyyyMMddTHHmmssZ" (UTC).
std::string FormatSignDate(std::int64_t serverTime);

// The part of a URL the signature covers: the path as written with trailing "/" removed, and
// the query without "?". Both empty when the URL cannot be parsed.
struct SignedUrlParts {
  std::string path;
  std::string query;
};
SignedUrlParts SplitUrlForSigning(std::string_view url);

struct HttpSignatureInput {
  std::string_view method;
  std::string_view url;
  const HeaderMap* headers = nullptr;
  const HeaderMap* retryHeaders = nullptr;  // walked first when set
  std::span<const std::uint8_t> body;      // the bytes as they will be sent
  std::uint64_t userId = 0;
  std::int64_t serverTime = 0;
  std::optional<std::string> addition;
};

// The value of the "Signature" header.
std::string HttpSignature(const HttpSignatureInput& input, const SigningSettings& settings);

// The 16-byte tag appended to an API datagram.
std::array<std::uint8_t, 16> DatagramTag(std::span<const std::uint8_t> datagram, std::uint64_t userId,
                                         std::int32_t bodyLength, const SigningSettings& settings);

}  // namespace NetLib
