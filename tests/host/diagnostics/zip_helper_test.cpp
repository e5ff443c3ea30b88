/*
 * Exercises ZipHelper on archives built directly with libzip, so that names and entry types an
 * ordinary packer would not produce can be fed to UnZip, and on CreateZip's own output. The
 * fixture nests its working folder two levels deep and compares whole directory listings, which
 * makes stray or leftover files visible. Unpacking is expected to be all or nothing: an archive
 * with one bad entry leaves the target as it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/diagnostics/zip_helper.h"
#include "tests/fixtures/engine_fixture.h"

namespace fs = std::filesystem;

namespace {

struct ZipEntry {
  std::string name;
  std::string bytes;
  bool link = false;  // a symbolic-link entry whose bytes are the link's target
};

// Writes an archive with libzip, names taken as given.
void WriteZip(const fs::path& file, const std::vector<ZipEntry>& entries) {
  int error = 0;
  // ZIP_TRUNCATE discards an existing archive at that path, which lets one test call this
  // repeatedly on the same file.
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  for (const auto& e : entries) {
    // The last argument 0 leaves the buffer with the caller; libzip reads it when zip_close writes
    // the archive, so entries has to stay alive until then.
    zip_source_t* src = zip_source_buffer(z, e.bytes.data(), e.bytes.size(), 0);
    const zip_int64_t index =
        e.name.ends_with("/") ? zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_RAW) : zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_RAW);
    // zip_file_add takes over the source, but zip_dir_add is never given it, so for a folder entry
    // it is freed here.
    if (e.name.ends_with("/")) zip_source_free(src);
    ASSERT_GE(index, 0) << e.name << ": " << zip_strerror(z);
    // For Unix archives the upper 16 bits of the external attributes hold the file mode, which is
    // where an unpacker finds S_IFLNK.
    if (e.link)
      zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
  }
  ASSERT_EQ(zip_close(z), 0);
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// Every path below dir (relative, generic), sorted.
std::vector<std::string> Tree(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    out.push_back(e.path().lexically_relative(dir).generic_string() + (e.is_directory() ? "/" : ""));
  // Directory iteration has no defined order, so the listing is sorted before tests compare it
  // with literals.
  std::sort(out.begin(), out.end());
  return out;
}

class ZipHelperTest : public ::testing::Test {
 protected:
  vorlan::testing::TempDir dir;
  vorlan::testing::LogCapture log;
  // Two levels below the temporary directory, so an entry such as ../x escaping from Lua would
  // land at work/inside/x, still within the tree that ExpectNothingWritten lists.
  fs::path Root() { return dir.path() / "work" / "inside"; }
  fs::path Archive() { return dir.path() / "work" / "inside" / "Lua.zip"; }
  fs::path Target() { return dir.path() / "work" / "inside" / "Lua"; }
  void SetUp() override { fs::create_directories(Root()); }
  // Only the archive (and nothing else) is in the whole temporary tree.
  void ExpectNothingWritten() {
    std::vector<std::string> tree = Tree(dir.path());
    std::erase(tree, "work/outside/");  // the hostile cases' target, checked to stay empty
    EXPECT_EQ(tree, (std::vector<std::string>{"work/", "work/inside/", "work/inside/Lua.zip"}));
  }
};

TEST_F(ZipHelperTest, UnpacksIntoTheFolderNamedAfterTheArchive) {
  WriteZip(Archive(), {{"Main.lua", "print(1)"}, {"ui/", ""}, {"ui/Window.lua", "return {}"}, {"a/b/c.lua", "x"}});
  ASSERT_TRUE(ZipHelper::UnZip(Archive().string(), ""));
  // The archive has no entries for a/ and a/b/, so unpacking has to create missing parents; ui/
  // has an entry of its own.
  EXPECT_EQ(Tree(Target()), (std::vector<std::string>{"Main.lua", "a/", "a/b/", "a/b/c.lua", "ui/", "ui/Window.lua"}));
  EXPECT_EQ(Read(Target() / "ui" / "Window.lua"), "return {}");

  // A second archive replaces the whole tree.
  WriteZip(Archive(), {{"Other.lua", "y"}});
  ASSERT_TRUE(ZipHelper::UnZip(Archive().string(), Target().string() + "/"));
  EXPECT_EQ(Tree(Target()), (std::vector<std::string>{"Other.lua"}));
  // Lists the parent folder too, so a temporary folder or backup left beside the new tree would
  // fail the test.
  EXPECT_EQ(Tree(Root()), (std::vector<std::string>{"Lua.zip", "Lua/", "Lua/Other.lua"}));
}

TEST_F(ZipHelperTest, MissingArchiveOrEmptyPathIsFalse) {
  EXPECT_FALSE(ZipHelper::UnZip("", ""));
  EXPECT_FALSE(ZipHelper::UnZip((Root() / "none.zip").string(), ""));
  Write(Archive(), "not a zip at all");
  EXPECT_FALSE(ZipHelper::UnZip(Archive().string(), ""));
  EXPECT_TRUE(log.Has("ZipHelper UnZip exception "));
  ExpectNothingWritten();
}

TEST_F(ZipHelperTest, HostileEntriesRefuseTheWholeArchive) {
  const fs::path outside = dir.path() / "work" / "outside";
  fs::create_directories(outside);
  // Several cases put a harmless entry first, so an unpacker that writes as it goes would leave
  // ok.lua behind before reaching the bad one.
  const std::vector<std::pair<const char*, std::vector<ZipEntry>>> cases = {
      {"parent", {{"ok.lua", "1"}, {"../x", "evil"}}},
      {"absolute", {{"ok.lua", "1"}, {(outside / "x").string(), "evil"}}},
      {"nested parent", {{"a/../../x", "evil"}, {"ok.lua", "1"}}},
      {"backslash parent", {{"ok.lua", "1"}, {"a\\..\\..\\x", "evil"}}},
      {"link entry", {{"ok.lua", "1"}, {"d", outside.string(), true}}},
      {"path through a link", {{"d", outside.string(), true}, {"d/x", "evil"}}},
      {"file and folder clash", {{"a", "1"}, {"a/b", "2"}}},
      {"duplicate", {{"a.lua", "1"}, {"a.lua", "2"}}},
  };
  for (const auto& [what, entries] : cases) {
    SCOPED_TRACE(what);
    log.Clear();
    if (std::string(what) == "duplicate") {
      // libzip refuses to add a second entry of one name; write one archive and rename a byte.
      WriteZip(Archive(), {{"a.lua", "1"}, {"b.lua", "2"}});
      std::string bytes = Read(Archive());
      // The name stands in the local header and again in the central directory, so the loop runs
      // until no b.lua is left. The length is unchanged, which keeps the archive's offsets valid.
      for (std::size_t at; (at = bytes.find("b.lua")) != std::string::npos;) bytes[at] = 'a';
      Write(Archive(), bytes);
    } else {
      WriteZip(Archive(), entries);
    }
    EXPECT_FALSE(ZipHelper::UnZip(Archive().string(), ""));
    EXPECT_TRUE(log.Has("ZipHelper UnZip exception ")) << what;
    EXPECT_TRUE(fs::is_empty(outside));
    ExpectNothingWritten();
  }
}

TEST_F(ZipHelperTest, LimitsHoldOnDeclaredAndInflatedSizes) {
  vorlan::ZipLimits limits;
  limits.maxEntries = 3;
  limits.maxUnpackedBytes = 1000;
  std::string error;

  WriteZip(Archive(), {{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}});
  EXPECT_FALSE(ZipHelper::UnZip(Archive().string(), "", limits, &error));
  EXPECT_NE(error.find("too many entries"), std::string::npos) << error;

  // Each entry alone fits the limit of 1000 bytes; their sum of 1200 does not, so the check has to
  // be on the total.
  WriteZip(Archive(), {{"big", std::string(600, 'a')}, {"bigger", std::string(600, 'b')}});
  EXPECT_FALSE(ZipHelper::UnZip(Archive().string(), "", limits, &error));
  EXPECT_NE(error.find("declared sizes"), std::string::npos) << error;

  vorlan::ZipLimits tiny;
  tiny.maxArchiveBytes = 100;
  // Reuses the two-entry archive, whose headers alone take more than 100 bytes.
  EXPECT_FALSE(ZipHelper::UnZip(Archive().string(), "", tiny, &error));
  EXPECT_NE(error.find("archive larger"), std::string::npos) << error;

  // An entry that declares 10 bytes and inflates to 100,000.
  WriteZip(Archive(), {{"bomb", std::string(100000, 'z')}});
  std::string bytes = Read(Archive());
  // Overwrites the uncompressed size, which lies at byte 22 of the local header and byte 24 of the
  // central directory record. Both copies are changed so that they agree on 10 bytes.
  auto patch = [&](const char* signature, std::size_t sizeOffset) {
    const std::size_t at = bytes.find(signature);
    ASSERT_NE(at, std::string::npos);
    const std::uint32_t declared = 10;
    std::memcpy(&bytes[at + sizeOffset], &declared, 4);
  };
  patch("PK\x03\x04", 22);
  patch("PK\x01\x02", 24);
  Write(Archive(), bytes);
  EXPECT_FALSE(ZipHelper::UnZip(Archive().string(), "", vorlan::ZipLimits{}, &error));
  EXPECT_FALSE(error.empty());
  ExpectNothingWritten();
}

TEST_F(ZipHelperTest, FailureKeepsTheOldTree) {
  WriteZip(Archive(), {{"Main.lua", "old"}});
  ASSERT_TRUE(ZipHelper::UnZip(Archive().string(), ""));
  // The good entry precedes the bad one, so replacing files entry by entry would already have
  // turned the content of Main.lua into "new".
  WriteZip(Archive(), {{"Main.lua", "new"}, {"../x", "evil"}});
  EXPECT_FALSE(ZipHelper::UnZip(Archive().string(), ""));
  EXPECT_EQ(Read(Target() / "Main.lua"), "old");
  EXPECT_EQ(Tree(Root()), (std::vector<std::string>{"Lua.zip", "Lua/", "Lua/Main.lua"}));
}

TEST_F(ZipHelperTest, CreateZipFiltersAtEveryLevelAndSkipsLinksAndItself) {
  const fs::path src = dir.path() / "LuaRaw";
  Write(src / "Main.lua", "main");
  Write(src / "notes.txt", "skip");
  Write(src / "ui" / "Window.lua", "window");
  Write(src / "ui" / "image.png", "skip");
  // Packed although it ends in .bytes: the filter .lua matches inside the name, not only at its
  // end.
  Write(src / "ui" / "deep" / "Deep.lua.bytes", "deep");
  Write(dir.path() / "secret.lua", "outside");
  fs::create_symlink(dir.path() / "secret.lua", src / "link.lua");
  // Its name passes the filter and it points at the parent of src; following it would pull in
  // secret.lua and lead back into src.
  fs::create_directory_symlink(dir.path(), src / "up.lua");
  const fs::path out = src / "Lua.zip";  // inside its own source
  ASSERT_TRUE(ZipHelper::CreateZip(src.string(), out.string(), ".lua"));
  ASSERT_TRUE(ZipHelper::CreateZip(src.string(), out.string(), ".lua"));  // again: its old output is skipped

  int error = 0;
  zip_t* z = zip_open(out.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(z, nullptr);
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    names.emplace_back(zip_get_name(z, static_cast<zip_uint64_t>(i), 0));
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
  }
  zip_close(z);
  // No folder entries are expected, and since names is not sorted here the order of the entries is
  // pinned as well.
  EXPECT_EQ(names, (std::vector<std::string>{"Main.lua", "ui/Window.lua", "ui/deep/Deep.lua.bytes"}));

  // The archive unpacks to the same files.
  ASSERT_TRUE(ZipHelper::UnZip(out.string(), (dir.path() / "copy").string()));
  EXPECT_EQ(Tree(dir.path() / "copy"),
            (std::vector<std::string>{"Main.lua", "ui/", "ui/Window.lua", "ui/deep/", "ui/deep/Deep.lua.bytes"}));
  EXPECT_EQ(Read(dir.path() / "copy" / "ui" / "Window.lua"), "window");
  EXPECT_FALSE(ZipHelper::CreateZip((dir.path() / "none").string(), out.string(), ""));
}

}  // namespace
