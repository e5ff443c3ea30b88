#pragma once
// File, directory and path utilities for scripts, confined to the application's own
// directories: the writable data directory (where relative paths resolve and the only place
// that is written) and the read-only data and resources directories. A path containing ".."
// or an absolute path outside those roots is refused, and so is one that leaves its root
// through a symbolic link. Refusals and failures log a "[Files]" line and return false/nothing.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AppFiles {
 public:
  enum class Access { Read, Write };
  // The absolute path a script's path names, or nothing when it is refused.
  static std::optional<std::filesystem::path> Resolve(std::string_view path, Access access);

  static bool FileExists(std::string_view path);
  static std::optional<std::string> ReadAllText(std::string_view path);
  static bool WriteAllText(std::string_view path, std::string_view text);
  static bool DeleteFile(std::string_view path);
  static bool DirectoryExists(std::string_view path);
  static bool CreateDirectory(std::string_view path);
  // Deletes a directory and everything in it; the writable root itself is never deleted.
  static bool DeleteDirectory(std::string_view path);
  // Absolute paths of the regular files (or directories) directly inside a directory, sorted.
  static std::vector<std::string> GetFiles(std::string_view path);
  static std::vector<std::string> GetDirectories(std::string_view path);
};

// Pure path-text helpers (they open nothing).
class PathText {
 public:
  static std::string Combine(std::string_view a, std::string_view b);
  static std::string GetFileName(std::string_view path);
  static std::string GetFileNameWithoutExtension(std::string_view path);
  // The extension with its dot, or empty.
  static std::string GetExtension(std::string_view path);
  static std::string GetDirectoryName(std::string_view path);
  static std::string ChangeExtension(std::string_view path, std::string_view extension);
};

}  // namespace engine
