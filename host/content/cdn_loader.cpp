/*
 * Serves content from local disk by two routes. LoadLuaFile turns a module name into a relative
 * file name and goes to disk only if AddFile has listed that name, while LoadText and LoadImage
 * take a full path and consult no list. The version list is the one piece of shared state, so a
 * module must be added before it is asked for.
 */
#include "host/content/cdn_loader.h"

#include <filesystem>
#include <mutex>
#include <shared_mutex>

#include "engine/content/assets.h"
#include "engine/core/file_util.h"
#include "engine/core/log.h"
#include "host/content/crypt.h"
#include "host/content/path_helper.h"
#include "host/content/text_encoding.h"

namespace vorlan {

std::map<std::string, std::string> CDNLoader::m_cdnFileVersions;

namespace {
// AddFile and Clear take this lock exclusively and the lookups take it shared, so lookups can run
// side by side.
std::shared_mutex& VersionsLock() {
  static std::shared_mutex lock;
  return lock;
}

bool ReadWhole(const std::string& path, std::string& out, std::string& error) {
  auto bytes = engine::ReadFile(path, &error);
  if (!bytes) return false;
  out = std::move(*bytes);
  return true;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
}  // namespace

void CDNLoader::AddFile(const std::string& filePath, const std::string& version) {
  std::unique_lock lock(VersionsLock());
  m_cdnFileVersions[filePath] = version;
}

void CDNLoader::Clear() {
  std::unique_lock lock(VersionsLock());
  m_cdnFileVersions.clear();
}

std::optional<std::string> CDNLoader::GetFileVersion(const std::string& filePath) {
  std::shared_lock lock(VersionsLock());
  auto it = m_cdnFileVersions.find(filePath);
  if (it == m_cdnFileVersions.end()) return std::nullopt;
  // The result is a copy made while the lock is held, so it stays valid after a later AddFile or
  // Clear.
  return it->second;
}

std::optional<std::string> CDNLoader::LoadLuaFile(const std::string& fileName, std::string* error) {
  std::string relative = fileName;
  // "ui.main" becomes "ui/main.lua.bytes". Keys given to AddFile must have this exact form,
  // slashes and suffix included, or the lookup below misses them.
  for (char& c : relative)
    if (c == '.') c = '/';
  relative += ".lua.bytes";
  {
    // The inner scope drops the lock before the disk is touched, so a slow read does not hold up
    // AddFile.
    std::shared_lock lock(VersionsLock());
    if (!m_cdnFileVersions.contains(relative)) return std::nullopt;
  }
  // No separator is added here, so the CDN path has to end with one.
  const std::string fullName = PathHelper::GetCdnPath() + relative;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fullName, ec)) return std::nullopt;
  std::string bytes;
  std::string reason;
  if (!ReadWhole(fullName, bytes, reason)) {
    if (error) *error = reason;
    return std::nullopt;
  }
  Crypt::CryptBytes(bytes);
  return bytes;
}

std::optional<std::string> CDNLoader::LoadText(const std::string& fullPath) {
  std::error_code ec;
  if (!std::filesystem::exists(fullPath, ec)) {
    engine::Log::Info("CDNLoader LoadText " + fullPath + " not exist");
    return std::nullopt;
  }
  std::string bytes;
  std::string reason;
  if (!ReadWhole(fullPath, bytes, reason)) {
    engine::Log::Error("CDNLoader LoadText exception " + reason);
    return std::nullopt;
  }
  // Unscrambling has to come before the UTF-8 check, which would otherwise replace bytes of the
  // scrambled data. The content test keeps a data file that is already plain JSON from being XORed
  // into noise.
  if (EndsWith(fullPath, ".bytes") && fullPath.find("/Data/") != std::string::npos &&
      Crypt::IsEncryptedBytes(bytes)) {
    Crypt::CryptBytes(bytes);
  }
  if (!IsValidUtf8(bytes)) bytes = Utf16ToUtf8(Utf8ToUtf16(bytes));  // invalid sequences become U+FFFD
  return bytes;
}

bool CDNLoader::LooksLikePng(std::string_view bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  // The length test comes first because it keeps b[n - 2] in range. Just four bytes are compared,
  // so data that passes can still fail to decode.
  return n > 4 && b[0] == 137 && b[1] == 80 && b[n - 2] == 96 && b[n - 1] == 130;
}

void CDNLoader::LoadImage(const std::string& fullPath,
                          const std::function<void(std::shared_ptr<engine::Sprite>)>& callback) {
  std::error_code ec;
  if (!std::filesystem::exists(fullPath, ec)) {
    engine::Log::Info("CDNLoader LoadImage " + fullPath + " not exist");
    if (callback) callback(nullptr);
    return;
  }
  std::shared_ptr<engine::Sprite> sprite;
  try {
    std::string bytes;
    std::string reason;
    if (!ReadWhole(fullPath, bytes, reason)) {
      engine::Log::Error("CDNLoader LoadImage exception " + reason);
    } else if (LooksLikePng(bytes)) {
      auto texture = engine::Texture2D::Create(128, 128);
      if (texture->LoadImage(bytes, &reason)) {
        sprite = engine::Sprite::Create(texture, engine::Rect{0, 0, static_cast<float>(texture->width()),
                                                              static_cast<float>(texture->height())},
                                        {0.5f, 0.5f});
      } else {
        engine::Log::Error("CDNLoader LoadImage exception " + reason);
      }
    }
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("CDNLoader LoadImage exception ") + e.what());
    sprite.reset();
  }
  // The callback runs outside the try block, so an exception it throws is not logged as an image
  // error.
  if (callback) callback(sprite);
}

}  // namespace vorlan
