#include "host/lua/lua_file_pack.h"

#include <algorithm>
#include <bit>
#include <fstream>
#include <memory>
#include <vector>

namespace vorlan {

namespace {

constexpr std::string_view kSourceSuffix = ".lua.bytes";

// Scratch buffer for names, grown to the next power of two when too short.
struct NameBuffer {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  char* Reserve(std::size_t n) {
    if (!data || size < n) {
      size = std::bit_ceil(std::max<std::size_t>(n, 1));
      data = std::make_unique<char[]>(size);
    }
    return data.get();
  }
};
// One per thread rather than one per process, so two threads unpacking cannot share it.
thread_local NameBuffer t_names;

std::string EntryLabel(std::int32_t index) { return "entry " + std::to_string(index + 1); }

// The name at the stream's position, as a view into the stream's bytes.
std::string_view ReadNameView(LuaPackStream& stream) {
  const std::int16_t length = LuaFilePack::ReadShort(stream);
  if (length < 0) throw LuaPackError("damaged Lua pack: name length missing at offset " + std::to_string(stream.position()));
  const auto n = static_cast<std::size_t>(length);
  if (stream.remaining() < n) {
    throw LuaPackError("damaged Lua pack: name cut short at offset " + std::to_string(stream.position()));
  }
  const std::string_view name(reinterpret_cast<const char*>(stream.current()), n);
  stream.Skip(n);
  return name;
}

}  // namespace

LuaModuleSet::LuaModuleSet(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
  for (const auto& [name, body] : entries) Set(name, body);
}

LuaModuleSet::LuaModuleSet(const LuaModuleSet& other) : storage_(other.storage_), entries_(other.entries_, &arena_) {}

LuaModuleSet& LuaModuleSet::operator=(const LuaModuleSet& other) {
  if (this != &other) {
    storage_ = other.storage_;
    entries_ = other.entries_;  // the allocator stays this set's arena
  }
  return *this;
}

LuaModuleSet::LuaModuleSet(LuaModuleSet&& other) : LuaModuleSet(std::as_const(other)) { other.Clear(); }

LuaModuleSet& LuaModuleSet::operator=(LuaModuleSet&& other) {
  if (this != &other) {
    *this = std::as_const(other);
    other.Clear();
  }
  return *this;
}

void LuaModuleSet::Clear() {
  entries_.clear();
  storage_.clear();
}

void LuaModuleSet::Set(std::string_view name, std::string_view body) {
  std::string bytes;
  bytes.reserve(name.size() + body.size());
  bytes.append(name).append(body);
  const std::string_view kept = Keep(bytes);
  StoreKept(kept.substr(0, name.size()), kept.substr(name.size()));
}

std::optional<std::string_view> LuaModuleSet::Find(std::string_view name) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

std::string_view LuaModuleSet::Keep(std::string_view bytes) {
  std::shared_ptr<char[]> copy(new char[bytes.size()]);  // not zero-filled: written at once
  std::copy(bytes.begin(), bytes.end(), copy.get());
  storage_.push_back(copy);
  return {copy.get(), bytes.size()};
}

void LuaFilePack::WriteInt(std::ostream& stream, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  const char bytes[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                         static_cast<char>((v >> 16) & 0xff), static_cast<char>((v >> 24) & 0xff)};
  stream.write(bytes, 4);
}

std::int32_t LuaFilePack::ReadInt(LuaPackStream& stream) {
  // Each byte is OR-ed into place as a 32-bit value; a missing byte (-1) sets every bit above it.
  std::uint32_t v = static_cast<std::uint32_t>(stream.ReadByte());
  v |= static_cast<std::uint32_t>(stream.ReadByte()) << 8;
  v |= static_cast<std::uint32_t>(stream.ReadByte()) << 16;
  v |= static_cast<std::uint32_t>(stream.ReadByte()) << 24;
  return static_cast<std::int32_t>(v);
}

void LuaFilePack::WriteShort(std::ostream& stream, int value) {
  const auto v = static_cast<std::uint32_t>(value);
  const char bytes[2] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
  stream.write(bytes, 2);
}

std::int16_t LuaFilePack::ReadShort(LuaPackStream& stream) {
  std::uint32_t v = static_cast<std::uint32_t>(stream.ReadByte());
  v |= static_cast<std::uint32_t>(stream.ReadByte()) << 8;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xffff));
}

