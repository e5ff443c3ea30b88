#pragma once
// Resource locations: where an asset (or a bundle) comes from, with the bundles it needs.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/assets.h"
#include "engine/content/bundle_cache.h"
#include "engine/content/catalog.h"

namespace engine {

inline constexpr const char* kBundleProviderId = "engine.content.BundleProvider";

// The data of a bundle location: the catalog's record and the cache that may hold it.
struct BundleLocationData {
  CatalogBundle bundle;
  std::shared_ptr<const BundleCache> cache;
  // Bytes still to download: 0 for a local bundle or one already in the cache.
  std::uint64_t ComputeSize() const {
    if (!bundle.remote) return 0;
    return cache && cache->Contains(bundle.name, bundle.hash) ? 0 : bundle.size;
  }
};

struct ContentLocation {
  std::string primaryKey;  // asset address, or bundle name
  std::string internalId;  // entry file inside the bundle, or the bundle's path/URL
  std::string providerId;  // kBundleProviderId for bundles; "engine.content.<Type>Provider" for assets
  AssetType resourceType = AssetType::Unknown;
  std::string guid;
  std::vector<std::shared_ptr<const ContentLocation>> dependencies;  // bundle locations
  std::shared_ptr<const BundleLocationData> data;                    // bundle locations only
  bool IsBundle() const { return static_cast<bool>(data); }
};

using LocationPtr = std::shared_ptr<const ContentLocation>;
using LocationList = std::vector<LocationPtr>;

}  // namespace engine
