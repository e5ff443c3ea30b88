/*
 * Loads assets out of bundles, shares each loaded asset between its users by reference count, and
 * ties the assets of an instantiated template to that instance. A load first gets the bundles it
 * depends on, then reads and builds on a job, and comes back to the main thread, where
 * CompleteLoad records the asset and finishes the handle. Each successful handle owns one
 * reference and gives it back through onRelease. Records and instances live in one state object
 * without a lock, so it is touched on the main thread only; jobs get copies of what they need. The
 * generation number taken at the start lets late work notice that the content system has moved on.
 */
#include "engine/content/content_assets.h"

#include <map>

#include "engine/content/asset_builder.h"
#include "engine/content/content_cache.h"
#include "engine/content/content_catalog.h"
#include "engine/content/content_context.h"
#include "engine/core/jobs.h"
#include "engine/core/log.h"
#include "engine/core/main_thread_queue.h"
#include "engine/core/scene_object.h"
#include "engine/serial/component_registry.h"
#include "engine/serial/object_description.h"

namespace engine {
namespace content_detail {
namespace {

using AssetHandle = OperationHandle<std::shared_ptr<Asset>>;
using AssetState = OperationState<std::shared_ptr<Asset>>;

// refs counts the successful loads not yet released; the record goes when it reaches zero. The
// handles are weak, so this list does not keep a load's state alive.
struct AssetRecord {
  std::shared_ptr<Asset> asset;
  int refs = 0;
  std::vector<std::weak_ptr<AssetState>> handles;  // loads still holding it, oldest first
};

struct TrackedInstance {
  Ref<SceneObject> object;
  AssetHandle templateHandle;
  std::vector<AssetHandle> fieldAssets;  // {"asset": ...} fields of the template
};

// Holding the handles keeps the template and its field assets referenced for as long as the
// instance is tracked.
struct AssetsState {
  std::map<std::string, AssetRecord> assets;  // by primary key and type
  // The reverse of assets, for callers that hold only the pointer. Both maps must gain and lose an
  // entry together.
  std::map<const Asset*, std::string> assetKeys;
  std::vector<TrackedInstance> instances;
};

AssetsState& A() {
  // Allocated once and not freed, so destructors that run at process exit can still reach it.
  static AssetsState* state = new AssetsState();
  return *state;
}

// The type is part of the key, so one primary key loaded as two types gives two records with
// separate counts.
std::string RecordKey(const ContentLocation& location) {
  return location.primaryKey + "|" + std::string(AssetTypeName(location.resourceType));
}

void ReleaseRecordRef(const std::string& key, std::uint64_t generation) {
  // A handle from an earlier generation may be released late; without this test it would take a
  // reference from a newer record with the same key.
  if (Generation() != generation) return;
  AssetsState& a = A();
  auto it = a.assets.find(key);
  if (it == a.assets.end()) return;
  if (--it->second.refs <= 0) {
    a.assetKeys.erase(it->second.asset.get());
    a.assets.erase(it);
  }
}

// Succeeds if either this load built the asset or a record already exists. When two loads of one
// key overlap, the first to arrive stores its asset and the second drops its own copy and shares
// the stored one, so refs becomes 2 and both handles give the same pointer.
void CompleteLoad(const AssetHandle& handle, const LocationPtr& location, std::shared_ptr<Asset> built,
                  const std::string& error) {
  AssetsState& a = A();
  const std::string key = RecordKey(*location);
  auto existing = a.assets.find(key);
  if (existing == a.assets.end() && !built) {
    handle.state()->Complete(OperationStatus::Failed, nullptr, error);
    return;
  }
  AssetRecord& record = a.assets[key];
  if (!record.asset) {
    record.asset = std::move(built);
    a.assetKeys[record.asset.get()] = key;
  }
  ++record.refs;
  record.handles.push_back(handle.state());
  const std::uint64_t generation = Generation();
  // Set before Complete, so that code which sees the finished handle can already release it.
  handle.state()->onRelease = [key, generation] { ReleaseRecordRef(key, generation); };
  handle.state()->Complete(OperationStatus::Succeeded, record.asset);
}

void ReadAndBuild(const AssetHandle& handle, const LocationPtr& location) {
  // An asset already loaded skips the read. Two loads that both miss here both read the bundle,
  // and CompleteLoad settles which result is kept.
  if (auto it = A().assets.find(RecordKey(*location)); it != A().assets.end()) {
    CompleteLoad(handle, location, nullptr, {});
    return;
  }
  // The first dependency is the bundle that holds the entry. LoadAsset has already refused a
  // location without dependencies, so front() is valid.
  const LocationPtr& bundleLocation = location->dependencies.front();
  const std::string bundlePath = BundleFile(bundleLocation->data->bundle).string();
  const std::uint64_t generation = Generation();
  // BundleFile and Generation are called before the job starts, because they read main-thread
  // state.
  Jobs::Run([handle, location, bundlePath, generation] {
    auto entry = std::make_shared<EntryBytes>();
    std::string error;
    std::shared_ptr<Asset> asset;
    const bool read = ReadEntry(bundlePath, location->internalId, location->resourceType, *entry, &error);
    // Types that need the main thread only have their bytes read here and are built in the posted
    // step.
    if (read && !BuildsOnMainThread(entry->entry.type)) asset = BuildOffThread(*entry, &error);
    MainThreadQueue::Post([handle, location, entry, read, asset, error, generation]() mutable {
      if (Generation() != generation) return;
      if (read && BuildsOnMainThread(entry->entry.type)) asset = BuildOnMainThread(*entry, &error);
      if (!asset) Log::Error(std::string(kTag) + " cannot load " + location->primaryKey + ": " + error);
      CompleteLoad(handle, location, std::move(asset), error);
    });
  });
}

// Handles the instances whose object was destroyed without ReleaseInstance: their asset references
// are given back here, when TrackedInstanceCount runs.
void PruneInstances() {
  auto& list = A().instances;
  for (auto it = list.begin(); it != list.end();) {
    if (!it->object) {
      it->templateHandle.Release();
      for (AssetHandle& h : it->fieldAssets) h.Release();
      it = list.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

void ResetAssets() { A() = AssetsState(); }

}  // namespace content_detail

using namespace content_detail;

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
  // The handle shows the download's progress, and a failed download passes its own error on.
  // Reading starts only after the bundles are there.
  auto download = DownloadDependencies(location);
  handle.state()->downloadStatus = ProgressOf(download);
  download.OnCompleted([handle, location](const OperationHandle<bool>& d) {
    if (d.Status() != OperationStatus::Succeeded) {
      handle.state()->Complete(OperationStatus::Failed, nullptr, d.Error());
      return;
    }
    ReadAndBuild(handle, location);
  });
  return handle;
}

// Drops one reference for a caller that has the asset but not its handle. The oldest load not yet
// released is used up first, so its handle cannot give back the same reference again later; false
// means the asset is not loaded.
bool ContentSystem::ReleaseAsset(const Asset* asset) {
  AssetsState& a = A();
  auto key = a.assetKeys.find(asset);
  if (key == a.assetKeys.end()) return false;
  AssetRecord& record = a.assets[key->second];
  for (auto& weak : record.handles) {
    if (auto state = weak.lock(); state && !state->released) {
      AssetHandle(state).Release();
      return true;
    }
  }
  // No unreleased handle is left alive, so the count is lowered directly.
  ReleaseRecordRef(key->second, Generation());
  return true;
}

int ContentSystem::ReferenceCount(const Asset* asset) {
  AssetsState& a = A();
  auto key = a.assetKeys.find(asset);
  return key == a.assetKeys.end() ? 0 : a.assets[key->second].refs;
}

std::size_t ContentSystem::LoadedAssetCount() { return A().assets.size(); }

namespace content_detail {
namespace {

// Loads the assets a template's fields name, then calls done with them (a failed one is left
// out with a warning: its field reads as a bad value).
void LoadFieldAssets(const std::vector<std::string>& addresses, const std::string& source,
                     std::function<void(std::vector<AssetHandle>)> done) {
  struct Pending {
    std::vector<AssetHandle> handles;
    std::size_t left = 0;
    std::function<void(std::vector<AssetHandle>)> done;
  };
  auto pending = std::make_shared<Pending>();
  // The full count is set before the first load starts, so a load that ends early cannot bring it
  // to zero while others are still to be started.
  pending->left = addresses.size();
  pending->done = std::move(done);
  if (addresses.empty()) {
    pending->done({});
    return;
  }
  // A handle is kept only once its load has ended: a load's callback holds `pending`, so
  // holding the unfinished loads here too would make a cycle that outlives a load abandoned in
  // flight (a game quitting mid-load).
  pending->handles.resize(addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    AssetHandle load = ContentSystem::LoadAsset(addresses[i]);
    load.OnCompleted([pending, i, address = addresses[i], source](const AssetHandle& h) {
      if (h.Status() != OperationStatus::Succeeded)
        Log::Warning("[Content] asset " + address + " of " + source + " did not load: " + h.Error());
      // Stored by index, not by order of arrival, because Instantiate pairs handle i with address
      // i. Failed loads are stored too, so every slot is filled when done runs.
      pending->handles[i] = h;
      if (--pending->left == 0) pending->done(std::move(pending->handles));
    });
  }
}

}  // namespace
}  // namespace content_detail

OperationHandle<Ref<SceneObject>> ContentSystem::Instantiate(const std::string& key, Transform* parent,
                                                             const glm::vec3& position, const glm::quat& rotation) {
  auto handle = MakeOperation<Ref<SceneObject>>();
  auto load = LoadAsset(key, AssetType::ObjectTemplate);
  handle.state()->downloadStatus = ProgressOf(load);
  Ref<Transform> parentRef(parent);
  // An empty parentRef alone could mean either "no parent asked for" or "parent destroyed while
  // loading"; the flag tells them apart.
  const bool hasParent = parent != nullptr;
  load.OnCompleted([handle, parentRef, hasParent, position, rotation](const AssetHandle& h) mutable {
    auto asset = std::dynamic_pointer_cast<ObjectTemplateAsset>(h.Result());
    if (h.Status() != OperationStatus::Succeeded || !asset) {
      AssetHandle(h).Release();
      handle.state()->Complete(OperationStatus::Failed, Ref<SceneObject>(), h.Error().empty() ? "no template" : h.Error());
      return;
    }
    const auto& tmpl = asset->objectTemplate();
    LoadFieldAssets(tmpl->AssetAddresses(), tmpl->name(), [handle, h, tmpl, parentRef, hasParent, position,
                                                           rotation](std::vector<AssetHandle> fieldAssets) mutable {
      // From here on the template and field handles belong to this callback, so each failure path
      // must release them all before it completes the handle.
      auto releaseAll = [&] {
        AssetHandle(h).Release();
        for (AssetHandle& f : fieldAssets) f.Release();
      };
      if (hasParent && !parentRef) {
        releaseAll();
        handle.state()->Complete(OperationStatus::Failed, Ref<SceneObject>(), "the parent is gone");
        return;
      }
      LoadContext::AssetMap assets;
      for (std::size_t i = 0; i < fieldAssets.size(); ++i) {  // one handle per address, in order
        const AssetHandle& f = fieldAssets[i];
        if (f.Status() == OperationStatus::Succeeded && f.Result())
          assets.emplace(tmpl->AssetAddresses()[i], std::static_pointer_cast<void>(f.Result()));
      }
      SceneObject* instance = tmpl->Instantiate(parentRef.Get(), nullptr, &assets);
      if (!instance) {
        releaseAll();
        handle.state()->Complete(OperationStatus::Failed, Ref<SceneObject>(), "instantiation failed");
        return;
      }
      instance->transform().SetPosition(position);
      instance->transform().SetRotation(rotation);
      // Ownership of the handles passes to the tracked entry, which ReleaseInstance or
      // PruneInstances later releases.
      A().instances.push_back({Ref<SceneObject>(instance), h, std::move(fieldAssets)});
      handle.state()->Complete(OperationStatus::Succeeded, Ref<SceneObject>(instance));
    });
  });
  return handle;
}

bool ContentSystem::ReleaseInstance(SceneObject* instance) {
  if (!instance) return false;
  auto& list = A().instances;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->object.Get() != instance) continue;
    // The handles are taken out before the entry is erased, and released only after Destroy has
    // been called on the instance that uses their assets.
    AssetHandle templateHandle = it->templateHandle;
    std::vector<AssetHandle> fieldAssets = std::move(it->fieldAssets);
    list.erase(it);
    Object::Destroy(instance);
    templateHandle.Release();
    for (AssetHandle& h : fieldAssets) h.Release();
    return true;
  }
  return false;
}

std::size_t ContentSystem::TrackedInstanceCount() {
  PruneInstances();
  return A().instances.size();
}

}  // namespace engine
