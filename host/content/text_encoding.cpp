/*
 * Converts text between UTF-8 and UTF-16 one code point at a time and checks UTF-8 by the same
 * decoder. Decode is the shared step for reading bytes and Append the one for writing them;
 * malformed input is replaced or reported, never thrown on.
 */
#include "host/content/text_encoding.h"

#include <cstdint>

namespace vorlan {

namespace {
// Length of the sequence that starts with lead byte b (0 when b cannot start one).
std::size_t SequenceLength(unsigned char b) {
  // The leading one bits give the length: 0xE4 shifted right by 4 is 0xE, so 3. Continuation
  // bytes, 0x80 to 0xBF, match no line and give 0.
  if (b < 0x80) return 1;
  if ((b >> 5) == 0x6) return 2;
  if ((b >> 4) == 0xE) return 3;
  if ((b >> 3) == 0x1E) return 4;
  return 0;
}

// Decodes one sequence at s[i]; returns its length, or 0 when it is malformed.
std::size_t Decode(const unsigned char* s, std::size_t n, std::size_t i, std::uint32_t& c) {
  const std::size_t length = SequenceLength(s[i]);
  // A sequence cut off by the end of the text counts as malformed, so the loop below never reads
  // past n.
  if (length == 0 || i + length > n) return 0;
  static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  c = s[i] & kLeadMask[length];
  // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC. The value
  // itself is not checked for surrogates, which lets them pass through.
  for (std::size_t k = 1; k < length; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (s[i + k] & 0x3F);
  }
  return length;
}
}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // One unit per byte is enough, since no sequence yields more units than it has bytes.
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t c = 0;
    const std::size_t length = Decode(s, text.size(), i, c);
    if (length == 0) {
      // Only one byte is skipped per replacement character, so valid text right after a bad byte
      // is still decoded.
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    i += length;
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

namespace {
void Append(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}
}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    // Joins a high surrogate only with a low one directly after it; the index test keeps a high
    // surrogate at the very end from reading past the text.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    Append(out, c);  // an unpaired surrogate is kept as its own three-byte sequence
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t c = 0;
    const std::size_t length = Decode(s, text.size(), i, c);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace vorlan
