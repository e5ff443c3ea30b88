#pragma once
// The addressable content system: catalogs, resource locations, the bundle cache, downloads,
// catalog updates and asset, template and scene loading.
//
// Start-up: Initialize() reads the built-in catalog of the application data directory
// ("content/catalog.json") and, when the catalog cache folder holds a downloaded catalog of
// the same name as the remote one, switches to that; it also removes the unfinished bundle
// files an interrupted earlier run left in the bundle cache. Remote bundle and catalog URLs start with
// the remote load path prefix; every web request goes through the web request override
// first (on each retry again), which may rewrite its URL and add headers. Failed requests are
// retried up to ContentSettings::requestRetries times (default 2).
//
// Every operation completes on the main thread (the frame loop's main-thread queue); none
// blocks it: downloads run on the HTTP client's thread, which computes each bundle's CRC-32
// as its bytes arrive; bundle reads and image decoding run on the job system. Main thread
// only, unless a function says otherwise.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/assets.h"
#include "engine/content/catalog.h"
#include "engine/content/content_location.h"
#include "engine/content/operation.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/web/http_client.h"

namespace engine {

class SceneObject;
class Transform;

// What the web request override sees and may change.
struct WebRequest {
  std::string url;
  web::HeaderList headers;
  void SetHeader(std::string_view name, std::string_view value);
};
using WebRequestOverride = std::function<void(WebRequest& request)>;

struct SceneInstance {
  Scene* scene = nullptr;
  std::string name;
  std::string key;
  // The scene is still loaded.
  bool IsValid() const;
};

struct ContentSettings {
  std::filesystem::path appDataPath;   // holds content/catalog.json and local bundles
  std::filesystem::path writablePath;  // holds the catalog cache folder and the bundle cache
  int requestRetries = 2;
  long connectTimeoutMs = 10000;
  long requestTimeoutMs = 120000;
  std::string caFile;  // extra trusted roots for private servers; empty = system roots
  // engine::Paths with the default retries and time-outs (the host reads its configured
  // values into these fields).
  static ContentSettings FromPaths();
};

class ContentSystem {
 public:
  static constexpr const char* kBuiltinCatalog = "content/catalog.json";
  static constexpr const char* kCatalogCacheFolderName = "ContentCatalogs";
  static constexpr const char* kBundleCacheFolderName = "ContentBundles";

  // Reads the catalogs; the result is false when no catalog could be read (the system then
  // knows no keys). A second call while initialised completes at once.
  static OperationHandle<bool> Initialize(ContentSettings settings = ContentSettings::FromPaths());
  static bool IsInitialized();
  // Forgets catalogs, loaded assets and settings (tests, shutdown).
  static void Shutdown();

  static void SetWebRequestOverride(WebRequestOverride hook);
  // An absolute path (before Initialize, under the engine's writable directory); empty when no
  // writable directory is known.
  static std::filesystem::path CatalogCacheFolder();
  static std::filesystem::path BundleCacheRoot();
  static const BundleCache& bundleCache();
  // The catalog in use (the built-in one or the last update).
  static const Catalog& catalog();
  // The hash of the catalog in use (the cached ".hash", or the MD5 of the built-in catalog).
  static const std::string& catalogHash();
  // True while the catalog in use is the application's built-in one (no update applied, no
  // cached update read).
  static bool IsBuiltinCatalogInUse();

  // Locations of the keys (addresses, labels, GUIDs), union over keys, restricted to a type
  // when one is given; an unknown key adds nothing (the list may be empty).
  static OperationHandle<LocationList> LoadResourceLocations(const std::vector<std::string>& keys,
                                                             AssetType type = AssetType::Unknown);
  static OperationHandle<LocationList> LoadResourceLocations(const std::string& key, AssetType type = AssetType::Unknown);
  // Bytes still to download for the keys (0 when everything is cached or local).
  static OperationHandle<std::int64_t> GetDownloadSize(const std::vector<std::string>& keys);
  // Downloads the remote bundles the location needs into the bundle cache; the handle's
  // download status follows the bytes. The first use in a process of a cached remote bundle
  // reads it back (size and CRC-32 against the catalog); a damaged one is deleted and
  // downloaded again. Succeeds at once when nothing is missing or unchecked.
  static OperationHandle<bool> DownloadDependencies(const LocationPtr& location);
  static OperationHandle<bool> DownloadDependencies(const std::string& key);

  // Fetches the remote ".hash" and compares it with the hash in use; the result lists the
  // catalogs to update (empty when nothing changed). An answer that is not 32 hexadecimal
  // digits fails the check.
  static OperationHandle<std::vector<std::string>> CheckForCatalogUpdates();
  // Downloads the remote catalog (asking for gzip), stores it with its hash in the catalog
  // cache folder and switches the locations over. An empty list updates what the last check
  // found. Fails without a hash from a successful check: the download must match it.
  static OperationHandle<bool> UpdateCatalogs(const std::vector<std::string>& catalogs = {});

  // Loads an asset (downloading what it needs first). The result is null on failure.
  static OperationHandle<std::shared_ptr<Asset>> LoadAsset(const std::string& key, AssetType type = AssetType::Unknown);
  static OperationHandle<std::shared_ptr<Asset>> LoadAsset(const LocationPtr& location);
  template <typename T>
  static std::shared_ptr<T> As(const OperationHandle<std::shared_ptr<Asset>>& handle) {
    return std::dynamic_pointer_cast<T>(handle.Result());
  }
  // Gives back one load of a loaded asset (the oldest handle still holding it). False when
  // the asset is not loaded here.
  static bool ReleaseAsset(const Asset* asset);
  // Loads held for the asset (0 when not loaded).
  static int ReferenceCount(const Asset* asset);
  static std::size_t LoadedAssetCount();

  // Instantiates an object template under parent (world position and rotation given); the
  // instance is tracked until ReleaseInstance, which destroys it and gives back the template.
  static OperationHandle<Ref<SceneObject>> Instantiate(const std::string& key, Transform* parent,
                                                       const glm::vec3& position, const glm::quat& rotation);
  // True when the object was a tracked instance (it is then destroyed).
  static bool ReleaseInstance(SceneObject* instance);
  static std::size_t TrackedInstanceCount();

  // Loads a scene description in single or additive mode; with activateOnLoad the scene becomes
  // the active scene.
  static OperationHandle<SceneInstance> LoadScene(const std::string& key, LoadSceneMode mode,
                                                  bool activateOnLoad = true, int priority = 100);
  // Unloads a scene loaded here and releases its handle. Fails for a scene not loaded here.
  static OperationHandle<SceneInstance> UnloadScene(const SceneInstance& scene);
  static std::size_t LoadedSceneCount();

  // Number of web requests sent (each retry counts); for tests and diagnostics.
  static std::uint64_t requestCount();
};

}  // namespace engine
