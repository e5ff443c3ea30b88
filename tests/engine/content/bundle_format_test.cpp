/*
 * Checks that catalogs, manifests and bundle archives survive being written and read back, and
 * that malformed input is refused. Catalogs and manifests go through JSON and are compared with
 * the originals. Bundles go through BundleWriter to a temporary directory and come back through
 * BundleArchive, from the file or from memory. The remaining tests cover the cache's path layout,
 * with its temporary-then-commit step, and the two checksums used to identify and verify bundles.
 */
#include <gtest/gtest.h>

#include "engine/content/bundle_archive.h"
#include "engine/content/bundle_cache.h"
#include "engine/content/catalog.h"
#include "engine/core/file_util.h"
#include "fixtures/engine_fixture.h"

namespace engine {
namespace {

TEST(CatalogFormat, RoundTripsAndRejectsBadInput) {
  Catalog catalog;
  catalog.version = "3.23.1";
  catalog.remoteCatalog = "http://remote.vorlan.invalid/remoteLoadFolder/Android/catalog_3.23.1.json";
  catalog.bundles.push_back({"0a1b", "ff00", 123, 456, true, "http://remote.vorlan.invalid/remoteLoadFolder/Android/x.bundle"});
  catalog.assets.push_back({"Assets/a.png", "g1", AssetType::Sprite, "0a1b", "a.png", {"Default"}, {}});
  const std::string json = catalog.ToJson();
  // Comparing the serialised text as well as the fields shows that parsing loses nothing ToJson
  // writes and that the output is stable.
  auto back = Catalog::Parse(json);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->bundles, catalog.bundles);
  EXPECT_EQ(back->assets, catalog.assets);
  EXPECT_EQ(back->ToJson(), json);
  // The hash address is the catalog address with ".json" replaced by ".hash".
  EXPECT_EQ(catalog.RemoteHashUrl(), "http://remote.vorlan.invalid/remoteLoadFolder/Android/catalog_3.23.1.hash");

  // In order: no text, a root that is not an object, format 2, a bundle name that is not
  // hexadecimal, an asset naming a bundle the catalog does not list, a negative CRC, an unknown
  // asset type, and an address holding half of a surrogate pair, which has no valid UTF-8 form.
  const char* bad[] = {
      "", "[]", R"({"format": 2, "version": "1", "bundles": [], "assets": []})",
      R"({"format": 1, "version": "1", "bundles": [{"name": "zz", "hash": "00", "crc": 1, "size": 1, "path": "p"}], "assets": []})",
      R"({"format": 1, "version": "1", "bundles": [], "assets": [{"address": "a", "type": "Sprite", "bundle": "00", "entry": "e"}]})",
      R"({"format": 1, "version": "1", "bundles": [{"name": "00", "hash": "00", "crc": -1, "size": 1, "path": "p"}], "assets": []})",
      R"({"format": 1, "version": "1", "bundles": [{"name": "00", "hash": "00", "crc": 1, "size": 1, "path": "p"}],
          "assets": [{"address": "a", "type": "Spaceship", "bundle": "00", "entry": "e"}]})",
      R"({"format": 1, "version": "1", "bundles": [{"name": "00", "hash": "00", "crc": 1, "size": 1, "path": "p"}],
          "assets": [{"address": "a\ud800", "type": "Sprite", "bundle": "00", "entry": "e"}]})",
  };
  for (const char* text : bad) {
    std::string error;
    EXPECT_FALSE(Catalog::Parse(text, &error)) << text;
    EXPECT_FALSE(error.empty());
  }
}

