// Runs the vorlan-pack executable on small content folders and reads what it wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/content/bundle_archive.h"
#include "engine/content/catalog.h"
#include "engine/core/file_util.h"
#include "fixtures/engine_fixture.h"
#include "host/common/config.h"
#include "host/content/crypt.h"
#include "host/lua/lua_file_pack.h"

namespace vorlan {
namespace {

namespace fs = std::filesystem;

// Written into the configuration that the tool reads and that this process makes current, so both
// sides scramble with the same key. It sits in a quoted TOML string and can hold no double quote
// or backslash.
constexpr const char* kKey = "qND6QRM$@}zIp2)WPI{q-:2%<L!AIIXV=_s{xRWB~*mDRFS@>h6Y{*yS%M}fV";
// Only compared as text in this file: remote bundle paths and the remote catalog's address must
// begin with it. Nothing is fetched from it.
constexpr const char* kPrefix = "http://remote.vorlan.invalid";

// Creates the parent folders, so a test can name a nested file directly. An existing file is
// replaced, which the tests use to swap a manifest or a configuration between runs.
void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// An unreadable file turns into a marker text, so that a comparison fails with a readable message.
std::string Read(const fs::path& path) { return engine::ReadFile(path).value_or("<missing>"); }

class VorlanPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = dir_.path() / "vorlan.toml";
    Write(config_, std::string("[content]\ncontent_key = \"") + kKey + "\"\nremote_load_path_prefix = \"" + kPrefix + "\"\n");
    std::string error;
    auto config = Config::LoadFile(config_, &error);
    ASSERT_TRUE(config) << error;
    // Crypt calls in the test process need the key as well; the tool gets it separately through
    // --config.
    Config::SetCurrent(*config);
  }

  // Runs vorlan-pack with the test configuration; returns the exit code, output in *out.
  int Run(const std::string& args, std::string* out = nullptr) {
    // Standard error is merged into the pipe, so the tests find error messages and normal log
    // lines in the same text.
    const std::string command = std::string(VORLAN_PACK_PATH) + " --config " + config_.string() + " " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string text;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    // The pipe is read to its end first, so the tool can't block on a full pipe while pclose waits
    // for it. pclose gives a wait status, which has to be decoded below; a tool ended by a signal
    // yields -1, a value no exit code has.
    const int status = pipe ? ::pclose(pipe) : -1;
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Scrambling is its own inverse, so the same CryptBytes call that hides a pack also opens it.
  LuaModuleSet UnpackFile(const fs::path& pack) {
    std::string bytes = Read(pack);
    Crypt::CryptBytes(bytes);
    LuaModuleSet modules;
    LuaFilePack::Unpack(bytes, modules);
    return modules;
  }

  // Makes one tree with a local group, a remote group and a Lua folder beside the content folder.
  // The order matters: the tests expect the bundles as Base, Remote, Lua at indexes 0, 1 and 2.
  // The sprite's bytes can be arbitrary text, since the build takes them without decoding the
  // image.
  void WriteContent(const fs::path& root, const std::string& mainLua, const std::string& spriteBytes) {
    Write(root / "lua/Main.lua", mainLua);
    Write(root / "lua/UI/Window.lua", "return 'window'");
    Write(root / "content/hello.txt", "hello");
    Write(root / "content/config.bytes", "{\"a\": 1}");
    Write(root / "content/coin.png", spriteBytes);
    Write(root / "content/content.json", R"({
      "version": "3.23.1",
      "lua": {"folder": "../lua"},
      "groups": [
        {"name": "Base", "assets": [
          {"file": "hello.txt", "type": "TextAsset", "address": "Assets/Text/hello.txt", "labels": ["Default"]},
          {"file": "config.bytes", "type": "TextAsset", "address": "Assets/Data/Config/config.bytes", "scramble": true}]},
        {"name": "Remote", "remote": true, "labels": ["Default"], "assets": [
          {"file": "coin.png", "type": "Sprite", "address": "Assets/UI/coin.png", "pivot": [0.5, 0]}]}
      ]})");
  }

  testing::TempDir dir_;
  fs::path config_;
};

