// End to end: vorlan-pack builds a release and a hotfix, the devserver serves the hotfix's CDN
// tree, and the content system of the released application updates its catalog, downloads the
// Lua label and loads the update pack and the changed sprite.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "engine/content/content_system.h"
#include "fixtures/devserver_runner.h"
#include "fixtures/engine_fixture.h"
#include "host/common/config.h"
#include "host/content/crypt.h"
#include "host/lua/lua_file_pack.h"

namespace vorlan {
namespace {

namespace fs = std::filesystem;

// The key goes into the configuration as a quoted TOML string, so it can hold no double quote or
// backslash. vorlan-pack and this process read the same file, which lets the test unscramble what
// the tool scrambled.
constexpr const char* kKey = "qND6QRM$@}zIp2)WPI{q-:2%<L!AIIXV=_s{xRWB~*mDRFS@>h6Y{*yS%M}fV";
// The .invalid domain is reserved and never resolves, so a request can only succeed once the
// override in the test has rewritten its URL.
constexpr const char* kPrefix = "http://remote.vorlan.invalid";

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A 4 x 4 opaque image: all bytes start at 255, then each fourth one, the red channel, is set. Two
// calls with different values give sprites that a single pixel tells apart.
std::string Png(unsigned char red) {
  std::vector<unsigned char> rgba(4 * 4 * 4, 255);
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = red;
  std::string out;
  // The encoder hands over its output in pieces, so the callback appends. It captures nothing, as
  // a plain function pointer is needed, and gets `out` through the context argument. The stride is
  // 4 pixels * 4 bytes = 16.
  stbi_write_png_to_func(
      [](void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<const char*>(d), static_cast<std::size_t>(n)); },
      &out, 4, 4, 4, rgba.data(), 16);
  return out;
}

class PackToClientTest : public vorlan::testing::EngineTest {
 protected:
  void SetUp() override {
    engine::ContentSystem::Shutdown();
    config_ = dir.path() / "vorlan.toml";
    Write(config_, std::string("[content]\ncontent_key = \"") + kKey + "\"\nremote_load_path_prefix = \"" + kPrefix + "\"\n");
    std::string error;
    auto config = Config::LoadFile(config_, &error);
    ASSERT_TRUE(config) << error;
    // The tool reads the file through --config; this makes the same settings current in the test
    // process, where the pack is unscrambled.
    Config::SetCurrent(*config);
  }
  void TearDown() override { engine::ContentSystem::Shutdown(); }

  // Main.lua is the same for each call. Only the window script and the sprite's red vary, so a
  // hotfix between two such trees should carry just those two changes.
  void Content(const fs::path& root, const std::string& windowLua, unsigned char red) {
    Write(root / "lua/Main.lua", "return require 'UI.Window'");
    Write(root / "lua/UI/Window.lua", windowLua);
    Write(root / "content/coin.png", Png(red));
    Write(root / "content/content.json", R"({"version": "3.23.1", "lua": {"folder": "../lua"}, "groups": [
        {"name": "UI", "remote": true, "labels": ["Default"], "assets": [
          {"file": "coin.png", "type": "Sprite", "address": "Assets/UI/coin.png"}]}]})");
  }
  // Returns the raw status of std::system, so only a comparison with 0 is meaningful. The output
  // is discarded.
  int Pack(const std::string& args) {
    const std::string command = std::string(VORLAN_PACK_PATH) + " --config " + config_.string() + " " + args + " > /dev/null 2>&1";
    return std::system(command.c_str());
  }
  // Content operations advance with the engine's frames, so waiting means running frames, for at
  // most 20 s. The last call of `done` also counts a condition met by the final frame.
  template <typename F>
  bool RunUntil(F done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < limit) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  fs::path config_;
};

