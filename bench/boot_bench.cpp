// Wall time of the boot from its first frame to the hand-over, beside the sum of its Lua parts.
//
// A generated content set with a Lua pack of 3,000 or 12,000 modules (about 5 or 20 MiB) is
// built with vorlan-pack; the devserver serves the API and the CDN on loopback with nothing left
// to download. BM_Boot runs the whole host unthrottled until the Lua manager has the environment;
// BM_LuaParts does the Lua work alone, as a plain Lua user would: read the pack, unscramble,
// unpack, and require every module through a searcher that loads it from the unpacked set (each
// chunk is loaded, run and kept in package.loaded, as the boot's require does; the state is
// closed outside the timing in both). The two run as interleaved rounds; the figure is the
// median of the rounds' ratios.
// Target: BM_Boot at most 1.25 times BM_LuaParts at both sizes.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <lua5.4/lauxlib.h>
#include <lua5.4/lualib.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <fstream>
#include <random>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "apps/vorlan-host/host_app.h"
#include "bench/paired.h"
#include "engine/core/file_util.h"
#include "engine/core/log.h"
#include "host/boot/application_manager.h"
#include "host/content/addressable_loader.h"
#include "host/common/config.h"
#include "host/content/crypt.h"
#include "host/lua/lua_file_pack.h"
#include "host/lua/lua_manager.h"
#include "../tests/fixtures/dev_config.h"
#include "../tests/fixtures/devserver_runner.h"

namespace {

namespace fs = std::filesystem;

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
  int moduleCount;
  fs::path root;
  fs::path packFile;  // the scrambled pack alone, for the Lua parts
  std::unique_ptr<vorlan::test::DevServerRunner> server;

