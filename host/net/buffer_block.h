#pragma once
// A byte array with a count of used bytes at its start; carries request bodies, response
// bodies and datagrams. Single-threaded.
//
// Capacity grows to 1024 bytes doubled until the need fits, at most 2^30 bytes; a growth beyond
// that fails (the operation returns false and the buffer is unchanged).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace NetLib {

enum class TextEncoding { UTF8, ASCII };

class BufferBlock {
 public:
  static constexpr std::int32_t kInitialCapacity = 1024;
  static constexpr std::int64_t kMaxCapacity = std::int64_t{1} << 30;

  // The array; its size is the capacity.
  std::vector<std::uint8_t> Data;
  // Used bytes, always at the start of Data.
  std::int32_t Bytes = 0;

  BufferBlock() = default;
  // A zeroed array of n bytes, all of them used.
  explicit BufferBlock(std::int32_t n);
  // Adopts data with n used bytes (n is clamped to the array's size).
  BufferBlock(std::vector<std::uint8_t> data, std::int32_t n);

  std::int32_t Capacity() const { return static_cast<std::int32_t>(Data.size()); }
  std::span<const std::uint8_t> Used() const { return {Data.data(), static_cast<std::size_t>(Bytes)}; }

  void SetData(std::vector<std::uint8_t> data, std::int32_t n);
  void SetData(std::vector<std::uint8_t> data);
  void SetData(std::string_view text, TextEncoding encoding = TextEncoding::UTF8);

  // Grows so that Bytes + n fit; Bytes is unchanged.
  bool Hold(std::int32_t n);
  // Counts n bytes that the caller wrote into Data at the old Bytes.
  void Commit(std::int32_t n) { Bytes += n; }

  bool AppendData(const std::uint8_t* data, std::int32_t n);
  bool AppendData(std::span<const std::uint8_t> data);
  bool AppendData(std::string_view text, TextEncoding encoding = TextEncoding::UTF8);

  // Decodes Data[0, Bytes). ASCII turns every byte above 0x7F into '?'.
  std::string GetString(TextEncoding encoding = TextEncoding::UTF8) const;

  void Clear() { Bytes = 0; }
  // Drops the array when it is larger than max; Bytes = 0.
  void Reset(std::int32_t max);

 private:
  bool GrowTo(std::int64_t total);
};

}  // namespace NetLib
