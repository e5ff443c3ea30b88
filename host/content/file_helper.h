#pragma once
#include <string>

namespace vorlan {

class FileHelper {
 public:
  // True when a file was deleted; an empty path or a missing file log and give false.
  static bool RemoveFile(const std::string& fullPath);
};

}  // namespace vorlan