  explicit Fixture(int modules) : moduleCount(modules) {
    std::string error;
    auto example = vorlan::Config::LoadFile(VORLAN_SOURCE_DIR "/vorlan.example.toml", &error);
    if (!example) throw std::runtime_error(error);
    vorlan::Config::SetCurrent(*example);
    std::random_device rd;
    root = fs::temp_directory_path() / ("vorlan-boot-bench-" + std::to_string(modules) + "-" + std::to_string(rd()));
    const fs::path content = root / "content";
    const fs::path staged = root / "staged";  // the pack's own input form: "<module>.lua.bytes"
    for (int i = 0; i < moduleCount; ++i) {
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
    std::string entry = "function RequireLuaMainThread()\n  for i = 0, " + std::to_string(moduleCount - 1) +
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

// One fixture (and devserver) at a time: the one for the size asked last.
Fixture& Shared(int modules) {
  static std::unique_ptr<Fixture> fixture;
  if (!fixture || fixture->moduleCount != modules) {
    fixture.reset();
    fixture = std::make_unique<Fixture>(modules);
  }
  return *fixture;
}

int g_boots = 0;  // every boot gets a fresh data directory

bool LuaRunning() {
  auto* manager = vorlan::LuaManager::Instance();
  return manager && manager->Initialized();
}

void BM_Boot(benchmark::State& state) {
  Fixture& f = Shared(static_cast<int>(state.range(0)));
  if (!std::getenv("BOOT_BENCH_LOG")) engine::Log::SetStderr(false);
  for (auto _ : state) {
    vorlan::HostOptions options;
    options.configFile = f.root / "vorlan.toml";
    options.dataDir = f.root / ("data" + std::to_string(g_boots++));
    options.appDataDir = f.root / "out" / "app";
    options.resourcesDir = f.root / "resources";
    options.printBoot = false;
    ApplicationManager::ResetForTests();
    AddressableLoader::ResetForTests();  // a boot of another fixture finds no catalog of this one
    const auto start = std::chrono::steady_clock::now();
    {
      vorlan::HostApp host(options);
      std::string error;
      if (!host.Start(&error)) {
        state.SkipWithError(error.c_str());
        break;
      }
      // A boot that stalls (an error window waits for a tap nobody makes) ends the benchmark.
      const auto deadline = start + std::chrono::seconds(60);
      while (!LuaRunning() && host.Step() && std::chrono::steady_clock::now() < deadline) {
      }
      if (!LuaRunning()) {
        state.SkipWithError("the boot did not hand over to Lua within 60 s");
        break;
      }
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  engine::Log::SetStderr(true);
}

// What a plain Lua user would write to require every module of an unpacked set: a searcher that
// loads the module from the set, and the same loop of require calls the entry chunk makes.
int SearchModuleSet(lua_State* L) {
  const auto* modules = static_cast<const vorlan::LuaModuleSet*>(lua_touserdata(L, lua_upvalueindex(1)));
  std::size_t length = 0;
  const char* name = luaL_checklstring(L, 1, &length);
  const std::optional<std::string_view> source = modules->Find(std::string_view(name, length));
  if (!source) {
    lua_pushfstring(L, "no module '%s' in the pack", name);
    return 1;
  }
  const std::string chunkName = "@" + std::string(name, length);
  if (luaL_loadbufferx(L, source->data(), source->size(), chunkName.c_str(), "t") != LUA_OK) return lua_error(L);
  lua_pushvalue(L, 1);
  return 2;
}

void BM_LuaParts(benchmark::State& state) {
  Fixture& f = Shared(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::string bytes = engine::ReadFile(f.packFile).value();
    vorlan::Crypt::CryptBytesParallel(bytes);
    vorlan::LuaModuleSet modules;
    vorlan::LuaFilePack::Unpack(std::move(bytes), modules);
    if (modules.size() != static_cast<std::size_t>(f.moduleCount)) {
      state.SkipWithError("the pack does not hold every module");
      break;
    }
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // The searcher goes right after package.preload, before the searchers of files on disk.
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "searchers");
    for (auto i = static_cast<lua_Integer>(lua_rawlen(L, -1)); i >= 2; --i) {
      lua_rawgeti(L, -1, i);
      lua_rawseti(L, -2, i + 1);
    }
    lua_pushlightuserdata(L, &modules);
    lua_pushcclosure(L, &SearchModuleSet, 1);
    lua_rawseti(L, -2, 2);
    lua_pop(L, 2);
    const std::string requireAll =
        "for i = 0, " + std::to_string(f.moduleCount - 1) + " do require('Gen.M' .. i) end";
    if (luaL_dostring(L, requireAll.c_str()) != LUA_OK) state.SkipWithError(lua_tostring(L, -1));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    lua_close(L);
  }
}

}  // namespace

// Each size boots in its own process: the host's process-wide state (content catalogs, caches)
// belongs to one content set. Without --modules=N the program runs itself once per size.
int main(int argc, char** argv) {
  long modules = 0;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::string_view(argv[i]).starts_with("--modules=")) {
      modules = std::stol(argv[i] + 10);
      continue;
    }
    args.push_back(argv[i]);
  }
  if (modules == 0) {
    int failures = 0;
    for (long size : {3000L, 12000L}) {
      std::string command = "'" + fs::read_symlink("/proc/self/exe").string() + "' --modules=" + std::to_string(size);
      for (int i = 1; i < argc; ++i) command += std::string(" '") + argv[i] + "'";
      if (std::system(command.c_str()) != 0) ++failures;
    }
    return failures == 0 ? 0 : 1;
  }
  // Ours is the whole boot, the baseline its Lua parts alone: the pair's ratio is LuaParts/Boot.
  vorlan::bench::RegisterPairs("Boot", &BM_Boot, &BM_LuaParts, {modules}, vorlan::bench::kDefaultPairs,
                               [](benchmark::internal::Benchmark* b) {
                                 b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
                               });
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  vorlan::bench::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string stem = "Boot/" + std::to_string(modules);
  const double ratio = reporter.MedianRatio(stem);
  if (ratio > 0) {
    std::printf("%ld modules: boot / its Lua parts %.3f (median of the rounds; target at most 1.25); boot %.1f ms, Lua parts %.1f ms\n",
                modules, 1.0 / ratio, reporter.MedianOurs(stem), reporter.MedianBaseline(stem));
    reporter.PrintRatio("Lua parts / boot (the same rounds)", stem, "at least 0.8");
  }
  benchmark::Shutdown();
  return ratio > 0 ? 0 : 1;
}
