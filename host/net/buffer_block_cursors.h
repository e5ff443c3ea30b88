#pragma once
// Cursors over a BufferBlock for scripts that parse or build binary messages. Message ids are
// 8 bytes, least significant first. Single-threaded; pooled by the network manager.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/net/buffer_block.h"
#include "host/net/use_counter.h"

class BufferBlockReader {
 public:
  NetLib::BufferBlock* Buf = nullptr;  // not owned
  std::int32_t TotalRead = 0;
  BufferBlockReader* Next = nullptr;
  NetLib::UseCounter Uses;
  // A watch on the use counter, which advances when the object goes back to its pool.
  std::weak_ptr<const std::uint64_t> UseWatch() const { return Uses.Watch(); }

  void Init(NetLib::BufferBlock* buf) {
    Buf = buf;
    TotalRead = 0;
  }
  void Clear() { Buf = nullptr; }

  // The next n bytes, or nothing (and nothing consumed) when n < 0 or fewer than n are left.
  std::optional<std::vector<std::uint8_t>> read(std::int32_t n);
  // The next 8 bytes as a little-endian id, or nothing (position unchanged) with fewer left.
  std::optional<std::uint64_t> readMessageId();

  std::int32_t GetTotalRead() const { return TotalRead; }
  std::int32_t GetLeftLength() const { return Buf != nullptr ? Buf->Bytes - TotalRead : 0; }
  bool End() const { return GetLeftLength() <= 0; }
};

class BufferBlockWriter {
 public:
  NetLib::BufferBlock* Buf = nullptr;  // not owned
  std::int32_t TotalWrite = 0;
  BufferBlockWriter* Next = nullptr;
  NetLib::UseCounter Uses;
  // A watch on the use counter, which advances when the object goes back to its pool.
  std::weak_ptr<const std::uint64_t> UseWatch() const { return Uses.Watch(); }

  void Init(NetLib::BufferBlock* buf) {
    Buf = buf;
    TotalWrite = 0;
  }
  void Clear() { Buf = nullptr; }

  // Appends every byte; false only when the buffer cannot grow.
  bool write(std::span<const std::uint8_t> bytes);
  bool writeMessageId(std::uint64_t id);

  std::int32_t GetTotalWrite() const { return TotalWrite; }
};

namespace NetLib {

// Reads from native memory handed over in a network callback; Memory advances as it reads.
class IntPtrReader {
 public:
  const std::uint8_t* Memory = nullptr;

  void Set(const void* memory) { Memory = static_cast<const std::uint8_t*>(memory); }
  // Copies n bytes into buf at offset and advances Memory by n.
  void Read(std::uint8_t* buf, std::int32_t offset, std::int32_t n);
};

// Writes into native memory of a given room; Memory does not advance.
class IntPtrWriter {
 public:
  std::uint8_t* Memory = nullptr;
  std::int32_t Length = 0;

  void Set(void* memory, std::int32_t length) {
    Memory = static_cast<std::uint8_t*>(memory);
    Length = length;
  }
  // Copies min(bytes - offset, Length) bytes of buf from offset on; returns that count.
  std::int32_t Write(const std::uint8_t* buf, std::int32_t offset, std::int32_t bytes);
};

}  // namespace NetLib
