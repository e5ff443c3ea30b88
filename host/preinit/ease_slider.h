#pragma once
// A progress bar that eases towards its target: each frame the shown value climbs by at most
// 1 / m_minDuration / 30 (per frame, not per second: at 30 frames per second a full bar takes
// m_minDuration seconds) and drops to a lower target at once. Drives the UI slider on its own
// scene object. Main thread only.
#include <functional>
#include <string_view>

#include "engine/core/scene_object.h"
#include "engine/ui/slider.h"

class EaseSlider : public engine::Behaviour {
 public:
  float m_minDuration = 2.0f;  // seconds for a full bar at 30 frames per second; <= 0 jumps
  float m_value = 0.0f;        // the target, 0..1
  engine::Ref<engine::Slider> slider;  // found on its own scene object when created
  // Called with the target in every frame that starts with the bar already there.
  std::function<void(float)> consistencyCallback;
  std::string_view TypeName() const override { return "EaseSlider"; }

  // Stores the target, clamped to 0..1.
  void SetValue(float value);
  float GetValue() const { return m_value; }
  // The value the bar shows (the target when there is no slider).
  float GetValueForDisplay() const;

 protected:
  void Awake() override;

 private:
  void Update() override;
};

// Adds "EaseSlider" to the component registry:
//   {"type": "EaseSlider", "fields": {"m_minDuration": 2}}
void RegisterEaseSlider();
