/*
 * Runs asset, prefab, text and scene work as coroutines that poll frame by frame on shared static
 * state. An asset or prefab load waits while a clean-up holds the isCleanUp_ gate, raises the
 * in-flight counter, resolves its key to a location, waits for the download and only then asks the
 * content system for the object. Callback forms of these loads wrap the awaitable ones and pass an
 * empty value when the task failed. Loaded assets are counted in two maps, one for texts and one
 * for the rest; prefab instances are in neither and go back through Destroy.
 */
#include "host/content/addressable_loader.h"

#include <openssl/evp.h>

#include <stdexcept>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/core/player.h"
#include "host/content/crypt.h"
#include "host/content/download_manager.h"

using engine::NextFrame;
using engine::OperationStatus;

namespace {

// Decreases a counter when the load ends, however it ends (also when its frame is destroyed).
struct CountGuard {
  int& counter;
  explicit CountGuard(int& c) : counter(c) { ++counter; }
  ~CountGuard() { --counter; }
  // A copy would lower the counter a second time for one increase.
  CountGuard(const CountGuard&) = delete;
  CountGuard& operator=(const CountGuard&) = delete;
};

// A text shorter than the prefix gives a shorter substr and compares unequal, so no length test is
// needed.
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
// The length test must come first: the sizes are unsigned, and the subtraction would wrap for a
// text shorter than the ending.
bool EndsWith(std::string_view s, std::string_view x) { return s.size() >= x.size() && s.substr(s.size() - x.size()) == x; }

// An empty function is skipped. Whatever the callback throws is dropped here, so it cannot end the
// coroutine or task continuation that calls it.
template <typename Fn, typename... Args>
void CallSwallowing(const Fn& fn, Args&&... args) {
  if (!fn) return;
  try {
    fn(std::forward<Args>(args)...);
  } catch (...) {
  }
}

}  // namespace

// "Data/a.bytes" becomes "Assets/Data/a.bytes". The test is case-sensitive, so "assets/a" becomes
// "Assets/assets/a".
std::string AddressableLoader::ValidateFileKey(const std::string& path) {
  return StartsWith(path, "Assets/") ? path : "Assets/" + path;
}

void AddressableLoader::Warn(const std::string& message) {
  engine::Log::Warning(message);
  crashReporterLog(message);
}

// Only warns; the load goes on either way. When a scene load and an unload are both running, the
// load alone is named.
void AddressableLoader::CheckAssetLoad(const std::string& info) {
  if (isLoadingScene()) {
    Warn("Loading " + info + " while loading scene");
  } else if (isUnloadingScene()) {
    Warn("Loading " + info + " while unloading scene");
  }
}

// Takes the first location that matches key and type. An empty key, a failed query and an empty
// result all give null, which callers treat as "nothing to load".
engine::Task<engine::LocationPtr> AddressableLoader::GetLocation(std::string key, engine::AssetType type) {
  if (key.empty()) co_return nullptr;
  auto query = engine::ContentSystem::LoadResourceLocations(key, type);
  auto done = query.AsTask();
  co_await done;
  engine::LocationPtr first;
  // The pointer is copied out before Release, after which the query is not read again.
  if (query.Status() == OperationStatus::Succeeded && !query.Result().empty()) first = query.Result().front();
  query.Release();
  co_return first;
}

