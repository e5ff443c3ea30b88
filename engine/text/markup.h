#pragma once
// Reads a label's bytes into the text that is shown (UTF-16, invalid UTF-8 as U+FFFD) and the
// style spans of its tags: <b> <i> <color=...> <size=...> <link=...> <sprite name=...> and <br>.
// Any other tag, and a closing tag that closes nothing, is shown as text. A link span carries the
// 1-based index of its id ("<link=\"id\">" or "<link=id>") in the list of link ids, 0 outside
// links. A sprite tag becomes one U+FFFC character in a span of its own whose `sprite` is the
// 1-based index of its name in the list of sprite names.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::text {

struct SpanStyle {
  bool bold = false;
  bool italic = false;
  bool hasColor = false;
  std::uint32_t rgba = 0;  // 0xRRGGBBAA when hasColor
  float size = 0;          // absolute size in pixels; 0 = the label's size
  float sizeScale = 1;     // a percentage size tag, applied to the label's size
  std::uint32_t link = 0;  // 1-based index into the link ids; 0: no link
  std::uint32_t sprite = 0;  // 1-based index into the sprite names; 0: not a sprite
  bool operator==(const SpanStyle&) const = default;
};

struct StyleSpan {
  std::uint32_t start;  // index into the shown text; a span lasts until the next one
  SpanStyle style;
};

// Fills `text` and `spans` (cleared first, capacity kept). With `rich` false, tags are text.
void ReadMarkup(std::string_view bytes, bool rich, std::u16string& text, std::vector<StyleSpan>& spans);
// The same, and the ids of the link tags in order (cleared first).
void ReadMarkup(std::string_view bytes, bool rich, std::u16string& text, std::vector<StyleSpan>& spans,
                std::vector<std::string>& linkIds);
// The same, and the names of the sprite tags in order (cleared first).
void ReadMarkup(std::string_view bytes, bool rich, std::u16string& text, std::vector<StyleSpan>& spans,
                std::vector<std::string>& linkIds, std::vector<std::string>& spriteNames);

constexpr char16_t kSpriteCharacter = 0xFFFC;

}  // namespace engine::text
