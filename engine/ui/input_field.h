#pragma once
// A single-line editable text: the text, a caret between characters, a character limit in
// characters (UTF-8 code points; 0 means none), and the text element that shows it. Edits go
// through SetText, InsertText and Backspace; every change invokes onValueChanged, Submit
// invokes onSubmit, and losing focus invokes onEndEdit. A click focuses the field. Main thread only.
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/scene_object.h"
#include "engine/ui/button.h"
#include "engine/ui/event_data.h"
#include "engine/ui/text.h"

namespace engine {

class InputField : public Behaviour, public IPointerClickHandler {
 public:
  bool interactable = true;
  UiEvent onValueChanged;
  UiEvent onSubmit;
  UiEvent onEndEdit;
  Ref<Text> textComponent;
  std::string_view TypeName() const override { return "InputField"; }

  const std::string& text() const { return text_; }
  // Replaces the text, cut to the character limit; the caret moves to the end.
  void SetText(std::string_view text);
  std::size_t characterLimit() const { return characterLimit_; }
  // A lower limit cuts the current text.
  void SetCharacterLimit(std::size_t limit);
  // The caret's place, in characters from the start.
  std::size_t caretPosition() const { return caret_; }
  void SetCaretPosition(std::size_t position);
  // Inserts at the caret as much of `text` as the limit leaves room for (whole characters);
  // returns how many characters went in.
  std::size_t InsertText(std::string_view text);
  // Removes the character before the caret; false at the start.
  bool Backspace();

  bool isFocused() const { return focused_; }
  void ActivateInputField();
  void DeactivateInputField();
  // Invokes onSubmit with the current text and ends editing.
  void Submit();
  void OnPointerClick(const PointerEvent& e) override;

 private:
  void Changed();
  std::string text_;
  std::size_t characterLimit_ = 0;
  std::size_t caret_ = 0;
  bool focused_ = false;
};

}  // namespace engine
