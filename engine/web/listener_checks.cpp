/*
 * Decides from plain strings whether a request's path, origin and host are acceptable. The three
 * checks share no state and do not call each other, so their order is up to the caller. Text that
 * cannot be parsed as a host and port counts as no match.
 */
#include "engine/web/listener_checks.h"

#include <algorithm>
#include <charconv>

namespace engine::web {
namespace {

// Folds only A to Z, independent of the locale. The size test comes first because std::equal reads
// as many characters of b as a has.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

namespace listener_checks {

bool HasParentSegment(std::string_view decodedPath) {
  std::size_t start = 0;
  // The "<=" also visits the empty segment after a trailing slash. Whole segments are compared, so
  // "/a/.." matches and "/a..b" does not.
  while (start <= decodedPath.size()) {
    std::size_t end = decodedPath.find('/', start);
    if (end == std::string_view::npos) end = decodedPath.size();
    if (decodedPath.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

bool IsAllowedOrigin(std::string_view origin, const std::vector<std::string>& allowed) {
  // An empty list allows no origin.
  return std::any_of(allowed.begin(), allowed.end(), [&](const std::string& a) { return EqualsIgnoreCase(a, origin); });
}

bool IsOwnHost(std::string_view host, std::string_view localAddress, int port) {
  std::string_view name = host;
  std::string_view portText;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    // The name keeps its brackets: "[::1]:8080" splits into "[::1]" and "8080".
    name = host.substr(0, close + 1);
    std::string_view rest = host.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      portText = rest.substr(1);
      if (portText.empty()) return false;
    }
  } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
    name = host.substr(0, colon);
    portText = host.substr(colon + 1);
    if (portText.empty()) return false;
  }
  if (portText.empty()) {
    if (port != 80) return false;
  } else {
    int value = -1;
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    // from_chars stops at the first character that is no digit, so end must be the end of the
    // text, or "8080x" would pass as 8080.
    if (ec != std::errc() || end != portText.data() + portText.size() || value != port) return false;
  }
  if (EqualsIgnoreCase(name, "localhost") || name == "127.0.0.1" || name == "[::1]") return true;
  if (localAddress.empty()) return false;
  if (localAddress.find(':') != std::string_view::npos) {
    // The 2 stands for the brackets: "[fe80::1]" has 9 characters, "fe80::1" has 7. The text is
    // compared as written, so another spelling of the same address does not match.
    return name.size() == localAddress.size() + 2 && name.front() == '[' &&
           EqualsIgnoreCase(name.substr(1, localAddress.size()), localAddress);
  }
  return name == localAddress;
}

}  // namespace listener_checks

}  // namespace engine::web
