#pragma once
// Writes loose files so that a reader never sees a half-written one: the bytes go to a
// temporary sibling, are flushed to disk, and the temporary is renamed over the target.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace vorlan {

class CDNWriter {
 public:
  // Writes the whole file off the main thread through "temp_" + name beside it; callback
  // (optional) is called once on the main thread with the outcome. A failed write leaves the
  // old file untouched. A null bytes pointer counts as absent content.
  static void WriteFileBytesAsync(const std::string& fullPath, const std::string* bytes,
                                  std::function<void(bool)> callback = {});
  // A unique temporary name beside fullPath ("temp_{index}_{name}"), creating the directory;
  // "" when fullPath has no directory part or the directory cannot be made.
  static std::string GetTempFilePath(const std::string& fullPath);
  // Moves a finished temporary file over fullPath; callback(success, errorMessage).
  static void ReplaceFile(const std::string& fullPath, const std::string& tmpFullPath,
                          const std::function<void(bool, const std::string&)>& callback = {});
  // Creates the directory that will hold fullPath. False with the reason in *error on failure.
  static bool CreateDirectoryIfNotExist(const std::string& fullPath, std::string* error = nullptr);

  static std::atomic<std::int32_t> m_iFileIndex;
};

}  // namespace vorlan
