#pragma once
// A two-state UI element and the group that keeps at most one of its toggles on. A click on an
// interactable toggle flips it; inside a group without allowSwitchOff, clicking the toggle that
// is on leaves it on. Turning a grouped toggle on turns the group's other toggles off. Each
// change of isOn invokes onValueChanged (read isOn in the listener). Main thread only.
#include <string_view>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/ui/button.h"
#include "engine/ui/event_data.h"

namespace engine {

class Toggle;

class ToggleGroup : public Behaviour {
 public:
  bool allowSwitchOff = false;
  std::string_view TypeName() const override { return "ToggleGroup"; }

  bool AnyTogglesOn() const { return ActiveToggle() != nullptr; }
  // The first live member that is on; null when none.
  Toggle* ActiveToggle() const;
  // Turns every member off (each notifies), even when allowSwitchOff is false.
  void SetAllTogglesOff();
  std::vector<Toggle*> toggles() const;

 private:
  friend class Toggle;
  void Add(Toggle& t);
  void Remove(Toggle& t);
  void TurnOthersOff(Toggle& on);
  std::vector<Ref<Toggle>> members_;
};

class Toggle : public Behaviour, public IPointerClickHandler {
 public:
  bool interactable = true;
  UiEvent onValueChanged;
  std::string_view TypeName() const override { return "Toggle"; }

  bool isOn() const { return isOn_; }
  void SetIsOn(bool on) { Set(on, true); }
  void SetIsOnWithoutNotify(bool on) { Set(on, false); }
  ToggleGroup* group() const { return group_.Get(); }
  // Leaves the old group and joins the new one; a toggle joining while on turns the group's
  // other toggles off.
  void SetGroup(ToggleGroup* group);

  // Flips the toggle when it is interactable (with every canvas group above it), enabled and
  // active. Returns whether it was clicked.
  bool Click();
  void OnPointerClick(const PointerEvent& e) override;

 private:
  void Set(bool on, bool notify);
  bool isOn_ = false;
  Ref<ToggleGroup> group_;
};

}  // namespace engine
