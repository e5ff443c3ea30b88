/*
 * Drives the upload and download of packed Lua code over real HTTP against a development server
 * that each fixture test starts on its own temporary directory. SetUp points the configuration at
 * that server's /filestore and switches test mode on. The tests then write a source tree or put
 * archives there by hand, ask LuaRemoteHelper to fetch a folder, and compare the unpacked tree and
 * the logged notices. Waiting for a request means stepping frames, so the waits go through
 * FramesUntil.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/core/paths.h"
#include "engine/web/http_client.h"
#include "host/boot/project_config.h"
#include "host/common/config.h"
#include "host/diagnostics/lua_remote_helper.h"
#include "host/diagnostics/zip_helper.h"
#include "tests/fixtures/devserver_runner.h"
#include "tests/fixtures/engine_fixture.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RemoteCodeTest : public vorlan::testing::EngineTest {
 protected:
  void SetUp() override {
    server = std::make_unique<vorlan::test::DevServerRunner>(dir.path().string());
    ASSERT_TRUE(server->running());
    store = server->base() + "/filestore";
    std::string error;
    auto config = vorlan::Config::Parse("[lua.remote_code]\nstore_url = \"" + store + "/\"\nsource_dir = \"Scripts/LuaRaw\"\n",
                                        "test", &error);
    ASSERT_TRUE(config) << error;
    vorlan::Config::SetCurrent(*config);
    // Downloads and uploads are refused while test mode is off, as the last fixture test shows, so
    // it has to be on before a test calls the helper.
    ProjectConfig::SetTestMode(true);
  }
  // Test mode and the current configuration are static, so both are put back here, or the next
  // test would inherit a store URL whose server is gone.
  void TearDown() override {
    ProjectConfig::SetTestMode(false);
    vorlan::Config::SetCurrent(vorlan::Config());
  }
  // Steps frames until done() or 10 s of wall time.
  template <typename F>
  bool FramesUntil(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // PUT through the same client the helper uses.
  bool Put(const std::string& path, std::string bytes) {
    // Stays empty until the callback runs; the && below reads the value only after FramesUntil has
    // seen one, so a timeout gives false without touching it.
    std::optional<bool> ok;
    LuaRemoteHelper::UploadFile(store + "/" + path, std::move(bytes), [&](bool r, const std::string&) { ok = r; });
    return FramesUntil([&] { return ok.has_value(); }) && *ok;
  }
  fs::path Tree() { return engine::Paths::PersistentDataPath() / "Lua"; }
  fs::path Archive() { return engine::Paths::PersistentDataPath() / "Lua.zip"; }
  std::vector<std::string> Notices() {
    std::vector<std::string> out;
    // The prefix is 18 characters long with its trailing space, so substr(18) leaves the bare
    // notice text that the tests compare.
    for (const auto& l : log.lines())
      if (l.type == engine::LogType::Log && l.message.starts_with("[LuaRemoteHelper] ")) out.push_back(l.message.substr(18));
    return out;
  }
  void Download(const std::string& folder) {
    LuaRemoteHelper* helper = LuaRemoteHelper::Instance();
    helper->DownloadLuaCode(folder);
    ASSERT_TRUE(FramesUntil([&] { return !helper->downloading(); }));
  }

  std::unique_ptr<vorlan::test::DevServerRunner> server;
  std::string store;
};

TEST_F(RemoteCodeTest, UploadThenDownloadGivesTheSameTree) {
  const fs::path raw = engine::Paths::DataPath() / "Scripts" / "LuaRaw";
  Write(raw / "Main.lua", "print('main')");
  Write(raw / "ui" / "Window.lua", "return {}");
  Write(raw / "ui" / "readme.txt", "not packed");
  std::optional<std::pair<bool, std::string>> uploaded;
  LuaRemoteHelper::UploadLuaFile([&](bool ok, const std::string& e) { uploaded.emplace(ok, e); }, "dev/one");
  ASSERT_TRUE(FramesUntil([&] { return uploaded.has_value(); }));
  EXPECT_TRUE(uploaded->first) << uploaded->second;
  EXPECT_FALSE(fs::exists(raw.parent_path() / "Lua.zip"));  // the local archive is gone

  // Planted before the download to show that the new tree replaces the old one instead of being
  // merged into it.
  Write(Tree() / "Stale.lua", "old tree");
  Download(store + "/Vorlan/Codes/dev/one");
  EXPECT_EQ(Read(Tree() / "Main.lua"), "print('main')");
  EXPECT_EQ(Read(Tree() / "ui" / "Window.lua"), "return {}");
  EXPECT_FALSE(fs::exists(Tree() / "ui" / "readme.txt"));
  EXPECT_FALSE(fs::exists(Tree() / "Stale.lua"));
  EXPECT_EQ(Notices(), (std::vector<std::string>{"创建 Lua.zip 成功", "上传Lua.zip成功", "正在下载Lua.zip代码，请勿关闭游戏",
                                                 "下载Lua.zip完成,正在解压，请勿关闭游戏",
                                                 "解压代码成功，点击启用远端代码，重启生效"}));
}

TEST_F(RemoteCodeTest, CorruptedArchiveOrMissingDigestLeavesNothing) {
  const fs::path work = dir.path() / "src";
  Write(work / "Main.lua", "print(1)");
  ASSERT_TRUE(ZipHelper::CreateZip(work.string(), (dir.path() / "a.zip").string(), ""));
  std::string bytes = Read(dir.path() / "a.zip");
  const std::string digest = LuaRemoteHelper::Sha256Hex(bytes);
  std::string corrupted = bytes;
  // One flipped bit keeps the length, but the SHA-256 of the result no longer equals the digest
  // taken from the intact bytes.
  corrupted[corrupted.size() / 2] ^= 0x01;
  ASSERT_TRUE(Put("bad/Lua.zip", corrupted));
  // Digest of the intact bytes, in the form sha256sum prints; the good case below uploads the bare
  // hex text instead.
  ASSERT_TRUE(Put("bad/Lua.zip.sha256", digest + "  Lua.zip\n"));
  ASSERT_TRUE(Put("nodigest/Lua.zip", bytes));

  // The refused folders come before the good one because each pass expects no Lua tree at all;
  // "absent" has neither archive nor digest in the store.
  for (const char* folder : {"bad", "nodigest", "absent"}) {
    SCOPED_TRACE(folder);
    log.Clear();
    Download(store + "/" + folder);
    EXPECT_FALSE(fs::exists(Archive()));
    EXPECT_FALSE(fs::exists(Tree()));
    for (const auto& n : Notices()) EXPECT_EQ(n.find("解压代码成功"), std::string::npos);
  }

  // The good archive with its digest unpacks.
  ASSERT_TRUE(Put("good/Lua.zip", bytes));
  ASSERT_TRUE(Put("good/Lua.zip.sha256", digest));
  Download(store + "/good/");
  EXPECT_EQ(Read(Tree() / "Main.lua"), "print(1)");
}

TEST_F(RemoteCodeTest, ReleaseBuildsAndForeignFoldersFetchNothing) {
  Write(Tree() / "Kept.lua", "kept");
  LuaRemoteHelper* helper = LuaRemoteHelper::Instance();
  // The folders are another port, a climb with dot segments, a climb with percent-encoded dots, a
  // sibling that merely shares the store's text as a prefix, and another path on the right server.
  // No frame is stepped before downloading() is checked, so the refusal has to happen inside the
  // call.
  for (const std::string& folder :
       {std::string("http://127.0.0.1:9/elsewhere"), store + "/../secret", store + "/a/%2e%2e/b", store + "x/a",
        server->base() + "/other"}) {
    SCOPED_TRACE(folder);
    helper->DownloadLuaCode(folder);
    EXPECT_FALSE(helper->downloading());
  }
  ProjectConfig::SetTestMode(false);
  log.Clear();
  helper->DownloadLuaCode(store + "/good");
  EXPECT_FALSE(helper->downloading());
  EXPECT_TRUE(Notices().empty());
  std::optional<bool> uploaded;
  LuaRemoteHelper::UploadLuaFile([&](bool ok, const std::string&) { uploaded = ok; }, "dev");
  // An empty optional does not equal false, so this also requires that the callback ran before
  // UploadLuaFile returned.
  EXPECT_EQ(uploaded, false);
  EXPECT_EQ(Read(Tree() / "Kept.lua"), "kept");
}

TEST(FileStorePaths, BelowStoreAcceptsOnlyPlainFolders) {
  const std::string s = "http://127.0.0.1:7784/filestore";
  EXPECT_TRUE(vorlan::IsBelowStore(s + "/Vorlan/Codes/dev", s));
  EXPECT_FALSE(vorlan::IsBelowStore(s, s));
  EXPECT_FALSE(vorlan::IsBelowStore(s + "/", s));
  EXPECT_FALSE(vorlan::IsBelowStore(s + "/a/../b", s));
  EXPECT_FALSE(vorlan::IsBelowStore(s + "/a\\..\\b", s));
  EXPECT_FALSE(vorlan::IsBelowStore(s + "/a/%2E%2E/b", s));
  // Yields a folder named filestoreevil, which a plain prefix comparison would accept, so the
  // match has to end at a slash.
  EXPECT_FALSE(vorlan::IsBelowStore(s + "evil/a", s));
  EXPECT_FALSE(vorlan::IsBelowStore("http://127.0.0.1:7785/filestore/a", s));
  EXPECT_FALSE(vorlan::IsBelowStore(s + "/a", ""));
}

}  // namespace
