#pragma once
// A laid-out label: shaped glyphs in lines, with their positions and fonts, the preferred
// (unwrapped) width and the height at the wrap width.
//
// Text is shaped once at units per em, unhinted, and scaled in float, so metrics are the same
// at every size and twice the size is exactly twice as wide. Each grapheme cluster takes the
// first face of the font's chain that covers it (primary or bold face, the font's fallbacks,
// the library's fallbacks), else the primary face's glyph 0. Lines break where ICU's line
// breaking allows (greedy fill); a word longer than the width breaks between characters.
// Left to right only. Main thread only.
#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/font.h"
#include "engine/text/markup.h"

struct hb_buffer_t;
struct UBreakIterator;

namespace engine::text {

enum class HorizontalAlignment : std::uint8_t { Left, Center, Right };

struct TextParams {
  float size = 24;
  float lineSpacing = 1;       // times the primary face's line height
  float characterSpacing = 0;  // extra space after each character, in em / 100
  float width = 0;             // wrap width; 0 or less: no wrapping
  bool bold = false;
  bool italic = false;
  bool richText = true;
  HorizontalAlignment alignment = HorizontalAlignment::Left;
  glm::vec4 color{0.0f, 0.0f, 0.0f, 1.0f};
  bool operator==(const TextParams&) const = default;
};

struct LayoutGlyph {
  std::uint32_t glyph;    // glyph index in `face` (0: missing)
  const FontFace* face;
  float x, y;             // pen position: x from the left, y the baseline down from the top
  float size;             // pixels per em
  std::uint32_t cluster;  // index of its first character in text()
  std::uint32_t line;
  std::uint8_t flags;
  glm::vec4 color;
};

struct LayoutLine {
  std::uint32_t firstGlyph = 0, glyphCount = 0;
  std::uint32_t start = 0, end = 0;  // characters of text() on the line
  float width = 0;                   // without trailing blanks
  float top = 0, baseline = 0, height = 0;
};

// Shared working state of layouts: ICU break iterators and a shaping buffer.
class TextShaper {
 public:
  explicit TextShaper(FontLibrary& library);
  ~TextShaper();
  TextShaper(const TextShaper&) = delete;
  TextShaper& operator=(const TextShaper&) = delete;
  FontLibrary& library() const { return library_; }

 private:
  friend class TextLayout;
  FontLibrary& library_;
  hb_buffer_t* buffer_ = nullptr;
  UBreakIterator* lineBreaks_ = nullptr;
  UBreakIterator* characters_ = nullptr;
};

class TextLayout {
 public:
  // Lays the text out when it, the font or the parameters differ from the last call (an
  // unchanged call returns false and allocates nothing).
  bool Update(TextShaper& shaper, const std::shared_ptr<const Font>& font, std::string_view text,
              const TextParams& params);
  // Forgets the last input, so the next Update lays out again.
  void Invalidate();

  // The largest whole size in minSize..maxSize whose layout at `width` fits within width x
  // height (minSize when none does). The layout is left at that size and width.
  int BestFit(int minSize, int maxSize, float width, float height);

  const std::vector<LayoutLine>& lines() const { return lines_; }
  const std::vector<LayoutGlyph>& glyphs() const { return glyphs_; }
  const std::u16string& text() const { return text_; }  // the shown characters
  const std::vector<StyleSpan>& spans() const { return spans_; }
  // The ids of the text's link tags; a span's `link` is its 1-based index here.
  const std::vector<std::string>& linkIds() const { return linkIds_; }
  // The names of the text's sprite tags; a span's `sprite` is its 1-based index here. A sprite's
  // glyph advances one em of its span's size.
  const std::vector<std::string>& spriteNames() const { return spriteNames_; }
  // The style span in force at a shown character.
  const SpanStyle* StyleAt(std::uint32_t character) const;
  int missingGlyphs() const { return missing_; }
  float preferredWidth() const { return preferredWidth_; }
  float preferredHeight() const { return height_; }
  float width() const { return width_; }  // the widest line
  const TextParams& params() const { return params_; }

 private:
  struct Run {
    const FontFace* face;
    std::uint32_t start, end;
    SpanStyle style;
    std::uint8_t flags;
  };
  struct Shaped {
    std::uint32_t glyph, cluster;
    float advance, xOffset, yOffset;  // font units
    std::uint32_t run;
    bool clusterStart;  // first glyph of a shaping cluster
  };
  struct Segment {  // text between two line-break opportunities
    std::uint32_t firstGlyph, endGlyph, start, end;
    bool hard;
    float width = 0, visible = 0;  // at the shown size; visible leaves out trailing blanks
  };

  void Shape(TextShaper& shaper);
  void Itemize(TextShaper& shaper);
  void FindSegments(TextShaper& shaper);
  void Fill();
  float RunSize(const Run& run) const;
  float Advance(std::size_t i) const;
  void ScaleAdvances();
  void MeasureSegments();
  float UnwrappedWidth() const;
  bool Blank(std::uint32_t cluster) const;
  void EmitLine(std::uint32_t firstGlyph, std::uint32_t endGlyph, std::uint32_t start, std::uint32_t end);

  std::string source_;
  std::shared_ptr<const Font> font_;
  TextParams params_;
  bool valid_ = false;

  std::u16string text_;
  std::vector<StyleSpan> spans_;
  std::vector<std::string> linkIds_;
  std::vector<std::string> spriteNames_;
  std::vector<Run> runs_;
  std::vector<Shaped> shaped_;
  std::vector<Segment> segments_;
  std::vector<float> advances_;  // pixels, with character spacing, per shaped glyph
  std::vector<const FontFace*> chain_;
  // The library's language fallbacks the layout was made with, kept alive while its glyphs
  // point at them, and the language count they belong to.
  std::vector<std::shared_ptr<FontFace>> languageFaces_;
  std::uint64_t languageGeneration_ = 0;
  int missing_ = 0;

  std::vector<LayoutLine> lines_;
  std::vector<LayoutGlyph> glyphs_;
  float preferredWidth_ = 0, height_ = 0, width_ = 0, nextTop_ = 0;
};

}  // namespace engine::text
