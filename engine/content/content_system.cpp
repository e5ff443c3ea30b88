#include "engine/content/content_system.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "engine/content/asset_builder.h"
#include "engine/core/file_util.h"
#include "engine/core/jobs.h"
#include "engine/core/log.h"
#include "engine/core/main_thread_queue.h"
#include "engine/core/paths.h"
#include "engine/core/player.h"
#include "engine/core/scene_object.h"
#include "engine/serial/object_description.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

constexpr const char* kTag = "[Content]";

using AssetHandle = OperationHandle<std::shared_ptr<Asset>>;
using AssetState = OperationState<std::shared_ptr<Asset>>;

struct AssetRecord {
  std::shared_ptr<Asset> asset;
  int refs = 0;
  std::vector<std::weak_ptr<AssetState>> handles;  // loads still holding it, oldest first
};

struct TrackedInstance {
  Ref<SceneObject> object;
  AssetHandle templateHandle;
};

struct LoadedScene {
  SceneInstance instance;
  AssetHandle assetHandle;
};

// One bundle being checked or fetched into the cache; shared by every operation that needs
// it. A cached bundle not yet checked in this process is read back first (size and CRC); only
// a fetch counts towards the download's bytes.
struct BundleDownload {
  CatalogBundle bundle;
  std::shared_ptr<web::HttpTransfer> transfer;  // current attempt
  bool fetching = false;
  bool finished = false;
  bool ok = false;
  std::vector<std::function<void(bool)>> waiters;
  std::uint64_t Total() const { return fetching ? bundle.size : 0; }
  std::uint64_t Downloaded() const {
    if (!fetching) return 0;
    if (finished) return ok ? bundle.size : 0;
    return transfer ? std::min<std::uint64_t>(transfer->downloadedBytes(), bundle.size) : 0;
  }
};

// Written by the HTTP client's thread while the body arrives; read on the main thread once
// the transfer has completed.
struct BundleSink {
  FILE* file = nullptr;
  fs::path temporary;
  std::uint32_t crc = 0;
  std::uint64_t bytes = 0;
  std::uint64_t limit = 0;
  bool writeFailed = false;
  ~BundleSink() { Close(); }
  // Flushes the bytes to disk (the rename into the cache must never expose a file whose
  // data is still only in the page cache) and closes.
  void Close() {
    if (file) {
      if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0) writeFailed = true;
      if (std::fclose(file) != 0) writeFailed = true;
      file = nullptr;
    }
  }
  void Discard() {
    Close();
    std::error_code ec;
    if (!temporary.empty()) fs::remove(temporary, ec);
  }
};

struct State {
  ContentSettings settings;
  bool initialized = false;
  bool builtinCatalog = false;  // the catalog in use is the application's own
  std::uint64_t generation = 1;
  Catalog catalog;
  std::string catalogHash;
  std::shared_ptr<BundleCache> cache = std::make_shared<BundleCache>(fs::path());
  std::multimap<std::string, std::size_t> keys;  // address, GUID, label -> asset index
  std::map<std::string, LocationPtr> bundleLocations;
  std::vector<LocationPtr> assetLocations;
  WebRequestOverride hook;
  std::string pendingHash;  // remote hash found by the last check
  std::map<std::string, AssetRecord> assets;  // by primary key and type
  std::map<const Asset*, std::string> assetKeys;
  std::map<std::string, std::shared_ptr<BundleDownload>> downloads;  // in flight, by bundle name
  std::set<std::string> verified;  // cached bundles checked (or written) in this process, "name/hash"
  std::vector<TrackedInstance> instances;
  std::vector<LoadedScene> scenes;
  std::uint64_t requests = 0;
};

State& S() {
  static State* state = new State();
  return *state;
}

std::string RecordKey(const ContentLocation& location) {
  return location.primaryKey + "|" + std::string(AssetTypeName(location.resourceType));
}

std::string ProviderId(AssetType type) { return "engine.content." + std::string(AssetTypeName(type)) + "Provider"; }

std::string FileNameOfUrl(const std::string& url) {
  const auto slash = url.find_last_of('/');
  return slash == std::string::npos ? url : url.substr(slash + 1);
}

std::string Trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && std::isspace(static_cast<unsigned char>(s[start]))) ++start;
  return s.substr(start);
}

// A catalog hash as the ".hash" files carry it: an MD5 in hexadecimal, read in lower case;
// nothing for any other text (an empty one included).
std::optional<std::string> CatalogHashOf(const std::string& text) {
  std::string hash = Trim(text);
  if (hash.size() != 32) return std::nullopt;
  for (char& c : hash) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return hash;
}

