// The download manager's bundle cache tools: listing text, occupied size, clearing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../../engine/content/content_fixture.h"
#include "engine/content/content_system.h"
#include "engine/core/file_util.h"
#include "engine/core/scene_object.h"
#include "fixtures/engine_fixture.h"
#include "host/content/download_manager.h"
#include "host/content/lua_content.h"
#include "host/lua/bridge/lua_env.h"
#include "host/lua/lua_lua.h"

namespace {

namespace fs = std::filesystem;
using engine::ContentSystem;

// The content system is shared by the whole process, so it is shut down before and after each
// test. The manager is a new component each time, and root stays empty until Start() succeeds.
class BundleCacheToolsTest : public vorlan::testing::EngineTest {
 protected:
  void SetUp() override {
    ContentSystem::Shutdown();
    DownloadManager::remoteLoadPathPrefix = vorlan::test::kPrefix;
    manager = engine::SceneObject::Create("dm")->AddComponent<DownloadManager>();
  }
  void TearDown() override { ContentSystem::Shutdown(); }

  // A started content system with a built-in catalog and an empty cache.
  void Start() {
    vorlan::test::FixtureBundle builtin{"builtin", false, {}, {}};
    builtin.assets = {{"a.txt", engine::AssetType::TextAsset, "Assets/a.txt", "a", {}, ""}};
    vorlan::test::ContentFixture(engine::Paths::DataPath(), dir.path() / "cdn").Build({builtin});
    auto init = ContentSystem::Initialize();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Initialization advances with the frames, and the pause leaves time for other threads. The
    // limit turns a hang into a failed check below.
    while (!init.IsDone() && std::chrono::steady_clock::now() < limit) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A fatal check leaves only this helper, so root is set only after a successful start.
    ASSERT_EQ(init.Status(), engine::OperationStatus::Succeeded) << init.Error();
    root = ContentSystem::BundleCacheRoot();
  }
  // Needs Start() first: with an empty root the path would be relative to the working directory.
  void Put(const std::string& path, std::size_t bytes) {
    ASSERT_TRUE(engine::WriteFileAtomic(root / path, std::string(bytes, 'b')));
  }

  DownloadManager* manager = nullptr;
  fs::path root;
};

TEST_F(BundleCacheToolsTest, TextListsOnlyBundlesAfterTheirSum) {
  EXPECT_EQ(manager->GetCachedAssetBundleInfo(), "0,");  // no cache root known yet
  Start();
  EXPECT_EQ(manager->GetCachedAssetBundleInfo(), "0,");  // no cache folder yet
  Put("ABCD/EF01/__data", 3);
  Put("0a1b/ff00/__data", 5);
  // Only a file named __data below two levels of hexadecimal folders counts. Each decoy has 7
  // bytes, so counting any one of them would raise the sum of 5 + 3 = 8.
  Put("0a1b/ff00/__data.part2", 7);
  Put("0a1b/ff00/__data.bak", 7);
  Put("xyz1/ff00/__data", 7);
  Put("0c0d/__data", 7);
  Put("loose", 7);
  // The sum comes first, then name_hash:size entries, each ended by a comma. They are sorted, so
  // 0a1b precedes ABCD although it was written later.
  EXPECT_EQ(manager->GetCachedAssetBundleInfo(), "8,0a1b_ff00:5,ABCD_EF01:3,");
  std::vector<CachedAssetBundleInfo> bundles;
  manager->GetCachedAssetBundles(bundles);
  ASSERT_EQ(bundles.size(), 2u);
  EXPECT_EQ(bundles[1].bundleName, "ABCD");
  EXPECT_EQ(bundles[1].hash, "EF01");
  EXPECT_EQ(bundles[1].size, 3);
  EXPECT_EQ(manager->GetCachedAssetBundlesSize(), 8);
}

TEST_F(BundleCacheToolsTest, ThreeGibibytesAreNotCutTo32Bits) {
  Start();
  Put("0a/ff/__data", 0);
  // 3 << 30 is 3221225472, above the signed 32-bit maximum of 2147483647. Divided by 1048576 it
  // gives the 3072MB in the log line.
  fs::resize_file(root / "0a/ff/__data", 3ull << 30);  // sparse
  EXPECT_EQ(manager->GetCachedAssetBundlesSize(), 3221225472);
  EXPECT_TRUE(log.Has("Cache " + root.string() + ": 3072MB"));
  EXPECT_EQ(manager->GetCachedAssetBundleInfo(), "3221225472,0a_ff:3221225472,");
}

TEST_F(BundleCacheToolsTest, ClearKeepsRootFilesAndLinkTargetsAndRemovesTheCatalogFolder) {
  Start();
  Put("0a/ff/__data", 5);
  Put("keep.txt", 1);
  ASSERT_TRUE(engine::WriteFileAtomic(DownloadManager::CacheCatalogFolder() / "catalog_3.23.1.json", "{}"));
  ASSERT_TRUE(engine::WriteFileAtomic(dir.path() / "elsewhere" / "precious", "p"));
  // The link stands where a bundle folder would, so clearing must remove the link itself without
  // following it into the target.
  fs::create_directory_symlink(dir.path() / "elsewhere", root / "0b");

  manager->ClearCache();
  EXPECT_FALSE(log.Has("Failed to clear cache"));
  EXPECT_TRUE(fs::is_regular_file(root / "keep.txt"));
  EXPECT_FALSE(fs::exists(root / "0a"));
  // symlink_status looks at the link itself, so a link left behind would be noticed even with its
  // target gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "0b")));
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "elsewhere" / "precious"));
  EXPECT_FALSE(fs::exists(DownloadManager::CacheCatalogFolder()));
  EXPECT_EQ(manager->GetCachedAssetBundleInfo(), "0,");
  manager->ClearCache();  // nothing left to clear
  EXPECT_FALSE(log.Has("Failed to clear cache"));
}

// From Lua: the size arrives as a 64-bit integer, the text as a string, the clearing works.
TEST_F(BundleCacheToolsTest, LuaSeesTheCacheMembers) {
  Start();
  Put("0a/ff/__data", 0);
  fs::resize_file(root / "0a/ff/__data", 3ull << 30);
  vorlan::lua::LuaEnv env;
  // Registration must come before the script, which reaches the manager through the global
  // DownloadManager.
  vorlan::RegisterLuaSubsystemClasses(env);
  vorlan::RegisterContentLuaClasses(env);
  // In Lua an integer equals a float of the same value, so math.type is needed to prove that the
  // size did not arrive as a float.
  env.DoString(R"(
    local dm = DownloadManager.Instance
    local size = dm:GetCachedAssetBundlesSize()
    assert(math.type(size) == "integer" and size == 3221225472, tostring(size))
    assert(dm:GetCachedAssetBundleInfo() == "3221225472,0a_ff:3221225472,")
    dm:ClearCache()
    assert(dm:GetCachedAssetBundleInfo() == "0,")
  )",
               "=cache");
}

}  // namespace
