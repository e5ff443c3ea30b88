/*
 * Builds the ready-made tweens by packing each end value into a vec4 and handing it to
 * Tweens::Make with the property to drive, or to Tweens::MakeRotation for turns. The target goes
 * in twice: as an Object for the lifetime check and as the raw pointer that is written through.
 */
#include "engine/motion/shortcuts.h"

#include "engine/core/scene_object.h"
#include "engine/motion/targets.h"
#include "engine/ui/rect_transform.h"

namespace engine {

using Property = Tweens::Property;

Tween DOLocalMove(Transform& t, glm::vec3 end, float duration) {
  return Tweens::Make(Property::LocalPosition, &t, &t, glm::vec4(end, 0), duration);
}

Tween DOScale(Transform& t, glm::vec3 end, float duration) {
  return Tweens::Make(Property::LocalScale, &t, &t, glm::vec4(end, 0), duration);
}

Tween DOScale(Transform& t, float end, float duration) { return DOScale(t, glm::vec3(end), duration); }

Tween DOLocalRotate(Transform& t, glm::vec3 endEuler, float duration, RotateMode mode) {
  return Tweens::MakeRotation(t, endEuler, duration, mode);
}

Tween DORotateLoop(Transform& t, float onceDuration) {
  // The turn is added as Euler angles because a quaternion blend would see -360 degrees as no turn
  // at all.
  Tween tween = Tweens::MakeRotation(t, glm::vec3(0, 0, -360), onceDuration, RotateMode::LocalAxisAdd);
  tween.SetEase(Ease::Linear).SetLoops(-1, LoopType::Incremental);
  return tween;
}

Tween DOAnchorPos(RectTransform& r, glm::vec2 end, float duration) {
  return Tweens::Make(Property::AnchorPos, &r, &r, glm::vec4(end, 0, 0), duration);
}

Tween DOColor(ColorTarget& c, glm::vec4 end, float duration) {
  // The cast yields null for a ColorTarget that is not an Object; the tween then carries no
  // lifetime check.
  return Tweens::Make(Property::Color, dynamic_cast<Object*>(&c), &c, end, duration);
}

Tween DOFade(ColorTarget& c, float endAlpha, float duration) {
  return Tweens::Make(Property::Fade, dynamic_cast<Object*>(&c), &c, glm::vec4(0, 0, 0, endAlpha), duration);
}

Tween DOValue(ValueTarget& v, float end, float duration) {
  return Tweens::Make(Property::Value, dynamic_cast<Object*>(&v), &v, glm::vec4(end, 0, 0, 0), duration);
}

}  // namespace engine