// Shared body of LoadAsset and LoadTextAsset; textAsset only picks the map that counts the result.
// A missing location, a failed download or a failed load gives null and leaves both maps
// unchanged.
engine::Task<AddressableLoader::AssetPtr> AddressableLoader::Load(std::string key, engine::AssetType type,
                                                                  bool textAsset) {
  while (isCleanUp_) co_await NextFrame();
  CheckAssetLoad(key);
  if (m_logEnabled) {
    const std::string line = "Loading asset " + key;
    engine::Log::Info(line);
    crashReporterLog(line);
  }
  // Taken after the gate, so a load held back by a clean-up does not count as in flight. From here
  // it covers lookup, download and load, including the early return.
  CountGuard guard(m_assetLoadingCounter);
  engine::Task<engine::LocationPtr> locate = GetLocation(key, type);
  engine::LocationPtr location = co_await locate;
  if (!location) co_return nullptr;

  std::shared_ptr<DownloadCollection> collection;
  // Without a manager the collection stays null, and the steps below then load directly with no
  // download to wait for.
  if (DownloadManager* manager = DownloadManager::Instance()) collection = manager->Download(location);
  while (collection && !collection->IsDone()) co_await NextFrame();

  AssetPtr result;
  if (!collection || collection->Status() == OperationStatus::Succeeded) {
    auto load = engine::ContentSystem::LoadAsset(location);
    while (!load.IsDone()) co_await NextFrame();
    if (load.Status() == OperationStatus::Succeeded) result = load.Result();
  }
  // Released only once the load has ended, and after a failed download too.
  if (collection) collection->Release();
  if (result) {
    auto& map = textAsset ? m_loadedTextAssets : m_loadedAssets;
    // The first load creates the entry with count 0 and raises it to 1; loading the same object
    // again makes it 2. Each count stands for one release owed to the content system.
    Counted& entry = map[result.get()];
    entry.asset = result;
    ++entry.count;
  }
  co_return result;
}

engine::Task<AddressableLoader::AssetPtr> AddressableLoader::LoadAsset(std::string key, engine::AssetType type) {
  return Load(std::move(key), type, false);
}

engine::Task<AddressableLoader::AssetPtr> AddressableLoader::LoadTextAsset(std::string key) {
  return Load(std::move(key), engine::AssetType::TextAsset, true);
}

engine::Task<engine::Ref<engine::SceneObject>> AddressableLoader::LoadPrefab(std::string key, engine::Transform* parent,
                                                                             glm::vec3 position, glm::quat rotation) {
  // The parent may be destroyed during the frames this waits; the Ref then reads as empty where a
  // raw pointer would dangle.
  engine::Ref<engine::Transform> parentRef(parent);
  while (isCleanUp_) co_await NextFrame();
  CheckAssetLoad(key);
  // Instantiate gets a world position while the caller gives a local one. With an unrotated,
  // unscaled parent at (10,0,0), position (1,0,0) becomes (11,0,0); SetLocalPosition below then
  // sets (1,0,0) relative to the parent.
  const glm::vec3 world =
      parentRef ? glm::vec3(parentRef->localToWorldMatrix() * glm::vec4(position, 1.0f)) : position;
  CountGuard guard(m_assetLoadingCounter);
  engine::Task<engine::LocationPtr> locate = GetLocation(key, engine::AssetType::ObjectTemplate);
  engine::LocationPtr location = co_await locate;
  if (!location) co_return nullptr;
  std::shared_ptr<DownloadCollection> collection;
  if (DownloadManager* manager = DownloadManager::Instance()) collection = manager->Download(location);
  while (collection && !collection->IsDone()) co_await NextFrame();

  engine::Ref<engine::SceneObject> instance;
  if (!collection || collection->Status() == OperationStatus::Succeeded) {
    auto op = engine::ContentSystem::Instantiate(key, parentRef.Get(), world, rotation);
    while (!op.IsDone()) co_await NextFrame();
    if (op.Status() == OperationStatus::Succeeded) instance = op.Result();
  }
  if (collection) collection->Release();
  if (instance) instance->transform().SetLocalPosition(position);
  co_return instance;
}

void AddressableLoader::LoadAsset(std::string key, engine::AssetType type, std::function<void(AssetPtr)> callback) {
  engine::Task<AssetPtr> task = LoadAsset(std::move(key), type);
  // The lambda keeps its own copy of the task so the result can be read when it runs. Failed is
  // tested first, so Result is read only from a task that did not fail.
  task.Then([task, callback] { CallSwallowing(callback, task.Failed() ? nullptr : task.Result()); });
}

void AddressableLoader::LoadAssetAtPath(std::string path, engine::AssetType type,
                                        std::function<void(AssetPtr)> callback) {
  LoadAsset(std::move(path), type, std::move(callback));
}

void AddressableLoader::LoadPrefab(std::string key, engine::Transform* parent, glm::vec3 position, glm::quat rotation,
                                   std::function<void(engine::SceneObject*)> callback) {
  auto task = LoadPrefab(std::move(key), parent, position, rotation);
  task.Then([task, callback] { CallSwallowing(callback, task.Failed() ? nullptr : task.Result().Get()); });
}

