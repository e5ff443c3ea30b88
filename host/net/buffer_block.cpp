/*
 * Keeps bytes in a vector whose size is the capacity, with a separate count of the used ones at
 * the front. Appending and Hold ask GrowTo for room before the count changes, while the SetData
 * overloads replace the array outright. A pointer into Data therefore holds only until the next
 * growth, replacement or Reset.
 */
#include "host/net/buffer_block.h"

#include <algorithm>
#include <cstring>

namespace NetLib {

namespace {

std::string EncodeAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) > 0x7F) c = '?';
  }
  return out;
}

}  // namespace

BufferBlock::BufferBlock(std::int32_t n) : Data(static_cast<std::size_t>(std::max(n, 0))), Bytes(std::max(n, 0)) {}

BufferBlock::BufferBlock(std::vector<std::uint8_t> data, std::int32_t n) { SetData(std::move(data), n); }

void BufferBlock::SetData(std::vector<std::uint8_t> data, std::int32_t n) {
  Data = std::move(data);
  Bytes = std::clamp<std::int32_t>(n, 0, Capacity());
}

void BufferBlock::SetData(std::vector<std::uint8_t> data) {
  Data = std::move(data);
  Bytes = Capacity();
}

void BufferBlock::SetData(std::string_view text, TextEncoding encoding) {
  std::string encoded = encoding == TextEncoding::ASCII ? EncodeAscii(text) : std::string(text);
  Data.assign(encoded.begin(), encoded.end());
  Bytes = Capacity();
}

bool BufferBlock::GrowTo(std::int64_t total) {
  if (total <= static_cast<std::int64_t>(Data.size())) return true;
  if (total > kMaxCapacity) return false;
  // Doubling starts over from 1024 whatever the present size: a total of 3000 passes 2048 and
  // stops at 4096. The limit is itself 1024 times a power of two, so the result cannot exceed it.
  std::int64_t capacity = kInitialCapacity;
  while (capacity < total) capacity *= 2;
  std::vector<std::uint8_t> grown(static_cast<std::size_t>(capacity));
  // Only the used bytes move over; the rest of the new array is zero.
  if (Bytes > 0) std::memcpy(grown.data(), Data.data(), static_cast<std::size_t>(Bytes));
  Data.swap(grown);
  return true;
}

bool BufferBlock::Hold(std::int32_t n) {
  if (n < 0) return false;
  // The sum is taken in 64 bits, since two large 32-bit counts could overflow before GrowTo
  // compares them with the limit.
  return GrowTo(std::int64_t{Bytes} + n);
}

bool BufferBlock::AppendData(const std::uint8_t* data, std::int32_t n) {
  // Zero bytes succeed without reading data, which may then be null; a negative count fails.
  if (n <= 0) return n == 0;
  if (!GrowTo(std::int64_t{Bytes} + n)) return false;
  std::memcpy(Data.data() + Bytes, data, static_cast<std::size_t>(n));
  Bytes += n;
  return true;
}

bool BufferBlock::AppendData(std::span<const std::uint8_t> data) {
  // Checked before the cast, because a larger size might not fit in 32 bits.
  if (data.size() > static_cast<std::size_t>(kMaxCapacity)) return false;
  return AppendData(data.data(), static_cast<std::int32_t>(data.size()));
}

bool BufferBlock::AppendData(std::string_view text, TextEncoding encoding) {
  if (text.size() > static_cast<std::size_t>(kMaxCapacity)) return false;
  if (encoding == TextEncoding::ASCII) {
    std::string encoded = EncodeAscii(text);
    return AppendData(reinterpret_cast<const std::uint8_t*>(encoded.data()), static_cast<std::int32_t>(encoded.size()));
  }
  return AppendData(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
}

std::string BufferBlock::GetString(TextEncoding encoding) const {
  std::string text(reinterpret_cast<const char*>(Data.data()), static_cast<std::size_t>(Bytes));
  return encoding == TextEncoding::ASCII ? EncodeAscii(text) : text;
}

void BufferBlock::Reset(std::int32_t max) {
  if (static_cast<std::int64_t>(Data.size()) > max) {
    // Swapping with a temporary gives the memory back, where clear() would keep it allocated.
    std::vector<std::uint8_t>().swap(Data);
  }
  Bytes = 0;
}

}  // namespace NetLib
