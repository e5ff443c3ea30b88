#pragma once
// Well-known directories of the application. Configured once at start (by the host from its
// config file); defaults live under the user's data directory.
#include <filesystem>

namespace engine {

struct PathSettings {
  std::filesystem::path writable;   // persistent, writable data directory
  std::filesystem::path appData;    // application data directory (built-in content, read-only in spirit)
  std::filesystem::path resources;  // built-in resources (templates, texts loaded before any content)
};

class Paths {
 public:
  static void Configure(const PathSettings& settings);
  static PathSettings Defaults();
  // Writable data directory; created on first ask.
  static const std::filesystem::path& PersistentDataPath();
  static const std::filesystem::path& DataPath();
  static const std::filesystem::path& ResourcesPath();
  static std::filesystem::path TemporaryCachePath();
};

}  // namespace engine
