#pragma once
// Answers the engine's atlas requests from a fixed list of sprite atlases, preloads all of them
// during the vital-asset load and releases them when the addressable loader cleans up. A
// behaviour of the boot scene, kept across scene loads. Main thread only.
//
// A clean-up may come while a preload is under way. Each Clear starts a new generation; a load
// that ends in a later generation than the one it started in gives back what it got, stores
// nothing, and its preload ends without setting isAllLoaded.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/assets.h"
#include "engine/content/sprite_atlas_manager.h"
#include "engine/core/task.h"
#include "host/common/singleton.h"
#include "host/content/addressable_loader.h"

class SpriteAtlasLoader : public vorlan::SingletonInSceneDontDestroy<SpriteAtlasLoader>,
                          public AddressableLoader::SpriteAtlasLoaderSlot {
 public:
  static constexpr const char* kTypeName = "SpriteAtlasLoader";

  struct SpriteAtlasAsset {
    std::string name;  // the atlas tag the engine asks for
    std::string path;  // the atlas's content address
    bool loading = false;
    std::shared_ptr<engine::SpriteAtlas> atlas;
  };

  std::vector<SpriteAtlasAsset> m_spriteAtlases;

  // Loads every atlas of the list not loaded yet, one after the other; a load another preload
  // has running is waited for. Sets isAllLoaded at the end, also when some loads failed.
  engine::Task<> PreloadAsync();
  // Releases all atlases and clears isAllLoaded.
  void Clear();
  bool isAllLoaded() const override { return isAllLoaded_; }

  // The atlas-request handler: answers a listed tag with its atlas (null while not loaded); an
  // unknown tag or a request without a callback is not answered.
  void OnAtlasRequested(const std::string& tag, const engine::SpriteAtlasManager::BindCallback& callback) const;

  // AddressableLoader's slot: starts a preload.
  void Preload() override;

 protected:
  void OnSingletonAwake() override;
  void OnDestroy() override;

 private:
  static engine::Task<> Run(engine::Ref<SpriteAtlasLoader> self);

  bool isAllLoaded_ = false;
  std::uint64_t clearGeneration_ = 0;
  engine::SpriteAtlasManager::ListenerId requestListener_ = 0;
};

// Adds "SpriteAtlasLoader" to the component registry, for boot scene descriptions:
//   {"type": "SpriteAtlasLoader", "fields": {"m_spriteAtlases": [{"name": "ui", "path": "..."}]}}
void RegisterSpriteAtlasComponents();
