#pragma once
// The catalog part of the content system: the catalog in use, its hash, and the locations it
// gives for keys (addresses, GUIDs, labels). Main thread only, except ReadStartupCatalog.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/catalog.h"
#include "engine/content/content_location.h"

namespace engine::content_detail {

// The catalog Initialize starts with: the built-in one, or the cached update when its MD5
// matches the cached ".hash". Reads files only (runs on the job system).
struct StartupCatalog {
  std::optional<Catalog> catalog;
  std::string hash;
  std::string error;
  bool fromCache = false;
};
StartupCatalog ReadStartupCatalog(const std::filesystem::path& builtin, const std::filesystem::path& cacheFolder);

// Switches to the catalog; its bundles' locations refer to the bundle cache in use.
void UseCatalog(Catalog catalog, std::string hash, bool builtin);

// Asset locations of the keys, union over keys, restricted to a type unless Unknown.
LocationList Locate(const std::vector<std::string>& keys, AssetType type);
// Distinct bundle dependencies of the locations, in order of appearance.
LocationList BundlesOf(const LocationList& locations);

// Forgets the catalog, its index and the hash of the last check.
void ResetCatalog();

}  // namespace engine::content_detail
