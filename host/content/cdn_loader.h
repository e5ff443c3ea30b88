#pragma once
// Reads the loose files under the CDN path: scrambled Lua modules (only those listed with
// AddFile), texts (data texts unscrambled when needed) and PNG images.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class Sprite;
}

namespace vorlan {

class CDNLoader {
 public:
  // Records or replaces the version of a relative file name. Main thread.
  static void AddFile(const std::string& filePath, const std::string& version);
  static void Clear();
  static std::optional<std::string> GetFileVersion(const std::string& filePath);

  // The unscrambled bytes of module fileName ("a.b.c" -> a/b/c.lua.bytes), or nothing when
  // it is not listed or not there. A read error of a listed, existing file gives nothing and
  // its reason in *error. Any thread (the list must not change meanwhile).
  static std::optional<std::string> LoadLuaFile(const std::string& fileName, std::string* error = nullptr);
  // The UTF-8 text of a file, or nothing (logged).
  static std::optional<std::string> LoadText(const std::string& fullPath);
  // Reads a PNG file into a sprite and calls callback once (null when missing or not PNG),
  // before it returns.
  static void LoadImage(const std::string& fullPath, const std::function<void(std::shared_ptr<engine::Sprite>)>& callback);

  // The PNG check: longer than 4 bytes, starts 0x89 'P', ends 0x60 0x82.
  static bool LooksLikePng(std::string_view bytes);

  static std::map<std::string, std::string> m_cdnFileVersions;
};

}  // namespace vorlan
