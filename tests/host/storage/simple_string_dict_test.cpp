/*
 * Checks a persistent string dictionary against the exact bytes it leaves on disk. Small helpers
 * build the expected image by hand: a 32-bit version, then key length, key, value length and value
 * per entry. A test either writes such an image and loads it through Create, or changes a
 * dictionary and reads the file back. Set changes memory alone until Serialize runs, while Clear,
 * and Remove of a key that is present, write the file themselves. Faults on load or save show up
 * in the captured log rather than as exceptions.
 */
#include "host/storage/simple_string_dict.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "storage_test_support.h"

namespace SQLiteHelper {
namespace {

using vorlan::testing::ReadBytes;
using vorlan::testing::StorageTest;
using vorlan::testing::WriteBytes;

// Writes the lowest byte first whatever the host's byte order, so 7 becomes 07 00 00 00. The cast
// to unsigned makes the shifts plain for negative input: -1 becomes four 0xff bytes, which the
// damaged-file cases use as a bad length.
std::string Int32(std::int32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xff);
  return out;
}

// Lengths count bytes, not characters. Entry("a", "b") takes 4 + 1 + 4 + 1 = 10 bytes.
std::string Entry(const std::string& key, const std::string& value) {
  return Int32(static_cast<std::int32_t>(key.size())) + key + Int32(static_cast<std::int32_t>(value.size())) + value;
}

// Copies the pairs in iteration order into a vector, so that a comparison checks the order of
// entries as well as their content.
std::vector<std::pair<std::string, std::string>> Entries(SimpleStringDict& dict) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [k, v] : dict.GetDataDict()) out.emplace_back(k, v);
  return out;
}

class SimpleStringDictTest : public StorageTest {};

TEST_F(SimpleStringDictTest, SavesTheFileFormatByteForByte) {
  auto dict = SimpleStringDict::Create("d.bin");
  EXPECT_EQ(dict->formatVersion(), 1);
  EXPECT_TRUE(dict->IsEmpty());
  dict->Set("a", "b");
  dict->Set("key", "");
  dict->Set("a", "second");  // replacing keeps the place
  dict->Serialize();
  // The image is 30 bytes: 4 for the version, 15 for "a" with "second" and 11 for "key" with its
  // empty value, which still writes a zero length.
  EXPECT_EQ(ReadBytes(DataFile("d.bin")), Int32(1) + Entry("a", "second") + Entry("key", ""));
}

TEST_F(SimpleStringDictTest, VersionOnlyFileLoadsEmptyWithThatVersion) {
  // Version 7 shows that the loader keeps the number it finds instead of resetting it to 1.
  for (std::int32_t version : {1, 7}) {
    WriteBytes(DataFile("v.bin"), Int32(version));
    auto dict = SimpleStringDict::Create("v.bin");
    EXPECT_TRUE(dict->IsEmpty());
    EXPECT_EQ(dict->formatVersion(), version);
    EXPECT_TRUE(std::filesystem::exists(DataFile("v.bin")));
  }
  // A damaged file loads empty as well, so the silent log and the surviving file are what tell
  // this valid case apart.
  EXPECT_EQ(log.Count("[File][SimpleStringDict]"), 0);
}

TEST_F(SimpleStringDictTest, RepeatedKeyKeepsTheLaterValue) {
  WriteBytes(DataFile("r.bin"), Int32(1) + Entry("k", "old") + Entry("x", "1") + Entry("k", "new"));
  auto dict = SimpleStringDict::Create("r.bin");
  // "k" takes its value from the third entry but stays in first place, the same rule that Set
  // follows for a key it already holds.
  EXPECT_EQ(Entries(*dict), (std::vector<std::pair<std::string, std::string>>{{"k", "new"}, {"x", "1"}}));
}

