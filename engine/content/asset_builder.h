#pragma once
// Turns a bundle entry into an asset. BuildOffThread handles the kinds whose making touches
// nothing but bytes (texts, images, atlases, audio, descriptors) and may run on any thread;
// BuildOnMainThread handles data assets, object templates and scenes.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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

// Asset kinds defined by libraries above the content layer (skeleton data): a builder from the
// entry's bytes, registered at start-up before any load. Builders run off the main thread, so
// they touch nothing but the bytes. The first registration of a type stands, so registering
// again (a second start-up list) writes nothing while loads may be reading. The content build
// runs the same builder to check a file.
class AssetKinds {
 public:
  using Builder = std::function<std::shared_ptr<Asset>(std::string_view bytes, std::string* error)>;
  static void Register(AssetType type, Builder builder);
  // Null when no library registered the type.
  static const Builder* Find(AssetType type);
  // True when the bytes make an asset of the type, or when no builder is registered for it.
  static bool Check(AssetType type, std::string_view bytes, std::string* error);
};

}  // namespace engine
