/*
 * Keeps the one catalog in use, indexes it and answers which locations belong to a key. UseCatalog
 * installs a catalog and rebuilds the index that Locate searches; BundlesOf then reduces the found
 * locations to the bundles they need. An update takes two calls in order: CheckForCatalogUpdates
 * stores the remote hash as pending, and UpdateCatalogs downloads the catalog, compares it with
 * that hash, writes both to the cache folder and switches over. ReadStartupCatalog reads that
 * stored pair at a later start, without touching the shared state.
 */
#include "engine/content/content_catalog.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "engine/content/content_cache.h"
#include "engine/content/content_context.h"
#include "engine/content/content_requests.h"
#include "engine/core/file_util.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"

namespace engine {
namespace content_detail {
namespace fs = std::filesystem;
namespace {

// The numbers in keys are positions in both catalog.assets and assetLocations, so catalog and
// index have to be replaced together, as UseCatalog does.
struct CatalogState {
  bool builtinCatalog = false;  // the catalog in use is the application's own
  Catalog catalog;
  std::string catalogHash;
  std::multimap<std::string, std::size_t> keys;  // address, GUID, label -> asset index
  std::map<std::string, LocationPtr> bundleLocations;
  std::vector<LocationPtr> assetLocations;
  std::string pendingHash;  // remote hash found by the last check
};

CatalogState& K() {
  static CatalogState* state = new CatalogState();
  return *state;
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
  // Measured after trimming, so a line end after the 32 digits is accepted.
  if (hash.size() != 32) return std::nullopt;
  for (char& c : hash) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return hash;
}

// Bundles go first, because the asset locations built afterwards point to the bundle locations.
// Lists handed out earlier share ownership of their locations and survive the clearing.
void IndexCatalog(CatalogState& k) {
  k.keys.clear();
  k.bundleLocations.clear();
  k.assetLocations.clear();
  const auto& cache = CurrentCache();
  for (const auto& b : k.catalog.bundles) {
    auto location = std::make_shared<ContentLocation>();
    location->primaryKey = b.name;
    location->internalId = b.path;
    location->providerId = kBundleProviderId;
    // Each location keeps the cache that is current now, so its ComputeSize asks that one even if
    // another becomes current later.
    location->data = std::make_shared<BundleLocationData>(BundleLocationData{b, cache});
    k.bundleLocations[b.name] = location;
  }
  for (std::size_t i = 0; i < k.catalog.assets.size(); ++i) {
    const CatalogAsset& a = k.catalog.assets[i];
    auto location = std::make_shared<ContentLocation>();
    location->primaryKey = a.address;
    location->internalId = a.entry;
    location->providerId = ProviderId(a.type);
    location->resourceType = a.type;
    location->guid = a.guid;
    // The asset's own bundle comes first and is skipped in the loop below. A name without a bundle
    // record gives a null entry here, which BundlesOf passes over.
    location->dependencies.push_back(k.bundleLocations[a.bundle]);
    for (const auto& d : a.dependencies)
      if (d != a.bundle) location->dependencies.push_back(k.bundleLocations[d]);
    k.assetLocations.push_back(location);
    k.keys.emplace(a.address, i);
    if (!a.guid.empty()) k.keys.emplace(a.guid, i);
    for (const auto& label : a.labels) k.keys.emplace(label, i);
  }
}

}  // namespace

// The built-in catalog has to be readable first, because it names the remote catalog and so the
// cached file to look for. A cached pair with a file missing, JSON that does not parse, or a
// malformed or different hash leaves the built-in catalog in place and sets no error.
StartupCatalog ReadStartupCatalog(const fs::path& builtin, const fs::path& cacheFolder) {
  StartupCatalog loaded;
  if (auto text = ReadFile(builtin)) {
    loaded.catalog = Catalog::Parse(*text, &loaded.error);
    loaded.hash = Md5Hex(*text);
  } else {
    loaded.error = "no built-in catalog at " + builtin.string();
  }
  if (loaded.catalog && !loaded.catalog->remoteCatalog.empty()) {
    const fs::path cachedJson = cacheFolder / FileNameOfUrl(loaded.catalog->remoteCatalog);
    // The same names UpdateCatalogs writes: "catalog.json" is paired with "catalog.hash".
    const fs::path cachedHash = fs::path(cachedJson).replace_extension(".hash");
    auto json = ReadFile(cachedJson);
    auto hash = ReadFile(cachedHash);
    std::string error;
    std::optional<Catalog> cached = json && hash ? Catalog::Parse(*json, &error) : std::nullopt;
    const std::optional<std::string> expected = hash ? CatalogHashOf(*hash) : std::nullopt;
    if (cached && expected && Md5Hex(*json) == *expected) {
      loaded.catalog = std::move(cached);
      loaded.hash = *expected;
      loaded.fromCache = true;
    }
  }
  return loaded;
}

// The index is built from k.catalog, so it must come after the move. pendingHash is left alone;
// UpdateCatalogs clears it before it calls this.
void UseCatalog(Catalog catalog, std::string hash, bool builtin) {
  CatalogState& k = K();
  k.builtinCatalog = builtin;
  k.catalog = std::move(catalog);
  k.catalogHash = std::move(hash);
  IndexCatalog(k);
}

// Results follow the order of the keys, and catalog order within a key. With asset 2 under "a" and
// assets 0 and 2 under "b", the keys a, b give 2, 0: the second hit on 2 is dropped through seen.
// A key without assets adds nothing.
LocationList Locate(const std::vector<std::string>& keys, AssetType type) {
  CatalogState& k = K();
  LocationList out;
  std::set<std::size_t> seen;
  for (const auto& key : keys) {
    auto [begin, end] = k.keys.equal_range(key);
    std::vector<std::size_t> indices;
    for (auto it = begin; it != end; ++it) indices.push_back(it->second);
    std::sort(indices.begin(), indices.end());
    for (std::size_t i : indices) {
      const LocationPtr& location = k.assetLocations[i];
      const bool typeMatches = type == AssetType::Unknown || location->resourceType == type ||
                               (type == AssetType::Texture && location->resourceType == AssetType::Sprite);
      if (typeMatches && seen.insert(i).second) out.push_back(location);
    }
  }
  return out;
}

// Duplicates are recognised by bundle name. Assets needing [A, S] and [B, S] give A, S, B; a
// location that is itself a bundle is passed through, so both kinds can be mixed in one list.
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

void ResetCatalog() { K() = CatalogState(); }

}  // namespace content_detail

using namespace content_detail;

fs::path ContentSystem::CatalogCacheFolder() {
  // Before Initialize the engine's writable directory; never a relative path (a clean-up of
  // this folder must not delete from the working directory).
  fs::path base = Settings().writablePath;
  if (base.empty()) base = Paths::PersistentDataPath();
  if (base.empty()) return {};
  std::error_code ec;
  if (base.is_relative()) base = fs::absolute(base, ec);
  return ec ? fs::path() : base / kCatalogCacheFolderName;
}

bool ContentSystem::IsBuiltinCatalogInUse() { return K().builtinCatalog; }
const Catalog& ContentSystem::catalog() { return K().catalog; }
const std::string& ContentSystem::catalogHash() { return K().catalogHash; }

// The lookup happens now and only the completion waits, so a catalog switch in between does not
// alter the result. Keys that match nothing give an empty list and still succeed.
OperationHandle<LocationList> ContentSystem::LoadResourceLocations(const std::vector<std::string>& keys, AssetType type) {
  auto handle = MakeOperation<LocationList>();
  CompleteLater(handle, OperationStatus::Succeeded, Locate(keys, type));
  return handle;
}

OperationHandle<LocationList> ContentSystem::LoadResourceLocations(const std::string& key, AssetType type) {
  return LoadResourceLocations(std::vector<std::string>{key}, type);
}

// Succeeds with an empty list when the hash is unchanged or the catalog names no remote one. When
// the hash differs, the list holds the remote catalog's URL, which UpdateCatalogs accepts as an
// argument.
OperationHandle<std::vector<std::string>> ContentSystem::CheckForCatalogUpdates() {
  auto handle = MakeOperation<std::vector<std::string>>();
  const Catalog& catalog = K().catalog;
  if (catalog.remoteCatalog.empty()) {
    CompleteLater(handle, OperationStatus::Succeeded, std::vector<std::string>{});
    return handle;
  }
  FetchSpec spec;
  spec.url = catalog.RemoteHashUrl();
  auto state = handle.state();
  // Copied, because catalog refers to the shared state and may show another catalog when the
  // answer arrives.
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
    if (hash != K().catalogHash) {
      K().pendingHash = hash;
      changed.push_back(remoteCatalog);
    }
    state->Complete(OperationStatus::Succeeded, std::move(changed));
  };
  Fetch(std::move(spec));
  return handle;
}

