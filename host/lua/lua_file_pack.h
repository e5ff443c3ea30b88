#pragma once
// The packed Lua file: every Lua source of the game in one file.
//
//   count : int32 LE                      number of entries (negative reads as none)
//   entry : int16 LE name length L        (signed; at most 32767)
//           L bytes of UTF-8 module name   (dotted, as require takes it: UI.Main.MainWindow)
//           int32 LE body length N
//           N bytes of body                (source or precompiled chunk, as in its file)
//
// No header, version or checksum; the file ends after the last body. As content, the whole
// pack is scrambled once more (Crypt); Pack and Unpack work on plain bytes.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <memory_resource>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vorlan {

// Module name -> source bytes. The set owns every byte it shows: an unpacked pack is copied into
// one buffer of the set, and its names and bodies are views into that buffer; the index nodes
// come from one arena of the set. So unpacking allocates a few times per pack rather than twice
// per module. Copies of a set share the bytes, which never change. The bytes of a replaced entry
// stay until the set is destroyed.
class LuaModuleSet {
 public:
  using Map = std::pmr::unordered_map<std::string_view, std::string_view>;
  using value_type = Map::value_type;
  using iterator = Map::const_iterator;
  using const_iterator = Map::const_iterator;

  LuaModuleSet() = default;
  LuaModuleSet(std::initializer_list<std::pair<std::string_view, std::string_view>> entries);
  // The index is rebuilt in this set's own arena; the bytes are shared.
  LuaModuleSet(const LuaModuleSet& other);
  LuaModuleSet& operator=(const LuaModuleSet& other);
  // As a copy (nodes cannot move from one arena to another); leaves other empty.
  LuaModuleSet(LuaModuleSet&& other);
  LuaModuleSet& operator=(LuaModuleSet&& other);

  // Stores a copy of name and body, replacing an entry of that name.
  void Set(std::string_view name, std::string_view body);
  // The body stored for name, valid as long as the set (or a copy of it) lives.
  std::optional<std::string_view> Find(std::string_view name) const;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  // Same names with the same bodies.
  friend bool operator==(const LuaModuleSet& a, const LuaModuleSet& b) { return a.entries_ == b.entries_; }

 private:
  friend class LuaFilePack;
  // Copies bytes into storage that the set keeps (and shares with its copies); returns the copy.
  std::string_view Keep(std::string_view bytes);
  // Stores an entry whose name and body are views into kept bytes.
  void StoreKept(std::string_view name, std::string_view body) { entries_.insert_or_assign(name, body); }
  // Room for `entries` entries in all, the index at most half full: fewer collisions while a
  // pack is unpacked.
  void Reserve(std::size_t entries) {
    entries_.max_load_factor(0.5f);
    entries_.reserve(entries);
  }
  void Clear();

  std::vector<std::shared_ptr<const char[]>> storage_;
  std::pmr::monotonic_buffer_resource arena_;  // before entries_, which allocates from it
  Map entries_{&arena_};
};

// A pack that ends inside an entry: the message names the entry.
class LuaPackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A read-only cursor over pack bytes; a byte past the end reads as -1.
class LuaPackStream {
 public:
  explicit LuaPackStream(std::span<const std::uint8_t> data) : data_(data) {}
  int ReadByte() { return pos_ < data_.size() ? data_[pos_++] : -1; }
  std::size_t remaining() const { return data_.size() - pos_; }
  std::size_t position() const { return pos_; }
  const std::uint8_t* current() const { return data_.data() + pos_; }
  void Skip(std::size_t n) { pos_ += n; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

class LuaFilePack {
 public:
  // Writes the pack of the files "*.lua.bytes" directly in sourcePath (not in sub-folders) to
  // destFilePath, in name order. Throws std::runtime_error (or std::filesystem::filesystem_error)
  // on any listing, reading or writing error; a partly written file is left behind then.
  static void Pack(const std::filesystem::path& sourcePath, const std::filesystem::path& destFilePath);

  // Reads a plain pack into result, replacing entries of the same name; the set is filled, not
  // replaced, and keeps its own copy of the pack (packFile may go once this returns). Throws
  // LuaPackError when the pack ends inside an entry (what was stored before the damaged entry
  // stays in result). One thread at a time per set.
  static void Unpack(std::span<const std::uint8_t> packFile, LuaModuleSet& result);
  static void Unpack(std::string_view packFile, LuaModuleSet& result) {
    Unpack(std::span(reinterpret_cast<const std::uint8_t*>(packFile.data()), packFile.size()), result);
  }

  static void WriteInt(std::ostream& stream, std::int32_t value);
  static std::int32_t ReadInt(LuaPackStream& stream);
  // Writes the low 16 bits of value.
  static void WriteShort(std::ostream& stream, int value);
  static std::int16_t ReadShort(LuaPackStream& stream);
  // Length-prefixed UTF-8 name. WriteString refuses a name over 32767 bytes (it would not read
  // back); ReadString throws LuaPackError when the name is cut short.
  static void WriteString(std::ostream& stream, std::string_view text);
  static std::string ReadString(LuaPackStream& stream);
};

}  // namespace vorlan
