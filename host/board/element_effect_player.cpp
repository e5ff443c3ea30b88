/*
 * Shows effect objects from the pool under configured parents and gives them back when they are
 * over. A play call first adds an entry with a new id and then asks for the object; if the entry
 * is removed while the load is running, OnLoaded finds no match and recycles the object. Once
 * loaded, an entry ends in Expire by its timer or, without one, when its particle system has
 * stopped.
 */
#include "host/board/element_effect_player.h"

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/core/player.h"
#include "host/pool/game_object_pool.h"

namespace vorlan {

std::int32_t ElementEffectPlayer::AddEffect(float timer) {
  ++s_idGenerator;
  m_particles.push_back(ParticleRef{{}, {}, {}, timer, s_idGenerator, false});
  return s_idGenerator;
}

// The index packs two numbers: 203 picks asset 3 and parent 2, so only the first 100 assets can be
// reached. The timer of -1 leaves the end to the particle system.
std::int32_t ElementEffectPlayer::PlayEffect(std::int32_t index) {
  if (index < 0) return -1;
  const auto assetIndex = static_cast<std::size_t>(index % 100);
  const auto parentIndex = static_cast<std::size_t>(index / 100);
  if (assetIndex >= effectAssets.size() || !effectAssets[assetIndex] || parentIndex >= EffectParents.size()) return -1;
  engine::Transform* parent = EffectParents[parentIndex].Get();
  if (!parent) return -1;
  const std::int32_t id = AddEffect(-1.0f);
  Load(effectAssets[assetIndex], parent, id, nullptr);
  return id;
}

// Parent indices wrap around: 5 with 3 parents gives 2. The callback gets null when the call is
// refused, the load fails or the effect was stopped meanwhile, so it is handed an object only if
// the player has taken it.
std::int32_t ElementEffectPlayer::PlayEffectWithResConfig(const ResConfig& resConfig, std::int32_t parentIndex, float time,
                                                          Callback callback) {
  if (EffectParents.empty() || parentIndex < 0 || !resConfig.assetReference) {
    engine::Log::Error(fmt::format("[Others]Can not play effect {}: parent index {} of {} parents{}", resConfig.shortName,
                                   parentIndex, EffectParents.size(), resConfig.assetReference ? "" : ", no asset"));
    if (callback) callback(nullptr);
    return -1;
  }
  const std::int32_t id = AddEffect(time);
  engine::Transform* parent = EffectParents[static_cast<std::size_t>(parentIndex) % EffectParents.size()].Get();
  Load(resConfig.assetReference, parent, id, std::move(callback));
  return id;
}

void ElementEffectPlayer::Load(std::shared_ptr<engine::AssetReference> asset, engine::Transform* parent, std::int32_t id,
                               Callback callback) {
  GameObjectPool* pool = GameObjectPool::Instance();
  engine::Ref<ElementEffectPlayer> self(this);
  auto done = [self, id, asset, callback = std::move(callback)](engine::SceneObject* go) {
    ElementEffectPlayer* player = self.Get();
    if (!go) {
      engine::Log::Error("[Others]Can not load effect of " + asset->AssetGUID());
      if (player) player->StopEffect(id);
    } else if (player) {
      if (!player->OnLoaded(go, id)) go = nullptr;
    } else {
      RecycleObject(go);  // the player is gone: nobody shows it
      go = nullptr;
    }
    if (callback) callback(go);
  };
  if (!pool) {
    // Takes the failure path at once, which removes the entry AddEffect has just made; the id
    // returned to the caller then matches nothing, and StopEffect ignores it.
    done(nullptr);
    return;
  }
  pool->LoadPrefab(asset, parent, glm::vec3(0.0f), std::move(done));
}

bool ElementEffectPlayer::OnLoaded(engine::SceneObject* go, std::int32_t id) {
  for (ParticleRef& entry : m_particles) {
    if (entry.id != id) continue;
    auto* particle = go->GetComponent<engine::ParticleSystem>();
    // The timer is carried over unchanged, since Expire skips entries that are not loaded; loading
    // time does not shorten the effect.
    entry = ParticleRef{go, particle, &go->transform(), entry.timer, id, true};
    if (particle) {
      particle->Clear();
      particle->Play();
    }
    return true;
  }
  RecycleObject(go);  // stopped while loading
  return false;
}

void ElementEffectPlayer::RecycleObject(engine::SceneObject* go) {
  if (!go) return;
  if (GameObjectPool* pool = GameObjectPool::Instance()) pool->Recycle(go);
  else engine::Object::Destroy(go);
}

void ElementEffectPlayer::StopEffect(std::int32_t id) {
  for (std::size_t i = 0; i < m_particles.size(); ++i) {
    if (m_particles[i].id != id) continue;
    engine::SceneObject* go = m_particles[i].go.Get();
    // Removed before recycling, so code run by the recycle no longer finds the entry. For an
    // effect still loading, go is null and only the entry goes.
    m_particles.erase(m_particles.begin() + static_cast<std::ptrdiff_t>(i));
    RecycleObject(go);
    return;
  }
}

// Reaches only loaded effects whose transform is a direct child of the parent; effects still
// loading are passed over.
void ElementEffectPlayer::ShowEffectsOfParent(std::int32_t index, bool show) {
  if (EffectParents.empty() || index < 0) return;
  engine::Transform* parent = EffectParents[static_cast<std::size_t>(index) % EffectParents.size()].Get();
  if (!parent) return;
  for (const ParticleRef& entry : m_particles) {
    engine::Transform* t = entry.trans.Get();
    if (entry.loaded && t && t->parent() == parent) t->sceneObject().SetActive(show);
  }
}

void ElementEffectPlayer::Clear() {
  // The list is emptied first, so a recycle that calls back into this player cannot disturb the
  // loop.
  std::vector<ParticleRef> entries = std::move(m_particles);
  m_particles.clear();
  for (const ParticleRef& entry : entries) RecycleObject(entry.go.Get());
}

void ElementEffectPlayer::Expire(float delta) {
  // Runs from last to first, so erasing an entry does not shift those still to be visited.
  for (std::size_t i = m_particles.size(); i-- > 0;) {
    ParticleRef entry = m_particles[i];
    if (!entry.loaded) continue;
    engine::SceneObject* go = entry.go.Get();
    bool ends = go == nullptr;  // destroyed by someone else
    // A timed effect ends with its time even while particles are still running. With neither a
    // timer nor a particle system, an entry stays until StopEffect, Clear or the destruction of
    // its object.
    if (!ends && entry.timer > 0.0f) {
      entry.timer -= delta;
      ends = entry.timer <= 0.0f;
    } else if (!ends) {
      engine::ParticleSystem* particle = entry.particle.Get();
      ends = particle && particle->isStopped();
    }
    if (!ends) {
      m_particles[i] = entry;
      continue;
    }
    m_particles.erase(m_particles.begin() + static_cast<std::ptrdiff_t>(i));
    RecycleObject(go);
  }
}

void ElementEffectPlayer::Update() {
  engine::Player* player = engine::Player::Current();
  Expire(player ? static_cast<float>(player->deltaTime()) : 0.0f);
}

}  // namespace vorlan
