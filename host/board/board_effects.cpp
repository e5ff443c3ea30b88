/*
 * Animates a caustic texture through a renderer's property block and provides two small hooks that
 * switch off an animator or destroy an object. CausticEffect keeps one block: ApplySettings fills
 * it from the renderer, and Step changes the frame entries and writes the whole block back, so the
 * settings stay in it between frames.
 */
#include "host/board/board_effects.h"

#include <cmath>

#include "engine/core/message.h"
#include "engine/core/player.h"
#include "engine/render/renderer.h"

namespace vorlan {

// The lookup is repeated for as long as it finds nothing, so a renderer added later is still
// picked up.
engine::Renderer* CausticEffect::renderer() {
  if (!m_renderer) m_renderer = sceneObject().GetComponent<engine::Renderer>();
  return m_renderer.Get();
}

void CausticEffect::ApplySettings() {
  engine::Renderer* r = renderer();
  if (!r) return;
  // Read first, so that writing the block back keeps values already set on the renderer.
  r->GetPropertyBlock(m_block);
  m_block.SetVector("_CausticTexSettings", m_offsetScaling);
  m_block.SetVector("_Lerp", glm::vec4(1.0f));
  r->SetPropertyBlock(m_block);
}

void CausticEffect::Step(float dt) {
  engine::Renderer* r = renderer();
  if (m_frames.empty() || !r || m_fps <= 0.0f) return;
  m_timer += dt;
  const float step = 1.0f / m_fps;
  // Each texture lasts three steps. With 4 textures at m_fps 10 the period is 1.2 s; a timer of
  // 1.55 gives tau 0.35 and k 3, so texture 1 blends from sub-frame 0 to 1 at 0.5.
  const float period = step * 3.0f * static_cast<float>(m_frames.size());
  const float tau = m_timer - period * std::floor(m_timer / period);
  const int frameCount = static_cast<int>(m_frames.size()) * 3;
  const int k = std::min(static_cast<int>(std::floor(tau / step)), frameCount - 1);  // rounding at the period's end
  m_block.SetTexture("_CausticTex", m_frames[static_cast<std::size_t>(k / 3)]);
  m_block.SetVector("_Lerp", glm::vec4(static_cast<float>(k % 3), static_cast<float>(k % 3 + 1),
                                       (tau - step * static_cast<float>(k)) / step, m_intensity));
  r->SetPropertyBlock(m_block);
}

void CausticEffect::Update() {
  engine::Player* player = engine::Player::Current();
  Step(player ? static_cast<float>(player->deltaTime()) : 0.0f);
}

void AnimatorClose::OnStateExit(engine::Animator& animator, const engine::AnimatorState&) { animator.SetEnabled(false); }

void DestroyGameObject::DestroyObject() {
  if (engine::SceneObject* o = obj.Get()) engine::Object::Destroy(o);
}

void RegisterBoardEffects() {
  if (!engine::StateMachineBehaviours::IsRegistered("AnimatorClose"))
    engine::StateMachineBehaviours::Register("AnimatorClose", [] { return std::make_unique<AnimatorClose>(); });
  static bool handlers = false;  // handlers of one name add up: register once
  if (!handlers) {
    handlers = true;
    engine::Messages::Register<DestroyGameObject>("DestroyObject", &DestroyGameObject::DestroyObject);
  }
}

}  // namespace vorlan