TEST_F(SimpleStringDictTest, DamagedFileLoadsEmptyIsDeletedAndLogged) {
  // A whole entry ahead of the damage shows that entries already parsed are dropped too, not kept
  // as a partial result.
  const std::string good = Int32(1) + Entry("first", "entry");
  // The lengths and the bytes behind them disagree on purpose. "cut inside key" announces 5 bytes
  // and supplies 2; "overlong length" announces 0x7fffffff bytes with 3 left, so a length has to
  // be held against what remains of the file.
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"cut version", Int32(1).substr(0, 3)},
      {"cut key length", good + Int32(3).substr(0, 2)},
      {"cut inside key", good + Int32(5) + "ab"},
      {"missing value length", good + Int32(2) + "ab"},
      {"cut inside value", good + Int32(2) + "ab" + Int32(4) + "xyz"},
      {"negative key length", good + Int32(-1) + "abcd"},
      {"negative value length", good + Int32(1) + "a" + Int32(-5)},
      {"overlong length", good + Int32(0x7fffffff) + "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Without this, messages from earlier cases would add to the counts of exactly one below.
    log.Clear();
    WriteBytes(DataFile("cut.bin"), c.bytes);
    auto dict = SimpleStringDict::Create("cut.bin");
    EXPECT_TRUE(dict->IsEmpty());
    EXPECT_EQ(dict->formatVersion(), 1);
    EXPECT_FALSE(std::filesystem::exists(DataFile("cut.bin")));
    EXPECT_EQ(log.Count("[File][SimpleStringDict]parse file cut.bin exception: "), 1);
    EXPECT_EQ(log.Count("; fileContent: "), 1);
  }
}

TEST_F(SimpleStringDictTest, UnreadableFileIsDeletedAndLogged) {
  // A directory exists at the path but cannot be read as a file. That leads to the "read file"
  // message instead of the "parse file" one, and the entry is still removed.
  std::filesystem::create_directories(DataFile("dir.bin"));
  auto dict = SimpleStringDict::Create("dir.bin");
  EXPECT_TRUE(dict->IsEmpty());
  EXPECT_TRUE(log.Has("[File][SimpleStringDict]read file dir.bin exception: "));
  EXPECT_FALSE(std::filesystem::exists(DataFile("dir.bin")));
}

TEST_F(SimpleStringDictTest, NonAsciiKeysAndValuesRoundTripAsUtf8) {
  // From C++20 on, u8 literals are made of char8_t, which std::string does not accept, hence the
  // cast.
  const std::string key = reinterpret_cast<const char*>(u8"\u5cf6\u306e\u540d\u524d");
  // The value is 10 code points but 15 bytes, so a length counted in characters would break the
  // image.
  const std::string value = reinterpret_cast<const char*>(u8"Stra\u00dfe \U0001F3DD \u0436");
  {
    auto dict = SimpleStringDict::Create("u.bin");
    dict->Set(key, value);
    dict->Serialize();
  }
  EXPECT_EQ(ReadBytes(DataFile("u.bin")), Int32(1) + Entry(key, value));
  auto dict = SimpleStringDict::Create("u.bin");
  EXPECT_EQ(dict->Get(key), value);
}

TEST_F(SimpleStringDictTest, SetIsSavedOnlyBySerialize) {
  auto dict = SimpleStringDict::Create("s.bin");
  dict->Set("k", "v");
  // A second instance of the same name reads the disk, so it cannot see what the first holds in
  // memory.
  EXPECT_FALSE(SimpleStringDict::Create("s.bin")->HasKey("k"));
  dict->Serialize();
  auto reloaded = SimpleStringDict::Create("s.bin");
  EXPECT_TRUE(reloaded->HasKey("k"));
  EXPECT_EQ(reloaded->Get("k"), "v");
  // An absent key reads as an empty string, just like a key stored with an empty value; HasKey
  // tells the two apart.
  EXPECT_EQ(reloaded->Get("absent"), "");
}

TEST_F(SimpleStringDictTest, RemoveOfAbsentKeyDoesNotRewriteTheFile) {
  auto dict = SimpleStringDict::Create("rm.bin");
  dict->Set("k", "v");
  dict->Serialize();
  // A different image on disk shows whether the file was written again.
  const std::string marker = Int32(1) + Entry("on", "disk");
  WriteBytes(DataFile("rm.bin"), marker);
  dict->Remove("absent");
  EXPECT_EQ(ReadBytes(DataFile("rm.bin")), marker);
  // The save writes the dictionary's own memory, now empty, and does not merge with the file: the
  // marker entry vanishes and the 4 version bytes remain.
  dict->Remove("k");
  EXPECT_EQ(ReadBytes(DataFile("rm.bin")), Int32(1));
}