// Removes the "__data.part<n>" files an interrupted earlier run left in the bundle cache.
void SweepTemporaries(const fs::path& root) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return;
  std::size_t removed = 0;
  for (const auto& nameDir : fs::directory_iterator(root, ec)) {
    if (!nameDir.is_directory(ec)) continue;
    for (const auto& hashDir : fs::directory_iterator(nameDir.path(), ec)) {
      if (!hashDir.is_directory(ec)) continue;
      for (const auto& file : fs::directory_iterator(hashDir.path(), ec))
        if (file.path().filename().string().starts_with("__data.part") && fs::remove(file.path(), ec)) ++removed;
    }
  }
  if (removed > 0) Log::Info(std::string(kTag) + " removed " + std::to_string(removed) + " unfinished bundle file(s)");
}

// Runs fn on the main thread at the next drain, unless the system was shut down meanwhile.
void Later(std::function<void()> fn) {
  const std::uint64_t generation = S().generation;
  MainThreadQueue::Post([generation, fn = std::move(fn)] {
    if (S().generation == generation) fn();
  });
}

template <typename T>
void CompleteLater(const OperationHandle<T>& handle, OperationStatus status, T value, std::string error = {}) {
  auto state = handle.state();
  Later([state, status, value = std::move(value), error = std::move(error)]() mutable {
    state->Complete(status, std::move(value), std::move(error));
  });
}

void IndexCatalog(State& s) {
  s.keys.clear();
  s.bundleLocations.clear();
  s.assetLocations.clear();
  for (const auto& b : s.catalog.bundles) {
    auto location = std::make_shared<ContentLocation>();
    location->primaryKey = b.name;
    location->internalId = b.path;
    location->providerId = kBundleProviderId;
    location->data = std::make_shared<BundleLocationData>(BundleLocationData{b, s.cache});
    s.bundleLocations[b.name] = location;
  }
  for (std::size_t i = 0; i < s.catalog.assets.size(); ++i) {
    const CatalogAsset& a = s.catalog.assets[i];
    auto location = std::make_shared<ContentLocation>();
    location->primaryKey = a.address;
    location->internalId = a.entry;
    location->providerId = ProviderId(a.type);
    location->resourceType = a.type;
    location->guid = a.guid;
    location->dependencies.push_back(s.bundleLocations[a.bundle]);
    for (const auto& d : a.dependencies)
      if (d != a.bundle) location->dependencies.push_back(s.bundleLocations[d]);
    s.assetLocations.push_back(location);
    s.keys.emplace(a.address, i);
    if (!a.guid.empty()) s.keys.emplace(a.guid, i);
    for (const auto& label : a.labels) s.keys.emplace(label, i);
  }
}

void UseCatalog(Catalog catalog, std::string hash, bool builtin) {
  State& s = S();
  s.builtinCatalog = builtin;
  s.catalog = std::move(catalog);
  s.catalogHash = std::move(hash);
  IndexCatalog(s);
}

LocationList Locate(const std::vector<std::string>& keys, AssetType type) {
  State& s = S();
  LocationList out;
  std::set<std::size_t> seen;
  for (const auto& key : keys) {
    auto [begin, end] = s.keys.equal_range(key);
    std::vector<std::size_t> indices;
    for (auto it = begin; it != end; ++it) indices.push_back(it->second);
    std::sort(indices.begin(), indices.end());
    for (std::size_t i : indices) {
      const LocationPtr& location = s.assetLocations[i];
      const bool typeMatches = type == AssetType::Unknown || location->resourceType == type ||
                               (type == AssetType::Texture && location->resourceType == AssetType::Sprite);
      if (typeMatches && seen.insert(i).second) out.push_back(location);
    }
  }
  return out;
}

// Distinct bundle dependencies of the locations, in order of appearance.
LocationList BundlesOf(const LocationList& locations) {
  LocationList out;
  std::set<std::string> seen;
  for (const auto& location : locations) {
    if (location->IsBundle()) {
      if (seen.insert(location->primaryKey).second) out.push_back(location);
      continue;
    }
    for (const auto& d : location->dependencies)
      if (d && seen.insert(d->primaryKey).second) out.push_back(d);
  }
  return out;
}

fs::path BundleFile(const CatalogBundle& bundle) {
  const State& s = S();
  return bundle.remote ? s.cache->DataPath(bundle.name, bundle.hash) : s.settings.appDataPath / bundle.path;
}

// ---- web requests with retries through the override hook ----

struct FetchSpec {
  std::string url;  // as the catalog gives it (before the override)
  bool acceptGzip = false;
  // Per attempt: a body sink (may be empty) and a check of the completed response.
  std::function<web::HttpClient::BodySink()> makeSink;
  std::function<bool(web::HttpResponse&)> accept;
  std::function<void(std::shared_ptr<web::HttpTransfer>)> onAttempt;
  // After every failed attempt, before a retry: drops what the attempt left behind.
  std::function<void()> discardAttempt;
  std::function<void(bool ok, web::HttpResponse& response)> done;
};