// A module's name is its file name without .lua.bytes, dots included. Other files and files in
// subfolders are left out.
TEST_F(VorlanPackTest, PackLuaWritesAScrambledPack) {
  Write(dir_.path() / "src/UI.Main.MainWindow.lua.bytes", "return 1");
  Write(dir_.path() / "src/Game.lua.bytes", "return 2");
  Write(dir_.path() / "src/notes.txt", "not packed");
  Write(dir_.path() / "src/sub/Deep.lua.bytes", "not packed either");
  ASSERT_EQ(Run("pack-lua " + (dir_.path() / "src").string() + " " + (dir_.path() / "Lua.bytes").string()), 0);
  EXPECT_TRUE(Crypt::IsEncryptedBytes(Read(dir_.path() / "Lua.bytes")));
  const LuaModuleSet modules = UnpackFile(dir_.path() / "Lua.bytes");
  EXPECT_EQ(modules, (LuaModuleSet{{"UI.Main.MainWindow", "return 1"}, {"Game", "return 2"}}));

  // A folder without scripts is no error: the result is still a pack, four zero bytes once
  // unscrambled.
  fs::create_directories(dir_.path() / "empty");
  ASSERT_EQ(Run("pack-lua " + (dir_.path() / "empty").string() + " " + (dir_.path() / "Empty.bytes").string()), 0);
  std::string empty = Read(dir_.path() / "Empty.bytes");
  Crypt::CryptBytes(empty);
  EXPECT_EQ(empty, std::string(4, '\0'));
}

// The one command serves both directions: applied twice it must give back the original text.
TEST_F(VorlanPackTest, ScrambleRoundTripsAndRefusesAMissingInput) {
  Write(dir_.path() / "plain.txt", "some text to hide");
  ASSERT_EQ(Run("scramble " + (dir_.path() / "plain.txt").string() + " " + (dir_.path() / "s.bytes").string()), 0);
  ASSERT_EQ(Run("scramble " + (dir_.path() / "s.bytes").string() + " " + (dir_.path() / "back.txt").string()), 0);
  EXPECT_NE(Read(dir_.path() / "s.bytes"), "some text to hide");
  EXPECT_EQ(Read(dir_.path() / "back.txt"), "some text to hide");
  EXPECT_NE(Run("scramble " + (dir_.path() / "none").string() + " " + (dir_.path() / "x").string()), 0);
  // A failed run must not leave an output file behind.
  EXPECT_FALSE(fs::exists(dir_.path() / "x"));
}

// SetUp has already loaded the key into this process; rewriting the file afterwards affects only
// the tool. The input is the configuration itself, a file known to exist, so the missing key is
// what stops the run. Exit code 2 sets this apart from the 1 of a bad manifest.
TEST_F(VorlanPackTest, MissingKeyIsAClearError) {
  Write(config_, "[content]\n");
  std::string out;
  EXPECT_EQ(Run("scramble " + config_.string() + " " + (dir_.path() / "x").string(), &out), 2);
  EXPECT_NE(out.find("content.content_key"), std::string::npos) << out;
}

