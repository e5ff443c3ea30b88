#pragma once
// Turns a bundle entry into an asset. BuildOffThread handles the kinds whose making touches
// nothing but bytes (texts, images, atlases, audio, descriptors) and may run on any thread;
// BuildOnMainThread handles data assets, object templates and scenes.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/assets.h"
#include "engine/content/bundle_archive.h"

namespace engine {

struct EntryBytes {
  BundleManifestEntry entry;   // the manifest's settings of the entry
  std::string bytes;
  std::string alphaBytes;      // sprites with an alpha texture
  std::string atlasTexture;    // sprite atlases: the texture file named by the descriptor
  std::vector<std::pair<std::string, std::string>> fontFiles;  // fonts: bundled files by name
};

// Opens the bundle and reads the entry (and the files it refers to). False with the reason.
bool ReadEntry(const std::string& bundlePath, const std::string& file, AssetType type, EntryBytes& out,
               std::string* error);
// Null with the reason when the bytes do not make an asset of the entry's type.
std::shared_ptr<Asset> BuildOffThread(const EntryBytes& entry, std::string* error);
std::shared_ptr<Asset> BuildOnMainThread(const EntryBytes& entry, std::string* error);
bool BuildsOnMainThread(AssetType type);

}  // namespace engine
