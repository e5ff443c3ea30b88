#pragma once
// The content build: reads a content manifest ("content.json") and writes
//   <out>/app/content/catalog.json and <out>/app/content/bundles/*   (application data dir)
//   <out>/cdn/<folder>/Android/catalog_<version>.{json,hash} and remote bundles (CDN tree)
//   <out>/build_state.json                                           (input of a hotfix build)
// A hotfix build (base given) keeps the shipped application content of the base build, rebuilds
// the remote groups (unchanged ones keep their bytes and hash) and puts changed Lua modules into
// an update pack. See docs/content-format.md.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vorlan::pack {

struct BuildOptions {
  std::filesystem::path contentDir;
  std::filesystem::path outDir;
  std::filesystem::path baseDir;   // empty: a release build
  std::string folder;              // hotfix folder; empty: the content version
  std::string remoteLoadPathPrefix;
};

struct BuildResult {
  std::string catalogHash;
  std::map<std::string, std::string> bundleHashes;  // group -> bundle hash
  bool luaUpdate = false;                           // an update pack was written
  std::vector<std::string> warnings;
};

// Throws std::runtime_error with a message naming the file and the problem.
BuildResult Build(const BuildOptions& options);

// Packs the Lua modules (module name -> source) in name order as plain pack bytes.
std::string PackModules(const std::map<std::string, std::string>& modules);
// Every "*.lua" below folder, named by relative path with "/" as "." and ".lua" dropped.
std::map<std::string, std::string> CollectLuaModules(const std::filesystem::path& folder);

}  // namespace vorlan::pack
