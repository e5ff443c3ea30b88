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
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vorlan {

// Module name -> source bytes.
using LuaModuleSet = std::unordered_map<std::string, std::string>;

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

  // Reads a plain pack into result, replacing entries of the same name; the map is filled, not
  // replaced. Throws LuaPackError when the pack ends inside an entry (what was stored before
  // the damaged entry stays in result). Main thread only (the shared name buffer).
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
