/*
 * Packing lists the source files of a folder, sorts them and writes their names and bodies with
 * length prefixes; unpacking turns such bytes back into a module set. Unpack reads the entry
 * count, places the pack in storage owned by the set, and UnpackKept checks the lengths and stages
 * entries that point into that storage. Pend then raises a flag, and the first const access that
 * sees it hashes the names, merges duplicates and fills the slot table. Two counters carry this
 * state: entries below size_ are indexed, those from size_ to staged_ are still waiting. Set and
 * copying settle waiting entries first, while a further Unpack simply stages behind them.
 */
#include "host/lua/lua_file_pack.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

namespace vorlan {

namespace {

// Selects the source files and is cut off again to get the module name: UI.Main.lua.bytes is
// stored as UI.Main.
constexpr std::string_view kSourceSuffix = ".lua.bytes";

// Scratch buffer for names, grown to the next power of two when too short.
struct NameBuffer {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  // Asking for 20 bytes allocates 32, and a request for 0 still gets one byte. Growing discards
  // the old contents and invalidates pointers from earlier calls.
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

// Reads through unsigned char, since a plain char of 0x80 or more could be sign-extended and spoil
// the upper bits. The caller must have checked that two bytes are there.
std::uint16_t LoadLe16(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
// Each byte is widened to 32 unsigned bits before the shift, so the top byte does not move into
// the sign bit of an int.
std::uint32_t LoadLe32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// The index counts from 0, messages count from 1.
std::string EntryLabel(std::int32_t index) { return "entry " + std::to_string(index + 1); }

// The name at the stream's position, as a view into the stream's bytes.
std::string_view ReadNameView(LuaPackStream& stream) {
  // A length with a missing byte comes back negative, so this one test covers both a cut pack and
  // a set sign bit. The view returned below is valid only as long as the bytes behind the stream.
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
  // Goes through Set, so a name given twice keeps the later body.
  for (const auto& [name, body] : entries) Set(name, body);
}

LuaModuleSet::LuaModuleSet(const LuaModuleSet& other) : storage_(other.storage_) {
  // Waiting entries are indexed first, so that the arrays copied below are complete. The pointers
  // inside the entries stay valid in the copy because storage_ shares ownership of the bytes they
  // point to.
  other.IndexPending();
  if (other.size_ == 0) return;
  Reserve(other.size_);
  std::copy_n(other.entries_.get(), other.size_, entries_.get());
  size_ = staged_ = other.size_;
  mask_ = other.mask_;
  slots_ = std::make_unique_for_overwrite<Slot[]>(std::size_t{mask_} + 1);
  // The table can be copied as it is: slots hold entry indexes, not addresses, and the entries
  // keep their order.
  std::copy_n(other.slots_.get(), std::size_t{mask_} + 1, slots_.get());
}

LuaModuleSet& LuaModuleSet::operator=(const LuaModuleSet& other) {
  // The copy is built in full before it is moved in, so a failed allocation leaves this set as it
  // was.
  if (this != &other) *this = LuaModuleSet(other);
  return *this;
}

// The counters must go to zero together with the arrays, or the emptied set would index into null.
// Views stay valid, since the bytes on the heap do not move. The atomic flag cannot be moved, so
// its value is exchanged.
LuaModuleSet::LuaModuleSet(LuaModuleSet&& other) noexcept
    : storage_(std::move(other.storage_)),
      entries_(std::move(other.entries_)),
      slots_(std::move(other.slots_)),
      size_(std::exchange(other.size_, 0)),
      staged_(std::exchange(other.staged_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      mask_(std::exchange(other.mask_, 0)),
      pending_(other.pending_.exchange(false)) {
  other.storage_.clear();
}

LuaModuleSet& LuaModuleSet::operator=(LuaModuleSet&& other) noexcept {
  if (this != &other) {
    storage_ = std::move(other.storage_);
    other.storage_.clear();
    entries_ = std::move(other.entries_);
    slots_ = std::move(other.slots_);
    size_ = std::exchange(other.size_, 0);
    staged_ = std::exchange(other.staged_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    mask_ = std::exchange(other.mask_, 0);
    pending_.store(other.pending_.exchange(false));
  }
  return *this;
}

void LuaModuleSet::Clear() { *this = LuaModuleSet(); }

bool operator==(const LuaModuleSet& a, const LuaModuleSet& b) {
  // Names are unique within a set, so with equal counts, finding each name of a in b proves that b
  // has no others.
  if (a.size() != b.size()) return false;
  for (const auto& [name, body] : a) {
    const std::optional<std::string_view> other = b.Find(name);
    if (!other || *other != body) return false;
  }
  return true;
}

namespace {

// memcpy allows a load from any address, aligned or not.
std::uint64_t Load8(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
std::uint32_t Load4(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
// Both halves of a 64x64->128 multiply folded together: every input bit reaches the high half.
std::uint64_t Mix(std::uint64_t a, std::uint64_t b) {
  // Without the XOR constants, a zero in one operand would make the product zero whatever the
  // other held.
  const unsigned __int128 product =
      static_cast<unsigned __int128>(a ^ 0x9E3779B97F4A7C15ull) * (b ^ 0xBF58476D1CE4E5B9ull);
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// Only the high half is used: it places a name (modulo the slot count) and tags its slot. Module
// names are mostly at most 16 bytes: those take one multiply (two overlapping loads).
std::uint64_t HashName(std::string_view name) {
  const char* p = name.data();
  std::size_t n = name.size();
  if (n <= 16) {
    // The two loads overlap to cover lengths between the powers of two: 10 bytes are read as 0-7
    // and 2-9, 6 bytes as 0-3 and 2-5. The length is mixed in because "a" and "aa" would otherwise
    // load the same values.
    std::uint64_t a = 0, b = 0;
    if (n >= 8) {
      a = Load8(p);
      b = Load8(p + n - 8);
    } else if (n >= 4) {
      a = Load4(p);
      b = Load4(p + n - 4);
    } else if (n > 0) {
      a = (static_cast<std::uint64_t>(static_cast<unsigned char>(p[0])) << 16) |
          (static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8) | static_cast<unsigned char>(p[n - 1]);
    }
    return Mix(a ^ n, b);
  }
  std::uint64_t h = n;
  // A name of 40 bytes takes two rounds and leaves n = 8 with p at 32; the final loads then read
  // bytes 24-31 and 32-39. Reaching back before p is allowed because at least 16 bytes were
  // consumed.
  while (n > 16) {
    h = Mix(Load8(p) ^ h, Load8(p + 8));
    p += 16;
    n -= 16;
  }
  return Mix(Load8(p + n - 16) ^ h, Load8(p + n - 8));  // the last 16 bytes, overlapping
}

}  // namespace

void LuaModuleSet::Reserve(std::size_t entries) {
  if (entries <= capacity_) return;
  // The limit is 2^30 - 1 entries, so doubling the count and rounding up to a power of two in
  // ReserveSlots still fits 32 bits.
  if (entries > std::numeric_limits<std::uint32_t>::max() / 4) throw std::length_error("too many Lua modules");
  auto grown = std::make_unique_for_overwrite<Entry[]>(entries);  // written as they come
  // Copies up to staged_, not size_, so that entries still waiting for the index survive the
  // growth.
  std::copy_n(entries_.get(), staged_, grown.get());
  entries_ = std::move(grown);
  capacity_ = static_cast<std::uint32_t>(entries);
}

void LuaModuleSet::ReserveSlots(std::uint32_t entries) const {
  // 5 entries double to 10 and round up to 16 slots. A power of two lets mask_ replace a modulo,
  // and the slots left free guarantee that each probe loop ends.
  const std::uint32_t slots = std::bit_ceil(std::max<std::uint32_t>(entries * 2, 8));
  if (slots_ && slots <= mask_ + 1) return;
  slots_ = std::make_unique<Slot[]>(slots);  // zeroed: every slot free
  mask_ = slots - 1;
  // The new table starts empty, so the indexed entries are placed again from their stored tags,
  // without hashing the names anew.
  for (std::uint32_t i = 0; i < size_; ++i) Place(i);
}

void LuaModuleSet::Place(std::uint32_t i) const {
  // Names already indexed are distinct, so a free slot is searched without comparing names.
  std::uint32_t at = entries_[i].tag & mask_;
  while (slots_[at].entry != 0) at = (at + 1) & mask_;
  slots_[at] = Slot{entries_[i].tag, i + 1};
}

void LuaModuleSet::Pend(std::uint32_t end) {
  staged_ = end;
  // When nothing was staged the flag stays as it is, and lookups keep their short path.
  if (staged_ > size_) pending_.store(true, std::memory_order_release);
}

void LuaModuleSet::IndexPendingNow() const {
  // Lookups on several threads may find the index missing at once; one builds it.
  static std::mutex building;
  // The mutex is shared by all sets, so two sets being indexed at once wait for each other. A
  // thread that waited checks the flag again and finds the work done.
  std::lock_guard lock(building);
  if (!pending_.load(std::memory_order_relaxed)) return;
  // Index does not grow the table, so the slots must be there first. staged_ still counts
  // duplicates and is therefore an upper bound.
  ReserveSlots(staged_);
  Index(staged_);
  // The flag falls last, with release order: a reader that sees it down also sees the finished
  // entries and slots.
  pending_.store(false, std::memory_order_release);
}

void LuaModuleSet::Index(std::uint32_t end) const {
  // Hashing first, in one sweep over the names, lets the placing sweep fetch slots ahead.
  constexpr std::uint32_t kAhead = 8;
  for (std::uint32_t i = size_; i < end; ++i) {
    entries_[i].tag = static_cast<std::uint32_t>(HashName({entries_[i].name, entries_[i].nameSize}) >> 32);
  }
  for (std::uint32_t i = size_; i < end; ++i) {
    if (i + kAhead < end) __builtin_prefetch(&slots_[entries_[i + kAhead].tag & mask_], 1);
    // Taken as a copy, because kept entries move down over the gaps that duplicates leave. With
    // names A, B, A, C the second A only replaces the body of entry 0, and C moves from index 3 to
    // 2.
    const Entry staged = entries_[i];
    std::uint32_t at = staged.tag & mask_;
    for (;; at = (at + 1) & mask_) {
      const Slot slot = slots_[at];
      if (slot.entry == 0) break;
      // The tag rules out most other names without touching their bytes; equal tags still need the
      // full comparison below.
      if (slot.tag != staged.tag) continue;
      Entry& entry = entries_[slot.entry - 1];
      if (std::string_view(entry.name, entry.nameSize) == std::string_view(staged.name, staged.nameSize)) {
        entry.body = staged.body;
        entry.bodySize = staged.bodySize;
        break;
      }
    }
    // The loop ends either at a free slot or at the replaced entry, and an occupied slot tells the
    // second case.
    if (slots_[at].entry != 0) continue;  // replaced
    entries_[size_] = staged;
    // size_ is raised first, so the slot gets the index plus one, as 0 means free.
    slots_[at] = Slot{staged.tag, ++size_};
  }
  // Gives the places of merged duplicates back for later entries.
  staged_ = size_;
}

void LuaModuleSet::Set(std::string_view name, std::string_view body) {
  if (name.size() > std::numeric_limits<std::uint32_t>::max() || body.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("Lua module larger than 4 GiB");
  // Earlier staged entries must be indexed before this one, so that the newest body wins and size_
  // is the next place to write.
  IndexPending();
  if (size_ == capacity_) Reserve(std::max<std::size_t>(8, std::size_t{capacity_} * 2));
  // Name and body share one allocation and are split again into two views below.
  std::string bytes;
  bytes.reserve(name.size() + body.size());
  bytes.append(name).append(body);
  const std::string_view kept = Keep(bytes);
  Stage(size_, kept.substr(0, name.size()), kept.substr(name.size()));
  // Room in the table has to exist before Index looks for a slot.
  ReserveSlots(size_ + 1);
  Index(size_ + 1);
}

std::optional<std::string_view> LuaModuleSet::Find(std::string_view name) const {
  IndexPending();
  // An empty set may have no slot table, so this test must come before the probing.
  if (size_ == 0) return std::nullopt;
  const std::uint64_t hash = HashName(name);
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  for (std::uint32_t at = tag & mask_;; at = (at + 1) & mask_) {
    const Slot slot = slots_[at];
    // A free slot ends the probe sequence: the name would have been placed here at the latest.
    if (slot.entry == 0) return std::nullopt;
    if (slot.tag != tag) continue;
    const Entry& entry = entries_[slot.entry - 1];
    if (std::string_view(entry.name, entry.nameSize) == name) return std::string_view(entry.body, entry.bodySize);
  }
}

std::string_view LuaModuleSet::Keep(std::string_view bytes) {
  auto copy = std::make_shared_for_overwrite<char[]>(bytes.size());  // written at once
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  storage_.push_back(copy);
  return {copy.get(), bytes.size()};
}

char* LuaModuleSet::KeepUninitialized(std::size_t size) {
  auto bytes = std::make_shared_for_overwrite<char[]>(size);
  // The address is taken before the pointer is moved into storage_. The bytes are indeterminate
  // until the caller fills them.
  char* const data = bytes.get();
  storage_.push_back(std::move(bytes));
  return data;
}

std::string_view LuaModuleSet::Keep(std::string&& bytes) {
  // The string moves to its final place before the view is taken, because a short string can hold
  // its characters inside the object itself. The stored pointer owns the string but points at its
  // characters, so storage_ needs a single element type.
  auto owner = std::make_shared<std::string>(std::move(bytes));
  const std::string_view kept = *owner;
  storage_.push_back(std::shared_ptr<const char[]>(std::move(owner), kept.data()));
  return kept;
}

void LuaFilePack::WriteInt(std::ostream& stream, std::int32_t value) {
  // Shifting the unsigned value writes negative numbers as two's complement; 258 becomes the bytes
  // 2, 1, 0, 0.
  const auto v = static_cast<std::uint32_t>(value);
  const char bytes[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                         static_cast<char>((v >> 16) & 0xff), static_cast<char>((v >> 24) & 0xff)};
  stream.write(bytes, 4);
}

// Once one byte is missing the later ones are too, so a short read ends with the sign bit set and
// the result is negative.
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

// A missing byte makes the result negative here as well: a lone byte 5 reads as 0xFF05, which is
// -251.
std::int16_t LuaFilePack::ReadShort(LuaPackStream& stream) {
  std::uint32_t v = static_cast<std::uint32_t>(stream.ReadByte());
  v |= static_cast<std::uint32_t>(stream.ReadByte()) << 8;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xffff));
}

void LuaFilePack::WriteString(std::ostream& stream, std::string_view text) {
  // A length of 32768 would read back as -32768. The message quotes at most 64 bytes of the name.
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
  const std::string_view bytes(reinterpret_cast<const char*>(packFile.data()), packFile.size());
  const std::int32_t count = EntryCount(bytes);
  // Leaving here adds no storage to the set. A positive count also proves that the pack has its 4
  // leading bytes, which UnpackKept relies on when it subtracts 4 from the size.
  if (count <= 0) return;
  // The set keeps one copy of the pack; the entries are views into it.
  UnpackKept(bytes, result.KeepUninitialized(bytes.size()), count, result);
}

void LuaFilePack::Unpack(std::string&& packFile, LuaModuleSet& result) {
  const std::int32_t count = EntryCount(packFile);
  if (count <= 0) return;
  const std::string_view kept = result.Keep(std::move(packFile));
  UnpackKept(kept, nullptr, count, result);
}

std::int32_t LuaFilePack::EntryCount(std::string_view pack) {
  LuaPackStream stream(std::span(reinterpret_cast<const std::uint8_t*>(pack.data()), pack.size()));
  return ReadInt(stream);
}

// The division by 6 counts the two length fields of an entry with empty name and body: a 64-byte
// pack reserves at most 10 entries, whatever its count says.
void LuaFilePack::UnpackKept(std::string_view pack, char* copy, std::int32_t count, LuaModuleSet& result) {
  // Every entry takes at least 6 bytes, which bounds what a damaged count can reserve.
  result.Reserve(result.staged_ + std::min<std::size_t>(static_cast<std::size_t>(count), (pack.size() - 4) / 6));
  // The entries are read in one sweep over the pack and staged behind the set's entries; the
  // first lookup indexes them. Each entry's place follows from the lengths before it, so the
  // sweep is one chain of dependent loads, each of which must hit the nearest cache. A copy is
  // made a small chunk at a time just ahead of the entry being read, which brings the entry's
  // bytes in; without a copy they are fetched ahead.
  constexpr std::ptrdiff_t kPrefetchAhead = 1024;
  constexpr std::size_t kChunk = 4 * 1024;
  const char* const base = pack.data();
  const char* const end = base + pack.size();
  // Lengths are read from base, while the stored views point into kept, the bytes that the set
  // owns.
  const char* const kept = copy ? copy : base;
  // Fetched after Reserve, which may have replaced the array.
  LuaModuleSet::Entry* const out = result.entries_.get();
  std::uint32_t staged = result.staged_;
  std::size_t copied = copy ? 0 : pack.size();
  const char* p = base + 4;
  std::int32_t i = 0;
  for (; i < count; ++i) {
    if (!copy) __builtin_prefetch(p + std::min(kPrefetchAhead, end - p));
    const auto at = static_cast<std::size_t>(p - base);
    // Copying resumes at copied, not at the current entry, so a large body that was jumped over
    // leaves no gap. The first chunk starts at 0 and takes the count along.
    if (at + 64 > copied) {
      const std::size_t upTo = std::min(at + kChunk, pack.size());
      std::memcpy(copy + copied, base + copied, upTo - copied);
      copied = upTo;
    }
    // A length with a byte missing, or with its sign bit set, is no length; the entry that
    // fails any check is examined again below for the message.
    const auto left = static_cast<std::size_t>(end - p);
    const std::int32_t nameLength = left >= 2 ? static_cast<std::int16_t>(LoadLe16(p)) : -1;
    // Passing this test means left is at least nameLength + 6, so the subtraction in the body
    // check cannot wrap below zero.
    if (nameLength < 0 || left - 2 < static_cast<std::size_t>(nameLength) + 4) break;
    const auto bodyLength = static_cast<std::int32_t>(LoadLe32(p + 2 + nameLength));
    if (bodyLength < 0 || left - 6 - static_cast<std::size_t>(nameLength) < static_cast<std::size_t>(bodyLength)) break;
    // For an entry at offset 4 with a 3-byte name, the name starts at 6, the body length at 9 and
    // the body at 13; with a 5-byte body the next entry starts at 18.
    out[staged++] = LuaModuleSet::Entry{kept + (at + 2), kept + (at + 6 + static_cast<std::size_t>(nameLength)),
                                        static_cast<std::uint32_t>(nameLength), static_cast<std::uint32_t>(bodyLength), 0};
    p += 6 + nameLength + bodyLength;
  }
  // Bodies staged above can reach past the last chunk copied, so the rest must follow even when
  // the loop stopped at a damaged entry.
  if (copied < pack.size()) std::memcpy(copy + copied, base + copied, pack.size() - copied);
  result.Pend(staged);  // what came before any damage stays
  if (i == count) return;

  // Captures p by reference, so each message reports the offset reached at that moment.
  const auto offset = [&] { return std::to_string(p - base); };
  const std::string where = " (" + EntryLabel(i) + " of " + std::to_string(count) + ")";
  // The checks are repeated one at a time, in the order of the fields, so that the message names
  // the first one that fails.
  const std::int16_t nameLength = end - p >= 2 ? static_cast<std::int16_t>(LoadLe16(p)) : std::int16_t{-1};
  if (nameLength < 0) throw LuaPackError("damaged Lua pack: name length missing at offset " + offset() + where);
  p += 2;
  if (end - p < nameLength) throw LuaPackError("damaged Lua pack: name cut short at offset " + offset() + where);
  const std::string name(p, static_cast<std::size_t>(nameLength));
  p += nameLength;
  const std::int32_t bodyLength = end - p >= 4 ? static_cast<std::int32_t>(LoadLe32(p)) : -1;
  if (bodyLength < 0) throw LuaPackError("damaged Lua pack: body length of '" + name + "' (" + EntryLabel(i) + ") missing");
  p += 4;
  // A cut download must never run half a module.
  throw LuaPackError("damaged Lua pack: body of '" + name + "' (" + EntryLabel(i) + ") is cut short: " +
                     std::to_string(end - p) + " of " + std::to_string(bodyLength) + " bytes");
}

void LuaFilePack::Pack(const std::filesystem::path& sourcePath, const std::filesystem::path& destFilePath) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(sourcePath)) {
    const std::string fileName = entry.path().filename().string();
    // The cheap name tests come before the file type test, which may have to ask the file system.
    if (fileName.size() >= kSourceSuffix.size() && fileName.ends_with(kSourceSuffix) && entry.is_regular_file()) {
      files.push_back(entry.path());
    }
  }
  // Name order, so that the same sources always give the same pack bytes.
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });

  // Opened after the listing, so a folder that cannot be read leaves an existing pack untouched.
  std::ofstream out(destFilePath, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + destFilePath.string());
  WriteInt(out, static_cast<std::int32_t>(files.size()));
  for (const fs::path& file : files) {
    const std::string fileName = file.filename().string();
    WriteString(out, std::string_view(fileName).substr(0, fileName.size() - kSourceSuffix.size()));
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    // The body is read whole because its length has to be written in front of it.
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + file.string());
    if (body.size() > static_cast<std::size_t>(INT32_MAX)) throw std::runtime_error("Lua file too large: " + file.string());
    WriteInt(out, static_cast<std::int32_t>(body.size()));
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
  }
  // Flushing pushes buffered bytes out, so that a late write error shows in the stream state. That
  // state persists, so the one test below also catches failures of earlier writes.
  out.flush();
  if (!out) throw std::runtime_error("cannot write " + destFilePath.string());
}

}  // namespace vorlan
