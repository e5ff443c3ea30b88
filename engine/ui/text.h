#pragma once
// A UI text element: the string it shows and how. Headless: the text is laid out (lines, glyphs,
// sizes) and inspected, not rendered.
//
// Layout goes through the text engine with the text's font (the default UI font when none is
// set). Preferred width is the unwrapped width; preferred height is the height at the
// rectangle's width when the text wraps (unwrapped otherwise), both at fontSize. With best fit
// on, the shown size is the largest in resizeTextMinSize..resizeTextMaxSize that fits the
// rectangle (the minimum when none does). Main thread only.
#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/text/text_layout.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"

namespace engine {

class Text : public Graphic, public ILayoutElement {
 public:
  enum class FontStyle : std::int32_t { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };
  enum class HorizontalWrapMode : std::int32_t { Wrap = 0, Overflow = 1 };
  enum class VerticalWrapMode : std::int32_t { Truncate = 0, Overflow = 1 };

  Text() { color = {0.0f, 0.0f, 0.0f, 1.0f}; }

  std::string text;
  int fontSize = 24;
  FontStyle fontStyle = FontStyle::Normal;
  float lineSpacing = 1.0f;
  float characterSpacing = 0.0f;  // extra space after each character, in em / 100
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool supportRichText = true;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  bool resizeTextForBestFit = false;
  int resizeTextMinSize = 10;
  int resizeTextMaxSize = 40;
  std::string_view TypeName() const override { return "Text"; }

  const std::string& GetText() const { return text; }
  void SetText(std::string_view value) { text = value; }
  // The font laid out with: the one set, else the default UI font (null when none can be read).
  std::shared_ptr<const text::Font> font() const;
  void SetFont(std::shared_ptr<const text::Font> font) { font_ = std::move(font); }

  float preferredWidth() const override;
  float preferredHeight() const override;
  float minWidth() const override { return 0.0f; }
  float minHeight() const override { return 0.0f; }

  // The layout as shown in the rectangle (wrapped at its width, at the best-fit size if on).
  const text::TextLayout& shownLayout() const;
  // fontSize, or the best-fit size when best fit is on.
  int shownFontSize() const;
  // The lines shown: all of them, or with vertical truncation those that fit the rectangle.
  std::size_t visibleLineCount() const;

  // The text as shown, without its rich-text tags.
  static std::string WithoutRichTextTags(std::string_view text);
  // The default UI font's line height in pixels at a font size, 0 when the font cannot be read.
  static float LineHeight(int fontSize);

 private:
  // The one place a text is measured: its layout at a size and wrap width (0: no wrapping).
  const text::TextLayout& Measure(text::TextLayout& layout, float size, float width) const;
  text::TextParams Params(float size, float width) const;
  float WrapWidth() const;
  glm::vec2 RectSize() const;

  std::shared_ptr<const text::Font> font_;
  mutable text::TextLayout unwrapped_, wrapped_, shown_;
  struct FitKey {
    std::string text;
    text::TextParams params;
    const text::Font* font = nullptr;
    float height = -1;
    int min = 0, max = 0;
  };
  mutable FitKey fitKey_;
  mutable int fitSize_ = 0;
};

}  // namespace engine
