#pragma once
// Content delivery for the host: the gray-release check of the hotfix folder, the rewriting of
// content requests onto the CDN hosts (URL polling), catalog updates with retries, label
// downloads with progress, and download sizes. A behaviour of the boot scene, kept across
// scene loads. Main thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/content_system.h"
#include "engine/core/task.h"
#include "host/common/singleton.h"

namespace AddressableLabel {
inline const std::string Default = "Default";
inline const std::string Event = "Event";
inline const std::string Lua = "Lua";
inline const std::string LuaRaw = "LuaRaw";
inline const std::string Fairy = "Fairy";
}  // namespace AddressableLabel

// One bundle download.
class DownloadLocation {
 public:
  engine::LocationPtr location;
  engine::OperationHandle<bool> operationHandle;
  float startTime = 0.0f;
  float endTime = -1.0f;
  engine::OperationStatus m_status = engine::OperationStatus::None;

  engine::OperationStatus Status() const { return operationHandle.IsValid() ? operationHandle.Status() : m_status; }
  bool IsDone() const {
    return operationHandle.IsValid() ? operationHandle.IsDone() : m_status != engine::OperationStatus::None;
  }
  void Release();
};

// One bundle in the bundle cache.
struct CachedAssetBundleInfo {
  std::string bundleName;  // hexadecimal
  std::string hash;        // hexadecimal
  std::int64_t size = 0;
};

// Bundle downloads started together.
class DownloadCollection {
 public:
  std::unique_ptr<std::vector<std::shared_ptr<DownloadLocation>>> m_handles;

  bool IsDone() const;
  engine::OperationStatus Status() const;
  engine::DownloadStatus GetDownloadStatus() const;
  void Release();
};

class DownloadManager : public vorlan::SingletonInSceneDontDestroy<DownloadManager> {
 public:
  static constexpr const char* kTypeName = "DownloadManager";

  enum class RespRcode : int { FirstSelected = 0, NotFirstSelected = 1, NotSelected = 2, Error = 3 };

  static inline std::string remoteLoadPathPrefix;  // from the configuration, shared with the content build
  static inline const std::string remoteLoadFolder = "remoteLoadFolder";
  static inline const std::string remoteLoadFolderPrefix = "/remoteLoadFolder";
  static inline std::map<std::string, std::int32_t> cacheDownloadTimes;
  static inline std::string cacheCatalogHashUrl;
  static inline std::string cacheCatalogJsonUrl;
  static inline const std::string CacheCatalogHashKey = "cache_catalog_hash_key";

  std::vector<std::shared_ptr<DownloadLocation>> m_downloadLocations;

  // Asks the API server which hotfix folder to use; always ends, the folder is then in
  // ProjectConfig::REMOTE_HOTFIX_FOLDER.
  engine::FrameTask CheckRemoteHotfixFolder();

  // A folder the gray check may accept: one path segment of at most kMaxFolderNameLength
  // bytes, not "." or "..", without separators, query, fragment, percent escapes or control
  // characters (NUL included). Any other answer keeps the folder in use.
  static constexpr std::size_t kMaxFolderNameLength = 128;
  static bool IsPlainFolderName(std::string_view name);

  // Installs the request rewriting as the content system's web request override.
  void Init();
  // The rewriting itself (also used by tests).
  static void RewriteRequest(engine::WebRequest& request);

  engine::FrameTask UpdateCatalog();

  using ResultCallback = std::function<void(bool)>;
  using ProgressCallback = std::function<void(std::int32_t downloadedBytes, std::int32_t totalBytes)>;
  engine::FrameTask TryDownloadCoroutine(std::vector<std::string> labels, ResultCallback resultCallback,
                                         ProgressCallback downloadCallback);
  void TryDownloadAsync(std::vector<std::string> labels, ResultCallback resultCallback,
                        ProgressCallback downloadCallback);
  engine::Task<bool> Download(std::vector<std::string> labels, ResultCallback resultCallback,
                              ProgressCallback downloadCallback);
  engine::Task<std::shared_ptr<DownloadCollection>> Download(std::vector<std::string> keys);
  engine::Task<std::shared_ptr<DownloadCollection>> Download(std::string key);
  std::shared_ptr<DownloadCollection> Download(const engine::LocationPtr& location);

  void GetDownloadSizeAsync(std::vector<std::string> labels, std::function<void(std::int64_t)> callback);
  static engine::FrameTask GetDownloadSize(std::vector<std::string> labels, std::function<void(std::int64_t)> sizeCallback);
  static float GetFormatedDownloadSize(std::int64_t sizeInBytes, std::string& unit);
  static std::filesystem::path CacheCatalogFolder();

  // The bundle cache (the content system's, for writing): its bundles sorted by name and hash,
  // the text "<occupied bytes>,<name>_<hash>:<size>,..." ("0," without a cache), the
  // occupied bytes (logged in MB), and the clearing of every bundle directory and of the
  // catalog cache folder (the loaded catalog and bundles stay in use until the next start).
  void GetCachedAssetBundles(std::vector<CachedAssetBundleInfo>& result);
  std::string GetCachedAssetBundleInfo();
  std::int64_t GetCachedAssetBundlesSize();
  void ClearCache();

 protected:
  void OnSingletonAwake() override;

 private:
  std::shared_ptr<DownloadCollection> DownloadDependencies(const engine::LocationList& locations);
  static void SendUpdateEvent(bool ok);
};

// Adds "DownloadManager" to the component registry, for boot scene descriptions.
void RegisterDeliveryComponents();