TEST(BundleFormat, WriterIsDeterministicAndReaderFindsEntries) {
  vorlan::testing::TempDir dir;
  BundleManifest manifest{"0abc", {{"a.txt", AssetType::TextAsset, "Assets/a.txt", std::nullopt, {0.5f, 0.5f}, ""}}};
  BundleWriter writer;
  writer.Add("a.txt", "alpha");
  writer.Add("b.bin", std::string(1000, 'b'));
  ASSERT_TRUE(writer.Write((dir.path() / "one.bundle").string(), manifest));
  ASSERT_TRUE(writer.Write((dir.path() / "two.bundle").string(), manifest));
  // Identical input must give identical bytes because bundles are identified by a hash of their
  // content; a timestamp in the archive would change that hash on every build. Writing twice from
  // one writer also shows that Write does not use up the added files.
  EXPECT_EQ(*ReadFile(dir.path() / "one.bundle"), *ReadFile(dir.path() / "two.bundle"));

  auto bundle = BundleArchive::Open((dir.path() / "one.bundle").string());
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->manifest().name, "0abc");
  EXPECT_EQ(bundle->Read("a.txt"), "alpha");
  EXPECT_EQ(bundle->Read("b.bin")->size(), 1000u);
  // A file the bundle does not hold gives an empty optional, not an empty string.
  EXPECT_FALSE(bundle->Read("c.txt"));
  auto memory = BundleArchive::OpenMemory(*ReadFile(dir.path() / "one.bundle"));
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->Read("a.txt"), "alpha");

  std::string error;
  EXPECT_FALSE(BundleArchive::OpenMemory("not a zip at all, really", &error));
  EXPECT_FALSE(BundleManifest::Parse(R"({"name": "x", "entries": [{"file": "a", "type": "Nope"}]})"));
  EXPECT_FALSE(BundleManifest::Parse(R"({"name": "x", "entries": [{"file": "a", "type": "Sprite", "rect": [1]}]})"));
  EXPECT_FALSE(BundleManifest::Parse(R"({"name": "x", "entries": [{"file": "a", "type": "Sprite", "pivot": [1, 1e999]}]})"));
  EXPECT_FALSE(BundleManifest::Parse("{\"name\": \"\xff\", \"entries\": []}"));
  auto withNul = BundleManifest::Parse(R"({"name": "a\u0000b", "entries": []})");
  ASSERT_TRUE(withNul);
  // The length is given explicitly because building the string from the pointer alone would stop
  // at the NUL and compare only "a".
  EXPECT_EQ(withNul->name, std::string("a\0b", 3));
  EXPECT_EQ(BundleManifest::Parse(withNul->ToJson())->name, withNul->name);
}

TEST(BundleCacheLayout, ListsOnlyHexNameHashData) {
  vorlan::testing::TempDir dir;
  BundleCache cache(dir.path() / "cache");
  WriteFileAtomic(cache.DataPath("0a", "ff"), "12345");
  WriteFileAtomic(cache.DataPath("0b", "ee"), "12");
  WriteFileAtomic(dir.path() / "cache/0a/ff/other", "x");          // beside __data: ignored
  WriteFileAtomic(dir.path() / "cache/zz/ff/__data", "x");         // not hexadecimal: ignored
  WriteFileAtomic(dir.path() / "cache/loose", "x");                // directly in the root: ignored
  auto list = cache.List();
  // Sorting by name fixes which entry is list[0], so the checks below do not depend on the order
  // List returns.
  std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.name < b.name; });
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "0a");
  EXPECT_EQ(list[0].hash, "ff");
  EXPECT_EQ(list[0].size, 5u);
  EXPECT_EQ(cache.OccupiedBytes(), 7u);
  EXPECT_TRUE(cache.Contains("0b", "ee"));
  // A download is written to its temporary path first and does not count as cached until Commit
  // moves it to the data path, so a half-written bundle is not taken for a whole one.
  const auto tmp = cache.TemporaryPath("0c", "aa");
  WriteFileAtomic(tmp, "data");
  EXPECT_FALSE(cache.Contains("0c", "aa"));
  EXPECT_TRUE(cache.Commit(tmp, "0c", "aa"));
  EXPECT_TRUE(cache.Contains("0c", "aa"));
}

TEST(ContentHashes, Md5AndCrc) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  // 0xCBF43926 is the standard check value of CRC-32 for the digits 1 to 9. The next line gets the
  // same value in two pieces by passing the first piece's CRC as the start of the second, which
  // lets data be checked as it arrives.
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32("6789", Crc32("12345")), 0xCBF43926u);
}

}  // namespace
}  // namespace engine