OperationHandle<bool> ContentSystem::UpdateCatalogs(const std::vector<std::string>& catalogs) {
  auto handle = MakeOperation<bool>();
  CatalogState& k = K();
  // An empty list means whatever the last check found; a list counts only if it names the remote
  // catalog in use. With nothing to do the operation succeeds.
  const bool wanted = catalogs.empty() ? !k.pendingHash.empty()
                                       : std::find(catalogs.begin(), catalogs.end(), k.catalog.remoteCatalog) != catalogs.end();
  if (!wanted || k.catalog.remoteCatalog.empty()) {
    CompleteLater(handle, OperationStatus::Succeeded, true);
    return handle;
  }
  if (k.pendingHash.empty()) {  // the downloaded catalog would have nothing to be checked against
    CompleteLater(handle, OperationStatus::Failed, false, std::string("no checked catalog hash"));
    return handle;
  }
  struct Parsed {
    std::optional<Catalog> catalog;
    std::string hash;
  };
  auto parsed = std::make_shared<Parsed>();
  // Copied, so a check that finishes during the download cannot change what the body is compared
  // with.
  const std::string expected = k.pendingHash;
  FetchSpec spec;
  spec.url = k.catalog.remoteCatalog;
  spec.acceptGzip = true;
  // Runs for each attempt with a successful response; false makes Fetch treat it as failed and
  // retry while retries remain. The hash is compared before parsing, so a body with another hash
  // is not parsed.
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
  const fs::path cachedJson = CatalogCacheFolder() / FileNameOfUrl(k.catalog.remoteCatalog);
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
    // Reached once both files are stored; after a failure the pending hash stays, so
    // UpdateCatalogs can be called again without a new check.
    K().pendingHash.clear();
    UseCatalog(std::move(*parsed->catalog), parsed->hash, false);
    state->Complete(OperationStatus::Succeeded, true);
  };
  Fetch(std::move(spec));
  return handle;
}

}  // namespace engine
