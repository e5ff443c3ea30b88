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
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlan {

// Module name -> source bytes. The set owns every byte it shows: an unpacked pack is kept whole
// (copied once, or taken over), and its names and bodies are views into it. Unpacking only reads
// the entries in order into one array; the name index (an open-addressing table of (hash, entry)
// slots, at most half full) is built over them by the first lookup, count or walk that follows,
// wherever that runs (in the boot: on the worker thread that loads the modules, not in the main
// thread's frame). Later entries of a name replace earlier ones in place. Copies of a set share
// the bytes, which never change; the bytes of a replaced entry stay until the set and its copies
// are destroyed. Const members may run on several threads at once; anything else (Unpack, Set,
// assignment) needs the set to itself.
class LuaModuleSet {
  struct Entry {
    const char* name;
    const char* body;
    std::uint32_t nameSize;
    std::uint32_t bodySize;
    std::uint32_t tag;  // high half of the name's hash, set when indexed
  };
  struct Slot {
    std::uint32_t tag;    // high half of the name's hash
    std::uint32_t entry;  // index into entries_ plus one; 0 marks a free slot
  };

 public:
  using value_type = std::pair<std::string_view, std::string_view>;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = LuaModuleSet::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    const_iterator() = default;
    value_type operator*() const { return {{at_->name, at_->nameSize}, {at_->body, at_->bodySize}}; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++at_;
      return before;
    }
    friend bool operator==(const_iterator a, const_iterator b) { return a.at_ == b.at_; }

   private:
    friend class LuaModuleSet;
    explicit const_iterator(const Entry* at) : at_(at) {}
    const Entry* at_ = nullptr;
  };
  using iterator = const_iterator;

  LuaModuleSet() = default;
  LuaModuleSet(std::initializer_list<std::pair<std::string_view, std::string_view>> entries);
  // The index is copied; the bytes are shared.
  LuaModuleSet(const LuaModuleSet& other);
  LuaModuleSet& operator=(const LuaModuleSet& other);
  // Leaves other empty.
  LuaModuleSet(LuaModuleSet&& other) noexcept;
  LuaModuleSet& operator=(LuaModuleSet&& other) noexcept;
  ~LuaModuleSet() = default;

  // Stores a copy of name and body, replacing an entry of that name.
  void Set(std::string_view name, std::string_view body);
  // The body stored for name, valid as long as the set (or a copy of it) lives.
  std::optional<std::string_view> Find(std::string_view name) const;

  std::size_t size() const {
    IndexPending();
    return size_;
  }
  bool empty() const { return size() == 0; }
  const_iterator begin() const {
    IndexPending();
    return const_iterator(entries_.get());
  }
  const_iterator end() const {
    IndexPending();
    return const_iterator(entries_.get() + size_);
  }
  // Same names with the same bodies, in any order.
  friend bool operator==(const LuaModuleSet& a, const LuaModuleSet& b);

 private:
  friend class LuaFilePack;

  // Copies bytes into storage that the set keeps (and shares with its copies); returns the copy.
  std::string_view Keep(std::string_view bytes);
  // Storage of size bytes that the set keeps, for the caller to fill.
  char* KeepUninitialized(std::size_t size);
  // Keeps bytes the set now owns; returns a view of them.
  std::string_view Keep(std::string&& bytes);
  // Writes an entry whose name and body are views into kept bytes at entries_[at], past the
  // staged ones; Pend makes it part of the set. Room for it must be reserved.
  void Stage(std::uint32_t at, std::string_view name, std::string_view body) {
    entries_[at] = Entry{name.data(), body.data(), static_cast<std::uint32_t>(name.size()),
                         static_cast<std::uint32_t>(body.size()), 0};
  }
  // The entries staged up to end join the set; the next lookup indexes them.
  void Pend(std::uint32_t end);
  // Indexes what unpacking staged, unless that is done (see the class comment).
  void IndexPending() const {
    if (pending_.load(std::memory_order_acquire)) IndexPendingNow();
  }
  void IndexPendingNow() const;
  // Indexes the staged entries_[size_, end) in order: an entry whose name is already there
  // replaces that one's body; the others are kept, packed behind the indexed ones.
  void Index(std::uint32_t end) const;
  // Room for `entries` entries in all (indexed and staged).
  void Reserve(std::size_t entries);
  // A slot table at most half full with `entries` entries; the indexed ones are placed again
  // when it grows.
  void ReserveSlots(std::uint32_t entries) const;
  // Puts entry index i into the first free slot of its probe sequence.
  void Place(std::uint32_t i) const;
  void Clear();

  std::vector<std::shared_ptr<const char[]>> storage_;
  // The index is built by const lookups (IndexPending), hence mutable.
  mutable std::unique_ptr<Entry[]> entries_;  // indexed ones [0, size_), then staged ones
  mutable std::unique_ptr<Slot[]> slots_;
  mutable std::uint32_t size_ = 0;
  mutable std::uint32_t staged_ = 0;  // entries written; those past size_ wait for the index
  std::uint32_t capacity_ = 0;
  mutable std::uint32_t mask_ = 0;  // slot count - 1, when there are slots
  mutable std::atomic<bool> pending_{false};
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
  // As above, but the set takes the bytes over instead of copying them.
  static void Unpack(std::string&& packFile, LuaModuleSet& result);

  static void WriteInt(std::ostream& stream, std::int32_t value);
  static std::int32_t ReadInt(LuaPackStream& stream);
  // Writes the low 16 bits of value.
  static void WriteShort(std::ostream& stream, int value);
  static std::int16_t ReadShort(LuaPackStream& stream);
  // Length-prefixed UTF-8 name. WriteString refuses a name over 32767 bytes (it would not read
  // back); ReadString throws LuaPackError when the name is cut short.
  static void WriteString(std::ostream& stream, std::string_view text);
  static std::string ReadString(LuaPackStream& stream);

 private:
  // The count at the head of a pack; negative when it is cut short.
  static std::int32_t EntryCount(std::string_view pack);
  // Indexes the entries of pack. With copy, pack is copied there (storage that result keeps) and
  // the entries are views into the copy; without, result already keeps pack.
  static void UnpackKept(std::string_view pack, char* copy, std::int32_t count, LuaModuleSet& result);
};

}  // namespace vorlan
