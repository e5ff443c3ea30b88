/*
 * Edits UTF-8 text whose limit and caret count characters while the storage counts bytes, so edits
 * go through ByteOffset. SetText, InsertText and Backspace set the text and caret first and then
 * call Changed, which refreshes the shown text before listeners run. None of them requires focus,
 * which only decides whether onEndEdit fires.
 */
#include "engine/ui/input_field.h"

#include <algorithm>

#include "engine/ui/graphic.h"

namespace engine {
namespace {

// Continuation bytes look like 10xxxxxx: in C3 A9 the first byte counts as a character and A9 does
// not.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t CharCount(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) n += IsContinuation(c) ? 0 : 1;
  return n;
}

// Byte offset of the character at `index` (the size when past the end).
std::size_t ByteOffset(std::string_view s, std::size_t index) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (IsContinuation(s[i])) continue;
    if (chars == index) return i;
    ++chars;
  }
  return s.size();
}

}  // namespace

void InputField::Changed() {
  if (Text* shown = textComponent.Get()) shown->SetText(text_);
  onValueChanged.Invoke();
}

void InputField::SetText(std::string_view text) {
  // The copy lets SetCharacterLimit pass text_ itself.
  std::string cut(text);
  if (characterLimit_ > 0) cut.resize(ByteOffset(cut, characterLimit_));
  // The caret moves to the end even when the text is unchanged and no event follows.
  caret_ = CharCount(cut);
  if (cut == text_) return;
  text_ = std::move(cut);
  Changed();
}

void InputField::SetCharacterLimit(std::size_t limit) {
  characterLimit_ = limit;
  if (limit > 0 && CharCount(text_) > limit) SetText(text_);
}

void InputField::SetCaretPosition(std::size_t position) { caret_ = std::min(position, CharCount(text_)); }

std::size_t InputField::InsertText(std::string_view text) {
  std::size_t count = CharCount(text);
  // The inner min keeps the unsigned subtraction from wrapping; limit 5 with 3 characters leaves
  // 2.
  if (characterLimit_ > 0) count = std::min(count, characterLimit_ - std::min(characterLimit_, CharCount(text_)));
  if (count == 0) return 0;
  text_.insert(ByteOffset(text_, caret_), text.substr(0, ByteOffset(text, count)));
  caret_ += count;
  Changed();
  return count;
}

bool InputField::Backspace() {
  if (caret_ == 0) return false;
  const std::size_t from = ByteOffset(text_, caret_ - 1);
  text_.erase(from, ByteOffset(text_, caret_) - from);
  --caret_;
  Changed();
  return true;
}

void InputField::ActivateInputField() {
  if (!interactable || !isActiveAndEnabled() || !CanvasGroup::InteractableAt(sceneObject())) return;
  focused_ = true;
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  // Cleared before the event, so a handler calling this again returns at once.
  focused_ = false;
  onEndEdit.Invoke();
}

void InputField::Submit() {
  onSubmit.Invoke();
  DeactivateInputField();
}

void InputField::OnPointerClick(const PointerEvent& e) {
  if (e && e->button == InputButton::Left) ActivateInputField();
}

}  // namespace engine
