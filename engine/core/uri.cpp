/*
 * Cuts a URI into stored strings in one pass and joins them again on request. Parsing works by
 * narrowing a view: the scheme comes off first, then fragment and query from the right, then the
 * authority, and what remains is the path. Query and fragment keep their leading mark, so joining
 * the parts needs no separators for them. Scheme and host are lowercased, the rest is kept as
 * written. The escaping functions are independent of parsing, which decodes nothing.
 */
#include "engine/core/uri.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace engine {
namespace {

// The cast matters because isalnum is undefined for negative values, which a plain char above 127
// can have.
bool IsSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An unlisted scheme gives -1. A parsed port is never negative, so for such a scheme every
// explicit port counts as non-default.
int DefaultPort(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

}  // namespace

std::optional<Uri> Uri::Parse(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) {
    return std::nullopt;
  }
  if (!std::all_of(text.begin(), text.begin() + colon, IsSchemeChar)) return std::nullopt;
  Uri uri;
  uri.scheme_ = Lower(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);

  // The fragment must go before the query, since a '?' after '#' belongs to the fragment:
  // "a:b#c?d" has fragment "#c?d" and no query.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    uri.fragment_ = std::string(rest.substr(hash));
    rest = rest.substr(0, hash);
  }
  if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
    uri.query_ = std::string(rest.substr(q));
    rest = rest.substr(0, q);
  }
  if (rest.starts_with("//")) {
    uri.hasAuthority_ = true;
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    // The last '@' separates the user info, so an earlier one stays part of it.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
      uri.userInfo_ = std::string(authority.substr(0, at));
      authority = authority.substr(at + 1);
    }
    const std::size_t bracket = authority.rfind(']');
    const std::size_t portColon = authority.rfind(':');
    // A colon inside brackets belongs to an IPv6 address: in "[::1]" the last colon is at 2,
    // before the bracket at 4, so there is no port; in "[::1]:8080" it is at 5 and starts one.
    if (portColon != std::string_view::npos && (bracket == std::string_view::npos || portColon > bracket)) {
      const std::string_view digits = authority.substr(portColon + 1);
      // An empty port, as in "host:", is accepted as if none were given; the colon is still cut
      // off.
      if (!digits.empty()) {
        int port = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        // The end check rejects trailing characters such as "80a", and ec reports numbers too
        // large for int.
        if (ec != std::errc{} || end != digits.data() + digits.size() || port < 0 || port > 65535) {
          return std::nullopt;
        }
        uri.explicitPort_ = port;
      }
      authority = authority.substr(0, portColon);
    }
    uri.host_ = Lower(authority);
    if (uri.host_.empty() && uri.scheme_ != "file") return std::nullopt;
    uri.path_ = rest.empty() ? "/" : std::string(rest);
  } else {
    if (rest.empty()) return std::nullopt;
    uri.path_ = std::string(rest);
  }
  return uri;
}

bool Uri::isDefaultPort() const { return explicitPort_ < 0 || explicitPort_ == DefaultPort(scheme_); }

int Uri::port() const { return explicitPort_ >= 0 ? explicitPort_ : DefaultPort(scheme_); }

std::string Uri::absoluteUri() const {
  std::string out = scheme_ + ":";
  if (hasAuthority_) {
    out += "//";
    if (!userInfo_.empty()) out += userInfo_ + "@";
    out += host_;
    if (explicitPort_ >= 0 && explicitPort_ != DefaultPort(scheme_)) out += ":" + std::to_string(explicitPort_);
  }
  return out + path_ + query_ + fragment_;
}

std::string Uri::EscapeDataString(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += ch;
    } else {
      out += '%';
      // The high four bits come first: a space, 0x20, becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string Uri::UnescapeDataString(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a '%' among the last two characters is copied as it
    // is.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace engine