void FetchAttempt(std::shared_ptr<FetchSpec> spec, int attempt) {
  State& s = S();
  WebRequest request{spec->url, {}};
  if (spec->acceptGzip) request.SetHeader("Accept-Encoding", "gzip");
  if (s.hook) s.hook(request);
  web::HttpRequest http;
  http.url = request.url;
  http.headers = request.headers;
  http.connectTimeoutMs = s.settings.connectTimeoutMs;
  http.timeoutMs = s.settings.requestTimeoutMs;
  http.caFile = s.settings.caFile;
  ++s.requests;
  const std::uint64_t generation = s.generation;
  auto transfer = web::HttpClient::Shared().Send(
      std::move(http),
      [spec, attempt, generation, url = request.url](web::HttpResponse& response) {
        if (S().generation != generation) return;
        const bool ok = response.succeeded() && (!spec->accept || spec->accept(response));
        if (ok) {
          spec->done(true, response);
          return;
        }
        Log::Warning(std::string(kTag) + " request " + url + " failed (" +
                     (response.completed ? "status " + std::to_string(response.status) : response.error) + ")");
        if (spec->discardAttempt) spec->discardAttempt();
        if (attempt < S().settings.requestRetries) {
          FetchAttempt(spec, attempt + 1);
        } else {
          spec->done(false, response);
        }
      },
      spec->makeSink ? spec->makeSink() : web::HttpClient::BodySink{});
  if (spec->onAttempt) spec->onAttempt(transfer);
}

void Fetch(FetchSpec spec) { FetchAttempt(std::make_shared<FetchSpec>(std::move(spec)), 0); }

// ---- bundle downloads ----

void FinishDownload(const std::shared_ptr<BundleDownload>& download, bool ok) {
  download->finished = true;
  download->ok = ok;
  auto& downloads = S().downloads;
  if (auto it = downloads.find(download->bundle.name); it != downloads.end() && it->second == download) downloads.erase(it);
  auto waiters = std::move(download->waiters);
  for (auto& w : waiters) w(ok);
}

std::string VerifiedKey(const CatalogBundle& bundle) { return bundle.name + "/" + bundle.hash; }

void FetchBundle(const std::shared_ptr<BundleDownload>& download) {
  State& s = S();
  const CatalogBundle& bundle = download->bundle;
  download->fetching = true;
  auto cache = s.cache;
  auto sink = std::make_shared<std::shared_ptr<BundleSink>>();  // the current attempt's sink
  FetchSpec spec;
  spec.url = bundle.path;
  spec.makeSink = [sink, cache, bundle]() -> web::HttpClient::BodySink {
    auto attempt = std::make_shared<BundleSink>();
    attempt->temporary = cache->TemporaryPath(bundle.name, bundle.hash);
    attempt->file = std::fopen(attempt->temporary.c_str(), "wb");
    attempt->limit = bundle.size;
    *sink = attempt;
    return [attempt](std::string_view chunk) {
      if (!attempt->file || attempt->bytes + chunk.size() > attempt->limit) return false;
      if (std::fwrite(chunk.data(), 1, chunk.size(), attempt->file) != chunk.size()) {
        attempt->writeFailed = true;
        return false;
      }
      attempt->crc = Crc32(chunk, attempt->crc);
      attempt->bytes += chunk.size();
      return true;
    };
  };
  spec.accept = [sink, cache, bundle](web::HttpResponse&) {
    BundleSink& attempt = **sink;
    attempt.Close();
    std::string error;
    if (attempt.writeFailed || attempt.bytes != bundle.size) {
      error = "size " + std::to_string(attempt.bytes) + " instead of " + std::to_string(bundle.size);
    } else if (attempt.crc != bundle.crc) {
      error = "CRC mismatch";
    } else if (cache->Commit(attempt.temporary, bundle.name, bundle.hash, &error)) {
      S().verified.insert(VerifiedKey(bundle));
      return true;
    }
    Log::Error(std::string(kTag) + " bundle " + bundle.name + " rejected: " + error);
    return false;
  };
  spec.onAttempt = [download](std::shared_ptr<web::HttpTransfer> transfer) { download->transfer = std::move(transfer); };
  // a failed, cut or refused attempt never leaves its temporary behind, not even for a retry
  spec.discardAttempt = [sink] {
    if (*sink) (*sink)->Discard();
  };
  spec.done = [download](bool ok, web::HttpResponse&) { FinishDownload(download, ok); };
  Fetch(std::move(spec));
}