TEST_F(VorlanPackTest, BuildWritesCatalogBundlesAndCdnTree) {
  const fs::path src = dir_.path() / "v1";
  const fs::path out = dir_.path() / "out1";
  WriteContent(src, "return 'main v1'", "sprite-v1-bytes");
  std::string log;
  ASSERT_EQ(Run("build " + (src / "content").string() + " " + out.string(), &log), 0) << log;

  const std::string builtin = Read(out / "app/content/catalog.json");
  // Without --folder the CDN folder is named after the manifest's version, with the platform below
  // it.
  const fs::path cdn = out / "cdn/3.23.1/Android";
  EXPECT_EQ(Read(cdn / "catalog_3.23.1.json"), builtin);
  // The .hash file holds the MD5 of the catalog's exact bytes, so it changes with any change in
  // the catalog.
  EXPECT_EQ(Read(cdn / "catalog_3.23.1.hash"), engine::Md5Hex(builtin));
  auto catalog = engine::Catalog::Parse(builtin);
  ASSERT_TRUE(catalog);
  EXPECT_EQ(catalog->remoteCatalog, std::string(kPrefix) + "/remoteLoadFolder/Android/catalog_3.23.1.json");
  ASSERT_EQ(catalog->bundles.size(), 3u);  // Base, Remote, Lua
  for (const auto& b : catalog->bundles) {
    // A remote bundle's path is a full URL, of which only the file name is used to find it in the
    // CDN tree. A local bundle's path is relative to the application folder.
    const fs::path file = b.remote ? cdn / fs::path(b.path).filename() : out / "app" / b.path;
    const std::string bytes = Read(file);
    EXPECT_EQ(engine::Md5Hex(bytes), b.hash) << b.path;
    EXPECT_EQ(engine::Crc32(bytes), b.crc);
    EXPECT_EQ(bytes.size(), b.size);
    if (b.remote) {
      // rfind with position 0 tests for a prefix: it gives 0 only if the path starts with this
      // text.
      EXPECT_EQ(b.path.rfind(std::string(kPrefix) + "/remoteLoadFolder/Android/", 0), 0u);
    }
  }
  // the Lua base pack is a local text asset labelled Lua, scrambled as a whole
  const engine::CatalogAsset* lua = nullptr;
  for (const auto& a : catalog->assets)
    if (a.address == "Assets/Scripts/Lua/Lua.bytes") lua = &a;
  ASSERT_TRUE(lua);
  EXPECT_EQ(lua->labels, std::vector<std::string>{"Lua"});
  // An asset names its bundle, the catalog maps that to a file, and the asset's entry names the
  // data inside the archive.
  auto bundle = engine::BundleArchive::Open((out / "app" / catalog->FindBundle(lua->bundle)->path).string());
  ASSERT_TRUE(bundle);
  std::string pack = bundle->Read(lua->entry).value();
  Crypt::CryptBytes(pack);
  LuaModuleSet modules;
  LuaFilePack::Unpack(pack, modules);
  // Folders turn into dots: lua/UI/Window.lua becomes UI.Window.
  EXPECT_EQ(modules, (LuaModuleSet{{"Main", "return 'main v1'"}, {"UI.Window", "return 'window'"}}));
  // a data text marked scrambled is stored scrambled
  auto base = engine::BundleArchive::Open((out / "app" / catalog->bundles[0].path).string());
  ASSERT_TRUE(base);
  // Only the entry marked "scramble" is changed; hello.txt in the same bundle stays readable.
  EXPECT_TRUE(Crypt::IsEncryptedBytes(base->Read("config.bytes").value()));
  EXPECT_EQ(base->Read("hello.txt"), "hello");

  // the same input builds the same bytes
  const fs::path again = dir_.path() / "again";
  ASSERT_EQ(Run("build " + (src / "content").string() + " " + again.string()), 0);
  // The catalog records each bundle's hash, so equal catalogs also mean equal bundle contents.
  // Hotfix builds rely on this: otherwise unchanged groups would look new.
  EXPECT_EQ(Read(again / "app/content/catalog.json"), builtin);
}

// The two trees differ in Main.lua and coin.png only. The test then checks each bundle for whether
// it was kept, rebuilt or added against the release.
TEST_F(VorlanPackTest, HotfixBuildChangesOnlyWhatChanged) {
  const fs::path v1 = dir_.path() / "v1";
  const fs::path v2 = dir_.path() / "v2";
  const fs::path out1 = dir_.path() / "out1";
  const fs::path out2 = dir_.path() / "out2";
  WriteContent(v1, "return 'main v1'", "sprite-v1-bytes");
  WriteContent(v2, "return 'main v2'", "sprite-v2-bytes");
  ASSERT_EQ(Run("build " + (v1 / "content").string() + " " + out1.string()), 0);
  std::string log;
  // --base points to the output of the earlier build, which must therefore run first. --folder
  // replaces the version as the name of the CDN folder.
  ASSERT_EQ(Run("build " + (v2 / "content").string() + " " + out2.string() + " --base " + out1.string() +
                    " --folder hotfix1",
                &log),
            0)
      << log;
  EXPECT_NE(log.find("lua_update=yes"), std::string::npos) << log;

  auto before = engine::Catalog::Parse(Read(out1 / "app/content/catalog.json"));
  const fs::path cdn2 = out2 / "cdn/hotfix1/Android";
  auto after = engine::Catalog::Parse(Read(cdn2 / "catalog_3.23.1.json"));
  ASSERT_TRUE(before && after);
  EXPECT_NE(Read(cdn2 / "catalog_3.23.1.hash"), Read(out1 / "cdn/3.23.1/Android/catalog_3.23.1.hash"));
  // the shipped application is unchanged; the remote group has a new hash; Base and Lua keep theirs
  EXPECT_EQ(Read(out2 / "app/content/catalog.json"), Read(out1 / "app/content/catalog.json"));
  // The three bundles of the release keep their places and the update pack is appended as the
  // fourth.
  ASSERT_EQ(after->bundles.size(), 4u);
  EXPECT_EQ(after->bundles[0], before->bundles[0]);  // Base
  // A changed group keeps its name but gets a new hash: the name ties it to the old bundle, the
  // hash tells the contents apart.
  EXPECT_NE(after->bundles[1].hash, before->bundles[1].hash);  // Remote (sprite changed)
  EXPECT_EQ(after->bundles[1].name, before->bundles[1].name);
  EXPECT_EQ(after->bundles[2], before->bundles[2]);  // Lua base pack stays as shipped
  EXPECT_TRUE(after->bundles[3].remote);             // LuaUpdate
  const engine::CatalogAsset* update = nullptr;
  for (const auto& a : after->assets)
    if (a.address == "Assets/Scripts/Lua/LuaUpdate.bytes") update = &a;
  ASSERT_TRUE(update);
  EXPECT_EQ(update->labels, std::vector<std::string>{"Lua"});
  auto bundle = engine::BundleArchive::Open((cdn2 / fs::path(after->bundles[3].path).filename()).string());
  ASSERT_TRUE(bundle);
  std::string pack = bundle->Read(update->entry).value();
  Crypt::CryptBytes(pack);
  LuaModuleSet modules;
  LuaFilePack::Unpack(pack, modules);
  // The update pack holds just the modules that differ from the base: Main changed, while
  // UI.Window is equal in both trees and is left out.
  EXPECT_EQ(modules, (LuaModuleSet{{"Main", "return 'main v2'"}}));

  // a hotfix without Lua changes writes no update pack
  const fs::path out3 = dir_.path() / "out3";
  // Built from the release's own tree and without --folder, so even the catalog's hash must match
  // the release.
  ASSERT_EQ(Run("build " + (v1 / "content").string() + " " + out3.string() + " --base " + out1.string(), &log), 0);
  EXPECT_NE(log.find("lua_update=no"), std::string::npos) << log;
  EXPECT_EQ(Read(out3 / "cdn/3.23.1/Android/catalog_3.23.1.hash"), Read(out1 / "cdn/3.23.1/Android/catalog_3.23.1.hash"));
}

