/*
 * Measures a UI string through the text engine and answers how large it wants to be, at which size
 * it is shown and how many of its lines fit. The component's settings are packed by Params and
 * laid out by Measure, into separate cached layouts for the unwrapped, wrapped and shown forms, so
 * asking for a preferred size does not overwrite the shown layout. Best fit adds a remembered size
 * that is searched again when its key differs.
 */
#include "engine/ui/text.h"

#include "engine/text/markup.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_fonts.h"

namespace engine {
namespace {

// Relies on the anchor values running left, center, right in rows of three: value 5 leaves
// remainder 2, so it is right-aligned.
text::HorizontalAlignment Horizontal(TextAnchor anchor) {
  switch (static_cast<int>(anchor) % 3) {
    case 1: return text::HorizontalAlignment::Center;
    case 2: return text::HorizontalAlignment::Right;
    default: return text::HorizontalAlignment::Left;
  }
}

// The length of the rich-text tag at the start of s, or 0 when s does not start with one.
std::size_t TagLength(std::string_view s) {
  if (s.empty() || s[0] != '<') return 0;
  const std::size_t close = s.find('>');
  if (close == std::string_view::npos) return 0;
  const std::string_view body = s.substr(1, close - 1);
  for (std::string_view tag : {"b", "i", "/b", "/i", "/color", "/size"})
    if (body == tag) return close + 1;
  // A value must follow the equals sign: "<color=red>" gives 11, while "<color=>" gives 0 and
  // stays in the text.
  for (std::string_view tag : {"color=", "size="})
    if (body.size() > tag.size() && body.starts_with(tag)) return close + 1;
  return 0;
}

}  // namespace

std::string Text::WithoutRichTextTags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t tag = TagLength(text.substr(i)); tag != 0) {
      i += tag;
    } else {
      // A '<' that starts no known tag is copied like other characters, so "a<b>x</b> < y" becomes
      // "ax < y".
      out.push_back(text[i++]);
    }
  }
  return out;
}

float Text::LineHeight(int fontSize) {
  const auto& font = UiFonts::DefaultFont();
  if (!font || fontSize <= 0) return 0.0f;
  const text::FontFace& f = font->primary();
  // The descender is subtracted because it is negative below the baseline. With ascender 1900,
  // descender -500, no gap and 2000 units per em, size 20 gives 24 pixels.
  return static_cast<float>(f.ascender() - f.descender() + f.lineGap()) * static_cast<float>(fontSize) /
         static_cast<float>(f.unitsPerEm());
}

std::shared_ptr<const text::Font> Text::font() const { return font_ ? font_ : UiFonts::DefaultFont(); }

glm::vec2 Text::RectSize() const {
  const auto* rect = sceneObject().GetComponent<RectTransform>();
  return rect ? rect->rect().size : glm::vec2(0.0f);
}

float Text::WrapWidth() const {
  // Measure takes width 0 as no wrapping, which also covers an element without a RectTransform.
  if (horizontalOverflow != HorizontalWrapMode::Wrap || !sceneObject().GetComponent<RectTransform>()) return 0.0f;
  // A wrapping text in a zero-width rectangle still needs a positive width to break at.
  return std::max(RectSize().x, 0.001f);
}

text::TextParams Text::Params(float size, float width) const {
  text::TextParams p;
  p.size = size;
  p.lineSpacing = lineSpacing;
  p.characterSpacing = characterSpacing;
  p.width = width;
  p.bold = fontStyle == FontStyle::Bold || fontStyle == FontStyle::BoldAndItalic;
  p.italic = fontStyle == FontStyle::Italic || fontStyle == FontStyle::BoldAndItalic;
  p.richText = supportRichText;
  p.alignment = Horizontal(alignment);
  p.color = color;
  return p;
}

const text::TextLayout& Text::Measure(text::TextLayout& layout, float size, float width) const {
  layout.Update(UiFonts::Shaper(), font(), text, Params(size, width));
  return layout;
}

float Text::preferredWidth() const {
  return Measure(unwrapped_, static_cast<float>(fontSize), 0.0f).preferredWidth();
}

float Text::preferredHeight() const {
  return Measure(wrapped_, static_cast<float>(fontSize), WrapWidth()).preferredHeight();
}

const text::TextLayout& Text::shownLayout() const {
  const float width = WrapWidth();
  if (!resizeTextForBestFit) return Measure(shown_, static_cast<float>(fontSize), width);
  // Best fit lays out at many sizes: only redo it when an input changed.
  const float height = RectSize().y;
  // Size 0 keeps the size out of the key, since the size is what the search finds.
  const text::TextParams key = Params(0.0f, width);
  const auto shownFont = font();
  if (fitKey_.text != text || !(fitKey_.params == key) || fitKey_.font != shownFont.get() ||
      fitKey_.height != height || fitKey_.min != resizeTextMinSize || fitKey_.max != resizeTextMaxSize) {
    fitKey_ = FitKey{text, key, shownFont.get(), height, resizeTextMinSize, resizeTextMaxSize};
    Measure(shown_, static_cast<float>(resizeTextMaxSize), width);
    // Without wrapping, the fit is against the rectangle's width too.
    const float fitWidth = width > 0.0f ? width : RectSize().x;
    fitSize_ = shown_.BestFit(resizeTextMinSize, resizeTextMaxSize, fitWidth, height);
  }
  // Runs on a cache hit too, because shown_ must end up laid out at the fitted size and not at the
  // maximum used for the search.
  Measure(shown_, static_cast<float>(fitSize_), width);
  return shown_;
}

int Text::shownFontSize() const {
  if (!resizeTextForBestFit) return fontSize;
  // Called for its side effect: it brings fitSize_ up to date.
  shownLayout();
  return fitSize_;
}

std::size_t Text::visibleLineCount() const {
  const text::TextLayout& layout = shownLayout();
  if (verticalOverflow == VerticalWrapMode::Overflow || !sceneObject().GetComponent<RectTransform>())
    return layout.lines().size();
  const float height = RectSize().y;
  std::size_t count = 0;
  for (const text::LayoutLine& line : layout.lines()) {
    if (line.top + line.height > height + 0.01f) break;
    ++count;
  }
  return count;
}

}  // namespace engine
