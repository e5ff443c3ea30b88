/*
 * Takes single header lines apart and compares names. The text results are views into the caller's
 * buffer, so nothing is copied and they must not outlive it. Case folding and blank tests cover
 * ASCII only, whatever the locale.
 */
#include "netlib/src/header_line.h"

namespace netlib {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view TrimLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

std::optional<StatusLine> ParseStatusLine(std::string_view line) {
  constexpr std::string_view kPrefix = "HTTP/";
  // substr clamps its length, so a line shorter than the prefix compares unequal instead of being
  // read past its end.
  if (line.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  size_t space = line.find(' ', kPrefix.size());
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(space + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (rest.size() < 3) return std::nullopt;
  int32_t status = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return std::nullopt;
    status = status * 10 + (rest[i] - '0');
  }
  // Refuses a longer number: "HTTP/1.1 2000" has '0' at rest[3].
  if (rest.size() > 3 && rest[3] != ' ') return std::nullopt;
  StatusLine result;
  result.status = status;
  result.reason = rest.size() > 3 ? TrimBlanks(rest.substr(4)) : std::string_view();
  return result;
}

std::string_view HeaderLineName(std::string_view line) {
  // Without a separator end is npos, and substr then keeps the whole line.
  size_t end = line.find_first_of(":;");
  return TrimBlanks(line.substr(0, end));
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace netlib