void AddressableLoader::LoadSprite(std::string key, std::function<void(std::shared_ptr<engine::Sprite>)> callback) {
  // An asset of another type reaches the callback as null, just like a failed load, but its load
  // stays counted in m_loadedAssets. The audio clip and game object forms work the same way.
  LoadAsset(std::move(key), engine::AssetType::Sprite,
            [callback](AssetPtr a) { CallSwallowing(callback, std::dynamic_pointer_cast<engine::Sprite>(a)); });
}

void AddressableLoader::LoadAudioClip(std::string key,
                                      std::function<void(std::shared_ptr<engine::AudioClip>)> callback) {
  LoadAsset(std::move(key), engine::AssetType::AudioClip,
            [callback](AssetPtr a) { CallSwallowing(callback, std::dynamic_pointer_cast<engine::AudioClip>(a)); });
}

void AddressableLoader::LoadGameObject(std::string key,
                                       std::function<void(std::shared_ptr<engine::ObjectTemplateAsset>)> callback) {
  LoadAsset(std::move(key), engine::AssetType::ObjectTemplate, [callback](AssetPtr a) {
    CallSwallowing(callback, std::dynamic_pointer_cast<engine::ObjectTemplateAsset>(a));
  });
}

// Returns nothing when no text asset was loaded, and an empty string when the asset is there but
// empty. The asset stays counted in m_loadedTextAssets until a clean-up, because ReleaseAsset
// looks only in the other map.
engine::Task<std::optional<std::string>> AddressableLoader::LoadText(std::string path) {
  const std::string key = ValidateFileKey(path);
  engine::Task<AssetPtr> load = LoadTextAsset(key);
  AssetPtr asset = co_await load;
  auto* text = dynamic_cast<engine::TextAsset*>(asset.get());
  if (!text) co_return std::nullopt;
  std::string result;
  // All three conditions must hold: "Assets/Data/items.bytes" is unscrambled unless it is already
  // plain JSON, while "Assets/Data/items.txt" is returned as it stands.
  if (EndsWith(key, ".bytes") && StartsWith(key, "Assets/Data/") && !vorlan::Crypt::IsPlainJson(text->bytes())) {
    // CryptBytes works on a copy because the loaded asset is shared with its other holders.
    std::string copy = text->bytes();
    if (vorlan::Crypt::CryptBytes(copy)) result = std::move(copy);
  }
  // The asset's own text serves for a key that needs no unscrambling, and also when CryptBytes
  // reports failure or leaves nothing.
  if (result.empty()) result = std::string(text->text());
  co_return result;
}

void AddressableLoader::LoadText(std::string path, std::function<void(std::optional<std::string>)> callback) {
  auto task = LoadText(std::move(path));
  task.Then([task, callback] {
    CallSwallowing(callback, task.Failed() ? std::optional<std::string>() : task.Result());
  });
}

void AddressableLoader::LoadScene(std::string key, engine::LoadSceneMode mode,
                                  std::function<void(engine::SceneInstance)> callback) {
  // The lambda captures nothing and takes its values as parameters, which the coroutine frame
  // copies. Captures would live in run itself, which is gone when this function returns while the
  // coroutine still waits.
  auto run = [](std::string key, engine::LoadSceneMode mode,
                std::function<void(engine::SceneInstance)> callback) -> engine::Task<> {
    while (isCleanUp_) co_await NextFrame();
    if (isLoadingAsset()) {
      Warn("Loading scene while loading assets");
    } else if (isUnloadingScene()) {
      Warn("Loading scene while unloading scene");
    }
    if (m_logEnabled) {
      engine::Log::Info("loading scene");
      crashReporterLog("loading scene");
    }
    engine::SceneInstance instance;
    {
      // The block ends before the callback runs, so the callback already sees this load taken off
      // the counter and can start other loads without a false warning.
      CountGuard guard(m_loadingSceneOp);
      auto op = engine::ContentSystem::LoadScene(key, mode, true, 100);
      while (!op.IsDone()) co_await NextFrame();
      instance = op.Result();
      // Only a succeeded, valid scene is recorded and made active. The callback runs in either
      // case, so it has to check the instance it receives.
      if (op.Status() == OperationStatus::Succeeded && instance.IsValid()) {
        m_loadedScenes.push_back(instance);
        if (auto* player = engine::Player::Current()) player->scenes().SetActiveScene(instance.scene);
      }
    }
    CallSwallowing(callback, instance);
  };
  run(std::move(key), mode, std::move(callback));
}