void LuaFilePack::WriteString(std::ostream& stream, std::string_view text) {
  if (text.size() > 32767) throw std::runtime_error("Lua module name longer than 32767 bytes: " + std::string(text.substr(0, 64)));
  WriteShort(stream, static_cast<int>(text.size()));
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string LuaFilePack::ReadString(LuaPackStream& stream) {
  const std::string_view name = ReadNameView(stream);
  char* scratch = t_names.Reserve(name.size());
  std::copy(name.begin(), name.end(), scratch);
  return std::string(scratch, name.size());
}

void LuaFilePack::Unpack(std::span<const std::uint8_t> packFile, LuaModuleSet& result) {
  LuaPackStream stream(packFile);
  const std::int32_t count = ReadInt(stream);
  if (count <= 0) return;
  // Every entry takes at least 6 bytes, which bounds what a damaged count can reserve.
  result.Reserve(result.size() + std::min<std::size_t>(count, stream.remaining() / 6));
  // The set keeps one copy of the pack; the entries are views into it, at the offsets they have
  // in packFile.
  const auto* const source = reinterpret_cast<const char*>(packFile.data());
  const char* const copy = result.Keep({source, packFile.size()}).data();
  const auto inCopy = [&](std::string_view bytes) { return std::string_view(copy + (bytes.data() - source), bytes.size()); };
  for (std::int32_t i = 0; i < count; ++i) {
    std::string_view name;
    try {
      name = ReadNameView(stream);
    } catch (const LuaPackError& e) {
      throw LuaPackError(std::string(e.what()) + " (" + EntryLabel(i) + " of " + std::to_string(count) + ")");
    }
    const std::int32_t length = ReadInt(stream);
    if (length < 0) {
      throw LuaPackError("damaged Lua pack: body length of '" + std::string(name) + "' (" + EntryLabel(i) + ") missing");
    }
    const auto n = static_cast<std::size_t>(length);
    if (stream.remaining() < n) {
      // A cut download must never run half a module.
      throw LuaPackError("damaged Lua pack: body of '" + std::string(name) + "' (" + EntryLabel(i) + ") is cut short: " +
                         std::to_string(stream.remaining()) + " of " + std::to_string(n) + " bytes");
    }
    const std::string_view body(reinterpret_cast<const char*>(stream.current()), n);
    stream.Skip(n);
    result.StoreKept(inCopy(name), inCopy(body));
  }
}

void LuaFilePack::Pack(const std::filesystem::path& sourcePath, const std::filesystem::path& destFilePath) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(sourcePath)) {
    const std::string fileName = entry.path().filename().string();
    if (fileName.size() >= kSourceSuffix.size() && fileName.ends_with(kSourceSuffix) && entry.is_regular_file()) {
      files.push_back(entry.path());
    }
  }
  // Name order, so that the same sources always give the same pack bytes.
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });

  std::ofstream out(destFilePath, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + destFilePath.string());
  WriteInt(out, static_cast<std::int32_t>(files.size()));
  for (const fs::path& file : files) {
    const std::string fileName = file.filename().string();
    WriteString(out, std::string_view(fileName).substr(0, fileName.size() - kSourceSuffix.size()));
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + file.string());
    if (body.size() > static_cast<std::size_t>(INT32_MAX)) throw std::runtime_error("Lua file too large: " + file.string());
    WriteInt(out, static_cast<std::int32_t>(body.size()));
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
  }
  out.flush();
  if (!out) throw std::runtime_error("cannot write " + destFilePath.string());
}

}  // namespace vorlan
