// The bundle cache's listing rule and clearing, on hand-made trees.
#include <gtest/gtest.h>

#include "engine/content/bundle_cache.h"
#include "engine/core/file_util.h"
#include "fixtures/engine_fixture.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

TEST(BundleCacheList, OnlyHexNameHashDataFilesAreBundles) {
  struct Entry {
    const char* path;  // below the root; a trailing '/' makes a directory
    std::size_t bytes;
    bool listed;
  };
  const Entry tree[] = {
      {"0a1b/ff00/__data", 5, true},
      {"0a1b/0abc/__data", 3, true},        // same name: sorted by hash
      {"ABCD/EF01/__data", 7, true},        // upper-case hexadecimal
      {"00ff/0001/__data", 0, true},        // an empty bundle is still one
      {"0a1b/ff00/__data.part0", 9, false}, // an unfinished download beside it
      {"0a1b/ee11/__data.part3", 9, false}, // an unfinished download alone
      {"0a1b/ff00/__data.bak", 9, false},
      {"xyz1/ff00/__data", 9, false},       // name not hexadecimal
      {"0a1b/zz/__data", 9, false},         // hash not hexadecimal
      {"0c0d/__data", 9, false},            // depth 2
      {"0e0f/aa/bb/__data", 9, false},      // depth 4
      {"1234/5678/__data/", 0, false},      // a directory named __data
      {"1234/5678/__data/x", 9, false},
      {"__data", 9, false},                 // files in the root
      {"loose.txt", 9, false},
  };
  vorlan::testing::TempDir dir;
  BundleCache cache(dir.path() / "cache");
  // An entry ending in a slash becomes an empty directory and the others become files of the given
  // size. The files' folders are not made first, so WriteFileAtomic has to create missing parents
  // for the assertion to pass.
  for (const Entry& e : tree) {
    const fs::path path = cache.root() / e.path;
    if (std::string_view(e.path).ends_with('/')) {
      fs::create_directories(path);
    } else {
      ASSERT_TRUE(WriteFileAtomic(path, std::string(e.bytes, 'b')));
    }
  }
  // The order is by name and then by hash, compared as plain characters: "0abc" comes before
  // "ff00" although the tree lists it later, and "ABCD" comes last because digits sort before
  // capitals. The sizes 0 + 3 + 5 + 7 give the 15 bytes checked below, so the 9-byte decoys add
  // nothing.
  const std::vector<CachedBundle> expected = {
      {"00ff", "0001", 0}, {"0a1b", "0abc", 3}, {"0a1b", "ff00", 5}, {"ABCD", "EF01", 7}};
  EXPECT_EQ(cache.List(), expected);
  EXPECT_EQ(cache.OccupiedBytes(), 15u);

  // A root that does not exist, or an empty path, reads as an empty cache and not as an error.
  EXPECT_TRUE(BundleCache(dir.path() / "missing").List().empty());
  EXPECT_EQ(BundleCache(dir.path() / "missing").OccupiedBytes(), 0u);
  EXPECT_TRUE(BundleCache(fs::path()).List().empty());
}

TEST(BundleCacheList, SizesAreSixtyFourBit) {
  vorlan::testing::TempDir dir;
  BundleCache cache(dir.path() / "cache");
  const fs::path data = cache.DataPath("0a", "ff");
  ASSERT_TRUE(WriteFileAtomic(data, ""));
  // 3 * 2^30 is 3221225472, above the signed 32-bit limit of 2147483647. The ull suffix matters
  // too, because 3 << 30 would overflow an int before it was widened.
  fs::resize_file(data, 3ull << 30);  // sparse: takes no room on disk
  EXPECT_EQ(cache.OccupiedBytes(), 3221225472u);
}

TEST(BundleCacheClear, RemovesDirectoriesAndLinksButNotWhatLinksPointTo) {
  vorlan::testing::TempDir dir;
  BundleCache cache(dir.path() / "cache");
  const fs::path root = cache.root();
  ASSERT_TRUE(WriteFileAtomic(cache.DataPath("0a", "ff"), "bundle"));
  ASSERT_TRUE(WriteFileAtomic(root / "0b" / "cc" / "__data.part1", "half"));
  ASSERT_TRUE(WriteFileAtomic(root / "keep.txt", "root file"));
  ASSERT_TRUE(WriteFileAtomic(dir.path() / "outside" / "precious", "p"));
  ASSERT_TRUE(WriteFileAtomic(dir.path() / "outside2" / "precious", "p"));
  // Links are placed at two depths: one directly in the root, and one inside the real directory
  // "0b", where a recursive removal would meet it. Following either would delete a "precious" file
  // outside the cache.
  fs::create_directory_symlink(dir.path() / "outside", root / "dirlink");
  fs::create_directory_symlink(dir.path() / "outside2", root / "0b" / "inner");
  fs::create_symlink(root / "keep.txt", root / "filelink");

  std::string error;
  ASSERT_TRUE(cache.RemoveDirectories(&error)) << error;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(root)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  // The file and the link to a file remain because only directories and links to directories are
  // removed from the root. The names were sorted first since directory_iterator gives no fixed
  // order.
  EXPECT_EQ(left, (std::vector<std::string>{"filelink", "keep.txt"}));
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "outside" / "precious"));
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "outside2" / "precious"));
  EXPECT_TRUE(cache.List().empty());

  // Clearing a cache that was never created counts as success.
  EXPECT_TRUE(BundleCache(dir.path() / "missing").RemoveDirectories(&error));
}

}  // namespace
}  // namespace engine
