/*
 * XORs content with a repeating key, in place, over strings, spans, files or parallel batches. The
 * byte forms end in XorRange, which needs the position of its first byte in the stream to pick the
 * right key byte. Each thread keeps its own expanded copy of the key, so workers share no mutable
 * key state. Separate checks guess from the first meaningful character whether data is still
 * scrambled.
 */
#include "host/content/crypt.h"

#include <array>
#include <cstring>
#include <fstream>
#include <vector>

#include "engine/core/file_util.h"
#include "engine/core/jobs.h"
#include "engine/core/log.h"
#include "host/common/config.h"
#include "host/diagnostics/time_stamp.h"

namespace vorlan {
namespace {

// The key repeated so that a block of kBlock bytes (a whole multiple of the key length) can be
// XORed with a fixed-length loop the compiler vectorises; kPhases more bytes allow any start
// phase to read a full block.
constexpr std::size_t kRepeats = 64;
// 61 * 64 = 3904 bytes per step.
constexpr std::size_t kBlock = Crypt::kKeyLength * kRepeats;

struct ExpandedKey {
  std::string key;
  std::vector<std::uint8_t> bytes;  // key repeated to length block + key length
  std::size_t block = 0;            // multiple of key length used per step
};

// Returns this thread's cached expansion, rebuilt when the key changes, so the pointer holds until
// the next call with another key on the same thread. An empty key gives null.
const ExpandedKey* Expanded(const std::string& key) {
  thread_local ExpandedKey cache;
  if (key.empty()) return nullptr;
  if (cache.key != key || cache.bytes.empty()) {
    cache.key = key;
    const std::size_t length = key.size();
    // Other key lengths round 4096 up to a whole multiple. Length 100 gives 100 * 41 = 4100, and
    // such a block is at least 4096, so it never equals kBlock.
    cache.block = length == Crypt::kKeyLength ? kBlock : length * ((4096 + length - 1) / length);
    cache.bytes.resize(cache.block + length);
    for (std::size_t i = 0; i < cache.bytes.size(); ++i)
      cache.bytes[i] = static_cast<std::uint8_t>(key[i % length]);
  }
  return &cache;
}

template <std::size_t N>
inline void XorFixed(std::uint8_t* __restrict data, const std::uint8_t* __restrict key) {
  for (std::size_t j = 0; j < N; ++j) data[j] ^= key[j];
}

inline void XorRuntime(std::uint8_t* __restrict data, const std::uint8_t* __restrict key, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) data[j] ^= key[j];
}

// The phase pointer stays fixed because each step is a whole number of key lengths. With a 61-byte
// key, keyOffset 100 starts at key byte 39. A length of 10000 then takes two blocks of 3904 and a
// tail of 2192.
void XorRange(std::uint8_t* data, std::size_t length, std::size_t keyOffset, const ExpandedKey& ek) {
  const std::size_t keyLength = ek.key.size();
  const std::uint8_t* phase = ek.bytes.data() + keyOffset % keyLength;
  std::size_t done = 0;
  if (ek.block == kBlock) {
    for (; done + kBlock <= length; done += kBlock) XorFixed<kBlock>(data + done, phase);
  } else {
    for (; done + ek.block <= length; done += ek.block) XorRuntime(data + done, phase, ek.block);
  }
  XorRuntime(data + done, phase, length - done);
}

// Returns false so that callers can log and fail in one statement. The flag keeps repeated calls
// from filling the log.
bool WarnNoKey() {
  static bool warned = false;
  if (!warned) {
    warned = true;
    engine::Log::Error("[Crypt] content key is not configured (content.content_key)");
  }
  return false;
}

}  // namespace

std::string Crypt::key() { return Config::Current().GetString("content.content_key"); }

bool Crypt::CryptBytesAt(std::span<std::uint8_t> bytes, std::size_t keyOffset) {
  const ExpandedKey* ek = Expanded(key());
  if (!ek) return WarnNoKey();
  XorRange(bytes.data(), bytes.size(), keyOffset, *ek);
  return true;
}

bool Crypt::CryptBytes(std::span<std::uint8_t> bytes) { return CryptBytesAt(bytes, 0); }

bool Crypt::CryptBytes(std::string& bytes) {
  return CryptBytes(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
}

bool Crypt::CryptBytesParallel(std::span<std::uint8_t> bytes) {
  const std::string k = key();
  if (k.empty()) return WarnNoKey();
  TimeStampScope stamp("CryptBytesParallel");
  std::uint8_t* data = bytes.data();
  // Passing begin as the key offset makes the batches join up: a range starting at 1048576 begins
  // at key byte 47. Expanded is called inside the job because its cache belongs to the running
  // thread. Capturing k by reference relies on ParallelFor returning only when the work is done.
  engine::Jobs::ParallelFor(bytes.size(), kParallelBatch, [data, &k](std::size_t begin, std::size_t end) {
    XorRange(data + begin, end - begin, begin, *Expanded(k));
  });
  return true;
}

bool Crypt::CryptBytesParallel(std::string& bytes) {
  return CryptBytesParallel(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
}

engine::Task<bool> Crypt::CryptBytesParallelAsync(std::span<std::uint8_t> bytes) {
  engine::TaskSource<bool> source;
  source.SetResult(CryptBytesParallel(bytes));
  return source.GetTask();
}

bool Crypt::CryptFile(const std::filesystem::path& source, const std::filesystem::path& target, std::string* error) {
  std::string reason;
  auto read = engine::ReadFile(source, &reason);
  if (!read) {
    if (error) *error = reason;
    return false;
  }
  std::string& bytes = *read;
  if (!CryptBytes(bytes)) {
    if (error) *error = "content key is not configured";
    return false;
  }
  // The target is opened, and so truncated, only after the source is in memory and transformed.
  // That lets source and target be the same path, and a missing key leaves the target alone.
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  // The explicit flush brings out errors on buffered data, which the destructor would swallow.
  if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
    if (error) *error = "cannot write " + target.string();
    return false;
  }
  return true;
}

std::optional<std::u16string> Crypt::CryptStringWithKey(std::u16string_view input, std::u16string_view key) {
  if (key.empty()) return std::nullopt;
  std::u16string out(input);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char16_t>(out[i] ^ key[i % key.size()]);
  return out;
}

namespace {
template <typename Unit>
bool StartsAsPlainJson(const Unit* units, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned u = static_cast<unsigned>(units[i]);
    if (u == 9 || u == 10 || u == 13 || u == 32) continue;
    return u == '{' || u == '[';
  }
  // Empty or all-whitespace input is not plain JSON, so a non-null empty buffer counts as
  // encrypted.
  return false;
}
}  // namespace

bool Crypt::IsEncrypted(const std::uint8_t* bytes, std::size_t length) {
  if (!bytes) return false;
  return !StartsAsPlainJson(bytes, length);
}

bool Crypt::IsEncrypted(const std::u16string* text) {
  if (!text) return false;
  return !StartsAsPlainJson(text->data(), text->size());
}

bool Crypt::IsPlainJson(std::string_view bytes) {
  return StartsAsPlainJson(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace vorlan
