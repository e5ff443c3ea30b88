// vorlan-pack: the content build.
//   vorlan-pack pack-lua <folder> <pack>        Lua pack of <folder>/*.lua.bytes, scrambled
//   vorlan-pack scramble <in> <out>             scramble (or unscramble) a file
//   vorlan-pack build <content-dir> <out-dir>   catalog, bundles and CDN tree (--base for a hotfix)
// The content key and the remote load path prefix come from the configuration (--config).
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <string>

#include "apps/vorlan-pack/content_build.h"
#include "engine/core/file_util.h"
#include "host/common/config.h"
#include "host/content/content_settings.h"
#include "host/content/crypt.h"
#include "host/lua/lua_file_pack.h"

namespace fs = std::filesystem;

namespace {

// Prints the reason and returns false on failure. It has to run before any command, because
// BuildContent and the Crypt calls take their settings from the current configuration, not from
// parameters.
bool LoadConfig(const std::string& file) {
  std::string error;
  auto config = vorlan::Config::LoadFile(file, &error);
  if (!config) {
    std::cerr << "vorlan-pack: " << error << "\n";
    return false;
  }
  // Set before the key check below: Crypt::key() takes no argument, so the configuration must
  // already be current.
  vorlan::Config::SetCurrent(*config);
  if (!vorlan::Config::IsPrintableKey(vorlan::Crypt::key(), vorlan::Crypt::kKeyLength)) {
    std::cerr << "vorlan-pack: content.content_key in " << file << " must have " << vorlan::Crypt::kKeyLength
              << " characters\n";
    return false;
  }
  return true;
}

// Works in two steps through a temporary file: Pack writes the plain pack, then CryptFile turns it
// into the final one. Pack reports failure by throwing and CryptFile by returning false with a
// text; both end in exit code 1.
int PackLua(const std::string& folder, const std::string& pack) {
  try {
    // concat appends to the whole name instead of replacing the extension: "Lua.bytes" becomes
    // "Lua.bytes.plain" in the same folder.
    const fs::path plain = fs::path(pack).concat(".plain");
    vorlan::LuaFilePack::Pack(folder, plain);
    std::string error;
    const bool ok = vorlan::Crypt::CryptFile(plain, pack, &error);
    // Comes before the result check, so the plain file is also removed when CryptFile returns
    // false.
    fs::remove(plain);
    if (!ok) {
      std::cerr << "vorlan-pack: " << error << "\n";
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "vorlan-pack: " << e.what() << "\n";
    return 1;
  }
}

// One call serves both directions, so there is no option to choose between them.
int Scramble(const std::string& in, const std::string& out) {
  std::string error;
  if (!vorlan::Crypt::CryptFile(in, out, &error)) {
    std::cerr << "vorlan-pack: " << error << "\n";
    return 1;
  }
  return 0;
}

// Takes the options by value, so the prefix is filled in on a local copy.
int BuildContent(vorlan::pack::BuildOptions options) {
  options.remoteLoadPathPrefix = vorlan::RemoteLoadPathPrefix();
  try {
    const auto result = vorlan::pack::Build(options);
    // Warnings go to stderr, which leaves only result lines on stdout, and they don't change the
    // exit code.
    for (const auto& w : result.warnings) std::cerr << "vorlan-pack: warning: " << w << "\n";
    std::cout << "catalog_hash=" << result.catalogHash << "\n";
    // The map iterates in key order, so the groups are printed sorted by name.
    for (const auto& [group, hash] : result.bundleHashes) std::cout << "bundle " << group << "=" << hash << "\n";
    std::cout << "lua_update=" << (result.luaUpdate ? "yes" : "no") << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "vorlan-pack: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace

// Exit codes: 0 for success, 1 when a command fails, 2 when the configuration is unusable; a
// command line error exits with CLI11's own code.
int main(int argc, char** argv) {
  CLI::App app{"vorlan content build"};
  std::string configFile = "vorlan.toml";
  app.add_option("--config", configFile, "configuration with content.content_key and content.remote_load_path_prefix");
  // Exactly one subcommand must be given, which is why the end of main can run the build without
  // testing for it.
  app.require_subcommand(1);

  std::string folder, pack, in, out;
  auto* packLua = app.add_subcommand("pack-lua", "pack <folder>/*.lua.bytes into a scrambled Lua pack");
  packLua->add_option("folder", folder)->required()->check(CLI::ExistingDirectory);
  packLua->add_option("pack", pack)->required();

  auto* scramble = app.add_subcommand("scramble", "scramble or unscramble a file");
  scramble->add_option("in", in)->required()->check(CLI::ExistingFile);
  scramble->add_option("out", out)->required();

  vorlan::pack::BuildOptions options;
  // Without --base, baseDir stays empty and becomes an empty path, which selects a release build.
  std::string contentDir, outDir, baseDir;
  auto* build = app.add_subcommand("build", "build catalog, bundles and the CDN tree");
  build->add_option("content-dir", contentDir)->required()->check(CLI::ExistingDirectory);
  build->add_option("out-dir", outDir)->required();
  build->add_option("--base", baseDir, "output of the release build this hotfix updates")->check(CLI::ExistingDirectory);
  build->add_option("--folder", options.folder, "hotfix folder of the CDN tree (default: the content version)");

  // The macro returns from main on a parse error or --help, so the configuration isn't read in
  // those cases.
  CLI11_PARSE(app, argc, argv);
  if (!LoadConfig(configFile)) return 2;
  if (*packLua) return PackLua(folder, pack);
  if (*scramble) return Scramble(in, out);
  options.contentDir = contentDir;
  options.outDir = outDir;
  options.baseDir = baseDir;
  return BuildContent(options);
}
