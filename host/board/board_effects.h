#pragma once
// Small board components used from templates: the caustic light texture, the animator state
// behaviour that switches its animator off when the state is left, and the message handler
// that destroys a configured object. Main thread only.
#include <array>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/content/assets.h"
#include "engine/core/scene_object.h"
#include "engine/motion/animator.h"
#include "engine/render/material_property_block.h"

namespace engine {
class Renderer;
}

namespace vorlan {

// Cycles a caustic light over its renderer: each texture carries three sub-frames; the shader
// blends from sub-frame "_Lerp".x to "_Lerp".y by "_Lerp".z at intensity "_Lerp".w.
class CausticEffect : public engine::Behaviour {
 public:
  glm::vec4 m_offsetScaling{0.0f};
  float m_fps = 9.0f;
  float m_intensity = 1.0f;
  std::vector<std::shared_ptr<engine::Texture2D>> m_frames;

  // Writes the settings into the renderer's block (before the first frame; call again after edits).
  void ApplySettings();
  // Advances by dt (Update calls it with the scaled frame delta).
  void Step(float dt);
  std::string_view TypeName() const override { return "CausticEffect"; }

 protected:
  void Start() override { ApplySettings(); }
  void Update() override;

 private:
  engine::Renderer* renderer();
  engine::Ref<engine::Renderer> m_renderer;
  engine::MaterialPropertyBlock m_block;
  float m_timer = 0.0f;
};

// Switches the animator off when it leaves the state that carries this behaviour.
class AnimatorClose : public engine::StateMachineBehaviour {
 public:
  void OnStateExit(engine::Animator& animator, const engine::AnimatorState& state) override;
};

class DestroyGameObject : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> obj;
  // Destroys `obj` (also the message "DestroyObject").
  void DestroyObject();
  std::string_view TypeName() const override { return "DestroyGameObject"; }
};

// Registers the state behaviour "AnimatorClose" and the message handler "DestroyObject".
void RegisterBoardEffects();

}  // namespace vorlan