// Each case rewrites the same manifest. The unknown type must be reported with the manifest's
// name, the absent asset with the name of that asset's file; both end with exit code 1.
TEST_F(VorlanPackTest, BadManifestsAreRefusedWithTheirFile) {
  Write(dir_.path() / "bad/content.json", R"({"version": "1", "groups": [{"name": "G", "assets": [{"file": "x.txt", "type": "Nope", "address": "a"}]}]})");
  std::string out;
  EXPECT_EQ(Run("build " + (dir_.path() / "bad").string() + " " + (dir_.path() / "o").string(), &out), 1);
  EXPECT_NE(out.find("content.json"), std::string::npos) << out;
  Write(dir_.path() / "bad/content.json", R"({"version": "1", "groups": [{"name": "G", "assets": [{"file": "missing.txt", "type": "TextAsset", "address": "a"}]}]})");
  EXPECT_EQ(Run("build " + (dir_.path() / "bad").string() + " " + (dir_.path() / "o").string(), &out), 1);
  EXPECT_NE(out.find("missing.txt"), std::string::npos) << out;
}

TEST_F(VorlanPackTest, SkeletonFilesAreCheckedInTheBuild) {
  // The fixture is first built unchanged, which shows that the later failure comes from the edit
  // alone.
  const std::string hero = Read(fs::path(VORLAN_SKELETON_FIXTURE));
  Write(dir_.path() / "sk/content.json", R"({"version": "1", "groups": [{"name": "G", "assets": [
    {"file": "hero.json", "type": "SkeletonData", "address": "Assets/Spine/hero.json"}]}]})");
  Write(dir_.path() / "sk/hero.json", hero);
  std::string out;
  ASSERT_EQ(Run("build " + (dir_.path() / "sk").string() + " " + (dir_.path() / "o").string(), &out), 0) << out;
  std::string broken = hero;
  // The 13 characters are the length of "bone": "arm" with its quotes. The fixture must contain
  // exactly this spelling: if find returned npos, replace would throw. After the edit, the slot
  // refers to a bone that the skeleton does not have.
  broken.replace(broken.find(R"("bone": "arm")"), 13, R"("bone": "hand")");
  Write(dir_.path() / "sk/hero.json", broken);
  EXPECT_EQ(Run("build " + (dir_.path() / "sk").string() + " " + (dir_.path() / "o2").string(), &out), 1);
  EXPECT_NE(out.find(R"(hero.json: slot "arm" names missing bone "hand")"), std::string::npos) << out;
  // The second run uses a fresh output folder, so a catalog there could only come from the refused
  // build.
  EXPECT_FALSE(fs::exists(dir_.path() / "o2/app/content/catalog.json"));
}

}  // namespace
}  // namespace vorlan
