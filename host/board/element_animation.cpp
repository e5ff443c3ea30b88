/*
 * Plays clips on objects by writing channel values into their components, with the clips read from
 * JSON assets. Play looks up the target of each channel once and stores the results in channel
 * order; Advance then moves each entry's time on, applies its channels, sends its events and
 * removes what has ended. Target lists pass between the entries and a pool, so their memory is
 * used again.
 */
#include "host/board/element_animation.h"

#include <algorithm>

#include "engine/content/data_asset_types.h"
#include "engine/core/player.h"

namespace vorlan {

std::shared_ptr<ElementAnimationData> ReadElementAnimationData(const rapidjson::Value& value, std::string* error) {
  auto data = std::make_shared<ElementAnimationData>();
  if (!engine::AnimationClip::Read(value, *data, error)) return nullptr;
  if (value.IsObject() && value.HasMember("name") && value["name"].IsString()) data->name = value["name"].GetString();
  return data;
}

void RegisterElementAnimationData() {
  engine::DataAssetTypes::Register<ElementAnimationData>(
      "ElementAnimationData", [](const rapidjson::Value& v, ElementAnimationData& out, std::string* error) {
        auto data = ReadElementAnimationData(v, error);
        if (!data) return false;
        out = std::move(*data);
        return true;
      });
}

void ElementAnimation::PlayAnimation(engine::SceneObject* go, std::string_view animName) {
  for (const auto& anim : animations) {
    if (anim && anim->name == animName) {
      Play(go, anim);
      return;
    }
  }
}

// The null check is needed because an entry whose object is destroyed resolves to null and would
// match a null go. An entry that has reached its end still counts as playing until the pass
// removes it.
bool ElementAnimation::IsPlaying(engine::SceneObject* go) const {
  if (!go) return false;
  for (const ElementAnim& e : m_elements)
    if (e.go.Get() == go) return true;
  return false;
}

// Nothing is written to the object before an Advance reaches the new entry. Playing on an object
// that is already animated adds a second entry, and both then run.
void ElementAnimation::Play(engine::SceneObject* go, std::shared_ptr<const ElementAnimationData> anim) {
  if (!go || !anim) return;
  std::vector<engine::Ref<engine::Component>> targets;
  if (!m_listPool.empty()) {
    targets = std::move(m_listPool.back());
    m_listPool.pop_back();
  }
  for (const engine::AnimationChannel& channel : anim->animation) targets.emplace_back(channel.FindTarget(*go));
  m_elements.push_back(ElementAnim{go, std::move(targets), std::move(anim), 0.0f});
}

void ElementAnimation::Advance(float delta) {
  bool anyEnded = false;
  for (std::size_t i = m_elements.size(); i-- > 0;) {
    engine::SceneObject* go = m_elements[i].go.Get();
    bool ends = go == nullptr;
    if (go) {
      // The data stays alive in the entry; receivers may append entries (and move the list), so
      // the entry is found again by index after the events.
      const ElementAnimationData* anim = m_elements[i].anim.get();
      const float time = m_elements[i].time + delta;
      m_elements[i].time = time;
      // This reference points into m_elements, so it is used only before SendEvents, during which
      // the list may grow.
      const auto& targets = m_elements[i].targets;
      const std::size_t channels = std::min(anim->animation.size(), targets.size());
      // Channels of one target (the usual x and y of one transform) resolve it once.
      engine::ObjectId resolvedId;
      engine::Component* resolved = nullptr;
      for (std::size_t c = 0; c < channels; ++c) {
        if (c == 0 || targets[c].Id() != resolvedId) {
          resolvedId = targets[c].Id();
          resolved = targets[c].Get();
        }
        if (resolved) anim->animation[c].Apply(*resolved, time);
      }
      // An entry at 0.9 with a delta of 0.2 sends the events in (0.9, 1.1]; with a length of 1.0,
      // an event at 1.0 still goes out before the entry ends.
      anim->SendEvents(*go, time - delta, time);
      ends = time >= anim->length;
    }
    m_elements[i].ended = ends;
    anyEnded |= ends;
  }
  if (!anyEnded) return;
  // One stable pass removes the ended entries (their target lists go back to the pool).
  std::size_t kept = 0;
  for (std::size_t i = 0; i < m_elements.size(); ++i) {
    ElementAnim& e = m_elements[i];
    if (e.ended) {
      e.targets.clear();
      m_listPool.push_back(std::move(e.targets));
      continue;
    }
    // For entries A, B, C with B ended, C moves to slot 1 and the last slot is erased. The check
    // keeps an entry from being moved onto itself.
    if (kept != i) m_elements[kept] = std::move(e);
    ++kept;
  }
  m_elements.erase(m_elements.begin() + static_cast<std::ptrdiff_t>(kept), m_elements.end());
}

void ElementAnimation::Update() {
  engine::Player* player = engine::Player::Current();
  Advance(player ? static_cast<float>(player->deltaTime()) : 0.0f);
}

}  // namespace vorlan
