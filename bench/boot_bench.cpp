// Wall time of the boot from its first frame to the hand-over, beside the sum of its Lua parts.
//
// A generated content set with a Lua pack of 3,000 modules (about 5 MiB) is built with
// vorlan-pack; the devserver serves the API and the CDN on loopback with nothing left to
// download. BM_Boot runs the whole host unthrottled until the Lua manager has the environment;
// BM_LuaParts does the Lua work alone: read the pack, unscramble, unpack, load every chunk.
// Target: BM_Boot at most 1.5 times BM_LuaParts.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <lua5.4/lauxlib.h>
#include <lua5.4/lualib.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "apps/vorlan-host/host_app.h"
#include "engine/core/file_util.h"
#include "engine/core/log.h"
#include "host/boot/application_manager.h"
#include "host/common/config.h"
#include "host/content/crypt.h"
#include "host/lua/lua_file_pack.h"
#include "host/lua/lua_manager.h"
#include "../tests/fixtures/dev_config.h"
#include "../tests/fixtures/devserver_runner.h"

namespace {

namespace fs = std::filesystem;
constexpr int kModules = 3000;

std::string ModuleSource(int index) {
  std::ostringstream s;
  s << "-- generated module " << index << "\nlocal M = {}\n";
  for (int f = 0; f < 15; ++f) {
    s << "function M.f" << f << "(a, b)\n  local t = {a, b, " << index << ", \"v" << f << "\"}\n"
      << "  if a > b then return t[1] * " << f + 1 << " else return #t + " << index % 97 << " end\nend\n";
  }
  s << "return M\n";
  return s.str();
}

struct Fixture {
  fs::path root;
  fs::path packFile;  // the scrambled pack alone, for the Lua parts
  std::unique_ptr<vorlan::test::DevServerRunner> server;

  Fixture() {
    std::string error;
    auto example = vorlan::Config::LoadFile(VORLAN_SOURCE_DIR "/vorlan.example.toml", &error);
    if (!example) throw std::runtime_error(error);
    vorlan::Config::SetCurrent(*example);
    std::random_device rd;
    root = fs::temp_directory_path() / ("vorlan-boot-bench-" + std::to_string(rd()));
    const fs::path content = root / "content";
    const fs::path staged = root / "staged";  // the pack's own input form: "<module>.lua.bytes"
    for (int i = 0; i < kModules; ++i) {
      const std::string source = ModuleSource(i);
      engine::WriteFileAtomic(content / "lua" / "Gen" / ("M" + std::to_string(i) + ".lua"), source);
      engine::WriteFileAtomic(staged / ("Gen.M" + std::to_string(i) + ".lua.bytes"), source);
    }
    engine::WriteFileAtomic(content / "scenes" / "Init.scene.json",
                            R"({"name": "Init", "objects": [
                                {"name": "InitializeManager", "components": [{"type": "InitializeManager"}]},
                                {"name": "LuaManager", "components": [{"type": "LuaManager"}]}]})");
    engine::WriteFileAtomic(content / "content.json", R"({
      "version": "3.23.1",
      "lua": {"folder": "lua", "group": "Lua", "labels": ["Lua"]},
      "groups": [{"name": "Builtin", "remote": false, "assets": [
        {"file": "scenes/Init.scene.json", "type": "Scene", "address": "Assets/Scenes/Init.scene"}]}]})");
    const std::string pack = std::string(VORLAN_PACK_PATH) + " --config " VORLAN_SOURCE_DIR "/vorlan.example.toml";
    if (std::system((pack + " build " + content.string() + " " + (root / "out").string() + " > /dev/null").c_str()) != 0)
      throw std::runtime_error("vorlan-pack build failed");

    // The pack alone: the same modules, packed and scrambled as stored content.
    packFile = root / "Lua.bytes";
    vorlan::LuaFilePack::Pack(staged, packFile);
    std::string bytes = engine::ReadFile(packFile).value();
    vorlan::Crypt::CryptBytes(bytes);
    engine::WriteFileAtomic(packFile, bytes);

    // Resources: the sample's, with an entry chunk that requires every module.
    const fs::path res = root / "resources";
    fs::copy(VORLAN_SOURCE_DIR "/sample/resources", res, fs::copy_options::recursive);
    std::string entry = "function RequireLuaMainThread()\n  for i = 0, " + std::to_string(kModules - 1) +
                        " do require('Gen.M' .. i) end\nend\n"
                        "function InitGMThreaded() end\nfunction InitGMMainThread() end\nfunction Start() end\n"
                        "function LuaUpdate() end\nfunction LuaFixedUpdate() end\nfunction LuaLateUpdate() end\n";
    engine::WriteFileAtomic(res / "Lua" / "Entry.lua", entry);

    fs::create_directories(root / "cdn" / "vorlan_hotfix" / "local");
    fs::copy(root / "out" / "cdn", root / "cdn" / "vorlan_hotfix" / "local", fs::copy_options::recursive);
    server = std::make_unique<vorlan::test::DevServerRunner>(
        (root / "cdn").string(), std::vector<std::string>{"--udp-port", "0", "--config", VORLAN_SOURCE_DIR "/vorlan.example.toml"});
    httplib::Client("127.0.0.1", server->port()).Post("/_control/api/gray?rcode=2&folder=", "", "text/plain");

    std::string config = vorlan::test::DevConfigPointingAt(VORLAN_SOURCE_DIR "/vorlan.example.toml", server->base());
    config.replace(config.find("log_enabled = true"), 18, "log_enabled = false");
    engine::WriteFileAtomic(root / "vorlan.toml", config);
  }
  ~Fixture() {
    server.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

bool LuaRunning() {
  auto* manager = vorlan::LuaManager::Instance();
  return manager && manager->Initialized();
}

void BM_Boot(benchmark::State& state) {
  Fixture& f = Shared();
  engine::Log::SetStderr(false);
  int run = 0;
  for (auto _ : state) {
    vorlan::HostOptions options;
    options.configFile = f.root / "vorlan.toml";
    options.dataDir = f.root / ("data" + std::to_string(run++));
    options.appDataDir = f.root / "out" / "app";
    options.resourcesDir = f.root / "resources";
    options.printBoot = false;
    ApplicationManager::ResetForTests();
    const auto start = std::chrono::steady_clock::now();
    {
      vorlan::HostApp host(options);
      std::string error;
      if (!host.Start(&error)) {
        state.SkipWithError(error.c_str());
        break;
      }
      while (!LuaRunning() && host.Step()) {
      }
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  engine::Log::SetStderr(true);
}

void BM_LuaParts(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::string bytes = engine::ReadFile(f.packFile).value();
    vorlan::Crypt::CryptBytesParallel(bytes);
    vorlan::LuaModuleSet modules;
    vorlan::LuaFilePack::Unpack(bytes, modules);
    if (modules.size() != kModules) {
      state.SkipWithError("the pack does not hold every module");
      break;
    }
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    for (const auto& [name, source] : modules) {
      const std::string chunkName(name);
      if (luaL_loadbufferx(L, source.data(), source.size(), chunkName.c_str(), "t") != LUA_OK) {
        state.SkipWithError("a module does not compile");
        break;
      }
      lua_pop(L, 1);
    }
    lua_close(L);
    state.counters["pack_MiB"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

BENCHMARK(BM_LuaParts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Boot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
