#pragma once
// Scrambled content bytes: data XORed with the 61-character content key, key index = byte
// index mod 61. The operation is its own inverse. The key is the setting "content.content_key".
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/task.h"

namespace vorlan {

class Crypt {
 public:
  static constexpr std::size_t kKeyLength = 61;
  static constexpr std::size_t kParallelBatch = 1048576;

  // The content key from the current configuration (empty when not configured).
  static std::string key();

  // Scrambles or unscrambles in place. Any thread; two threads must not transform the same
  // buffer at once. Returns false (and leaves the bytes unchanged) when no usable key is set.
  static bool CryptBytes(std::span<std::uint8_t> bytes);
  static bool CryptBytes(std::string& bytes);
  // The same transformation over the job system in 1 MiB batches; the calling thread waits
  // and takes part. Byte-for-byte the result of CryptBytes.
  static bool CryptBytesParallel(std::span<std::uint8_t> bytes);
  static bool CryptBytesParallel(std::string& bytes);
  // The awaitable form: the work is done (on the job system, the caller waiting) before the
  // task is returned, so awaiting it never waits a frame. Main thread.
  static engine::Task<bool> CryptBytesParallelAsync(std::span<std::uint8_t> bytes);
  // Transforms bytes that sit at offset `keyOffset` of a scrambled stream (a slice of a file).
  static bool CryptBytesAt(std::span<std::uint8_t> bytes, std::size_t keyOffset);

  // Reads the whole source, transforms it and writes the target (created or replaced). A read
  // error leaves the target untouched. Returns false with the reason in *error.
  static bool CryptFile(const std::filesystem::path& sourceFileFullName,
                        const std::filesystem::path& targetFileFullName, std::string* error = nullptr);

  // Each UTF-16 unit of input XOR unit (i mod key length) of key. An empty key gives nothing.
  static std::optional<std::u16string> CryptStringWithKey(std::u16string_view input, std::u16string_view key);

  // False for null; otherwise true unless the content starts as plain JSON ("{" or "[" after
  // tabs, line feeds, carriage returns and spaces).
  static bool IsEncrypted(const std::uint8_t* bytes, std::size_t length);
  static bool IsEncrypted(std::span<const std::uint8_t> bytes) { return IsEncrypted(bytes.data(), bytes.size()); }
  static bool IsEncryptedBytes(std::string_view bytes) {
    return IsEncrypted(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  static bool IsEncrypted(const std::u16string* text);
  static bool IsPlainJson(std::string_view bytes);
};

}  // namespace vorlan
