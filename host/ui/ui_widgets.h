#pragma once
// Small components UI templates use: a press animation for buttons (ButtonAnimator), a material
// switch for images whose sprite has a separate alpha texture (ETCImage), a way for scripts and
// templates to click a button (UIEventInvoker, whose ButtonClicked is a UI method), and
// ButtonSizeFitter, which only holds two rectangles for scripts. Main thread only.
#include <memory>
#include <string_view>

#include "engine/core/scene_object.h"
#include "engine/motion/animator.h"
#include "engine/ui/button.h"
#include "engine/ui/event_data.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace vorlan {

class ButtonAnimator : public engine::Behaviour, public engine::IPointerDownHandler, public engine::IPointerUpHandler {
 public:
  static constexpr std::string_view kPressState = "am_Button_dianji_1";
  static constexpr std::string_view kReleaseState = "am_Button_dianji_3";

  std::shared_ptr<const engine::AnimatorController> m_controller;
  engine::Ref<engine::Transform> m_animatorTrans;  // empty: its own transform
  engine::Ref<engine::Animator> m_animator;
  engine::Ref<engine::Button> m_button;
  std::string_view TypeName() const override { return "ButtonAnimator"; }

  // Play the press or release state when the button is enabled and interactable.
  void OnPointerDown(const engine::PointerEvent& e) override;
  void OnPointerUp(const engine::PointerEvent& e) override;

 protected:
  void Start() override;

 private:
  void PlayIfPressable(std::string_view state);
};

class ETCImage : public engine::Behaviour, public engine::IMaterialModifier {
 public:
  std::shared_ptr<engine::Material> m_material;
  std::shared_ptr<engine::Material> m_overrideMaterial;
  engine::Ref<engine::Image> m_image;
  std::string_view TypeName() const override { return "ETCImage"; }

  // m_overrideMaterial when the image's sprite has an alpha texture and the base is m_material.
  std::shared_ptr<engine::Material> GetModifiedMaterial(const std::shared_ptr<engine::Material>& baseMaterial) override;

 protected:
  void Awake() override;
};

class UIEventInvoker : public engine::Behaviour {
 public:
  engine::Ref<engine::Button> m_button;
  std::string_view TypeName() const override { return "UIEventInvoker"; }

  // Invokes the click event of the button on the object, when there is one.
  void ButtonClicked();

 protected:
  void Awake() override;
};

class ButtonSizeFitter : public engine::Behaviour {
 public:
  engine::Ref<engine::RectTransform> rectTransform;
  engine::Ref<engine::RectTransform> contentRectTransform;
  std::string_view TypeName() const override { return "ButtonSizeFitter"; }
};

}  // namespace vorlan
