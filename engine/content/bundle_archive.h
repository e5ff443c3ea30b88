#pragma once
// Bundles: zip archives (libzip) holding the assets' files and "manifest.json", which lists
// each entry with its type, address and loading settings (sprite rectangle, pivot, alpha
// texture, data asset type). See docs/content-format.md.
#include <glm/glm.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/assets.h"

typedef struct zip zip_t;

namespace engine {

struct BundleManifestEntry {
  std::string file;
  AssetType type = AssetType::Unknown;
  std::string address;
  std::optional<Rect> rect;  // sprites: the sprite's rectangle (whole texture when absent)
  glm::vec2 pivot{0.5f, 0.5f};
  std::string alphaFile;     // sprites: a second image used as alpha texture
  friend bool operator==(const BundleManifestEntry&, const BundleManifestEntry&) = default;
};

struct BundleManifest {
  static constexpr const char* kFileName = "manifest.json";
  std::string name;
  std::vector<BundleManifestEntry> entries;

  static std::optional<BundleManifest> Parse(std::string_view json, std::string* error = nullptr);
  std::string ToJson() const;
  const BundleManifestEntry* Find(std::string_view file) const;
};

// A bundle opened for reading. Not thread-safe; one reader at a time.
class BundleArchive {
 public:
  // Null with the reason when the file is not a bundle (no archive or no valid manifest).
  static std::unique_ptr<BundleArchive> Open(const std::string& path, std::string* error = nullptr);
  static std::unique_ptr<BundleArchive> OpenMemory(std::string bytes, std::string* error = nullptr);
  ~BundleArchive();

  const BundleManifest& manifest() const { return manifest_; }
  // The bytes of one file, or nothing with the reason.
  std::optional<std::string> Read(std::string_view file, std::string* error = nullptr) const;

 private:
  BundleArchive() = default;
  static std::unique_ptr<BundleArchive> Finish(zip_t* archive, std::unique_ptr<std::string> memory,
                                               std::string* error);
  zip_t* zip_ = nullptr;
  std::unique_ptr<std::string> memory_;  // backing bytes of OpenMemory (outlive zip_, closed first)
  BundleManifest manifest_;
};

// Writes a bundle. The same files give the same archive bytes (sorted entries, fixed times).
class BundleWriter {
 public:
  void Add(std::string file, std::string bytes) { files_[std::move(file)] = std::move(bytes); }
  bool Write(const std::string& path, const BundleManifest& manifest, std::string* error = nullptr) const;

 private:
  std::map<std::string, std::string> files_;
};

}  // namespace engine