// Reads a cached bundle back on the job system: the first use of a cached bundle in a process
// checks its size and CRC, and a damaged one is deleted and fetched again.
void VerifyThenUse(const std::shared_ptr<BundleDownload>& download) {
  const fs::path path = S().cache->DataPath(download->bundle.name, download->bundle.hash);
  const std::uint64_t generation = S().generation;
  Jobs::Run([download, path, generation] {
    const CatalogBundle& bundle = download->bundle;
    std::string error;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    bool read = false;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      std::string buffer(1 << 20, '\0');
      std::size_t n = 0;
      while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
        crc = Crc32(std::string_view(buffer.data(), n), crc);
        size += n;
      }
      read = !std::ferror(f);
      std::fclose(f);
    }
    const bool intact = read && size == bundle.size && crc == bundle.crc;
    if (!intact) error = !read ? "unreadable" : size != bundle.size ? "size " + std::to_string(size) + " instead of " + std::to_string(bundle.size) : "CRC mismatch";
    MainThreadQueue::Post([download, path, generation, intact, error] {
      State& s = S();
      if (s.generation != generation) return;
      if (intact) {
        s.verified.insert(VerifiedKey(download->bundle));
        FinishDownload(download, true);
        return;
      }
      Log::Warning(std::string(kTag) + " cached bundle " + download->bundle.name + " is damaged (" + error +
                   "); downloading it again");
      std::error_code ec;
      fs::remove(path, ec);
      FetchBundle(download);
    });
  });
}

// The bundle's pending check or download, shared with every other operation that needs it;
// nothing when the bundle is local or already checked in the cache.
std::shared_ptr<BundleDownload> EnsureBundle(const BundleLocationData& data) {
  State& s = S();
  const CatalogBundle& bundle = data.bundle;
  if (!bundle.remote) return nullptr;
  if (auto it = s.downloads.find(bundle.name); it != s.downloads.end() && it->second->bundle.hash == bundle.hash)
    return it->second;
  const bool cached = data.ComputeSize() == 0;
  if (cached && s.verified.contains(VerifiedKey(bundle))) return nullptr;
  auto download = std::make_shared<BundleDownload>();
  download->bundle = bundle;
  s.downloads[bundle.name] = download;
  if (cached) {
    VerifyThenUse(download);
  } else {
    FetchBundle(download);
  }
  return download;
}

OperationHandle<bool> DownloadBundles(const LocationList& bundles) {
  auto handle = MakeOperation<bool>();
  std::vector<std::shared_ptr<BundleDownload>> downloads;
  for (const auto& b : bundles)
    if (b->data)
      if (auto download = EnsureBundle(*b->data)) downloads.push_back(std::move(download));
  if (downloads.empty()) {
    handle.state()->Complete(OperationStatus::Succeeded, true);
    return handle;
  }
  handle.state()->downloadStatus = [downloads] {
    DownloadStatus status{0, 0, false};
    for (const auto& d : downloads) {
      status.totalBytes += d->Total();
      status.downloadedBytes += d->Downloaded();
    }
    return status;
  };
  struct Join {
    std::size_t left;
    bool ok = true;
  };
  auto join = std::make_shared<Join>(Join{downloads.size()});
  auto state = handle.state();
  for (const auto& d : downloads) {
    d->waiters.push_back([join, state](bool ok) {
      join->ok = join->ok && ok;
      if (--join->left == 0)
        state->Complete(join->ok ? OperationStatus::Succeeded : OperationStatus::Failed, join->ok,
                        join->ok ? std::string() : std::string("bundle download failed"));
    });
  }
  return handle;
}

// ---- asset loading ----

void ReleaseRecordRef(const std::string& key, std::uint64_t generation) {
  State& s = S();
  if (s.generation != generation) return;
  auto it = s.assets.find(key);
  if (it == s.assets.end()) return;
  if (--it->second.refs <= 0) {
    s.assetKeys.erase(it->second.asset.get());
    s.assets.erase(it);
  }
}

void CompleteLoad(const AssetHandle& handle, const LocationPtr& location, std::shared_ptr<Asset> built,
                  const std::string& error) {
  State& s = S();
  const std::string key = RecordKey(*location);
  auto existing = s.assets.find(key);
  if (existing == s.assets.end() && !built) {
    handle.state()->Complete(OperationStatus::Failed, nullptr, error);
    return;
  }
  AssetRecord& record = s.assets[key];
  if (!record.asset) {
    record.asset = std::move(built);
    s.assetKeys[record.asset.get()] = key;
  }
  ++record.refs;
  record.handles.push_back(handle.state());
  const std::uint64_t generation = s.generation;
  handle.state()->onRelease = [key, generation] { ReleaseRecordRef(key, generation); };
  handle.state()->Complete(OperationStatus::Succeeded, record.asset);
}

