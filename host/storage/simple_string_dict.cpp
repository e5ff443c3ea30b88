/*
 * Loads a text dictionary from its file, changes it in memory and writes it back as one image. On
 * creation the bytes are read whole and parsed into a separate map, which replaces the live one
 * only if the whole image parses. A file that cannot be read or parsed is deleted and logged.
 * Saving encodes the whole map before the disk is touched, so its cost grows with the dictionary,
 * not with the change.
 */
#include "host/storage/simple_string_dict.h"

#include <fmt/format.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>

#include "engine/core/file_util.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"

namespace SQLiteHelper {
namespace {

// Width of the version and of each length field.
constexpr std::size_t kLengthBytes = 4;
constexpr std::size_t kDumpBytes = 32;

// Builds the number byte by byte, lowest first, so the host's byte order and alignment do not
// matter: 05 01 00 00 gives 5 + 256 = 261. The caller makes sure that four bytes are there.
std::int32_t ReadInt32(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < kLengthBytes; ++i) {
    // The step through unsigned char matters: a plain char of 0x80 or more may be negative, and
    // its sign bits would fill the higher bytes.
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return static_cast<std::int32_t>(v);
}

// The reverse of ReadInt32. Shifting the unsigned copy keeps negative values exact: -1 becomes ff
// ff ff ff.
void AppendInt32(std::string* out, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < kLengthBytes; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Reads one length-prefixed text at *at; false (with the reason) when it does not fit.
bool ReadText(std::string_view bytes, std::size_t* at, std::string_view* text, std::string* error) {
  // *at never passes the end, so this cannot wrap: ParseFile starts it at 4 after checking the
  // size, and each step below is checked before it is taken.
  const std::size_t left = bytes.size() - *at;
  if (left < kLengthBytes) {
    *error = fmt::format("length field at offset {} is cut after {} bytes", *at, left);
    return false;
  }
  const std::int32_t length = ReadInt32(bytes, *at);
  if (length < 0) {
    *error = fmt::format("negative length {} at offset {}", length, *at);
    return false;
  }
  // Compares against what is left instead of adding to the offset, so a huge length cannot
  // overflow. With 10 bytes left, a length of 6 fits and 7 fails.
  if (static_cast<std::size_t>(length) > left - kLengthBytes) {
    *error = fmt::format("length {} at offset {} runs past the end of the file ({} bytes left)", length, *at,
                         left - kLengthBytes);
    return false;
  }
  *text = bytes.substr(*at + kLengthBytes, static_cast<std::size_t>(length));
  *at += kLengthBytes + static_cast<std::size_t>(length);
  return true;
}

// The unread rest of a damaged file, for the log: its size and its first bytes in hexadecimal.
std::string DumpRest(std::string_view bytes, std::size_t from) {
  // substr throws when its start lies past the end; the clamp gives an empty rest instead.
  const std::string_view rest = bytes.substr(std::min(from, bytes.size()));
  std::string dump = fmt::format("{} bytes:", rest.size());
  for (std::size_t i = 0; i < rest.size() && i < kDumpBytes; ++i) {
    dump += fmt::format(" {:02x}", static_cast<unsigned char>(rest[i]));
  }
  if (rest.size() > kDumpBytes) dump += " ...";
  return dump;
}

// The whole file, or nothing with the reason.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = std::strerror(errno);
    return std::nullopt;
  }
  std::string data;
  char buffer[16384];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.append(buffer, n);
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart.
  const bool failed = std::ferror(file) != 0;
  // Saved before fclose, which may overwrite errno.
  const int readErrno = errno;
  std::fclose(file);
  if (failed) {
    *error = std::strerror(readErrno);
    return std::nullopt;
  }
  return data;
}

}  // namespace

std::unique_ptr<SimpleStringDict> SimpleStringDict::Create(std::string_view fileName) {
  return std::unique_ptr<SimpleStringDict>(new SimpleStringDict(fileName));
}

SimpleStringDict::SimpleStringDict(std::string_view fileName) { Init(fileName); }

void SimpleStringDict::Init(std::string_view fileName) {
  m_fileName = std::string(fileName);
  m_filePath = engine::Paths::PersistentDataPath().string() + "/" + m_fileName;
  formatVersion_ = DATA_FORMAT_VERSION;
  m_dataDict.clear();

  if (const std::size_t stale = engine::RemoveStaleTempFiles(m_filePath); stale > 0) {
    engine::Log::Info("[File][SimpleStringDict]removed " + std::to_string(stale) +
                      " temporary file(s) of an unfinished save of " + m_fileName);
  }
  std::error_code ec;
  // A missing file is the normal first start and is not logged. With the error code, exists() does
  // not throw; a failed check also returns false and leaves the dictionary empty.
  if (!std::filesystem::exists(m_filePath, ec)) return;

  std::string error;
  std::optional<std::string> bytes = ReadWholeFile(m_filePath, &error);
  if (!bytes) {
    ReadException();
    engine::Log::Error("[File][SimpleStringDict]read file " + m_fileName + " exception: " + error);
    return;
  }
  // Parsed into locals, so a damaged file leaves the version and the map at the defaults set
  // above.
  std::int32_t version = DATA_FORMAT_VERSION;
  OrderedStringMap entries;
  std::size_t failOffset = 0;
  if (!ParseFile(*bytes, &version, &entries, &error, &failOffset)) {
    ParseException();
    engine::Log::Error("[File][SimpleStringDict]parse file " + m_fileName + " exception: " + error +
                       "; fileContent: " + DumpRest(*bytes, failOffset));
    return;
  }
  // The file's own version is kept, and Serialize writes the same number back.
  formatVersion_ = version;
  m_dataDict = std::move(entries);
}

