#pragma once
// Shortcut tweens on engine kinds. Each starts at once (from the property's value when the
// tween starts, after its delay) and returns the tween's handle.
#include <glm/glm.hpp>

#include "engine/motion/tween.h"

namespace engine {

Tween DOLocalMove(Transform& t, glm::vec3 end, float duration);
Tween DOScale(Transform& t, glm::vec3 end, float duration);
Tween DOScale(Transform& t, float end, float duration);
// The local rotation to (or, LocalAxisAdd, by) Euler angles in degrees.
Tween DOLocalRotate(Transform& t, glm::vec3 endEuler, float duration, RotateMode mode = RotateMode::Fast);
// Endless: turns the local rotation by -360 degrees around Z every onceDuration seconds,
// linear, each loop continuing where the last ended.
Tween DORotateLoop(Transform& t, float onceDuration);
Tween DOAnchorPos(RectTransform& r, glm::vec2 end, float duration);
Tween DOColor(ColorTarget& c, glm::vec4 end, float duration);
Tween DOFade(ColorTarget& c, float endAlpha, float duration);
Tween DOValue(ValueTarget& v, float end, float duration);

}  // namespace engine
