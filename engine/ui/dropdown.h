#pragma once
// A choice among text options: the chosen index, a caption text element that shows the chosen
// option, and onValueChanged on each change of the index. An empty list has value 0 and an
// empty caption; a value set past the list is clamped to it. Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"

namespace engine {

class Dropdown : public Behaviour {
 public:
  bool interactable = true;
  UiEvent onValueChanged;
  Ref<Text> captionText;
  std::string_view TypeName() const override { return "Dropdown"; }

  const std::vector<std::string>& options() const { return options_; }
  void AddOptions(const std::vector<std::string>& options);
  void ClearOptions();
  int value() const { return value_; }
  void SetValue(int value) { Set(value, true); }
  void SetValueWithoutNotify(int value) { Set(value, false); }
  // The chosen option's text; empty when there are no options.
  std::string captionString() const;
  void RefreshShownValue();

 private:
  void Set(int value, bool notify);
  std::vector<std::string> options_;
  int value_ = 0;
};

}  // namespace engine
