/*
 * Checks the binary pack format from both sides, and the LuaModuleSet that packs are unpacked
 * into. A pack is a 32-bit entry count followed by entries of 16-bit name length, name, 32-bit
 * body length and body, with the low byte first. Some tests go through Pack and real files, others
 * build the bytes by hand to get duplicates, cuts and bad counts that a folder cannot give.
 * Unpacking adds to a set, so later packs are layered over earlier ones, and the set must keep its
 * bytes through copies, moves and the loss of the source buffer.
 */
#include "host/lua/lua_file_pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using vorlan::LuaFilePack;
using vorlan::LuaModuleSet;
using vorlan::LuaPackError;

// Binary mode here and in WriteAll keeps line ends and zero bytes untouched, which the
// byte-for-byte comparisons need. A file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void WriteAll(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Builds a plain pack by hand from (name, body) entries.
std::string PackOf(std::initializer_list<std::pair<std::string, std::string>> entries) {
  // Duplicate names are written as given, in order, which a folder of files could not produce.
  std::ostringstream out;
  LuaFilePack::WriteInt(out, static_cast<std::int32_t>(entries.size()));
  for (const auto& [name, body] : entries) {
    LuaFilePack::WriteString(out, name);
    LuaFilePack::WriteInt(out, static_cast<std::int32_t>(body.size()));
    out << body;
  }
  return out.str();
}

class LuaFilePackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name is part of the path, so tests running side by side do not share a folder.
    // Leftovers of an earlier run are removed before the folder is made.
    dir = fs::temp_directory_path() / ("lua_pack_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "src");
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(LuaFilePackTest, EmptyFolderGivesFourZeroBytes) {
  LuaFilePack::Pack(dir / "src", dir / "out.bytes");
  const std::string pack = ReadAll(dir / "out.bytes");
  EXPECT_EQ(pack, std::string(4, '\0'));
  // The set starts with an entry to show that unpacking adds to what is there and does not clear
  // it.
  LuaModuleSet set{{"kept", "x"}};
  LuaFilePack::Unpack(pack, set);
  EXPECT_EQ(set, (LuaModuleSet{{"kept", "x"}}));
}

TEST_F(LuaFilePackTest, PackWritesTopLevelLuaBytesFilesByteForByte) {
  // The module name is the file name without ".lua.bytes"; its dots are kept as they are.
  WriteAll(dir / "src" / "UI.Main.MainWindow.lua.bytes", "return 1");
  WriteAll(dir / "src" / "Empty.lua.bytes", "");
  WriteAll(dir / "src" / "notes.lua", "not packed");
  fs::create_directories(dir / "src" / "sub");
  WriteAll(dir / "src" / "sub" / "Deep.lua.bytes", "not packed either");
  LuaFilePack::Pack(dir / "src", dir / "out.bytes");

  using namespace std::string_literals;
  // The s suffix keeps the zero bytes, which would otherwise end the string. The literals are
  // split because a hex escape takes all hex digits after it: "\x00Empty" would swallow the E. The
  // lengths are 0x05 for "Empty", 0x12 (18) for "UI.Main.MainWindow" and 8 for "return 1".
  const std::string expected = "\x02\x00\x00\x00"s            // two entries, in name order
                               "\x05\x00"s "Empty" "\x00\x00\x00\x00"s
                               "\x12\x00"s "UI.Main.MainWindow" "\x08\x00\x00\x00"s "return 1";
  EXPECT_EQ(ReadAll(dir / "out.bytes"), expected);

  LuaModuleSet set;
  LuaFilePack::Unpack(ReadAll(dir / "out.bytes"), set);
  EXPECT_EQ(set, (LuaModuleSet{{"Empty", ""}, {"UI.Main.MainWindow", "return 1"}}));
}

TEST_F(LuaFilePackTest, NonAsciiNameRoundTripsWithItsByteLength) {
  const std::string name = "UI.Fen\xC3\xAAtre.\xE5\x9C\xB0\xE5\x9B\xBE";  // "Fenêtre", "地图"
  WriteAll(dir / "src" / (name + ".lua.bytes"), "-- \xE2\x9C\x93");
  LuaFilePack::Pack(dir / "src", dir / "out.bytes");
  const std::string pack = ReadAll(dir / "out.bytes");
  // Bytes 0 to 3 are the count, so byte 4 is the low byte of the name length. The name has 13
  // characters but takes 18 bytes in UTF-8, and 18 is what must be stored.
  EXPECT_EQ(static_cast<unsigned char>(pack[4]), name.size());  // bytes, not characters
  LuaModuleSet set;
  LuaFilePack::Unpack(pack, set);
  EXPECT_EQ(set.Find(name), "-- \xE2\x9C\x93");
}

TEST_F(LuaFilePackTest, LaterDuplicateWins) {
  LuaModuleSet set;
  LuaFilePack::Unpack(PackOf({{"A", "first"}, {"B", "b"}, {"A", "second"}}), set);
  EXPECT_EQ(set, (LuaModuleSet{{"A", "second"}, {"B", "b"}}));
}

TEST_F(LuaFilePackTest, UpdatePackReplacesOnlyItsOwnNames) {
  LuaModuleSet set;
  LuaFilePack::Unpack(PackOf({{"Main", "base main"}, {"UI.Shop", "base shop"}, {"Util", "base util"}}), set);
  // Of the four names left, only "UI.Shop" is in both packs and changes its body; "Main" and
  // "Util" are untouched and "UI.Event" is added.
  LuaFilePack::Unpack(PackOf({{"UI.Shop", "new shop"}, {"UI.Event", "new event"}}), set);
  EXPECT_EQ(set, (LuaModuleSet{{"Main", "base main"},
                               {"UI.Shop", "new shop"},
                               {"Util", "base util"},
                               {"UI.Event", "new event"}}));
}

TEST_F(LuaFilePackTest, ShortOrNegativeCountMeansNoEntries) {
  // The explicit lengths keep the zero bytes in the strings. Three bytes 01 00 00 must not pass
  // for a count of 1, and four ff bytes read as -1.
  for (const std::string& pack : {std::string(), std::string("\x01", 1), std::string("\x01\x00\x00", 3),
                                 std::string("\xff\xff\xff\xff", 4)}) {
    LuaModuleSet set;
    EXPECT_NO_THROW(LuaFilePack::Unpack(pack, set)) << pack.size();
    EXPECT_TRUE(set.empty());
  }
}

TEST_F(LuaFilePackTest, CutPackIsRefusedNamingTheEntryAndKeepsEarlierEntries) {
  const std::string full = PackOf({{"Good", "return 'ok'"}, {"Game.Battle", "return 'battle'"}});
  // Count 4, name length 2, "Good" 4, body length 4 and "return 'ok'" 11: the second entry starts
  // at byte 25.
  const std::size_t second = 4 + 2 + 4 + 4 + 11;  // start of the second entry
  struct Cut {
    std::size_t length;
    const char* mentions;
  };
  // Until the name has been read in full the error can give only the entry's position; after that
  // it quotes the name. "Game.Battle" is 11 bytes and its body 15, so the fifth cut leaves 5 of 15
  // body bytes.
  const Cut cuts[] = {
      {second, "entry 2 of 2"},                           // right after the first entry
      {second + 1, "entry 2 of 2"},                       // inside the name length
      {second + 2 + 4, "entry 2 of 2"},                   // inside the name
      {second + 2 + 11 + 2, "'Game.Battle'"},             // inside the body length
      {second + 2 + 11 + 4 + 5, "'Game.Battle' (entry 2) is cut short: 5 of 15 bytes"},  // inside the body
      {full.size() - 1, "'Game.Battle'"},
  };
  for (const Cut& cut : cuts) {
    LuaModuleSet set;
    try {
      LuaFilePack::Unpack(std::string_view(full).substr(0, cut.length), set);
      ADD_FAILURE() << "accepted a pack cut at " << cut.length;
    } catch (const LuaPackError& e) {
      EXPECT_NE(std::string(e.what()).find(cut.mentions), std::string::npos) << cut.length << ": " << e.what();
    }
    // Entries read before the damage stay in the set, so a caller that catches the error still
    // holds the earlier modules.
    EXPECT_EQ(set, (LuaModuleSet{{"Good", "return 'ok'"}})) << cut.length;
  }
  LuaModuleSet set;
  LuaFilePack::Unpack(full, set);
  EXPECT_EQ(set.size(), 2u);
}

TEST_F(LuaFilePackTest, ModuleSetKeepsItsBytesWhenThePackAndTheFirstSetAreGone) {
  LuaModuleSet copy;
  {
    auto pack = std::make_unique<std::string>(PackOf({{"Main", "return 1"}, {"UI.Shop", "return 2"}}));
    LuaModuleSet set;
    LuaFilePack::Unpack(*pack, set);
    // Overwriting the pack before freeing it makes a set that still points into it show wrong
    // bytes, where freed memory might happen to keep the right ones.
    std::fill(pack->begin(), pack->end(), '\0');
    pack.reset();
    copy = set;
    LuaModuleSet moved(std::move(set));
    EXPECT_TRUE(set.empty());  // NOLINT(bugprone-use-after-move): a move leaves the set empty
    EXPECT_EQ(moved, copy);
  }
  EXPECT_EQ(copy.Find("Main"), "return 1");
  EXPECT_EQ(copy.Find("UI.Shop"), "return 2");
  // "UI" is only the start of a stored name; a lookup must match the whole name.
  EXPECT_EQ(copy.Find("UI"), std::nullopt);

  // A set moved or copied before its first lookup carries what it unpacked.
  LuaModuleSet unread;
  // The duplicate is still unresolved here, since nothing has been looked up yet. The copy and the
  // moved set must each settle it by themselves: one module, with the later body.
  LuaFilePack::Unpack(PackOf({{"Main", "return 3"}, {"Main", "return 4"}}), unread);
  const LuaModuleSet unreadCopy = unread;
  LuaModuleSet unreadMoved(std::move(unread));
  for (const LuaModuleSet* s : std::array<const LuaModuleSet*, 2>{&unreadCopy, &unreadMoved}) {
    EXPECT_EQ(s->size(), 1u);
    EXPECT_EQ(s->Find("Main"), "return 4");
  }
}

// Enough names to grow the index several times, with replacements from a second pack and from
// Set, checked against a plain map.
TEST_F(LuaFilePackTest, ManyModulesGrowReplaceAndIterateLikeAMap) {
  std::ostringstream base, update;
  constexpr int kBase = 5000, kUpdate = 3000;
  std::map<std::string, std::string> expected;
  LuaFilePack::WriteInt(base, kBase);
  for (int i = 0; i < kBase; ++i) {
    const std::string name = "Game.M" + std::to_string(i), body = "return " + std::to_string(i);
    LuaFilePack::WriteString(base, name);
    LuaFilePack::WriteInt(base, static_cast<std::int32_t>(body.size()));
    base << body;
    expected[name] = body;
  }
  LuaFilePack::WriteInt(update, kUpdate);
  for (int i = 0; i < kUpdate; ++i) {  // every other name replaces a base module, the rest are new
    // i = 2 gives Game.M4, a base module, and i = 3 gives Game.M5006, a new one. Even i from 2500
    // on also pass the end of the base: 2500 gives Game.M5000. Even i give multiples of 4 and odd
    // i leave a remainder of 2, so no name comes up twice.
    const std::string name = "Game.M" + std::to_string(i * 2 + (i % 2) * kBase), body = "update " + std::to_string(i);
    LuaFilePack::WriteString(update, name);
    LuaFilePack::WriteInt(update, static_cast<std::int32_t>(body.size()));
    update << body;
    expected[name] = body;
  }
  LuaModuleSet set;
  LuaFilePack::Unpack(base.str(), set);
  LuaFilePack::Unpack(update.str(), set);
  for (int i = 0; i < 300; ++i) {
    // Multiples of 3 replace a Game module, the rest add a new name. Game.M12 passes through all
    // three sources: "return 12", then "update 6", then "set 12".
    const std::string name = i % 3 ? "Set." + std::to_string(i) : "Game.M" + std::to_string(i);
    set.Set(name, "set " + std::to_string(i));
    expected[name] = "set " + std::to_string(i);
  }
  const LuaModuleSet copy = set;
  // Changing the original after the copy shows that the two do not share their later edits.
  set.Set("Game.M1", "changed after the copy");

  for (const LuaModuleSet* s : std::array<const LuaModuleSet*, 2>{&copy, &set}) {
    ASSERT_EQ(s->size(), expected.size());
    std::map<std::string, std::string> seen;
    for (const auto& [name, body] : *s) {
      // emplace refuses a name it already holds, so a replaced module that is still visited under
      // its old body fails here.
      EXPECT_TRUE(seen.emplace(name, body).second) << "twice: " << name;
    }
    // Puts the expected body back so that one comparison serves both sets; the changed body is
    // checked after the loop.
    if (s == &set) seen["Game.M1"] = expected["Game.M1"];
    EXPECT_EQ(seen, expected);
    for (const auto& [name, body] : expected) {
      if (s == &copy || name != "Game.M1") {
        EXPECT_EQ(s->Find(name), body) << name;
      }
    }
    // These are near misses: prefixes, a number past the last one used, another letter case, and
    // "Set.0", which never exists because i = 0 goes to Game.M0.
    for (std::string_view missing : {"", "Game", "Game.M", "Game.M99999", "Set.0", "game.m1"}) {
      EXPECT_EQ(s->Find(missing), std::nullopt) << missing;
    }
  }
  EXPECT_EQ(set.Find("Game.M1"), "changed after the copy");
  EXPECT_FALSE(set == copy);
}

TEST_F(LuaFilePackTest, OwningUnpackTakesTheBufferOverEvenWhenItIsDamaged) {
  // The body has to be long: a short string may live inside the string object, and moving it would
  // then put the bytes at a new address.
  std::string pack = PackOf({{"Main", "return 'a fairly long body, far past any short-string buffer'"}, {"Cut", "return 2"}});
  pack.pop_back();
  // The address is noted before the move and used only for comparison; a view inside this range
  // shows that the set took over the buffer itself.
  const char* const bytes = pack.data();
  const std::size_t size = pack.size();
  LuaModuleSet set;
  // The missing last byte damages only "Cut". The set must own the buffer even though the call
  // throws, because "Main" already points into it.
  EXPECT_THROW(LuaFilePack::Unpack(std::move(pack), set), LuaPackError);
  const std::optional<std::string_view> main = set.Find("Main");
  ASSERT_TRUE(main);
  EXPECT_EQ(*main, "return 'a fairly long body, far past any short-string buffer'");
  EXPECT_TRUE(main->data() >= bytes && main->data() < bytes + size) << "the body was copied";
  EXPECT_EQ(set.Find("Cut"), std::nullopt);
}

TEST_F(LuaFilePackTest, NumberReadersTurnMissingBytesNegative) {
  const std::uint8_t bytes[] = {0x34, 0x12, 0x00};
  // Three bytes are one too few for a 32-bit number. The reader reports that with a negative
  // value, not an exception, and a negative count in turn means no entries.
  vorlan::LuaPackStream three(bytes);
  EXPECT_LT(LuaFilePack::ReadInt(three), 0);
  vorlan::LuaPackStream two(std::span(bytes, 2));
  EXPECT_EQ(LuaFilePack::ReadShort(two), 0x1234);
  vorlan::LuaPackStream one(std::span(bytes, 1));
  EXPECT_LT(LuaFilePack::ReadShort(one), 0);

  std::ostringstream out;
  LuaFilePack::WriteShort(out, 0x12345);  // the low 16 bits
  // 0x12345 loses its top digit and becomes 0x2345, written low byte first.
  EXPECT_EQ(out.str(), std::string("\x45\x23", 2));
  // 32768 is one past the largest signed 16-bit value, so a name of that length is refused when
  // writing.
  EXPECT_THROW(LuaFilePack::WriteString(out, std::string(32768, 'x')), std::runtime_error);
}

TEST_F(LuaFilePackTest, PackOfMissingFolderFails) {
  EXPECT_THROW(LuaFilePack::Pack(dir / "absent", dir / "out.bytes"), std::exception);
}

}  // namespace