// The callback gets the name back even when no recorded scene matched, so it does not prove that
// anything was unloaded.
void AddressableLoader::UnloadScene(std::string sceneName, std::function<void(std::string)> callback) {
  auto run = [](std::string sceneName, std::function<void(std::string)> callback) -> engine::Task<> {
    while (isCleanUp_) co_await NextFrame();
    if (isLoadingAsset()) {
      Warn("Unloading scene while loading assets");
    } else if (isLoadingScene()) {
      Warn("Unloading scene while loading scene");
    }
    if (m_logEnabled) {
      engine::Log::Info("Unloading scene " + sceneName);
      crashReporterLog("Unloading scene " + sceneName);
    }
    {
      CountGuard guard(m_unloadingSceneOp);
      std::optional<engine::SceneInstance> found;
      for (auto it = m_loadedScenes.begin(); it != m_loadedScenes.end(); ++it)
        if (it->name == sceneName) {
          // Copied out and erased before the unload starts, so a second request during the wait
          // cannot find the same instance. With two scenes of one name, the one loaded earlier
          // goes first.
          found = *it;
          m_loadedScenes.erase(it);
          break;
        }
      if (found && found->IsValid()) {
        auto op = engine::ContentSystem::UnloadScene(*found);
        while (!op.IsDone()) co_await NextFrame();
      }
    }
    CallSwallowing(callback, sceneName);
  };
  run(std::move(sceneName), std::move(callback));
}

std::shared_ptr<engine::Sprite> AddressableLoader::LoadSpriteByBase64(std::string_view strBase64) {
  const auto comma = strBase64.find(',');
  if (comma == std::string_view::npos) throw std::invalid_argument("base64 image text has no comma");
  std::string_view data = strBase64.substr(comma + 1);
  // EVP_DecodeBlock writes 3 bytes for every 4 characters, and one spare group is added: 8
  // characters get (8 / 4 + 1) * 3 = 9 bytes, of which 6 are filled.
  std::string decoded((data.size() / 4 + 1) * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  if (n < 0) throw std::invalid_argument("invalid base64 image data");
  // EVP_DecodeBlock counts padding as decoded bytes. "QUI=" returns 3; its one "=" brings the size
  // down to 2, leaving "AB".
  std::size_t padding = 0;
  for (std::size_t i = data.size(); i > 0 && data[i - 1] == '='; --i) ++padding;
  decoded.resize(static_cast<std::size_t>(n) - std::min<std::size_t>(padding, static_cast<std::size_t>(n)));
  auto texture = engine::Texture2D::Create(100, 100);
  std::string error;
  if (!texture->LoadImage(decoded, &error)) throw std::invalid_argument("invalid image: " + error);
  // The rectangle uses the texture's size as it is after LoadImage, so the sprite covers the whole
  // picture with its pivot in the centre.
  return engine::Sprite::Create(texture,
                                engine::Rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
                                glm::vec2(0.5f, 0.5f));
}

// Gives back one load. An asset not in m_loadedAssets is ignored, text assets included; a count of
// 2 drops to 1 and keeps the entry, and the entry goes at 0.
void AddressableLoader::ReleaseAsset(const engine::Asset* asset) {
  auto it = m_loadedAssets.find(asset);
  if (it == m_loadedAssets.end()) return;
  if (--it->second.count == 0) m_loadedAssets.erase(it);
  engine::ContentSystem::ReleaseAsset(asset);
}

void AddressableLoader::Destroy(engine::SceneObject* go) {
  if (!go) return;
  // The content system is asked first, as prefab instances come from it; an object it does not
  // take back is destroyed directly.
  if (!engine::ContentSystem::ReleaseInstance(go)) engine::Object::Destroy(go);
}

void AddressableLoader::MoveToActiveScene(engine::SceneObject* go) {
  auto* player = engine::Player::Current();
  if (!go || !player) return;
  engine::Scene* active = player->scenes().GetActiveScene();
  if (!active || go->scene() == active) return;
  // Re-rooting under a transient object of the active scene moves the tree there.
  engine::SceneObject* anchor = engine::SceneObject::Create("__move", active);
  go->transform().SetParent(&anchor->transform(), true);
  // Makes the tree a root again. This has to happen before the anchor is destroyed, while the tree
  // is still its child.
  go->transform().SetParent(nullptr, true);
  engine::Object::DestroyImmediate(anchor);
}

engine::Task<> AddressableLoader::ClearImpl(bool textOnly) {
  // Closes the gate: asset, prefab and scene work that starts from now on waits at its first loop.
  // Scene loads already past it are allowed to finish below.
  isCleanUp_ = true;
  try {
    while (isLoadingScene()) co_await NextFrame();
    if (!textOnly) {
      // Copies: a clean-up may replace its own slot.
      for (auto clear : {poolClear_, elementTextClear_, spriteAtlasClear_})
        if (clear) clear();
    }
    // Moving the map out first makes lookups see it empty during the releases, while entries keeps
    // the assets alive until the end. An asset loaded three times is released three times.
    auto releaseAll = [](std::map<const engine::Asset*, Counted>& map) {
      auto entries = std::move(map);
      map.clear();
      for (auto& [asset, counted] : entries)
        for (int i = 0; i < counted.count; ++i) engine::ContentSystem::ReleaseAsset(asset);
    };
    if (!textOnly) releaseAll(m_loadedAssets);
    releaseAll(m_loadedTextAssets);
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("Error when clear addressable loader:") + e.what() + "\n");
  }
  // Also reached after a logged std::exception, which skips the remaining steps. If the flag
  // stayed set, later loads would wait forever.
  isCleanUp_ = false;
}

