/*
 * Converts in two separate steps: bytes to and from 5-bit values, and values to and from alphabet
 * characters. The span versions of Encode and Decode handle raw values 0 to 31, not text;
 * MapAlphabet and UnmapAlphabet translate such values in place. The 32-bit integer overloads do
 * both steps. Bits are taken from the top, 5 bytes to 8 values, and a shorter last block is
 * allowed. Failure is -1 or false for spans, and an empty string or 0 for the integer overloads.
 */
#include "host/common/base32.h"

#include <array>

namespace vorlan {

namespace {

// Set by the build. Text encoded with one alphabet does not decode to the same bytes with another.
constexpr std::string_view kAlphabet = VORLAN_BASE32_ALPHABET;

// Characters must be distinct because the reverse table holds one index for each; a duplicate
// would lose the earlier one.
constexpr bool ValidAlphabet(std::string_view a) {
  if (a.size() != 32) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char c = a[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (a[j] == c) return false;
  }
  return true;
}
static_assert(ValidAlphabet(kAlphabet),
              "VORLAN_BASE32_ALPHABET must be 32 distinct upper-case ASCII letters and digits");

constexpr std::array<std::int8_t, 256> MakeReverse() {
  std::array<std::int8_t, 256> r{};
  // -1 marks a byte outside the alphabet; a zero left there would pass for value 0. Lower-case
  // letters stay -1, so decoding is case-sensitive.
  for (auto& v : r) v = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) r[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return r;
}
constexpr std::array<std::int8_t, 256> kReverse = MakeReverse();

// Rounds up: 4 bytes are 32 bits, (32 + 4) / 5 = 7 values. The 64-bit type keeps bytes * 8 from
// overflowing for large 32-bit lengths.
constexpr std::int64_t EncodedLength(std::int64_t bytes) { return (bytes * 8 + 4) / 5; }
// Rounds down: 7 values are 35 bits, which give 4 bytes and 3 unused bits.
constexpr std::int64_t DecodedLength(std::int64_t symbols) { return symbols * 5 / 8; }

// Argument checks shared by both directions: the input range lies inside the input and the
// output start inside the output (an empty input range is allowed there).
bool RangesValid(std::size_t inputSize, std::int32_t inputStart, std::int32_t inputLength,
                 std::size_t outputSize, std::int32_t outputStart) {
  if (inputSize == 0 || inputStart < 0 || inputLength < 0 || outputStart < 0) return false;
  // A start equal to the size is refused, even with a length of zero.
  if (static_cast<std::size_t>(inputStart) >= inputSize) return false;
  // Added as unsigned sizes, since the sum of two large 32-bit integers could overflow.
  if (static_cast<std::size_t>(inputStart) + static_cast<std::size_t>(inputLength) > inputSize) return false;
  return outputSize != 0 && static_cast<std::size_t>(outputStart) < outputSize;
}

// Up to 5 bytes as a 40-bit big-endian number; ceil(count * 8 / 5) values from bit 39 down.
void Encode32Block(const std::uint8_t* in, int count, std::uint8_t* out) {
  std::uint64_t bits = 0;
  // Absent bytes enter as zeros, so the last value of a short block is filled up with zero bits.
  for (int i = 0; i < 5; ++i) bits = (bits << 8) | (i < count ? in[i] : 0u);
  const int values = static_cast<int>(EncodedLength(count));
  // A single byte 255 gives two values: its top five bits make 31, and the other three followed by
  // two zeros make 28.
  for (int i = 0; i < values; ++i) out[i] = static_cast<std::uint8_t>((bits >> (35 - 5 * i)) & 31u);
}

// Up to 8 values placed from the top of a 64-bit number; floor(count * 5 / 8) bytes from the top.
bool Decode32Block(const std::uint8_t* in, int count, std::uint8_t* out) {
  std::uint64_t bits = 0;
  for (int i = 0; i < count; ++i) {
    if (in[i] >= 32) return false;
    // The first value lands in bits 63 to 59 and the eighth in bits 28 to 24. Values 31 and 28 put
    // 255 in the top byte, the reverse of the encoding example.
    bits |= static_cast<std::uint64_t>(in[i]) << (59 - 5 * i);
  }
  const int bytes = static_cast<int>(DecodedLength(count));
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  return true;
}

}  // namespace

std::string_view Base32::alphabet() { return kAlphabet; }

std::int32_t Base32::GetEncode32Length(std::int32_t bytes) { return static_cast<std::int32_t>(EncodedLength(bytes)); }
std::int32_t Base32::GetDecode32Length(std::int32_t symbols) { return static_cast<std::int32_t>(DecodedLength(symbols)); }

std::int32_t Base32::Encode(std::span<const std::uint8_t> input, std::int32_t inputStart, std::int32_t inputLength,
                            std::span<std::uint8_t> output, std::int32_t outputStart) {
  if (!RangesValid(input.size(), inputStart, inputLength, output.size(), outputStart)) return -1;
  const std::int64_t needed = EncodedLength(inputLength);
  // The full size is checked before the first write, so a short output is left untouched.
  if (outputStart + needed > static_cast<std::int64_t>(output.size())) return -1;
  const std::uint8_t* in = input.data() + inputStart;
  std::uint8_t* out = output.data() + outputStart;
  std::int32_t left = inputLength;
  for (; left >= 5; left -= 5, in += 5, out += 8) Encode32Block(in, 5, out);
  // A tail of 1, 2, 3 or 4 bytes adds 2, 4, 5 or 7 values.
  if (left > 0) Encode32Block(in, left, out);
  return static_cast<std::int32_t>(needed);
}

std::int32_t Base32::Decode(std::span<const std::uint8_t> input, std::int32_t inputStart, std::int32_t inputLength,
                            std::span<std::uint8_t> output, std::int32_t outputStart) {
  if (!RangesValid(input.size(), inputStart, inputLength, output.size(), outputStart)) return -1;
  const std::int64_t needed = DecodedLength(inputLength);
  if (outputStart + needed > static_cast<std::int64_t>(output.size())) return -1;
  // Checking the whole range first is also why the block results below can be ignored.
  for (std::int32_t i = 0; i < inputLength; ++i)
    if (input[static_cast<std::size_t>(inputStart + i)] >= 32) return -1;  // nothing written on failure
  const std::uint8_t* in = input.data() + inputStart;
  std::uint8_t* out = output.data() + outputStart;
  std::int32_t left = inputLength;
  for (; left >= 8; left -= 8, in += 8, out += 5) Decode32Block(in, 8, out);
  // A lone leftover value adds no byte: 9 values give 45 / 8 = 5 bytes. Leftover bits are dropped
  // without being checked.
  if (left > 0) Decode32Block(in, left, out);
  return static_cast<std::int32_t>(needed);
}

bool Base32::MapAlphabet(std::span<std::uint8_t> buffer, std::int32_t start, std::int32_t length) {
  // Unlike RangesValid, this accepts an empty range, even at the end of the buffer.
  if (start < 0 || length < 0 || static_cast<std::size_t>(start) + static_cast<std::size_t>(length) > buffer.size()) return false;
  for (std::int32_t i = start; i < start + length; ++i) {
    std::uint8_t& b = buffer[static_cast<std::size_t>(i)];
    // Values before the bad one are already characters by now, so after false the buffer is a mix
    // of both forms.
    if (b >= 32) return false;
    b = static_cast<std::uint8_t>(kAlphabet[b]);
  }
  return true;
}

bool Base32::UnmapAlphabet(std::span<std::uint8_t> buffer, std::int32_t start, std::int32_t length) {
  if (start < 0 || length < 0 || static_cast<std::size_t>(start) + static_cast<std::size_t>(length) > buffer.size()) return false;
  for (std::int32_t i = start; i < start + length; ++i) {
    std::uint8_t& b = buffer[static_cast<std::size_t>(i)];
    const std::int8_t index = kReverse[b];
    // Padding fails here too, because '=' cannot be in the alphabet; remove it first. Earlier
    // characters have already been converted.
    if (index < 0) return false;
    b = static_cast<std::uint8_t>(index);
  }
  return true;
}

std::string Base32::Encode(std::int32_t value, bool padding) {
  const auto u = static_cast<std::uint32_t>(value);
  // Low byte first on every platform. Value 1 becomes bytes 1, 0, 0, 0 and then values 0, 4, 0, 0,
  // 0, 0, 0.
  const std::array<std::uint8_t, 4> bytes{static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                                          static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
  std::array<std::uint8_t, 7> values{};
  if (Encode(bytes, 0, 4, values, 0) != 7 || !MapAlphabet(values, 0, 7)) return {};
  std::string text(values.begin(), values.end());
  // Seven characters plus one '=' fill the block of eight.
  if (padding) text.push_back('=');
  return text;
}

std::int32_t Base32::Decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // Six values hold only 30 bits, seven hold 35. The result 0 is also what an encoded 0 gives, so
  // callers cannot tell failure from that value.
  if (text.size() < 7) return 0;  // fewer than four bytes
  // Characters after the eighth are checked as well, although their values are not used.
  for (char c : text)
    if (kReverse[static_cast<unsigned char>(c)] < 0) return 0;
  // Only the first four bytes count: they come from the first seven (of at most eight) values.
  std::array<std::uint8_t, 8> values{};
  const int n = text.size() < 8 ? static_cast<int>(text.size()) : 8;
  for (int i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(kReverse[static_cast<unsigned char>(text[static_cast<std::size_t>(i)])]);
  std::array<std::uint8_t, 5> bytes{};
  // Eight values produce five bytes, so the array has room for a fifth that is then ignored.
  Decode32Block(values.data(), n, bytes.data());
  // Reassembled low byte first, matching the order in Encode.
  const std::uint32_t u = bytes[0] | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                          (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
  return static_cast<std::int32_t>(u);
}

}  // namespace vorlan
