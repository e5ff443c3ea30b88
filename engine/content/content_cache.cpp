/*
 * Holds the bundle cache in use and the set of bundles already checked, and checks cached files
 * against the catalog. The check reads the file on a job and posts the verdict to the main thread,
 * the only place where the shared state is changed.
 */
#include "engine/content/content_cache.h"

#include <cstdio>
#include <set>

#include "engine/content/content_context.h"
#include "engine/core/jobs.h"
#include "engine/core/main_thread_queue.h"

namespace engine::content_detail {
namespace fs = std::filesystem;
namespace {

struct CacheState {
  std::shared_ptr<BundleCache> cache = std::make_shared<BundleCache>(fs::path());
  std::set<std::string> verified;  // "name/hash"
};

CacheState& C() {
  static CacheState* state = new CacheState();
  return *state;
}

// The hash is part of the key, so a new version of a bundle has to be checked again.
std::string VerifiedKey(const CatalogBundle& bundle) { return bundle.name + "/" + bundle.hash; }

}  // namespace

const std::shared_ptr<BundleCache>& CurrentCache() { return C().cache; }
// Makes a new object instead of changing the old one, so code still holding the previous
// shared_ptr keeps its root.
void UseCacheRoot(const fs::path& root) { C().cache = std::make_shared<BundleCache>(root); }

fs::path BundleFile(const CatalogBundle& bundle) {
  return bundle.remote ? C().cache->DataPath(bundle.name, bundle.hash) : Settings().appDataPath / bundle.path;
}

bool IsVerified(const CatalogBundle& bundle) { return C().verified.contains(VerifiedKey(bundle)); }
void MarkVerified(const CatalogBundle& bundle) { C().verified.insert(VerifiedKey(bundle)); }

void CheckCachedBundle(const CatalogBundle& bundle, std::function<void(bool intact, const std::string& reason)> done) {
  const fs::path path = C().cache->DataPath(bundle.name, bundle.hash);
  const std::uint64_t generation = Generation();
  // The job works on copies of the bundle, path and generation, so it does not touch the shared
  // state.
  Jobs::Run([bundle, path, generation, done = std::move(done)] {
    std::string error;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    bool read = false;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      std::string buffer(1 << 20, '\0');
      std::size_t n = 0;
      while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
        // Chains the CRC through 1 MiB blocks, so a large bundle is not held in memory whole.
        crc = Crc32(std::string_view(buffer.data(), n), crc);
        size += n;
      }
      // fread returns 0 both at the end of the file and on an error; ferror tells them apart.
      read = !std::ferror(f);
      std::fclose(f);
    }
    const bool intact = read && size == bundle.size && crc == bundle.crc;
    if (!intact) error = !read ? "unreadable" : size != bundle.size ? "size " + std::to_string(size) + " instead of " + std::to_string(bundle.size) : "CRC mismatch";
    MainThreadQueue::Post([bundle, path, generation, intact, error, done] {
      if (Generation() != generation) return;
      if (intact) {
        MarkVerified(bundle);
      } else {
        std::error_code ec;
        fs::remove(path, ec);
      }
      done(intact, error);
    });
  });
}

void ResetCache() { C() = CacheState(); }

}  // namespace engine::content_detail
