#pragma once
// An absolute URI split into its parts (scheme://[user@]host[:port]/path?query#fragment), and
// percent escaping of data strings.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Uri {
 public:
  // Nothing when the text is not an absolute URI with a scheme and an authority or path, or
  // when its port is not a number in 0..65535.
  static std::optional<Uri> Parse(std::string_view text);
  // Escapes every byte outside the unreserved set (A-Z a-z 0-9 - _ . ~) as %XX.
  static std::string EscapeDataString(std::string_view text);
  // Decodes %XX sequences; a malformed sequence stays as it is.
  static std::string UnescapeDataString(std::string_view text);

  const std::string& scheme() const { return scheme_; }
  const std::string& userInfo() const { return userInfo_; }
  const std::string& host() const { return host_; }
  // The explicit port, or the scheme's default (http 80, https 443, ftp 21), or -1.
  int port() const;
  // Whether the URI names no port or its scheme's default one.
  bool isDefaultPort() const;
  // The path, "/" when the URI has an authority and no path.
  const std::string& absolutePath() const { return path_; }
  // "?…" or empty.
  const std::string& query() const { return query_; }
  // "#…" or empty.
  const std::string& fragment() const { return fragment_; }
  std::string pathAndQuery() const { return path_ + query_; }
  std::string absoluteUri() const;
  bool isFile() const { return scheme_ == "file"; }

 private:
  std::string scheme_, userInfo_, host_, path_, query_, fragment_;
  bool hasAuthority_ = false;
  int explicitPort_ = -1;
};

}  // namespace engine
