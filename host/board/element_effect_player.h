#pragma once
// Element views: particle effects loaded through the object pool under configured parents,
// with ids shared by every player. An effect ends when its timer runs out (timer > 0), when its
// particle system has stopped (timer <= 0), on StopEffect, Clear, or a failed load; its object
// goes back to the pool. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/content/asset_reference.h"
#include "engine/core/scene_object.h"
#include "engine/motion/particle_system.h"
#include "host/content/data_config.h"

namespace vorlan {

class ElementEffectPlayer : public engine::Behaviour {
 public:
  struct ParticleRef {
    engine::Ref<engine::SceneObject> go;  // empty while loading
    engine::Ref<engine::ParticleSystem> particle;
    engine::Ref<engine::Transform> trans;
    float timer = 0.0f;  // seconds left; <= 0 lasts until the particles stop
    std::int32_t id = 0;
    bool loaded = false;
  };
  using Callback = std::function<void(engine::SceneObject*)>;

  // Effect templates by index % 100; parents by index / 100.
  std::vector<std::shared_ptr<engine::AssetReference>> effectAssets;
  std::vector<engine::Ref<engine::Transform>> EffectParents;

  // The new effect's id, or -1 for a negative index or a missing asset or parent.
  std::int32_t PlayEffect(std::int32_t index);
  // The new effect's id; the callback gets the placed object, or nothing. Without parents, with
  // a negative parent index or without an asset reference: an error line, the callback with
  // nothing, and -1.
  std::int32_t PlayEffectWithResConfig(const ResConfig& resConfig, std::int32_t parentIndex, float time, Callback callback);
  void StopEffect(std::int32_t id);
  // Shows or hides the loaded effects under parent index % parent count (nothing for a
  // negative index or no parents).
  void ShowEffectsOfParent(std::int32_t index, bool show);
  void Clear();
  // Expires effects by delta (Update calls it with the scaled frame delta).
  void Expire(float delta);

  const std::vector<ParticleRef>& particles() const { return m_particles; }
  static std::int32_t lastId() { return s_idGenerator; }
  std::string_view TypeName() const override { return "ElementEffectPlayer"; }

 protected:
  void Update() override;

 private:
  std::int32_t AddEffect(float timer);
  void Load(std::shared_ptr<engine::AssetReference> asset, engine::Transform* parent, std::int32_t id, Callback callback);
  // False (the object recycled) when the effect was stopped while loading.
  bool OnLoaded(engine::SceneObject* go, std::int32_t id);
  static void RecycleObject(engine::SceneObject* go);

  std::vector<ParticleRef> m_particles;
  static inline std::int32_t s_idGenerator = 0;
};

}  // namespace vorlan