TEST_F(SimpleStringDictTest, ClearEmptiesAndSaves) {
  auto dict = SimpleStringDict::Create("c.bin");
  dict->Set("a", "1");
  dict->Serialize();
  dict->Clear();
  EXPECT_TRUE(dict->IsEmpty());
  // No Serialize call comes before this, so the write was made by Clear.
  EXPECT_EQ(ReadBytes(DataFile("c.bin")), Int32(1));
}

TEST_F(SimpleStringDictTest, FailedSaveLeavesThePreviousFileWhole) {
  auto dict = SimpleStringDict::Create("big.bin");
  dict->Set("small", "entry");
  dict->Serialize();
  const std::string saved = ReadBytes(DataFile("big.bin"));

  // 64 KiB is far above the 4 KiB limit set below, so the save has to fail part of the way
  // through.
  dict->Set("large", std::string(64 * 1024, 'x'));
  // Writes beyond 4 KiB fail with EFBIG while the limit holds.
  struct sigaction ignore {};
  // By default SIGXFSZ ends the process; ignored, it lets the write return an error that the code
  // under test can handle.
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Lowering the soft limit alone leaves the hard limit in place, so the old value can be set
  // again without privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  dict->Serialize();
  // The limit holds for the whole process, so it is lifted before the checks and their output.
  setrlimit(RLIMIT_FSIZE, &old);
  sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_TRUE(log.Has("[File][SimpleStringDict]parse file big.bin exception: "));
  EXPECT_EQ(ReadBytes(DataFile("big.bin")), saved);
  // Any other name here would be a temporary file that the failed save did not remove.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "data")) {
    EXPECT_EQ(entry.path().filename(), "big.bin") << "left behind: " << entry.path();
  }
  EXPECT_EQ(SimpleStringDict::Create("big.bin")->Get("small"), "entry");
}

TEST_F(SimpleStringDictTest, LoadingRemovesTemporaryFilesOfUnfinishedSaves) {
  WriteBytes(DataFile("d.bin"), Int32(1) + Entry("k", "v"));
  const std::string stale = "d.bin.tmp2147483646_0";  // its writer is gone
  // The number after ".tmp" is matched against running processes. The parent of this test is
  // alive, so its file may belong to a save still under way and must stay.
  const std::string live = "d.bin.tmp" + std::to_string(::getppid()) + "_0";
  WriteBytes(DataFile(stale), Int32(1));
  WriteBytes(DataFile(live), Int32(1));
  auto dict = SimpleStringDict::Create("d.bin");
  EXPECT_EQ(dict->Get("k"), "v");
  EXPECT_FALSE(std::filesystem::exists(DataFile(stale)));
  EXPECT_TRUE(std::filesystem::exists(DataFile(live)));
  EXPECT_TRUE(log.Has("[File][SimpleStringDict]removed 1 temporary file(s) of an unfinished save of d.bin"));
}

TEST_F(SimpleStringDictTest, JsonConversion) {
  auto dict = SimpleStringDict::Create("j.bin");
  dict->Set("b", "2");
  // The two escaped bytes are one UTF-8 letter. ToJson passes them through as they are, escapes
  // the quote, and lists "b" before "a" as they were set.
  dict->Set("a", "quote \" and \xc3\xa4");
  EXPECT_EQ(dict->ToJson(), "{\"b\":\"2\",\"a\":\"quote \\\" and \xc3\xa4\"}");

  EXPECT_TRUE(dict->FromJson("{\"x\":\"1\",\"y\":\"\"}"));
  // "b" and "a" are gone: FromJson replaces the content instead of merging into it.
  EXPECT_EQ(Entries(*dict), (std::vector<std::pair<std::string, std::string>>{{"x", "1"}, {"y", ""}}));
  EXPECT_TRUE(dict->FromJson(""));
  EXPECT_TRUE(dict->IsEmpty());

  for (const char* bad : {"{\"x\":", "[\"x\"]", "{\"x\":1}", "nonsense"}) {
    // Refilled on each pass, so the empty dictionary afterwards shows that a refused text clears
    // the old content too.
    dict->Set("keep", "me");
    EXPECT_FALSE(dict->FromJson(bad)) << bad;
    EXPECT_TRUE(dict->IsEmpty()) << bad;
  }
  EXPECT_FALSE(std::filesystem::exists(DataFile("j.bin")));  // none of this saves
}

}  // namespace
}  // namespace SQLiteHelper