bool SimpleStringDict::ParseFile(std::string_view bytes, std::int32_t* version, OrderedStringMap* entries,
                                 std::string* error, std::size_t* failOffset) {
  *failOffset = 0;
  if (bytes.size() < kLengthBytes) {
    *error = fmt::format("the 4-byte version is cut after {} bytes", bytes.size());
    return false;
  }
  const std::int32_t readVersion = ReadInt32(bytes, 0);
  OrderedStringMap read;
  std::size_t at = kLengthBytes;
  // An image of exactly four bytes is a valid, empty dictionary. For "a" = "bc" the offset goes
  // from 4 to 9 after the key and to 15 after the value.
  while (at < bytes.size()) {
    const std::size_t entryStart = at;
    std::string_view key;
    std::string_view value;
    // The key must be read first, since each call moves the offset on. When the value fails, the
    // offset is already past the key, so the saved entry start is reported.
    if (!ReadText(bytes, &at, &key, error) || !ReadText(bytes, &at, &value, error)) {
      *failOffset = entryStart;
      return false;
    }
    // Both views point into the file image; Set copies them, so the map does not depend on it.
    read.Set(key, value);
  }
  *version = readVersion;
  *entries = std::move(read);
  return true;
}

bool SimpleStringDict::EncodeFile(std::int32_t version, const OrderedStringMap& entries, std::string* bytes) {
  constexpr auto kMaxText = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  std::size_t total = kLengthBytes;
  for (const auto& [key, value] : entries) {
    if (key.size() > kMaxText || value.size() > kMaxText) return false;
    // Two length fields for each entry. One entry "a" = "bc" makes 4 + 8 + 3 = 15 bytes.
    total += 2 * kLengthBytes + key.size() + value.size();
  }
  // Reached only after each text has passed the length check, so a false return leaves *bytes as
  // it was.
  bytes->clear();
  bytes->reserve(total);
  AppendInt32(bytes, version);
  for (const auto& [key, value] : entries) {
    AppendInt32(bytes, static_cast<std::int32_t>(key.size()));
    bytes->append(key);
    AppendInt32(bytes, static_cast<std::int32_t>(value.size()));
    bytes->append(value);
  }
  return true;
}

// Failures are only logged: the map keeps its entries, and a later call can try again.
void SimpleStringDict::Serialize() {
  std::string bytes;
  if (!EncodeFile(formatVersion_, m_dataDict, &bytes)) {
    engine::Log::Error("[File][SimpleStringDict]parse file " + m_fileName +
                       " exception: a key or value is longer than a 32-bit length can hold");
    return;
  }
  std::string error;
  // The previous file stays whole when the write fails; only a complete file replaces it.
  if (!engine::WriteFileAtomic(m_filePath, bytes, &error)) {
    engine::Log::Error("[File][SimpleStringDict]parse file " + m_fileName + " exception: " + error);
  }
}

std::string SimpleStringDict::Get(std::string_view key) const {
  const std::string* value = m_dataDict.Find(key);
  return value ? *value : std::string();
}

void SimpleStringDict::Remove(std::string_view key) {
  if (m_dataDict.Erase(key)) Serialize();
}

void SimpleStringDict::Clear() {
  m_dataDict.clear();
  Serialize();
}

std::string SimpleStringDict::ToJson() const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  for (const auto& [key, value] : m_dataDict) {
    // Explicit lengths carry texts with a NUL inside whole.
    writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
  }
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

bool SimpleStringDict::FromJson(std::string_view json) {
  // Cleared before anything can fail, so each false return below leaves the map empty rather than
  // with its old entries.
  m_dataDict.clear();
  if (json.empty()) return true;
  rapidjson::Document doc;
  doc.Parse(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsObject()) return false;
  // Collected apart, so a non-string member halfway through does not leave the earlier members
  // behind. A repeated name keeps its first place and its last value.
  OrderedStringMap read;
  // Indexed rather than a range loop: clang in C++20 mode warns on RapidJSON's iterator comparison.
  const auto members = doc.MemberBegin();
  for (rapidjson::SizeType i = 0; i < doc.MemberCount(); ++i) {
    const auto& member = members[i];
    if (!member.value.IsString()) return false;
    read.Set(std::string_view(member.name.GetString(), member.name.GetStringLength()),
             std::string_view(member.value.GetString(), member.value.GetStringLength()));
  }
  m_dataDict = std::move(read);
  return true;
}

void SimpleStringDict::ReadException() { DeleteFile(); }

void SimpleStringDict::ParseException() { DeleteFile(); }

// The error code form does not throw, so a file that is missing or cannot be removed is passed
// over silently.
void SimpleStringDict::DeleteFile() {
  std::error_code ec;
  std::filesystem::remove(m_filePath, ec);
}

}  // namespace SQLiteHelper
