/*
 * Keeps a number inside a range and mirrors it in the anchors of a fill and a handle. Value
 * changes go through Set, which clamps, stores, moves the rectangles and then, if asked, calls the
 * listeners. A change of range or rounding sends the current value through Set again.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>

namespace engine {

float Slider::Clamped(float v) const {
  // std::clamp needs ordered bounds, so a range with min above max is sorted first.
  v = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
  return whole_ ? std::round(v) : v;
}

void Slider::SetMinValue(float v) {
  min_ = v;
  Set(value_, true);
  // Set returns early when the value stays the same, but its share of the new range may differ.
  UpdateVisuals();
}

void Slider::SetMaxValue(float v) {
  max_ = v;
  Set(value_, true);
  UpdateVisuals();
}

void Slider::SetWholeNumbers(bool whole) {
  whole_ = whole;
  Set(value_, true);
  UpdateVisuals();
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::Set(float v, bool notify) {
  const float next = Clamped(v);
  if (next == value_) return;
  value_ = next;
  UpdateVisuals();
  if (!notify) return;
  const auto listeners = listeners_;  // a listener may change the list
  for (const Listener& l : listeners) l(value_);
}

float Slider::normalizedValue() const {
  if (min_ == max_) return 0.0f;
  return std::clamp((value_ - min_) / (max_ - min_), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float share) { SetValue(min_ + (max_ - min_) * share); }

void Slider::UpdateVisuals() {
  const float share = normalizedValue();
  const int axis = (direction == Direction::LeftToRight || direction == Direction::RightToLeft) ? 0 : 1;
  const bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
  if (RectTransform* fill = fillRect.Get()) {
    // With share 0.25, a reversed fill spans 0.75 to 1 and the handle sits at 0.75.
    fill->anchorMin[axis] = reversed ? 1.0f - share : 0.0f;
    fill->anchorMax[axis] = reversed ? 1.0f : share;
  }
  if (RectTransform* handle = handleRect.Get()) {
    const float at = reversed ? 1.0f - share : share;
    handle->anchorMin[axis] = handle->anchorMax[axis] = at;
  }
}

}  // namespace engine
