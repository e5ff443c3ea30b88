#pragma once
// The bundle cache in use by the content system and which of its bundles were checked in this
// process. Main thread only.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/content/bundle_cache.h"
#include "engine/content/catalog.h"

namespace engine::content_detail {

const std::shared_ptr<BundleCache>& CurrentCache();
void UseCacheRoot(const std::filesystem::path& root);
// Where the bundle's file is read from: the cache for a remote bundle, the application data
// directory for a local one.
std::filesystem::path BundleFile(const CatalogBundle& bundle);

// A cached bundle checked (or written) in this process is trusted until the process ends.
bool IsVerified(const CatalogBundle& bundle);
void MarkVerified(const CatalogBundle& bundle);
// Reads a cached bundle back on the job system (size and CRC-32 against the catalog); on the
// main thread an intact one is marked verified, a damaged one is deleted, and done(intact,
// reason) runs. Nothing runs after a Shutdown.
void CheckCachedBundle(const CatalogBundle& bundle, std::function<void(bool intact, const std::string& reason)> done);

// Forgets the cache root and the checked bundles.
void ResetCache();

}  // namespace engine::content_detail
