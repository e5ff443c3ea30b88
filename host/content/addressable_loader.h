#pragma once
// The one front end through which the host and the game load assets, texts and scenes: it
// makes sure the bundles an asset needs are downloaded first, counts what is in flight, warns
// when scenes and assets load over each other, reference-counts loaded assets so that a
// clean-up can release them all, and unscrambles configuration texts. Main thread only.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/content_system.h"
#include "engine/core/scene_object.h"
#include "engine/core/task.h"

template <typename T>
struct AssetTypeOf;
template <>
struct AssetTypeOf<engine::Asset> {
  static constexpr engine::AssetType value = engine::AssetType::Unknown;
};
template <>
struct AssetTypeOf<engine::TextAsset> {
  static constexpr engine::AssetType value = engine::AssetType::TextAsset;
};
template <>
struct AssetTypeOf<engine::Sprite> {
  static constexpr engine::AssetType value = engine::AssetType::Sprite;
};
template <>
struct AssetTypeOf<engine::AudioClip> {
  static constexpr engine::AssetType value = engine::AssetType::AudioClip;
};
template <>
struct AssetTypeOf<engine::ObjectTemplateAsset> {
  static constexpr engine::AssetType value = engine::AssetType::ObjectTemplate;
};
template <>
struct AssetTypeOf<engine::SpriteAtlas> {
  static constexpr engine::AssetType value = engine::AssetType::SpriteAtlas;
};

class AddressableLoader {
 public:
  using AssetPtr = std::shared_ptr<engine::Asset>;

  // Awaitable loads; the result is null when the key has no location or a step failed.
  static engine::Task<AssetPtr> LoadAsset(std::string key, engine::AssetType type);
  static engine::Task<AssetPtr> LoadTextAsset(std::string key);
  template <typename T>
  static engine::Task<std::shared_ptr<T>> LoadAsset(std::string key) {
    engine::Task<AssetPtr> load = LoadAsset(std::move(key), AssetTypeOf<T>::value);
    AssetPtr asset = co_await load;
    co_return std::dynamic_pointer_cast<T>(asset);
  }
  static engine::Task<engine::Ref<engine::SceneObject>> LoadPrefab(std::string key, engine::Transform* parent,
                                                                   glm::vec3 position, glm::quat rotation);

  // Loads with a callback: start at once; an exception thrown by the callback is swallowed.
  static void LoadAsset(std::string key, engine::AssetType type, std::function<void(AssetPtr)> callback);
  static void LoadAssetAtPath(std::string path, engine::AssetType type, std::function<void(AssetPtr)> callback);
  static void LoadPrefab(std::string key, engine::Transform* parent, glm::vec3 position, glm::quat rotation,
                         std::function<void(engine::SceneObject*)> callback);
  static void LoadSprite(std::string key, std::function<void(std::shared_ptr<engine::Sprite>)> callback);
  static void LoadAudioClip(std::string key, std::function<void(std::shared_ptr<engine::AudioClip>)> callback);
  static void LoadGameObject(std::string key, std::function<void(std::shared_ptr<engine::ObjectTemplateAsset>)> callback);
  // The text of a text asset (unscrambled when it is a scrambled data text); nothing when absent.
  static void LoadText(std::string path, std::function<void(std::optional<std::string>)> callback);
  static engine::Task<std::optional<std::string>> LoadText(std::string path);
  static void LoadScene(std::string key, engine::LoadSceneMode mode,
                        std::function<void(engine::SceneInstance)> callback);
  static void UnloadScene(std::string sceneName, std::function<void(std::string)> callback);

  // A sprite made at once from "data:image/png;base64,<data>"; throws on a text without a
  // comma or an invalid image.
  static std::shared_ptr<engine::Sprite> LoadSpriteByBase64(std::string_view strBase64);
  static void ReleaseAsset(const engine::Asset* asset);
  static void Destroy(engine::SceneObject* go);
  static void MoveToActiveScene(engine::SceneObject* go);
  static engine::Task<> Clear();
  static engine::Task<> ClearTextAsset();
  static void EnableLogging();
  static void DisableLogging();
  // Forward to the sprite atlas loader once one is installed; without one they do nothing
  // and report false.
  static void LoadSpriteAtlases();
  static bool IsSpriteAtlasesLoaded();

  // "Assets/" + path unless it already starts so.
  static std::string ValidateFileKey(const std::string& path);

  static int assetLoadingCount() { return m_assetLoadingCounter; }
  static bool isLoadingAsset() { return m_assetLoadingCounter > 0; }
  static bool isLoadingScene() { return m_loadingSceneOp > 0; }
  static bool isUnloadingScene() { return m_unloadingSceneOp > 0; }
  static bool isCleanUp() { return isCleanUp_; }
  static int LoadCount(const engine::Asset* asset);
  static int TextLoadCount(const engine::Asset* asset);
  static std::size_t loadedSceneCount() { return m_loadedScenes.size(); }

  // Where forwarded log lines and check warnings go (the crash reporter's log); a no-op until
  // the platform services install one.
  static inline std::function<void(const std::string&)> crashReporterLog = [](const std::string&) {};
  // What the loader needs of the sprite atlas loader (installed by that subsystem).
  class SpriteAtlasLoaderSlot {
   public:
    virtual ~SpriteAtlasLoaderSlot() = default;
    virtual void Preload() = 0;
    virtual bool isAllLoaded() const = 0;
  };
  static inline SpriteAtlasLoaderSlot* spriteAtlasLoader = nullptr;
  // The clean-ups Clear runs before releasing the loaded assets, in this order: the object
  // pool, the element text atlas, the sprite atlases. Each is installed by its singleton (and
  // set to null when it goes); an empty slot is skipped.
  static void SetPoolClear(std::function<void()> clear) { poolClear_ = std::move(clear); }
  static void SetElementTextClear(std::function<void()> clear) { elementTextClear_ = std::move(clear); }
  static void SetSpriteAtlasClear(std::function<void()> clear) { spriteAtlasClear_ = std::move(clear); }

  static void ResetForTests();

 private:
  struct Counted {
    AssetPtr asset;
    int count = 0;
  };
  static engine::Task<AssetPtr> Load(std::string key, engine::AssetType type, bool textAsset);
  static engine::Task<engine::LocationPtr> GetLocation(std::string key, engine::AssetType type);
  static void CheckAssetLoad(const std::string& info);
  static engine::Task<> ClearImpl(bool textOnly);
  static void Warn(const std::string& message);

  static inline int m_assetLoadingCounter = 0;
  static inline int m_loadingSceneOp = 0;
  static inline int m_unloadingSceneOp = 0;
  static inline bool m_logEnabled = false;
  static inline std::uint64_t logListener_ = 0;
  static inline std::vector<engine::SceneInstance> m_loadedScenes;
  static inline std::map<const engine::Asset*, Counted> m_loadedAssets;
  static inline std::map<const engine::Asset*, Counted> m_loadedTextAssets;
  static inline bool isCleanUp_ = false;
  static inline std::function<void()> poolClear_;
  static inline std::function<void()> elementTextClear_;
  static inline std::function<void()> spriteAtlasClear_;
};
