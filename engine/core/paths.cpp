/*
 * Holds the application's directories behind one mutex, taken from Configure or, if a getter comes
 * first, from defaults based on the environment.
 */
#include "engine/core/paths.h"

#include <cstdlib>
#include <mutex>

namespace engine {
namespace {
std::mutex g_mutex;
PathSettings g_paths;
bool g_configured = false;

// Call with g_mutex held. Defaults() takes no lock, so calling it from here cannot deadlock.
void EnsureConfigured() {
  if (!g_configured) {
    g_paths = Paths::Defaults();
    g_configured = true;
  }
}
}  // namespace

PathSettings Paths::Defaults() {
  std::filesystem::path base;
  // An empty variable counts as unset. With only HOME=/home/u set, base becomes
  // /home/u/.local/share.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    base = std::filesystem::temp_directory_path();
  }
  base /= "vorlan";
  return PathSettings{base / "data", base / "app", base / "resources"};
}

void Paths::Configure(const PathSettings& settings) {
  std::lock_guard lock(g_mutex);
  g_paths = settings;
  // Keeps a later getter from replacing these settings with the defaults.
  g_configured = true;
  std::error_code ec;
  std::filesystem::create_directories(g_paths.writable, ec);
}

const std::filesystem::path& Paths::PersistentDataPath() {
  std::lock_guard lock(g_mutex);
  EnsureConfigured();
  return g_paths.writable;
}
const std::filesystem::path& Paths::DataPath() {
  std::lock_guard lock(g_mutex);
  EnsureConfigured();
  return g_paths.appData;
}
const std::filesystem::path& Paths::ResourcesPath() {
  std::lock_guard lock(g_mutex);
  EnsureConfigured();
  return g_paths.resources;
}
// Takes no lock itself, since PersistentDataPath locks the non-recursive mutex; the directory is
// only named here, not created.
std::filesystem::path Paths::TemporaryCachePath() { return PersistentDataPath() / "tmp"; }

}  // namespace engine