TEST_F(PackToClientTest, ReleasedApplicationTakesTheHotfix) {
  const fs::path v1 = dir.path() / "v1", v2 = dir.path() / "v2", out1 = dir.path() / "out1", out2 = dir.path() / "out2";
  Content(v1, "return 'window v1'", 10);
  Content(v2, "return 'window v2'", 200);
  ASSERT_EQ(Pack("build " + (v1 / "content").string() + " " + out1.string()), 0);
  // Needs the first build's output, since --base compares against it. The folder name must match
  // the one in the URL override below.
  ASSERT_EQ(Pack("build " + (v2 / "content").string() + " " + out2.string() + " --base " + out1.string() + " --folder hotfix1"), 0);
  vorlan::test::DevServerRunner server((out2 / "cdn").string());
  ASSERT_TRUE(server.running());
  // Plays the part of the remote folder's address: prefix + /remoteLoadFolder/Android/x becomes
  // server base + /hotfix1/Android/x. Other URLs pass unchanged. It is set before Initialize so
  // that it covers requests from the start.
  engine::ContentSystem::SetWebRequestOverride([&](engine::WebRequest& request) {
    const std::string placeholder = std::string(kPrefix) + "/remoteLoadFolder";
    if (request.url.rfind(placeholder, 0) == 0) request.url = server.base() + "/hotfix1" + request.url.substr(placeholder.size());
  });

  engine::ContentSettings settings = engine::ContentSettings::FromPaths();
  settings.appDataPath = out1 / "app";  // the released application
  auto init = engine::ContentSystem::Initialize(settings);
  ASSERT_TRUE(RunUntil([&] { return init.IsDone(); }));
  ASSERT_EQ(init.Status(), engine::OperationStatus::Succeeded);

  auto luaSizeBefore = engine::ContentSystem::GetDownloadSize({"Lua"});
  ASSERT_TRUE(RunUntil([&] { return luaSizeBefore.IsDone(); }));
  EXPECT_EQ(luaSizeBefore.Result(), 0);  // the base pack ships with the application

  // The shipped catalog and the one on the server differ, so exactly one catalog is reported. Its
  // id is passed on to UpdateCatalogs.
  auto check = engine::ContentSystem::CheckForCatalogUpdates();
  ASSERT_TRUE(RunUntil([&] { return check.IsDone(); }));
  ASSERT_EQ(check.Result().size(), 1u);
  auto update = engine::ContentSystem::UpdateCatalogs(check.Result());
  ASSERT_TRUE(RunUntil([&] { return update.IsDone(); }));
  ASSERT_EQ(update.Status(), engine::OperationStatus::Succeeded) << update.Error();

  auto luaSize = engine::ContentSystem::GetDownloadSize({"Lua"});
  ASSERT_TRUE(RunUntil([&] { return luaSize.IsDone(); }));
  EXPECT_GT(luaSize.Result(), 0);  // the update pack is new: the boot marks Lua out of date
  auto download = engine::ContentSystem::DownloadDependencies("Lua");
  ASSERT_TRUE(RunUntil([&] { return download.IsDone(); }));
  ASSERT_EQ(download.Status(), engine::OperationStatus::Succeeded) << download.Error();

  auto updatePack = engine::ContentSystem::LoadAsset("Assets/Scripts/Lua/LuaUpdate.bytes", engine::AssetType::TextAsset);
  ASSERT_TRUE(RunUntil([&] { return updatePack.IsDone(); }));
  auto text = std::dynamic_pointer_cast<engine::TextAsset>(updatePack.Result());
  ASSERT_TRUE(text);
  // CryptBytesParallel changes its argument in place, so it works on a local copy.
  std::string bytes = text->bytes();
  ASSERT_TRUE(Crypt::CryptBytesParallel(bytes));
  LuaModuleSet modules;
  LuaFilePack::Unpack(bytes, modules);
  // Main is equal in both versions and therefore absent from the update pack.
  EXPECT_EQ(modules, (LuaModuleSet{{"UI.Window", "return 'window v2'"}}));

  auto sprite = engine::ContentSystem::LoadAsset("Assets/UI/coin.png", engine::AssetType::Sprite);
  ASSERT_TRUE(RunUntil([&] { return sprite.IsDone(); }));
  auto coin = std::dynamic_pointer_cast<engine::Sprite>(sprite.Result());
  ASSERT_TRUE(coin);
  // The same address gave red 10 in the release; 200 shows that the hotfix's bundle was used.
  EXPECT_EQ(coin->texture()->GetPixel(1, 1).r, 200);
  // The count follows the handles: `text` and `coin` still point to the assets here, yet releasing
  // both handles must bring it to 0.
  updatePack.Release();
  sprite.Release();
  EXPECT_EQ(engine::ContentSystem::LoadedAssetCount(), 0u);
}

}  // namespace
}  // namespace vorlan
