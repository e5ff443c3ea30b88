/*
 * Turns a key into its lookup form through TextKey, with LowerKey as the untrimmed variant that
 * returns an owned string. An ASCII key is lowered byte by byte; a key with other bytes goes
 * through ICU, and if ICU fails, only its ASCII letters are lowered. The result lands in the stack
 * buffer or the heap string, and the view points into whichever was used, so it is valid only
 * while the TextKey lives.
 */
#include "host/localization/text_key.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <memory>

namespace vorlan {
namespace {

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

UCaseMap* RootCaseMap() {
  struct Closer {
    void operator()(UCaseMap* m) const { ucasemap_close(m); }
  };
  // Opened once on first use and kept; a failed open is remembered as null, so IcuLower then
  // returns -1 on each call.
  static const std::unique_ptr<UCaseMap, Closer> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* m = ucasemap_open("", 0, &status);
    return std::unique_ptr<UCaseMap, Closer>(U_SUCCESS(status) ? m : nullptr);
  }();
  return map.get();
}

// Lower-cases s into dest (capacity bytes); the length needed, or -1 when ICU refuses the text.
std::int32_t IcuLower(std::string_view s, char* dest, std::int32_t capacity) {
  UCaseMap* map = RootCaseMap();
  if (!map) return -1;
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t n =
      ucasemap_utf8ToLower(map, dest, capacity, s.data(), static_cast<std::int32_t>(s.size()), &status);
  // An overflow is no failure here: ICU still reports the full length, which the constructor uses
  // to size the heap string.
  if (status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(status)) return n;
  return -1;
}

std::string_view Trim(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  std::int32_t begin = 0;
  auto end = static_cast<std::int32_t>(s.size());
  while (begin < end) {
    std::int32_t next = begin;
    UChar32 c;
    U8_NEXT(p, next, end, c);
    // U8_NEXT yields a negative value for an ill-formed sequence; trimming stops there and keeps
    // those bytes.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  while (end > begin) {
    std::int32_t prev = end;
    UChar32 c;
    U8_PREV(p, begin, prev, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = prev;
  }
  return s.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace

TextKey::TextKey(std::string_view key, bool trim) {
  if (trim) {
    // ASCII white space at the ends goes first; other white space is trimmed after ICU.
    while (!key.empty() && (key.front() == ' ' || (key.front() >= '\t' && key.front() <= '\r'))) key.remove_prefix(1);
    while (!key.empty() && (key.back() == ' ' || (key.back() >= '\t' && key.back() <= '\r'))) key.remove_suffix(1);
  }
  if (key.size() <= kStackBytes) {
    // ASCII fast path, in one pass; the first byte beyond ASCII hands the key to ICU.
    std::size_t i = 0;
    for (; i < key.size(); ++i) {
      const char c = key[i];
      if (static_cast<unsigned char>(c) >= 0x80) break;
      stack_[i] = AsciiLower(c);
    }
    if (i == key.size()) {
      view_ = std::string_view(stack_, i);
      return;
    }
  } else if (IsAscii(key)) {
    heap_.resize(key.size());
    for (std::size_t i = 0; i < key.size(); ++i) heap_[i] = AsciiLower(key[i]);
    view_ = heap_;
    return;
  }
  std::int32_t n = IcuLower(key, stack_, static_cast<std::int32_t>(kStackBytes));
  if (n < 0) {
    heap_.assign(key);  // ill-formed beyond ICU's repair: lower the ASCII letters only
    for (char& c : heap_) c = AsciiLower(c);
    view_ = heap_;
  } else if (static_cast<std::size_t>(n) <= kStackBytes) {
    view_ = std::string_view(stack_, static_cast<std::size_t>(n));
  } else {
    // Lower-casing can grow the text: 128 times U+0130 is 256 bytes, but each becomes an i plus a
    // combining dot, 3 bytes, so 384 are needed and the call is repeated.
    heap_.resize(static_cast<std::size_t>(n));
    IcuLower(key, heap_.data(), n);
    view_ = heap_;
  }
  if (trim) view_ = Trim(view_);
}

std::string LowerKey(std::string_view key) { return std::string(TextKey(key, false).view()); }

}  // namespace vorlan
