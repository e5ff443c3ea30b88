/*
 * Connects buttons and images to animation, material choice and scripted clicks. Each component
 * looks up its sibling once, in Start or Awake, and keeps it in a Ref that is tested again at each
 * use.
 */
#include "host/ui/ui_widgets.h"

#include "engine/core/log.h"

namespace vorlan {

void ButtonAnimator::Start() {
  m_button = engine::Ref<engine::Button>(sceneObject().GetComponent<engine::Button>());
  // Without a button m_animator is left as it was, and PlayIfPressable does nothing.
  if (!m_button) {
    engine::Log::Info("[ButtonAnimator] Skip Button Animation");
    return;
  }
  engine::Transform* at = m_animatorTrans ? m_animatorTrans.Get() : &transform();
  m_animatorTrans = engine::Ref<engine::Transform>(at);
  engine::SceneObject& object = at->sceneObject();
  auto* animator = object.GetComponent<engine::Animator>();
  // An animator already on the target is reused; with no m_controller it keeps the controller it
  // has.
  if (!animator) animator = object.AddComponent<engine::Animator>();
  m_animator = engine::Ref<engine::Animator>(animator);
  if (m_controller) animator->SetController(m_controller);
}

void ButtonAnimator::PlayIfPressable(std::string_view state) {
  engine::Button* button = m_button.Get();
  engine::Animator* animator = m_animator.Get();
  // Tested at each press and release, since the button may have been disabled after Start.
  if (!button || !button->isActiveAndEnabled() || !button->interactable || !animator) return;
  animator->Play(state);
}

void ButtonAnimator::OnPointerDown(const engine::PointerEvent&) { PlayIfPressable(kPressState); }
void ButtonAnimator::OnPointerUp(const engine::PointerEvent&) { PlayIfPressable(kReleaseState); }

void ETCImage::Awake() { m_image = engine::Ref<engine::Image>(sceneObject().GetComponent<engine::Image>()); }

std::shared_ptr<engine::Material> ETCImage::GetModifiedMaterial(const std::shared_ptr<engine::Material>& baseMaterial) {
  const engine::Image* image = m_image.Get();
  const auto sprite = image ? image->sprite() : nullptr;
  // Compares pointers, so a base material that is merely a copy of m_material passes through
  // unchanged.
  if (sprite && sprite->alphaTexture() && baseMaterial == m_material && m_overrideMaterial) return m_overrideMaterial;
  return baseMaterial;
}

void UIEventInvoker::Awake() { m_button = engine::Ref<engine::Button>(sceneObject().GetComponent<engine::Button>()); }

void UIEventInvoker::ButtonClicked() {
  // Raises onClick directly, without the interactable test that PlayIfPressable makes.
  if (engine::Button* button = m_button.Get()) button->onClick.Invoke();
}

}  // namespace vorlan
