/*
 * Keeps the option list, the chosen index and the caption in step, so value_ stays a valid index
 * while options exist.
 */
#include "engine/ui/dropdown.h"

#include <algorithm>

namespace engine {

void Dropdown::AddOptions(const std::vector<std::string>& options) {
  options_.insert(options_.end(), options.begin(), options.end());
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  options_.clear();
  value_ = 0;
  RefreshShownValue();
}

std::string Dropdown::captionString() const {
  return options_.empty() ? std::string() : options_[static_cast<std::size_t>(value_)];
}

void Dropdown::RefreshShownValue() {
  if (Text* caption = captionText.Get()) caption->SetText(captionString());
}

void Dropdown::Set(int value, bool notify) {
  // With 3 options a value of 7 becomes 2; setting the index already held changes nothing and
  // invokes no event.
  const int clamped = options_.empty() ? 0 : std::clamp(value, 0, static_cast<int>(options_.size()) - 1);
  if (clamped == value_) return;
  value_ = clamped;
  RefreshShownValue();
  if (notify) onValueChanged.Invoke();
}

}  // namespace engine