engine::Task<> AddressableLoader::Clear() { return ClearImpl(false); }
engine::Task<> AddressableLoader::ClearTextAsset() { return ClearImpl(true); }

void AddressableLoader::LoadSpriteAtlases() {
  if (spriteAtlasLoader) spriteAtlasLoader->Preload();
}

bool AddressableLoader::IsSpriteAtlasesLoaded() { return spriteAtlasLoader && spriteAtlasLoader->isAllLoaded(); }

void AddressableLoader::EnableLogging() {
  // logListener_ holds a single id, so a second call must not add another listener that could no
  // longer be removed.
  if (m_logEnabled) return;
  m_logEnabled = true;
  logListener_ = engine::Log::AddListener(
      [](std::string_view message, std::string_view, engine::LogType) { crashReporterLog(std::string(message)); });
}

void AddressableLoader::DisableLogging() {
  if (!m_logEnabled) return;
  engine::Log::RemoveListener(logListener_);
  m_logEnabled = false;
}

// Text assets give 0 here; TextLoadCount looks in their map.
int AddressableLoader::LoadCount(const engine::Asset* asset) {
  auto it = m_loadedAssets.find(asset);
  return it == m_loadedAssets.end() ? 0 : it->second.count;
}

int AddressableLoader::TextLoadCount(const engine::Asset* asset) {
  auto it = m_loadedTextAssets.find(asset);
  return it == m_loadedTextAssets.end() ? 0 : it->second.count;
}

void AddressableLoader::ResetForTests() {
  // Runs while m_logEnabled and the listener id are still valid, so the listener is really
  // removed. The maps below are dropped without releasing anything to the content system, and
  // crashReporterLog keeps its installed function.
  DisableLogging();
  m_assetLoadingCounter = m_loadingSceneOp = m_unloadingSceneOp = 0;
  m_loadedScenes.clear();
  m_loadedAssets.clear();
  m_loadedTextAssets.clear();
  isCleanUp_ = false;
  poolClear_ = nullptr;
  elementTextClear_ = nullptr;
  spriteAtlasClear_ = nullptr;
  spriteAtlasLoader = nullptr;
}
