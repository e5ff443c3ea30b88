#pragma once
// A slider: a value in minValue..maxValue shown by a fill rectangle (anchored from the start
// edge to the value's share) and a handle (anchored at the share). Main thread only.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class Slider : public Behaviour {
 public:
  enum class Direction : std::int32_t { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  Direction direction = Direction::LeftToRight;
  bool interactable = true;
  std::string_view TypeName() const override { return "Slider"; }

  float minValue() const { return min_; }
  float maxValue() const { return max_; }
  bool wholeNumbers() const { return whole_; }
  void SetMinValue(float v);
  void SetMaxValue(float v);
  void SetWholeNumbers(bool whole);

  float value() const { return value_; }
  // Clamps (and rounds with wholeNumbers) and shows the value; a change calls the listeners.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  // The value's share of the range, 0..1 (0 for an empty range).
  float normalizedValue() const;
  void SetNormalizedValue(float share);

  using Listener = std::function<void(float)>;
  void AddValueChangedListener(Listener listener) { listeners_.push_back(std::move(listener)); }
  void RemoveAllListeners() { listeners_.clear(); }

  // Sets the fill and handle anchors from the value.
  void UpdateVisuals();

 protected:
  void OnEnable() override { UpdateVisuals(); }

 private:
  void Set(float v, bool notify);
  float Clamped(float v) const;
  float min_ = 0.0f, max_ = 1.0f, value_ = 0.0f;
  bool whole_ = false;
  std::vector<Listener> listeners_;
};

}  // namespace engine
