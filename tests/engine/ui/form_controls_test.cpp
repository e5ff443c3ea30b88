/*
 * Drives toggles, input fields and dropdowns by calling their methods directly, then reads back
 * their state, the Text they write to and counters raised by listeners. The counters are running
 * totals within a test, so a call added or moved in the middle shifts the later expectations.
 */
#include <gtest/gtest.h>

#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "engine/ui/ui_components.h"
#include "fixtures/engine_fixture.h"

using namespace engine;

namespace {

class FormControlsTest : public vorlan::testing::EngineTest {
 protected:
  // The base fixture is built first and this runs before each test body, so the types are
  // registered before AddComponent asks for them.
  FormControlsTest() { RegisterUiComponents(); }
};

TEST_F(FormControlsTest, ToggleGroupKeepsOneOn) {
  auto* group = SceneObject::Create("Group")->AddComponent<ToggleGroup>();
  std::vector<Toggle*> toggles;
  std::vector<int> changes(3, 0);
  for (int i = 0; i < 3; ++i) {
    auto* t = SceneObject::Create("T" + std::to_string(i))->AddComponent<Toggle>();
    // The index is captured by value because each listener must keep its own after the loop moves
    // on.
    t->onValueChanged.AddListener([&changes, i] { ++changes[i]; });
    t->SetGroup(group);
    toggles.push_back(t);
  }
  EXPECT_FALSE(group->AnyTogglesOn());
  EXPECT_TRUE(toggles[0]->Click());
  EXPECT_EQ(group->ActiveToggle(), toggles[0]);
  EXPECT_TRUE(toggles[1]->Click());
  EXPECT_FALSE(toggles[0]->isOn());
  EXPECT_EQ(group->ActiveToggle(), toggles[1]);
  // Toggle 0 went on and was then turned off by the group when toggle 1 was clicked, which makes
  // two changes; toggle 1 only went on.
  EXPECT_EQ(changes, (std::vector<int>{2, 1, 0}));

  // Without allowSwitchOff a click on the toggle that is on keeps it on; with it, turns it off.
  EXPECT_TRUE(toggles[1]->Click());
  EXPECT_TRUE(toggles[1]->isOn());
  group->allowSwitchOff = true;
  toggles[1]->Click();
  EXPECT_FALSE(group->AnyTogglesOn());

  // A toggle joining while on turns the others off; a destroyed member drops out.
  toggles[2]->SetIsOn(true);
  auto* late = SceneObject::Create("Late")->AddComponent<Toggle>();
  late->SetIsOnWithoutNotify(true);
  late->SetGroup(group);
  EXPECT_FALSE(toggles[2]->isOn());
  Object::DestroyImmediate(&toggles[0]->sceneObject());
  // Three members plus the late one, less the destroyed one. The pointer in toggles[0] dangles
  // from here on.
  EXPECT_EQ(group->toggles().size(), 3u);
  group->SetAllTogglesOff();
  EXPECT_FALSE(late->isOn());

  late->interactable = false;
  EXPECT_FALSE(late->Click());
  EXPECT_FALSE(late->isOn());
}

TEST_F(FormControlsTest, InputFieldEditsWithinTheCharacterLimit) {
  SceneObject* o = SceneObject::Create("Field");
  auto* field = o->AddComponent<InputField>();
  auto* shown = o->AddComponent<Text>();
  field->textComponent = Ref<Text>(shown);
  int changes = 0, submits = 0, ends = 0;
  field->onValueChanged.AddListener([&] { ++changes; });
  field->onSubmit.AddListener([&] { ++submits; });
  field->onEndEdit.AddListener([&] { ++ends; });

  field->SetCharacterLimit(5);
  field->SetText("héllo wörld");
  EXPECT_EQ(field->text(), "héllo");
  // Limit and caret count characters, not bytes: "héllo" is six bytes in UTF-8 but five
  // characters.
  EXPECT_EQ(field->caretPosition(), 5u);
  EXPECT_EQ(shown->GetText(), "héllo");
  EXPECT_EQ(field->InsertText("x"), 0u);  // full

  EXPECT_TRUE(field->Backspace());
  field->SetCaretPosition(1);
  EXPECT_TRUE(field->Backspace());
  EXPECT_EQ(field->text(), "éll");
  EXPECT_EQ(field->caretPosition(), 0u);
  EXPECT_FALSE(field->Backspace());
  EXPECT_EQ(field->InsertText("日本語"), 2u);  // room for two characters, whole ones
  EXPECT_EQ(field->text(), "日本éll");
  EXPECT_EQ(field->caretPosition(), 2u);
  field->SetCaretPosition(99);
  EXPECT_EQ(field->caretPosition(), 5u);
  field->SetCharacterLimit(3);
  EXPECT_EQ(field->text(), "日本é");
  // One SetText, two Backspaces that removed something, one InsertText and the cut to three
  // characters. The refused edits and the caret moves raise nothing.
  EXPECT_EQ(changes, 5);

  field->ActivateInputField();
  EXPECT_TRUE(field->isFocused());
  // One Submit raises both events and drops the focus.
  field->Submit();
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(submits, 1);
  EXPECT_EQ(ends, 1);
  field->interactable = false;
  field->ActivateInputField();
  EXPECT_FALSE(field->isFocused());
}

TEST_F(FormControlsTest, DropdownClampsAndShowsTheChoice) {
  SceneObject* o = SceneObject::Create("Drop");
  auto* drop = o->AddComponent<Dropdown>();
  auto* caption = o->AddComponent<Text>();
  drop->captionText = Ref<Text>(caption);
  int changes = 0;
  drop->onValueChanged.AddListener([&] { ++changes; });
  EXPECT_EQ(drop->captionString(), "");
  drop->SetValue(3);
  EXPECT_EQ(drop->value(), 0);
  drop->AddOptions({"low", "mid", "high"});
  EXPECT_EQ(caption->GetText(), "low");
  drop->SetValue(7);
  EXPECT_EQ(drop->value(), 2);
  EXPECT_EQ(caption->GetText(), "high");
  drop->SetValue(-1);
  EXPECT_EQ(drop->value(), 0);
  drop->SetValueWithoutNotify(1);
  EXPECT_EQ(caption->GetText(), "mid");
  // Only 0 to 2 and 2 to 0 count; the SetValue on an empty list left the value at 0.
  EXPECT_EQ(changes, 2);
  drop->ClearOptions();
  EXPECT_EQ(drop->value(), 0);
  EXPECT_EQ(caption->GetText(), "");
}

}  // namespace