void ReadAndBuild(const AssetHandle& handle, const LocationPtr& location) {
  State& s = S();
  if (auto it = s.assets.find(RecordKey(*location)); it != s.assets.end()) {
    CompleteLoad(handle, location, nullptr, {});
    return;
  }
  const LocationPtr& bundleLocation = location->dependencies.front();
  const std::string bundlePath = BundleFile(bundleLocation->data->bundle).string();
  const std::uint64_t generation = s.generation;
  Jobs::Run([handle, location, bundlePath, generation] {
    auto entry = std::make_shared<EntryBytes>();
    std::string error;
    std::shared_ptr<Asset> asset;
    const bool read = ReadEntry(bundlePath, location->internalId, location->resourceType, *entry, &error);
    if (read && !BuildsOnMainThread(entry->entry.type)) asset = BuildOffThread(*entry, &error);
    MainThreadQueue::Post([handle, location, entry, read, asset, error, generation]() mutable {
      if (S().generation != generation) return;
      if (read && BuildsOnMainThread(entry->entry.type)) asset = BuildOnMainThread(*entry, &error);
      if (!asset) Log::Error(std::string(kTag) + " cannot load " + location->primaryKey + ": " + error);
      CompleteLoad(handle, location, std::move(asset), error);
    });
  });
}

void PruneInstances() {
  auto& list = S().instances;
  for (auto it = list.begin(); it != list.end();) {
    if (!it->object) {
      it->templateHandle.Release();
      it = list.erase(it);
    } else {
      ++it;
    }
  }
}

