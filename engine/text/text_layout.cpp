/*
 * Lays out a label in two stages. Shape reads the markup, Itemize cuts the text into runs of one
 * face and style, HarfBuzz shapes each run in font units, and FindSegments groups the glyphs
 * between places where a line may break. Fill then scales the advances, measures the segments,
 * breaks lines and places the glyphs. Update runs both stages, only the second when the shaped
 * glyphs still hold, or neither when nothing changed. Cluster values and segment bounds are UTF-16
 * indices into the shown text, which ties the stages together.
 */
#include "engine/text/text_layout.h"

#include <hb.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <limits>

#include "engine/core/log.h"

namespace engine::text {
namespace {

// Slack for rounding, so that a width equal to the text's own does not push its last word to a new
// line.
constexpr float kTolerance = 1e-3f;

// Characters that never join the character after them into one grapheme cluster, and that
// the next character never joins (no marks, joiners, prepends, surrogates, CR): the common
// Latin and CJK text takes this path and skips the grapheme iterator.
bool Simple(char16_t c) {
  return (c < 0x300 && c != u'\r') || (c >= 0x3000 && c < 0x302A) || (c >= 0x3030 && c < 0x3099) ||
         (c >= 0x309B && c < 0xA000) || (c >= 0xFF01 && c <= 0xFF60);
}

bool Control(UChar32 c) {
  if (c >= 0x20 && c < 0x7F) return false;
  return u_charType(c) == U_CONTROL_CHAR || c == 0x2028 || c == 0x2029;
}

// No default-ignorable code point lies below U+00AD or between U+3165 and U+FDFF.
bool Ignorable(UChar32 c) {
  if (c < 0xAD || (c > 0x3164 && c < 0xFE00)) return false;
  return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

glm::vec4 Rgba(std::uint32_t v) {
  return {static_cast<float>((v >> 24) & 0xff) / 255.0f, static_cast<float>((v >> 16) & 0xff) / 255.0f,
          static_cast<float>((v >> 8) & 0xff) / 255.0f, static_cast<float>(v & 0xff) / 255.0f};
}

}  // namespace

TextShaper::TextShaper(FontLibrary& library) : library_(library) {
  buffer_ = hb_buffer_create();
  UErrorCode status = U_ZERO_ERROR;
  lineBreaks_ = ubrk_open(UBRK_LINE, "", nullptr, 0, &status);
  if (U_FAILURE(status)) lineBreaks_ = nullptr;
  status = U_ZERO_ERROR;
  characters_ = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  if (U_FAILURE(status)) characters_ = nullptr;
  if (!lineBreaks_ || !characters_) Log::Error("[Text] ICU break iterators are not available; lines break at blanks only");
}

TextShaper::~TextShaper() {
  if (characters_) ubrk_close(characters_);
  if (lineBreaks_) ubrk_close(lineBreaks_);
  hb_buffer_destroy(buffer_);
}

bool TextLayout::Update(TextShaper& shaper, const std::shared_ptr<const Font>& font, std::string_view text,
                        const TextParams& params) {
  // Taken before the members are overwritten. Comparing font pointers is enough because font_
  // keeps the old font alive, so its address cannot come back as another font.
  const bool sameText = valid_ && font.get() == font_.get() && std::string_view(source_) == text &&
                        languageGeneration_ == shaper.library().languageGeneration();
  if (sameText && params == params_) return false;
  // Shaping is in font units, so a new size, width, alignment or colour needs only Fill.
  const bool reshape = !sameText || params.bold != params_.bold || params.italic != params_.italic ||
                       params.richText != params_.richText;
  if (!sameText) {
    source_.assign(text);
    font_ = font;
  }
  params_ = params;
  valid_ = true;
  languageGeneration_ = shaper.library().languageGeneration();
  if (reshape) Shape(shaper);
  Fill();
  return true;
}

void TextLayout::Invalidate() { valid_ = false; }

const SpanStyle* TextLayout::StyleAt(std::uint32_t character) const {
  // With spans starting at 0, 5 and 9, character 7 finds the span at 9 and steps back to the one
  // at 5.
  auto it = std::upper_bound(spans_.begin(), spans_.end(), character,
                             [](std::uint32_t c, const StyleSpan& span) { return c < span.start; });
  return it == spans_.begin() ? nullptr : &std::prev(it)->style;
}

void TextLayout::Shape(TextShaper& shaper) {
  // UTF-16 never needs more units than UTF-8 has bytes, and a tag that is applied gives one
  // character at most, so this is room enough.
  text_.reserve(source_.size());
  ReadMarkup(source_, params_.richText, text_, spans_, linkIds_, spriteNames_);
  shaped_.reserve(text_.size());
  runs_.clear();
  shaped_.clear();
  segments_.clear();
  missing_ = 0;
  if (!font_) {
    text_.clear();
    return;
  }
  Itemize(shaper);
  for (std::uint32_t r = 0; r < runs_.size(); ++r) {
    const Run& run = runs_[r];
    hb_buffer_t* buf = shaper.buffer_;
    hb_buffer_clear_contents(buf);
    // The whole text goes in with the run as a window, so HarfBuzz sees the neighbouring
    // characters and reports clusters as indices into the whole text, not the run.
    hb_buffer_add_utf16(buf, reinterpret_cast<const std::uint16_t*>(text_.data()), static_cast<int>(text_.size()),
                        run.start, static_cast<int>(run.end - run.start));
    // Guessing fills in only what is still unset, so the direction stays left to right and
    // clusters rise through shaped_, as FindSegments needs.
    hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(run.face->hbFont(), buf, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
    // FreeType's synthetic bold widens each glyph by an em / 24.
    const float boldExtra = (run.flags & kSyntheticBold) ? static_cast<float>(run.face->unitsPerEm()) / 24.0f : 0.0f;
    for (unsigned k = 0; k < count; ++k) {
      const bool start = k == 0 || info[k].cluster != info[k - 1].cluster;
      const float advance = static_cast<float>(pos[k].x_advance) + (pos[k].x_advance != 0 ? boldExtra : 0.0f);
      shaped_.push_back({info[k].codepoint, info[k].cluster, advance, static_cast<float>(pos[k].x_offset),
                         static_cast<float>(pos[k].y_offset), r, start});
    }
  }
  FindSegments(shaper);
}

void TextLayout::Itemize(TextShaper& shaper) {
  chain_.clear();
  chain_.push_back(&font_->primary());
  for (const auto& f : font_->fallbacks()) chain_.push_back(f.get());
  languageFaces_ = shaper.library().languageFallbacks();
  for (const auto& f : languageFaces_) chain_.push_back(f.get());

  const auto* text = reinterpret_cast<const UChar*>(text_.data());
  const auto n = static_cast<std::int32_t>(text_.size());
  bool charactersSet = false;
  std::size_t span = 0;
  std::int32_t i = 0;
  // Each turn takes one grapheme cluster, from i to end, so a letter and its marks are not given
  // to different faces.
  while (i < n) {
    std::int32_t end;
    // The next character counts too: an e before U+0301 is simple itself but must take the mark
    // with it, so it goes to the iterator.
    if (Simple(text_[i]) && (i + 1 == n || Simple(text_[i + 1]))) {
      end = i + 1;
    } else if (shaper.characters_) {
      if (!charactersSet) {
        UErrorCode status = U_ZERO_ERROR;
        ubrk_setText(shaper.characters_, text, n, &status);
        charactersSet = U_SUCCESS(status);
      }
      end = charactersSet ? ubrk_following(shaper.characters_, i) : UBRK_DONE;
      if (end == UBRK_DONE || end <= i) end = n;
    } else {
      end = i + 1;
      if (U16_IS_LEAD(text_[i]) && end < n && U16_IS_TRAIL(text_[end])) ++end;
    }
    while (span + 1 < spans_.size() && spans_[span + 1].start <= static_cast<std::uint32_t>(i)) ++span;
    UChar32 first;
    {
      std::int32_t k = i;
      U16_NEXT(text, k, n, first);
    }
    if (Control(first)) {
      // Control characters join no run and get no glyph; a line feed still ends its line, since
      // FindSegments reads text_ itself.
      i = end;
      continue;
    }
    const SpanStyle& style = spans_[span].style;
    const bool bold = style.bold || params_.bold;
    const FontFace* boldFace = bold ? font_->boldFace() : nullptr;
    const FontFace* face = nullptr;
    auto covers = [&](const FontFace* f) {
      for (std::int32_t k = i; k < end;) {
        UChar32 c;
        U16_NEXT(text, k, end, c);
        // An invisible character, such as the joiner U+200D, does not rule a face out when it has
        // no glyph there.
        if (!f->Covers(static_cast<char32_t>(c)) && !Ignorable(c)) return false;
      }
      return true;
    };
    for (std::size_t c = 0; c < chain_.size() && !face; ++c) {
      const FontFace* candidate = (c == 0 && boldFace) ? boldFace : chain_[c];
      if (covers(candidate)) face = candidate;
    }
    if (!face) {
      // No face covers the whole cluster, so the first one draws it with its missing-glyph shape
      // where needed. missing_ counts clusters, while NoteMissing is told of single code points.
      face = boldFace ? boldFace : chain_[0];
      ++missing_;
      for (std::int32_t k = i; k < end;) {
        UChar32 c;
        U16_NEXT(text, k, end, c);
        if (face->GlyphFor(c) == 0 && !Ignorable(c)) shaper.library().NoteMissing(static_cast<char32_t>(c));
      }
    }
    std::uint8_t flags = 0;
    if (bold && face != font_->boldFace()) flags |= kSyntheticBold;
    if (style.italic || params_.italic) flags |= kItalic;
    // Joining equal neighbours lets HarfBuzz kern and form ligatures across clusters. The whole
    // style is compared, so Fill can take one size and one colour per run.
    Run* last = runs_.empty() ? nullptr : &runs_.back();
    if (last && last->end == static_cast<std::uint32_t>(i) && last->face == face && last->flags == flags &&
        last->style == style) {
      last->end = static_cast<std::uint32_t>(end);
    } else {
      runs_.push_back({face, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(end), style, flags});
    }
    i = end;
  }
}

void TextLayout::FindSegments(TextShaper& shaper) {
  const auto n = static_cast<std::int32_t>(text_.size());
  if (n == 0) return;
  // Carries on from one add to the next, so the calls must come in text order. For a, line feed,
  // b, the segments hold characters 0 to 2 and 2 to 3 but glyphs 0 to 1 and 1 to 2, because the
  // line feed has none.
  std::uint32_t glyph = 0;
  auto add = [&](std::int32_t from, std::int32_t to, bool hard) {
    const std::uint32_t first = glyph;
    while (glyph < shaped_.size() && shaped_[glyph].cluster < static_cast<std::uint32_t>(to)) ++glyph;
    segments_.push_back({first, glyph, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to), hard});
  };
  UErrorCode status = U_ZERO_ERROR;
  if (shaper.lineBreaks_) ubrk_setText(shaper.lineBreaks_, reinterpret_cast<const UChar*>(text_.data()), n, &status);
  if (!shaper.lineBreaks_ || U_FAILURE(status)) {
    // Without ICU: after blanks and at line feeds.
    std::int32_t from = 0;
    for (std::int32_t i = 0; i < n; ++i) {
      const bool hard = text_[i] == u'\n';
      // Breaks after the last blank of a row, so blanks stay with the word before them and can
      // hang at the line's end.
      if (hard || (Blank(static_cast<std::uint32_t>(i)) && (i + 1 == n || !Blank(static_cast<std::uint32_t>(i + 1))))) {
        add(from, i + 1, hard);
        from = i + 1;
      }
    }
    if (from < n) add(from, n, false);
    return;
  }
  std::int32_t from = ubrk_first(shaper.lineBreaks_);
  for (std::int32_t to = ubrk_next(shaper.lineBreaks_); to != UBRK_DONE; to = ubrk_next(shaper.lineBreaks_)) {
    const std::int32_t rule = ubrk_getRuleStatus(shaper.lineBreaks_);
    add(from, to, rule >= UBRK_LINE_HARD && rule < UBRK_LINE_HARD_LIMIT);
    from = to;
  }
}

float TextLayout::RunSize(const Run& run) const {
  // An absolute size wins over a percentage; at a label size of 20, 150% gives 30.
  return run.style.size > 0 ? run.style.size : params_.size * run.style.sizeScale;
}

float TextLayout::Advance(std::size_t i) const { return advances_[i]; }

void TextLayout::ScaleAdvances() {
  advances_.resize(shaped_.size());
  std::uint32_t runIndex = std::numeric_limits<std::uint32_t>::max();
  float size = 0, scale = 0, spacing = 0;
  for (std::size_t i = 0; i < shaped_.size(); ++i) {
    const Shaped& g = shaped_[i];
    if (g.run != runIndex) {
      runIndex = g.run;
      const Run& run = runs_[runIndex];
      size = RunSize(run);
      scale = size / static_cast<float>(run.face->unitsPerEm());
      // Spacing is in hundredths of the run's size: 10 at size 20 adds 2 to each cluster.
      spacing = params_.characterSpacing / 100.0f * size;
    }
    // A sprite takes one em whatever the font's glyph for its object character is.
    const float advance = runs_[runIndex].style.sprite > 0 ? (g.clusterStart ? size : 0.0f) : g.advance * scale;
    advances_[i] = advance + (g.clusterStart ? spacing : 0.0f);
  }
}

void TextLayout::MeasureSegments() {
  for (Segment& seg : segments_) {
    float width = 0;
    for (std::uint32_t g = seg.firstGlyph; g < seg.endGlyph; ++g) width += advances_[g];
    float blanks = 0;
    // Trailing blanks count in width but not in visible: they may stick out at the end of a line,
    // yet take up room when another word follows.
    for (std::uint32_t g = seg.endGlyph; g > seg.firstGlyph && Blank(shaped_[g - 1].cluster); --g)
      blanks += advances_[g - 1];
    seg.width = width;
    seg.visible = width - blanks;
  }
}

// The widest line when only hard breaks end lines.
float TextLayout::UnwrappedWidth() const {
  float widest = 0, lineWidth = 0, lineVisible = 0;
  for (const Segment& seg : segments_) {
    // Taken before the width is added, so blanks between segments count and those at the end do
    // not: widths 30 and 25 with visible parts 20 and 25 give 55.
    lineVisible = lineWidth + seg.visible;
    lineWidth += seg.width;
    if (seg.hard) {
      widest = std::max(widest, lineVisible);
      lineWidth = lineVisible = 0;
    }
  }
  return std::max(widest, lineVisible);
}

bool TextLayout::Blank(std::uint32_t cluster) const {
  const char16_t c = text_[cluster];
  return c == u' ' || c == u'\t' || c == 0x3000 || (c >= 0x2000 && c <= 0x200A);
}

void TextLayout::Fill() {
  lines_.clear();
  glyphs_.clear();
  height_ = width_ = preferredWidth_ = nextTop_ = 0;
  if (!font_) return;
  ScaleAdvances();

  // Greedy fill over the segments.
  auto pass = [&](float maxWidth) {
    auto line = [&](std::uint32_t first, std::uint32_t endGlyph, std::uint32_t start, std::uint32_t end, float w) {
      EmitLine(first, endGlyph, start, end);
      lines_.back().width = w;
    };
    std::uint32_t lineFirst = 0, lineStart = 0;
    float lineWidth = 0, lineVisible = 0;
    bool empty = true;
    for (const Segment& seg : segments_) {
      const float segWidth = seg.width;
      const float segVisible = seg.visible;
      const float blanks = segWidth - segVisible;
      // Blanks already on the line count, the segment's own do not: at a limit of 100, a line of
      // 60 takes a segment of 40 plus 5 of blanks, and the next word, starting at 105, wraps.
      if (!empty && lineWidth + segVisible > maxWidth + kTolerance) {
        line(lineFirst, seg.firstGlyph, lineStart, seg.start, lineVisible);
        lineFirst = seg.firstGlyph;
        lineStart = seg.start;
        lineWidth = lineVisible = 0;
        empty = true;
      }
      if (empty && segVisible > maxWidth + kTolerance) {
        // A word wider than the line: break between characters, at least one on each line.
        std::uint32_t from = seg.firstGlyph, g = seg.firstGlyph;
        std::uint32_t fromChar = seg.start;
        float w = 0;
        while (g < seg.endGlyph) {
          std::uint32_t next = g + 1;
          float cw = Advance(g);
          while (next < seg.endGlyph && !shaped_[next].clusterStart) cw += Advance(next++);
          // The test on w keeps at least one cluster on each line, and blanks hang instead of
          // starting a line. With clusters of 10 and a limit of 25, abcde gives ab, cd and e.
          if (w > 0 && w + cw > maxWidth + kTolerance && !Blank(shaped_[g].cluster)) {
            line(from, g, fromChar, shaped_[g].cluster, w);
            from = g;
            fromChar = shaped_[g].cluster;
            w = 0;
          }
          w += cw;
          g = next;
        }
        // The last piece stays open, so the words after it can share its line.
        lineFirst = from;
        lineStart = fromChar;
        lineWidth = w;
        lineVisible = std::max(0.0f, w - blanks);
      } else {
        lineVisible = lineWidth + segVisible;
        lineWidth += segWidth;
      }
      empty = false;
      if (seg.hard) {
        line(lineFirst, seg.endGlyph, lineStart, seg.end, lineVisible);
        lineFirst = seg.endGlyph;
        lineStart = seg.end;
        lineWidth = lineVisible = 0;
        empty = true;
      }
    }
    // Text that ends in a hard break gets one more, empty line: a letter and a line feed make two
    // lines.
    if (!empty || (!segments_.empty() && segments_.back().hard))
      line(lineFirst, static_cast<std::uint32_t>(shaped_.size()), lineStart, static_cast<std::uint32_t>(text_.size()),
           lineVisible);
  };

  MeasureSegments();
  preferredWidth_ = UnwrappedWidth();
  const float wrap = params_.width > 0 ? params_.width : std::numeric_limits<float>::infinity();
  pass(wrap);

  // Positions, now that every line's width is known.
  glyphs_.reserve(shaped_.size());
  const float box = params_.width > 0 ? params_.width : preferredWidth_;
  std::uint32_t runIndex = std::numeric_limits<std::uint32_t>::max();
  float size = 0, scale = 0;
  glm::vec4 color{0.0f};
  for (const LayoutLine& l : lines_) {
    width_ = std::max(width_, l.width);
    // Line widths leave out trailing blanks, so these do not shift the text: a line of 60 in a box
    // of 100 starts at 20 when centred and at 40 when right-aligned.
    float pen = params_.alignment == HorizontalAlignment::Left     ? 0.0f
                : params_.alignment == HorizontalAlignment::Center ? (box - l.width) / 2
                                                                   : box - l.width;
    for (std::uint32_t g = l.firstGlyph; g < l.firstGlyph + l.glyphCount; ++g) {
      const Shaped& s = shaped_[g];
      const Run& run = runs_[s.run];
      if (s.run != runIndex) {
        runIndex = s.run;
        size = RunSize(run);
        scale = size / static_cast<float>(run.face->unitsPerEm());
        color = run.style.hasColor ? Rgba(run.style.rgba) : params_.color;
      }
      // HarfBuzz offsets point up while y grows downwards here, hence the minus. They move this
      // glyph only; the pen goes on by the advance.
      glyphs_.push_back({s.glyph, run.face, pen + s.xOffset * scale, l.baseline - s.yOffset * scale, size, s.cluster,
                         static_cast<std::uint32_t>(&l - lines_.data()), run.flags, color});
      pen += Advance(g);
    }
  }
}

void TextLayout::EmitLine(std::uint32_t firstGlyph, std::uint32_t endGlyph, std::uint32_t start, std::uint32_t end) {
  float size = 0;
  for (std::uint32_t g = firstGlyph; g < endGlyph; ++g) size = std::max(size, RunSize(runs_[shaped_[g].run]));
  // A line without glyphs, such as one between two line feeds, takes the label's size.
  if (size == 0) size = params_.size;
  const FontFace& primary = font_->primary();
  const float scale = size / static_cast<float>(primary.unitsPerEm());
  LayoutLine l;
  l.firstGlyph = firstGlyph;
  l.glyphCount = endGlyph - firstGlyph;
  l.start = start;
  l.end = end;
  l.top = nextTop_;
  // Line spacing stretches the height but not the baseline, so added room falls below the text:
  // ascender 800, descender -200, no gap, 1000 units per em, size 20 and spacing 1.5 give a height
  // of 30 and a baseline 16 below the top.
  l.height = static_cast<float>(primary.ascender() - primary.descender() + primary.lineGap()) * scale *
             params_.lineSpacing;
  l.baseline = l.top + static_cast<float>(primary.ascender()) * scale;
  nextTop_ += l.height;
  height_ = nextTop_;
  lines_.push_back(l);
}

// Tries whole sizes from the largest down and returns the first that fits, or minSize even when
// that overflows. It refills without shaping, so Update has to come first, and params_ keeps the
// size and width it ended on.
int TextLayout::BestFit(int minSize, int maxSize, float width, float height) {
  if (maxSize < minSize) std::swap(minSize, maxSize);
  params_.width = width;
  for (int size = maxSize; size >= minSize; --size) {
    params_.size = static_cast<float>(size);
    Fill();
    if (height_ <= height + kTolerance && width_ <= width + kTolerance) return size;
  }
  params_.size = static_cast<float>(minSize);
  Fill();
  return minSize;
}

}  // namespace engine::text
