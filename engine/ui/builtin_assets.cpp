/*
 * Loads texts and sprites by path from the resources folder and keeps both kinds in one map. A
 * load asks the map first, then tries the file extensions in order, builds the asset, names it
 * after the last part of the path and stores it. Failures are logged but not stored, so the next
 * load of that path goes to the disk again.
 */
#include "engine/ui/builtin_assets.h"

#include <filesystem>
#include <map>
#include <optional>

#include "engine/core/file_util.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"

namespace engine {
namespace {

// Keys carry a kind prefix, so a text and a sprite of the same path are separate entries.
// std::less<> lets find take a string_view without building a string.
std::map<std::string, std::shared_ptr<Asset>, std::less<>>& Loaded() {
  static std::map<std::string, std::shared_ptr<Asset>, std::less<>> loaded;
  return loaded;
}

// A relative path without "..", so a name from content cannot reach outside the folder.
bool Inside(std::string_view path) {
  if (path.empty()) return false;
  const std::filesystem::path p{std::string(path)};
  if (p.is_absolute() || p.has_root_name()) return false;
  // Whole parts are compared: "a/../b" is refused while "a..b" passes.
  for (const auto& part : p)
    if (part == "..") return false;
  return true;
}

std::optional<std::string> ReadFirst(std::string_view path, std::initializer_list<const char*> extensions) {
  if (!Inside(path)) return std::nullopt;
  for (const char* extension : extensions) {
    std::filesystem::path file = Paths::ResourcesPath() / std::filesystem::path(std::string(path));
    // += appends without a separator and keeps dots already in the name: "logo.v2" becomes
    // "logo.v2.png".
    file += extension;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) continue;
    if (auto bytes = ReadFile(file)) return bytes;
  }
  return std::nullopt;
}

template <typename T>
std::shared_ptr<T> Cached(std::string_view key) {
  auto& loaded = Loaded();
  auto it = loaded.find(key);
  // An entry of another type casts to null, which callers treat as not loaded.
  return it == loaded.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
}

}  // namespace

std::shared_ptr<TextAsset> BuiltinAssets::LoadText(std::string_view path) {
  const std::string key = "text:" + std::string(path);
  if (auto cached = Cached<TextAsset>(key)) return cached;
  auto bytes = ReadFirst(path, {".json", ".txt", ".bytes"});
  if (!bytes) {
    Log::Warning("[Resources] no built-in text " + std::string(path));
    return nullptr;
  }
  auto asset = std::make_shared<TextAsset>(std::move(*bytes));
  asset->SetName(std::filesystem::path(std::string(path)).filename().string());
  Loaded()[key] = asset;
  return asset;
}

std::shared_ptr<Sprite> BuiltinAssets::LoadSprite(std::string_view path) {
  const std::string key = "sprite:" + std::string(path);
  if (auto cached = Cached<Sprite>(key)) return cached;
  auto bytes = ReadFirst(path, {".png", ".jpg"});
  auto texture = std::make_shared<Texture2D>();
  std::string error;
  // The test for bytes comes first, so a missing file is never dereferenced and leaves error
  // empty.
  if (!bytes || !texture->LoadImage(*bytes, &error)) {
    Log::Warning("[Resources] no built-in sprite " + std::string(path) + (error.empty() ? "" : ": " + error));
    return nullptr;
  }
  const std::string name = std::filesystem::path(std::string(path)).filename().string();
  texture->SetName(name);
  auto sprite = Sprite::Create(texture,
                               Rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
                               {0.5f, 0.5f});
  sprite->SetName(name);
  Loaded()[key] = sprite;
  return sprite;
}

void BuiltinAssets::Unload(const std::shared_ptr<Asset>& asset) {
  if (!asset) return;
  std::erase_if(Loaded(), [&](const auto& entry) { return entry.second == asset; });
}

void BuiltinAssets::UnloadAll() { Loaded().clear(); }

std::size_t BuiltinAssets::loadedCount() { return Loaded().size(); }

}  // namespace engine
