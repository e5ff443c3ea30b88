/*
 * Deletes one regular file through the error_code forms of std::filesystem, so a refused deletion
 * ends as a log line and false, not as a filesystem_error.
 */
#include "host/content/file_helper.h"

#include <filesystem>

#include "engine/core/log.h"

namespace vorlan {

bool FileHelper::RemoveFile(const std::string& fullPath) {
  if (fullPath.empty()) {
    engine::Log::Info("file path is null");
    return false;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fullPath, ec)) {
    engine::Log::Info("file not exist");
    return false;
  }
  // remove can give false with no error set, when the file vanished after the test above; the log
  // then reads "not deleted".
  if (!std::filesystem::remove(fullPath, ec) || ec) {
    engine::Log::Error("[File][FileHelper]delete file " + fullPath + " exception: " +
                       (ec ? ec.message() : std::string("not deleted")));
    return false;
  }
  return true;
}

}  // namespace vorlan
