/*
 * Builds directory strings from the engine's paths, which Init caches without a final slash so
 * that the getters can append their own suffixes, and finds file extensions by text alone.
 */
#include "host/content/path_helper.h"

#include "engine/core/paths.h"

namespace vorlan {

std::string PathHelper::s_writablePath;
std::string PathHelper::s_dataPath;

namespace {
// A single character is kept, so the root "/" stays "/", while "data//" becomes "data".
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}
}  // namespace

void PathHelper::Init() {
  s_writablePath = WithoutTrailingSlash(engine::Paths::PersistentDataPath().string());
  s_dataPath = WithoutTrailingSlash(engine::Paths::DataPath().string());
}

// Before Init the engine's paths are asked directly: an empty path would put "cdn/" at the
// file-system root.
std::string PathHelper::GetWritablePath() {
  if (s_writablePath.empty()) return WithoutTrailingSlash(engine::Paths::PersistentDataPath().string()) + "/";
  return s_writablePath + "/";
}
std::string PathHelper::GetCdnPath() { return GetWritablePath() + "cdn/"; }
// Reads the cached path with no fallback to the engine, so Init must have run.
std::string PathHelper::GetDataPath() { return s_dataPath + "/DataRaw/IslandConfig"; }

// Scans back to the first dot or separator: "a/b.tar.gz" gives ".gz", while "v1.2/file" and
// "name." give "".
std::string PathHelper::GetExtension(std::string_view input) {
  for (std::size_t i = input.size(); i-- > 0;) {
    const char c = input[i];
    if (c == '.') return i + 1 == input.size() ? std::string() : std::string(input.substr(i));
    if (c == '/' || c == '\\' || c == ':') break;
  }
  return {};
}

}  // namespace vorlan
