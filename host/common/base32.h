#pragma once
// Base32: bytes, and 32-bit integers in particular, as short texts over 32 symbols. The bit
// grouping is RFC 4648's (five bytes to eight 5-bit values, most significant bits first); the
// symbols are this build's own alphabet (CMake setting VORLAN_BASE32_ALPHABET), so texts made
// by one build decode only with the same alphabet. Padding is used by the integer form only.
// Pure functions; any thread.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vorlan {

class Base32 {
 public:
  static std::string_view alphabet();

  static std::int32_t GetEncode32Length(std::int32_t bytes);
  static std::int32_t GetDecode32Length(std::int32_t symbols);

  // Writes ceil(inputLength * 8 / 5) 5-bit values (not yet symbols) at outputStart and returns
  // their count; -1 (nothing written) when an argument is out of range or the output too short.
  static std::int32_t Encode(std::span<const std::uint8_t> input, std::int32_t inputStart,
                             std::int32_t inputLength, std::span<std::uint8_t> output,
                             std::int32_t outputStart);
  // Reads 5-bit values and writes floor(inputLength * 5 / 8) bytes; -1 on bad arguments, a
  // value of 32 or more, or a short output (nothing written then).
  static std::int32_t Decode(std::span<const std::uint8_t> input, std::int32_t inputStart,
                             std::int32_t inputLength, std::span<std::uint8_t> output,
                             std::int32_t outputStart);

  // In place: 5-bit values to symbol codes and back. The first byte that does not map stops
  // with false; bytes before it are already replaced.
  static bool MapAlphabet(std::span<std::uint8_t> buffer, std::int32_t start, std::int32_t length);
  static bool UnmapAlphabet(std::span<std::uint8_t> buffer, std::int32_t start, std::int32_t length);

  // The integer form: the four bytes of value, least significant first, as 7 symbols (with
  // padding one "=" more, to 8). Decode gives 0 for anything that does not decode.
  static std::string Encode(std::int32_t value, bool padding);
  static std::int32_t Decode(std::string_view text);
};

}  // namespace vorlan
