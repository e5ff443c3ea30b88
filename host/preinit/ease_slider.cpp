/*
 * SetValue only stores the target; Update moves the UI slider one step per frame, or runs the
 * callback if already there.
 */
#include "host/preinit/ease_slider.h"

#include <algorithm>

#include "engine/core/player.h"
#include "engine/serial/component_registry.h"

void EaseSlider::Awake() {
  // A slider assigned by the scene is kept.
  if (!slider) slider = sceneObject().GetComponent<engine::Slider>();
}

void EaseSlider::SetValue(float value) { m_value = std::clamp(value, 0.0f, 1.0f); }

float EaseSlider::GetValueForDisplay() const {
  const engine::Slider* shown = slider.Get();
  return shown ? shown->value() : m_value;
}

void EaseSlider::Update() {
  engine::Slider* shown = slider.Get();
  if (!shown || engine::Time::deltaTime() == 0.0) return;
  // With a duration of 2 the cap is 1/60: from 0.5 to 0.51 the step is 0.01. A negative difference
  // is below the cap and is taken whole.
  const float diff = m_value - shown->value();
  if (diff == 0.0f) {
    if (consistencyCallback) consistencyCallback(m_value);
    return;
  }
  // A duration of 0 or less would step by infinity or in the wrong direction: show the target.
  const float step = m_minDuration > 0.0f ? std::min(1.0f / m_minDuration / 30.0f, diff) : diff;
  shown->SetValue(shown->value() + step);
}

void RegisterEaseSlider() {
  engine::ComponentRegistry::Instance()
      .Add<EaseSlider>("EaseSlider")
      .Field("m_minDuration", &EaseSlider::m_minDuration)
      .Field("m_value", &EaseSlider::m_value)
      .Field("slider", &EaseSlider::slider);
}