void PruneScenes() {
  auto& list = S().scenes;
  for (auto it = list.begin(); it != list.end();) {
    if (!it->instance.IsValid()) {
      it->assetHandle.Release();
      it = list.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

void WebRequest::SetHeader(std::string_view name, std::string_view value) {
  web::HttpRequest r;
  r.headers = std::move(headers);
  r.SetHeader(name, value);
  headers = std::move(r.headers);
}

bool SceneInstance::IsValid() const {
  Player* player = Player::Current();
  return scene && player && player->scenes().IsValid(scene);
}

ContentSettings ContentSettings::FromPaths() {
  ContentSettings settings;
  settings.appDataPath = Paths::DataPath();
  settings.writablePath = Paths::PersistentDataPath();
  return settings;
}

OperationHandle<bool> ContentSystem::Initialize(ContentSettings settings) {
  auto handle = MakeOperation<bool>();
  State& s = S();
  if (s.initialized) {
    handle.state()->Complete(OperationStatus::Succeeded, true);
    return handle;
  }
  s.settings = std::move(settings);
  if (s.settings.requestRetries < 0) s.settings.requestRetries = 0;
  s.cache = std::make_shared<BundleCache>(s.settings.writablePath / kBundleCacheFolderName);
  const fs::path builtin = s.settings.appDataPath / kBuiltinCatalog;
  const fs::path cacheFolder = CatalogCacheFolder();
  const fs::path bundleRoot = s.cache->root();
  const std::uint64_t generation = s.generation;
  Jobs::Run([handle, builtin, cacheFolder, bundleRoot, generation] {
    SweepTemporaries(bundleRoot);
    struct Loaded {
      std::optional<Catalog> catalog;
      std::string hash;
      std::string error;
      bool fromCache = false;
    };
    auto loaded = std::make_shared<Loaded>();
    if (auto text = ReadFile(builtin)) {
      loaded->catalog = Catalog::Parse(*text, &loaded->error);
      loaded->hash = Md5Hex(*text);
    } else {
      loaded->error = "no built-in catalog at " + builtin.string();
    }
    if (loaded->catalog && !loaded->catalog->remoteCatalog.empty()) {
      const fs::path cachedJson = cacheFolder / FileNameOfUrl(loaded->catalog->remoteCatalog);
      const fs::path cachedHash = fs::path(cachedJson).replace_extension(".hash");
      auto json = ReadFile(cachedJson);
      auto hash = ReadFile(cachedHash);
      std::string error;
      std::optional<Catalog> cached = json && hash ? Catalog::Parse(*json, &error) : std::nullopt;
      const std::optional<std::string> expected = hash ? CatalogHashOf(*hash) : std::nullopt;
      if (cached && expected && Md5Hex(*json) == *expected) {
        loaded->catalog = std::move(cached);
        loaded->hash = *expected;
        loaded->fromCache = true;
      }
    }
    MainThreadQueue::Post([handle, loaded, generation] {
      State& s = S();
      if (s.generation != generation) return;
      s.initialized = true;
      if (!loaded->catalog) {
        Log::Error(std::string(kTag) + " " + loaded->error);
        handle.state()->Complete(OperationStatus::Failed, false, loaded->error);
        return;
      }
      Log::Info(std::string(kTag) + " catalog " + loaded->catalog->version + (loaded->fromCache ? " (cached)" : " (built-in)"));
      UseCatalog(std::move(*loaded->catalog), loaded->hash, !loaded->fromCache);
      handle.state()->Complete(OperationStatus::Succeeded, true);
    });
  });
  return handle;
}

bool ContentSystem::IsInitialized() { return S().initialized; }

void ContentSystem::Shutdown() {
  State& s = S();
  const std::uint64_t generation = s.generation + 1;
  s = State();
  s.generation = generation;
}

void ContentSystem::SetWebRequestOverride(WebRequestOverride hook) { S().hook = std::move(hook); }
fs::path ContentSystem::CatalogCacheFolder() {
  // Before Initialize the engine's writable directory; never a relative path (a clean-up of
  // this folder must not delete from the working directory).
  fs::path base = S().settings.writablePath;
  if (base.empty()) base = Paths::PersistentDataPath();
  if (base.empty()) return {};
  std::error_code ec;
  if (base.is_relative()) base = fs::absolute(base, ec);
  return ec ? fs::path() : base / kCatalogCacheFolderName;
}
bool ContentSystem::IsBuiltinCatalogInUse() { return S().builtinCatalog; }
fs::path ContentSystem::BundleCacheRoot() { return S().cache->root(); }
const BundleCache& ContentSystem::bundleCache() { return *S().cache; }
const Catalog& ContentSystem::catalog() { return S().catalog; }
const std::string& ContentSystem::catalogHash() { return S().catalogHash; }
std::uint64_t ContentSystem::requestCount() { return S().requests; }

OperationHandle<LocationList> ContentSystem::LoadResourceLocations(const std::vector<std::string>& keys, AssetType type) {
  auto handle = MakeOperation<LocationList>();
  CompleteLater(handle, OperationStatus::Succeeded, Locate(keys, type));
  return handle;
}

OperationHandle<LocationList> ContentSystem::LoadResourceLocations(const std::string& key, AssetType type) {
  return LoadResourceLocations(std::vector<std::string>{key}, type);
}

OperationHandle<std::int64_t> ContentSystem::GetDownloadSize(const std::vector<std::string>& keys) {
  auto handle = MakeOperation<std::int64_t>();
  std::int64_t size = 0;
  for (const auto& bundle : BundlesOf(Locate(keys, AssetType::Unknown)))
    size += static_cast<std::int64_t>(bundle->data->ComputeSize());
  CompleteLater(handle, OperationStatus::Succeeded, size);
  return handle;
}

OperationHandle<bool> ContentSystem::DownloadDependencies(const LocationPtr& location) {
  if (!location) {
    auto handle = MakeOperation<bool>();
    handle.state()->Complete(OperationStatus::Failed, false, "no location");
    return handle;
  }
  return DownloadBundles(BundlesOf({location}));
}

OperationHandle<bool> ContentSystem::DownloadDependencies(const std::string& key) {
  return DownloadBundles(BundlesOf(Locate({key}, AssetType::Unknown)));
}

OperationHandle<std::vector<std::string>> ContentSystem::CheckForCatalogUpdates() {
  auto handle = MakeOperation<std::vector<std::string>>();
  const Catalog& catalog = S().catalog;
  if (catalog.remoteCatalog.empty()) {
    CompleteLater(handle, OperationStatus::Succeeded, std::vector<std::string>{});
    return handle;
  }
  FetchSpec spec;
  spec.url = catalog.RemoteHashUrl();
  auto state = handle.state();
  const std::string remoteCatalog = catalog.remoteCatalog;
  spec.done = [state, remoteCatalog](bool ok, web::HttpResponse& response) {
    if (!ok) {
      state->Complete(OperationStatus::Failed, {}, "catalog hash request failed: " + response.error);
      return;
    }
    const std::optional<std::string> checked = CatalogHashOf(response.body);
    if (!checked) {
      Log::Error(std::string(kTag) + " catalog hash answer is not an MD5 in hexadecimal");
      state->Complete(OperationStatus::Failed, {}, "catalog hash answer refused");
      return;
    }
    const std::string& hash = *checked;
    std::vector<std::string> changed;
    if (hash != S().catalogHash) {
      S().pendingHash = hash;
      changed.push_back(remoteCatalog);
    }
    state->Complete(OperationStatus::Succeeded, std::move(changed));
  };
  Fetch(std::move(spec));
  return handle;
}

OperationHandle<bool> ContentSystem::UpdateCatalogs(const std::vector<std::string>& catalogs) {
  auto handle = MakeOperation<bool>();
  State& s = S();
  const bool wanted = catalogs.empty() ? !s.pendingHash.empty()
                                       : std::find(catalogs.begin(), catalogs.end(), s.catalog.remoteCatalog) != catalogs.end();
  if (!wanted || s.catalog.remoteCatalog.empty()) {
    CompleteLater(handle, OperationStatus::Succeeded, true);
    return handle;
  }
  if (s.pendingHash.empty()) {  // the downloaded catalog would have nothing to be checked against
    CompleteLater(handle, OperationStatus::Failed, false, std::string("no checked catalog hash"));
    return handle;
  }
  struct Parsed {
    std::optional<Catalog> catalog;
    std::string hash;
  };
  auto parsed = std::make_shared<Parsed>();
  const std::string expected = s.pendingHash;
  FetchSpec spec;
  spec.url = s.catalog.remoteCatalog;
  spec.acceptGzip = true;
  spec.accept = [parsed, expected](web::HttpResponse& response) {
    std::string error;
    const std::string hash = Md5Hex(response.body);
    if (hash != expected) {
      Log::Error(std::string(kTag) + " downloaded catalog does not match its hash");
      return false;
    }
    parsed->catalog = Catalog::Parse(response.body, &error);
    if (!parsed->catalog) Log::Error(std::string(kTag) + " downloaded catalog rejected: " + error);
    parsed->hash = hash;
    return parsed->catalog.has_value();
  };
  auto state = handle.state();
  const fs::path cachedJson = CatalogCacheFolder() / FileNameOfUrl(s.catalog.remoteCatalog);
  spec.done = [state, parsed, cachedJson](bool ok, web::HttpResponse& response) {
    if (!ok) {
      state->Complete(OperationStatus::Failed, false, "catalog request failed: " + response.error);
      return;
    }
    std::string error;
    const fs::path cachedHash = fs::path(cachedJson).replace_extension(".hash");
    // the JSON first: a crash in between leaves a hash that no longer matches, so the next
    // start ignores the pair and uses the built-in catalog
    if (!WriteFileAtomic(cachedJson, response.body, &error) || !WriteFileAtomic(cachedHash, parsed->hash, &error)) {
      Log::Error(std::string(kTag) + " cannot store the catalog: " + error);
      state->Complete(OperationStatus::Failed, false, error);
      return;
    }
    S().pendingHash.clear();
    UseCatalog(std::move(*parsed->catalog), parsed->hash, false);
    state->Complete(OperationStatus::Succeeded, true);
  };
  Fetch(std::move(spec));
  return handle;
}

OperationHandle<std::shared_ptr<Asset>> ContentSystem::LoadAsset(const std::string& key, AssetType type) {
  LocationList locations = Locate({key}, type);
  if (locations.empty()) {
    auto handle = MakeOperation<std::shared_ptr<Asset>>();
    CompleteLater(handle, OperationStatus::Failed, std::shared_ptr<Asset>(), "no location for " + key);
    return handle;
  }
  return LoadAsset(locations.front());
}

OperationHandle<std::shared_ptr<Asset>> ContentSystem::LoadAsset(const LocationPtr& location) {
  auto handle = MakeOperation<std::shared_ptr<Asset>>();
  if (!location || location->IsBundle() || location->dependencies.empty()) {
    CompleteLater(handle, OperationStatus::Failed, std::shared_ptr<Asset>(), "not an asset location");
    return handle;
  }
  auto download = DownloadDependencies(location);
  handle.state()->downloadStatus = [download] { return download.GetDownloadStatus(); };
  download.OnCompleted([handle, location](const OperationHandle<bool>& d) {
    if (d.Status() != OperationStatus::Succeeded) {
      handle.state()->Complete(OperationStatus::Failed, nullptr, d.Error());
      return;
    }
    ReadAndBuild(handle, location);
  });
  return handle;
}

bool ContentSystem::ReleaseAsset(const Asset* asset) {
  State& s = S();
  auto key = s.assetKeys.find(asset);
  if (key == s.assetKeys.end()) return false;
  AssetRecord& record = s.assets[key->second];
  for (auto& weak : record.handles) {
    if (auto state = weak.lock(); state && !state->released) {
      AssetHandle(state).Release();
      return true;
    }
  }
  ReleaseRecordRef(key->second, s.generation);
  return true;
}

int ContentSystem::ReferenceCount(const Asset* asset) {
  State& s = S();
  auto key = s.assetKeys.find(asset);
  return key == s.assetKeys.end() ? 0 : s.assets[key->second].refs;
}

std::size_t ContentSystem::LoadedAssetCount() { return S().assets.size(); }

OperationHandle<Ref<SceneObject>> ContentSystem::Instantiate(const std::string& key, Transform* parent,
                                                             const glm::vec3& position, const glm::quat& rotation) {
  auto handle = MakeOperation<Ref<SceneObject>>();
  auto load = LoadAsset(key, AssetType::ObjectTemplate);
  handle.state()->downloadStatus = [load] { return load.GetDownloadStatus(); };
  Ref<Transform> parentRef(parent);
  const bool hasParent = parent != nullptr;
  load.OnCompleted([handle, parentRef, hasParent, position, rotation](const AssetHandle& h) mutable {
    auto asset = std::dynamic_pointer_cast<ObjectTemplateAsset>(h.Result());
    if (h.Status() != OperationStatus::Succeeded || !asset || (hasParent && !parentRef)) {
      AssetHandle(h).Release();
      handle.state()->Complete(OperationStatus::Failed, Ref<SceneObject>(), h.Error().empty() ? "no template" : h.Error());
      return;
    }
    SceneObject* instance = asset->objectTemplate()->Instantiate(parentRef.Get());
    if (!instance) {
      AssetHandle(h).Release();
      handle.state()->Complete(OperationStatus::Failed, Ref<SceneObject>(), "instantiation failed");
      return;
    }
    instance->transform().SetPosition(position);
    instance->transform().SetRotation(rotation);
    S().instances.push_back({Ref<SceneObject>(instance), h});
    handle.state()->Complete(OperationStatus::Succeeded, Ref<SceneObject>(instance));
  });
  return handle;
}

bool ContentSystem::ReleaseInstance(SceneObject* instance) {
  if (!instance) return false;
  auto& list = S().instances;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->object.Get() != instance) continue;
    AssetHandle templateHandle = it->templateHandle;
    list.erase(it);
    Object::Destroy(instance);
    templateHandle.Release();
    return true;
  }
  return false;
}

std::size_t ContentSystem::TrackedInstanceCount() {
  PruneInstances();
  return S().instances.size();
}

OperationHandle<SceneInstance> ContentSystem::LoadScene(const std::string& key, LoadSceneMode mode, bool activateOnLoad,
                                                        int /*priority: loads run in request order*/) {
  auto handle = MakeOperation<SceneInstance>();
  auto load = LoadAsset(key, AssetType::Scene);
  handle.state()->downloadStatus = [load] { return load.GetDownloadStatus(); };
  load.OnCompleted([handle, key, mode, activateOnLoad](const AssetHandle& h) {
    auto asset = std::dynamic_pointer_cast<SceneAsset>(h.Result());
    Player* player = Player::Current();
    if (h.Status() != OperationStatus::Succeeded || !asset || !player) {
      AssetHandle(h).Release();
      handle.state()->Complete(OperationStatus::Failed, SceneInstance{}, player ? h.Error() : "no player");
      return;
    }
    const std::uint64_t generation = S().generation;
    const std::string name = asset->description()->name();
    player->scenes().LoadSceneAsync(name, mode, SceneDescription::Builder(asset->description()),
                                    [handle, h, key, name, activateOnLoad, generation](Scene* scene) {
                                      if (S().generation != generation) return;
                                      Player* p = Player::Current();
                                      if (!scene || !p) {
                                        AssetHandle(h).Release();
                                        handle.state()->Complete(OperationStatus::Failed, SceneInstance{}, "scene load failed");
                                        return;
                                      }
                                      if (activateOnLoad) p->scenes().SetActiveScene(scene);
                                      PruneScenes();
                                      SceneInstance instance{scene, name, key};
                                      S().scenes.push_back({instance, h});
                                      handle.state()->Complete(OperationStatus::Succeeded, instance);
                                    });
  });
  return handle;
}

OperationHandle<SceneInstance> ContentSystem::UnloadScene(const SceneInstance& scene) {
  auto handle = MakeOperation<SceneInstance>();
  auto& list = S().scenes;
  auto it = std::find_if(list.begin(), list.end(), [&](const LoadedScene& l) { return l.instance.scene == scene.scene; });
  Player* player = Player::Current();
  if (it == list.end() || !player || !scene.IsValid()) {
    CompleteLater(handle, OperationStatus::Failed, scene, "scene not loaded by the content system");
    return handle;
  }
  AssetHandle assetHandle = it->assetHandle;
  list.erase(it);
  const std::uint64_t generation = S().generation;
  auto state = handle.state();
  player->scenes().UnloadSceneAsync(scene.scene, [state, scene, assetHandle, generation]() mutable {
    if (S().generation != generation) return;
    assetHandle.Release();
    state->Complete(OperationStatus::Succeeded, SceneInstance{nullptr, scene.name, scene.key});
  });
  return handle;
}

std::size_t ContentSystem::LoadedSceneCount() {
  PruneScenes();
  return S().scenes.size();
}

}  // namespace engine
