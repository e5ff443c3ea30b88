/*
 * Switches toggles on and off and keeps a group's others off when one turns on. Clicks and setters
 * meet in Toggle::Set, which stores the state, has the group turn the others off, then notifies.
 * The group holds references to its toggles and drops dead ones when membership changes.
 */
#include "engine/ui/toggle.h"

#include <algorithm>

#include "engine/ui/graphic.h"

namespace engine {

Toggle* ToggleGroup::ActiveToggle() const {
  for (const Ref<Toggle>& m : members_) {
    if (m && m->isOn()) return m.Get();
  }
  return nullptr;
}

std::vector<Toggle*> ToggleGroup::toggles() const {
  std::vector<Toggle*> out;
  for (const Ref<Toggle>& m : members_) {
    if (m) out.push_back(m.Get());
  }
  return out;
}

void ToggleGroup::SetAllTogglesOff() {
  for (Toggle* t : toggles()) t->SetIsOn(false);
}

void ToggleGroup::Add(Toggle& t) {
  std::erase_if(members_, [](const Ref<Toggle>& m) { return !m; });
  members_.emplace_back(&t);
  if (t.isOn()) TurnOthersOff(t);
}

void ToggleGroup::Remove(Toggle& t) {
  std::erase_if(members_, [&t](const Ref<Toggle>& m) { return !m || m.Get() == &t; });
}

void ToggleGroup::TurnOthersOff(Toggle& on) {
  // Loops over a copy, since a listener may change the membership.
  for (Toggle* t : toggles()) {
    if (t != &on) t->SetIsOn(false);
  }
}

void Toggle::SetGroup(ToggleGroup* group) {
  if (group_.Get() == group) return;
  if (ToggleGroup* old = group_.Get()) old->Remove(*this);
  group_ = Ref<ToggleGroup>(group);
  if (group) group->Add(*this);
}

void Toggle::Set(bool on, bool notify) {
  if (isOn_ == on) return;
  // Stored before the group acts, so listeners of the toggles being turned off already see this
  // one on. Those listeners run even when this call does not notify.
  isOn_ = on;
  if (on) {
    if (ToggleGroup* g = group_.Get()) g->TurnOthersOff(*this);
  }
  if (notify) onValueChanged.Invoke();
}

bool Toggle::Click() {
  if (!interactable || !isActiveAndEnabled() || !CanvasGroup::InteractableAt(sceneObject())) return false;
  ToggleGroup* g = group_.Get();
  // The click counts as handled although nothing changes.
  if (isOn_ && g && !g->allowSwitchOff) return true;
  SetIsOn(!isOn_);
  return true;
}

void Toggle::OnPointerClick(const PointerEvent& e) {
  if (e && e->button == InputButton::Left) Click();
}

}  // namespace engine
