#pragma once
// Element views (board presentation): data-driven animations of element objects.
//
// ElementAnimationData is a data asset ("ElementAnimationData": {"animation": [...],
// "events": [...]}, as an engine animation clip) whose length is the latest last key, computed
// on reading. ElementAnimation plays any number of them on any objects at once, by the scaled
// frame delta; events in (time - delta, time] go to the object as messages. Event receivers
// may start animations: a pass runs from the last entry to the first by index, so entries added
// meanwhile wait for the next frame; ended entries are removed in one pass at the end. A steady
// pass allocates nothing. Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/motion/animation_clip.h"

namespace vorlan {

struct ElementAnimationData : engine::AnimationClip {
  std::string name;  // the asset's name, by which PlayAnimation finds it
};

// Registers the data-asset reader of "ElementAnimationData".
void RegisterElementAnimationData();
// Reads the value of an "ElementAnimationData" asset; null with the reason.
std::shared_ptr<ElementAnimationData> ReadElementAnimationData(const rapidjson::Value& value, std::string* error);

class ElementAnimation : public engine::Behaviour {
 public:
  struct ElementAnim {
    engine::Ref<engine::SceneObject> go;
    std::vector<engine::Ref<engine::Component>> targets;  // one per channel; may be empty
    std::shared_ptr<const ElementAnimationData> anim;
    float time = 0.0f;
    bool ended = false;  // set by a pass, removed at its end
  };

  std::vector<std::shared_ptr<const ElementAnimationData>> animations;

  // Plays the first entry of `animations` named animName on go; nothing when none matches.
  void PlayAnimation(engine::SceneObject* go, std::string_view animName);
  bool IsPlaying(engine::SceneObject* go) const;
  void Play(engine::SceneObject* go, std::shared_ptr<const ElementAnimationData> anim);
  // Advances every animation by delta (Update calls it with the scaled frame delta).
  void Advance(float delta);

  std::size_t playingCount() const { return m_elements.size(); }
  std::string_view TypeName() const override { return "ElementAnimation"; }

 protected:
  void Update() override;

 private:
  std::vector<ElementAnim> m_elements;
  std::vector<std::vector<engine::Ref<engine::Component>>> m_listPool;
};

}  // namespace vorlan
