#pragma once
// A UI text element: the string it shows and how. Headless: the text is held and inspected,
// not rendered. Main thread only.
#include <glm/glm.hpp>

#include <string>
#include <string_view>

#include "engine/core/scene_object.h"

namespace engine {

class Text : public Behaviour {
 public:
  std::string text;
  int fontSize = 24;
  glm::vec4 color{0.0f, 0.0f, 0.0f, 1.0f};
  std::string_view TypeName() const override { return "Text"; }

  const std::string& GetText() const { return text; }
  void SetText(std::string_view value) { text = value; }

  // The height the text needs without wrapping: its lines times the UI font's line height at
  // fontSize (FreeType line metrics). Rich-text tags (<b>, <i>, <color=..>, <size=..> and their
  // ends) take no room; text with nothing but tags needs none. 0 when the font cannot be read.
  float preferredHeight() const;

  // The text as shown, without its rich-text tags.
  static std::string WithoutRichTextTags(std::string_view text);
  // The UI font's line height in pixels at a font size, 0 when the font cannot be read.
  static float LineHeight(int fontSize);
};

}  // namespace engine
