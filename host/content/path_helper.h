#pragma once
// Where the game's loose files live: the writable directory, its "cdn/" folder, and the raw
// island configuration under the application data directory. Init() first, main thread.
#include <string>
#include <string_view>

namespace vorlan {

class PathHelper {
 public:
  // Records the writable and the application data directory (from engine::Paths).
  static void Init();
  // Writable directory with a final "/".
  static std::string GetWritablePath();
  // GetWritablePath() + "cdn/".
  static std::string GetCdnPath();
  // Application data directory + "/DataRaw/IslandConfig".
  static std::string GetDataPath();
  // Extension of a file name with its dot ("" when there is none).
  static std::string GetExtension(std::string_view input);

  static std::string s_writablePath;  // without the final "/"
  static std::string s_dataPath;
};

}  // namespace vorlan
