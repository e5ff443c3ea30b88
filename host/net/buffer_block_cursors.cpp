/*
 * Moves raw bytes and 8-byte ids in and out of a BufferBlock, and plain bytes in and out of native
 * memory. The block reader keeps its own position and leaves the block unchanged, while the block
 * writer appends at the block's end and counts what it added.
 */
#include "host/net/buffer_block_cursors.h"

#include <algorithm>
#include <cstring>

std::optional<std::vector<std::uint8_t>> BufferBlockReader::read(std::int32_t n) {
  if (n < 0 || GetLeftLength() < n) return std::nullopt;
  const std::uint8_t* start = Buf != nullptr ? Buf->Data.data() + TotalRead : nullptr;
  std::vector<std::uint8_t> bytes(start, start + n);
  TotalRead += n;
  return bytes;
}

std::optional<std::uint64_t> BufferBlockReader::readMessageId() {
  // A null Buf counts as zero bytes left, so it is also turned away here.
  if (GetLeftLength() < 8) return std::nullopt;
  const std::uint8_t* bytes = Buf->Data.data() + TotalRead;
  std::uint64_t id = 0;
  // Starts at the highest byte: 01 02 followed by six zeros gives 0x0201.
  for (int i = 7; i >= 0; --i) id = (id << 8) | bytes[i];
  TotalRead += 8;
  return id;
}

bool BufferBlockWriter::write(std::span<const std::uint8_t> bytes) {
  if (!Buf->AppendData(bytes)) return false;
  TotalWrite += static_cast<std::int32_t>(bytes.size());
  return true;
}

bool BufferBlockWriter::writeMessageId(std::uint64_t id) {
  if (!Buf->Hold(8)) return false;
  // Taken after Hold, which may move the array.
  std::uint8_t* out = Buf->Data.data() + Buf->Bytes;
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(id >> (8 * i));
  Buf->Commit(8);
  TotalWrite += 8;
  return true;
}

namespace NetLib {

void IntPtrReader::Read(std::uint8_t* buf, std::int32_t offset, std::int32_t n) {
  if (n <= 0) return;
  std::memcpy(buf + offset, Memory, static_cast<std::size_t>(n));
  Memory += n;
}

std::int32_t IntPtrWriter::Write(const std::uint8_t* buf, std::int32_t offset, std::int32_t bytes) {
  // The argument bytes is an end position in buf, not a count from offset: with bytes 10, offset 4
  // and Length 3, three of the six remaining bytes are copied.
  const std::int32_t count = std::max(0, std::min(bytes - offset, Length));
  if (count > 0) std::memcpy(Memory, buf + offset, static_cast<std::size_t>(count));
  return count;
}

}  // namespace NetLib
