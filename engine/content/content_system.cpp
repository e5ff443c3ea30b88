// The front of the content system. Its parts keep their own state in their own files:
// content_catalog (catalog and locations), content_cache (the bundle cache in use),
// content_downloads (bundle downloads), content_assets (assets and instances), content_scenes
// (scenes), content_requests (web requests); content_context holds what they share.
#include "engine/content/content_system.h"

#include "engine/content/content_assets.h"
#include "engine/content/content_cache.h"
#include "engine/content/content_catalog.h"
#include "engine/content/content_context.h"
#include "engine/content/content_downloads.h"
#include "engine/content/content_requests.h"
#include "engine/content/content_scenes.h"
#include "engine/core/jobs.h"
#include "engine/core/log.h"
#include "engine/core/main_thread_queue.h"
#include "engine/core/paths.h"

namespace engine {
namespace fs = std::filesystem;
using namespace content_detail;

ContentSettings ContentSettings::FromPaths() {
  ContentSettings settings;
  settings.appDataPath = Paths::DataPath();
  settings.writablePath = Paths::PersistentDataPath();
  return settings;
}

// Takes the settings and picks the cache root here, reads the catalog in a job, then returns to
// the main thread to install it and complete the handle.
OperationHandle<bool> ContentSystem::Initialize(ContentSettings settings) {
  auto handle = MakeOperation<bool>();
  ContextState& context = Context();
  // The settings of such a repeated call are ignored, and its handle is complete before the caller
  // sees it.
  if (context.initialized) {
    handle.state()->Complete(OperationStatus::Succeeded, true);
    return handle;
  }
  context.settings = std::move(settings);
  // A negative count such as -1 becomes 0: the first attempt is made and nothing is retried.
  if (context.settings.requestRetries < 0) context.settings.requestRetries = 0;
  UseCacheRoot(context.settings.writablePath / kBundleCacheFolderName);
  const fs::path builtin = context.settings.appDataPath / kBuiltinCatalog;
  const fs::path cacheFolder = CatalogCacheFolder();
  // Fetched after UseCacheRoot, so it belongs to the new root. The job works on this pointer and
  // on copied paths, never on the context, and the shared ownership keeps the cache alive if
  // Shutdown drops it meanwhile.
  const std::shared_ptr<const BundleCache> cache = CurrentCache();
  const std::uint64_t generation = context.generation;
  Jobs::Run([handle, builtin, cacheFolder, cache, generation] {
    if (const std::size_t removed = cache->RemoveTemporaries(); removed > 0)
      Log::Info(std::string(kTag) + " removed " + std::to_string(removed) + " unfinished bundle file(s)");
    // Held through a pointer so that the posted closure, which is not mutable, can still move the
    // catalog out.
    auto loaded = std::make_shared<StartupCatalog>(ReadStartupCatalog(builtin, cacheFolder));
    MainThreadQueue::Post([handle, loaded, generation] {
      ContextState& c = Context();
      // If the read started in generation 3 and Shutdown has made it 4, the result is dropped and
      // the handle stays incomplete.
      if (c.generation != generation) return;
      // Set even when no catalog was read, so later calls return at once until Shutdown.
      c.initialized = true;
      if (!loaded->catalog) {
        Log::Error(std::string(kTag) + " " + loaded->error);
        handle.state()->Complete(OperationStatus::Failed, false, loaded->error);
        return;
      }
      Log::Info(std::string(kTag) + " catalog " + loaded->catalog->version + (loaded->fromCache ? " (cached)" : " (built-in)"));
      // Installed before Complete, whose callbacks run inside that call and may look up keys. The
      // log line above needs the version, so it comes before the move.
      UseCatalog(std::move(*loaded->catalog), loaded->hash, !loaded->fromCache);
      handle.state()->Complete(OperationStatus::Succeeded, true);
    });
  });
  return handle;
}

bool ContentSystem::IsInitialized() { return Context().initialized; }

void ContentSystem::Shutdown() {
  // the generation first: completions of this session arriving from here on are dropped
  ContextState& context = Context();
  const std::uint64_t generation = context.generation + 1;
  // A fresh state would restart the generation too, so the next value is computed before this
  // assignment and written back after it.
  context = ContextState();
  context.generation = generation;
  ResetScenes();
  ResetAssets();
  ResetDownloads();
  ResetCatalog();
  ResetCache();
  ResetRequests();
}

void ContentSystem::SetWebRequestOverride(WebRequestOverride hook) { SetRequestOverride(std::move(hook)); }
fs::path ContentSystem::BundleCacheRoot() { return CurrentCache()->root(); }
// The reference does not own the cache, so don't keep it across Shutdown.
const BundleCache& ContentSystem::bundleCache() { return *CurrentCache(); }
std::uint64_t ContentSystem::requestCount() { return RequestCount(); }

}  // namespace engine
