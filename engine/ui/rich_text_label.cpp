/*
 * Turns tagged text into textured quads plus a record for each placed glyph. GenerateTextMesh lays
 * the text out, fits it to the rectangle, and writes vertices, character records and link ranges
 * into info_. OnPopulateMesh then copies those vertices to the canvas mesh, and
 * FindIntersectingLink tests the same records against a screen point. Neither does a layout of its
 * own, so after a direct change to the text or a setting they keep using the old result until
 * ForceMeshUpdate runs. Preferred sizes are measured in a separate layout, which leaves the shown
 * one untouched.
 */
#include "engine/ui/rich_text_label.h"

#include <re2/re2.h>

#include <algorithm>
#include <cmath>

#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_fonts.h"

namespace engine {

// Has to run again after characterTable changes, as FindCharacter looks names up here. Of two
// characters with the same name the first wins, since emplace does not overwrite.
void RichTextSpriteAsset::UpdateLookupTables() {
  byName_.clear();
  for (std::size_t i = 0; i < characterTable.size(); ++i) byName_.emplace(characterTable[i].name, i);
}

const RichTextSpriteAsset::Character* RichTextSpriteAsset::FindCharacter(std::string_view characterName) const {
  auto it = byName_.find(std::string(characterName));
  return it == byName_.end() || it->second >= characterTable.size() ? nullptr : &characterTable[it->second];
}

const RichTextSpriteAsset::Glyph* RichTextSpriteAsset::GlyphOf(const Character& character) const {
  for (const Glyph& g : glyphTable)
    if (g.index == character.glyphIndex) return &g;
  return nullptr;
}

void RichTextLabel::SetText(std::string_view value) {
  text = value;
  ForceMeshUpdate();
}

// The mesh is rebuilt before the listeners run, so they read the new character data. A listener
// removed during the round is still called once more, because the copy holds it.
void RichTextLabel::ForceMeshUpdate() {
  GenerateTextMesh();
  SetVerticesDirty();
  // By index and on a copy: a listener may add or remove listeners.
  const auto listeners = listeners_;
  for (const auto& [id, fn] : listeners)
    if (fn) fn();
}

int RichTextLabel::AddGeometryRebuiltListener(Listener listener) {
  listeners_.emplace_back(++nextListener_, std::move(listener));
  return nextListener_;
}

void RichTextLabel::RemoveGeometryRebuiltListener(int id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

std::vector<ResolvedSpriteTag> RichTextLabel::ResolveSpriteTags() const {
  static const RE2 tag(R"re(<sprite\s+name=\s*"?([0-9A-Za-z_]+)"?\s*>)re");
  std::vector<ResolvedSpriteTag> out;
  re2::StringPiece input(text);
  std::string name;
  // Each match is consumed, so the search goes on behind it. A name the asset does not know still
  // yields an entry, with null pointers.
  while (RE2::FindAndConsume(&input, tag, &name)) {
    ResolvedSpriteTag resolved{name, nullptr, nullptr};
    if (spriteAsset) {
      resolved.character = spriteAsset->FindCharacter(name);
      if (resolved.character) resolved.glyph = spriteAsset->GlyphOf(*resolved.character);
    }
    out.push_back(std::move(resolved));
  }
  return out;
}

namespace {
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x3000 || c == 0xA0; }

glm::u8vec4 Tint(glm::u8vec4 c, const glm::vec4& by) {
  return ToColor32(glm::vec4(c) / 255.0f * by);
}

// Slack for float rounding, so that a line which just fits is not cut.
constexpr float kTolerance = 0.01f;
}  // namespace

std::shared_ptr<const text::Font> RichTextLabel::layoutFont() const {
  if (font && font->outline)
    if (auto made = UiFonts::FromAsset(font->outline)) return made;
  return UiFonts::DefaultFont();
}

text::TextParams RichTextLabel::Params(float size, float width) const {
  text::TextParams params;
  params.size = size;
  params.characterSpacing = characterSpacing;
  params.width = width;
  params.bold = HasStyle(fontStyle, FontStyles::Bold);
  params.italic = HasStyle(fontStyle, FontStyles::Italic);
  // GenerateTextMesh multiplies the label's alpha in later. Passing it here as well would apply it
  // twice, and 0.5 would show as 0.25.
  params.color = glm::vec4(glm::vec3(color), 1.0f);  // the label's alpha applies to tag colours too
  return params;
}

// Width 0 lays the text out without wrapping. The size used is fontSize, even when auto sizing
// shows another.
float RichTextLabel::preferredWidth() const {
  measure_.Update(UiFonts::Shaper(), layoutFont(), text, Params(fontSize, 0.0f));
  return measure_.preferredWidth();
}

// With wrapping, the result depends on the current rectangle width, so the width has to be settled
// before the height is asked for.
float RichTextLabel::preferredHeight() const {
  const RectTransform* rect = rectTransform();
  const float width = enableWordWrapping && rect ? rect->localRect().size.x : 0.0f;
  measure_.Update(UiFonts::Shaper(), layoutFont(), text, Params(fontSize, width));
  return measure_.preferredHeight();
}

std::size_t RichTextLabel::ShownLines(float height, bool& ellipsis) const {
  const auto& lines = layout_.lines();
  ellipsis = false;
  if (overflowMode == TextOverflowModes::Overflow) return lines.size();
  std::size_t n = 0;
  while (n < lines.size() && lines[n].top + lines[n].height <= height + kTolerance) ++n;
  ellipsis = overflowMode == TextOverflowModes::Ellipsis && n > 0 && n < lines.size();
  return n;
}

// Reads c.color and writes the corners and vertexIndex into c, so the caller sets the colour first
// and stores c afterwards. Corners, uvs and gradient must keep the same order: lower-left,
// upper-left, upper-right, lower-right.
void RichTextLabel::AddQuad(RichTextCharacterInfo& c, glm::vec2 lo, glm::vec2 hi, glm::vec2 uvLo, glm::vec2 uvHi) {
  c.bottomLeft = {lo.x, lo.y, 0.0f};
  c.topLeft = {lo.x, hi.y, 0.0f};
  c.topRight = {hi.x, hi.y, 0.0f};
  c.bottomRight = {hi.x, lo.y, 0.0f};
  c.isVisible = true;
  c.vertexIndex = static_cast<int>(info_.vertices.size());
  const glm::vec3 corners[4] = {c.bottomLeft, c.topLeft, c.topRight, c.bottomRight};
  const glm::vec2 uvs[4] = {{uvLo.x, uvLo.y}, {uvLo.x, uvHi.y}, {uvHi.x, uvHi.y}, {uvHi.x, uvLo.y}};
  const glm::vec4 gradient[4] = {colorGradient.bottomLeft, colorGradient.topLeft, colorGradient.topRight,
                                 colorGradient.bottomRight};
  for (int k = 0; k < 4; ++k) {
    UIVertex v;
    v.position = corners[k];
    v.color = enableVertexGradient ? Tint(c.color, gradient[k]) : c.color;
    v.uv0 = glm::vec4(uvs[k], 0.0f, 0.0f);
    info_.vertices.push_back(v);
  }
  info_.boundsMin = glm::min(info_.boundsMin, lo);
  info_.boundsMax = glm::max(info_.boundsMax, hi);
}

void RichTextLabel::GenerateTextMesh() {
  info_.characterInfo.clear();
  info_.linkInfo.clear();
  info_.vertices.clear();
  // Inverted bounds let the first quad set both ends. If no quad is added, they are reset to zero
  // at the end.
  info_.boundsMin = glm::vec2(INFINITY);
  info_.boundsMax = glm::vec2(-INFINITY);
  info_.lineCount = 0;
  info_.truncated = false;
  info_.missingGlyphs = 0;
  info_.shownFontSize = fontSize;
  const auto font = layoutFont();
  if (!font) {
    info_.boundsMin = info_.boundsMax = glm::vec2(0.0f);
    return;
  }
  const RectTransform* rect = rectTransform();
  // Without a RectTransform the rectangle is empty: nothing wraps or is auto sized, and outside
  // Overflow mode lines with a real height do not fit.
  const UiRect r = rect ? rect->localRect() : UiRect{};
  const float wrap = enableWordWrapping ? r.size.x : 0.0f;
  float size = fontSize;
  layout_.Update(UiFonts::Shaper(), font, text, Params(size, wrap));
  if (enableAutoSizing && r.size.x > 0 && r.size.y > 0) {
    const int lo = static_cast<int>(std::floor(std::min(fontSizeMin, fontSizeMax)));
    const int hi = static_cast<int>(std::floor(std::max(fontSizeMin, fontSizeMax)));
    // The limits may come in either order, are rounded down and are at least 1: 12.7 and 40 become
    // 12 and 40. With wrapping, the code below relies on BestFit leaving layout_ at the chosen
    // size; without it, the layout is redone.
    size = static_cast<float>(layout_.BestFit(std::max(lo, 1), std::max(hi, 1), wrap, r.size.y));
    if (wrap <= 0) layout_.Update(UiFonts::Shaper(), font, text, Params(size, 0.0f));
    info_.shownFontSize = size;
  }

  info_.missingGlyphs = layout_.missingGlyphs();
  bool ellipsis = false;
  const std::size_t shownLines = ShownLines(r.size.y, ellipsis);
  const auto& lines = layout_.lines();
  // A line wider than the rectangle also ends in an ellipsis.
  if (overflowMode == TextOverflowModes::Ellipsis && shownLines > 0 && r.size.x > 0 &&
      lines[shownLines - 1].width > r.size.x + kTolerance)
    ellipsis = true;
  info_.lineCount = static_cast<int>(shownLines);
  info_.truncated = shownLines < lines.size() || ellipsis;

  const auto& glyphs = layout_.glyphs();
  // With an ellipsis the last shown line keeps the glyphs that leave room for it.
  std::size_t endGlyph = shownLines > 0 ? lines[shownLines - 1].firstGlyph + lines[shownLines - 1].glyphCount : 0;
  float ellipsisX = 0;
  const text::LayoutGlyph* dots = nullptr;
  if (ellipsis) {
    const text::LayoutLine& last = lines[shownLines - 1];
    const float glyphSize = last.glyphCount > 0 ? glyphs[last.firstGlyph + last.glyphCount - 1].size : size;
    ellipsis_.Update(UiFonts::Shaper(), font, "\u2026", Params(glyphSize, 0.0f));
    const float room = (r.size.x > 0 ? r.size.x : last.width) - ellipsis_.preferredWidth();
    std::size_t keep = last.firstGlyph;
    for (std::size_t g = last.firstGlyph; g < endGlyph; ++g) {
      const float right = g + 1 < endGlyph ? glyphs[g + 1].x : last.width;
      if (right > room + kTolerance) break;
      keep = g + 1;
    }
    // Blanks before the ellipsis are dropped.
    while (keep > last.firstGlyph && IsBlank(layout_.text()[glyphs[keep - 1].cluster])) --keep;
    endGlyph = keep;
    ellipsisX = keep > last.firstGlyph ? (keep < glyphs.size() ? glyphs[keep].x : last.width) : 0.0f;
    if (!ellipsis_.glyphs().empty()) dots = &ellipsis_.glyphs().front();
  }

  const float textHeight = shownLines > 0 ? lines[shownLines - 1].top + lines[shownLines - 1].height : 0.0f;
  const int anchor = static_cast<int>(alignment);
  // Alignment values run left to right, then top to bottom, three to a row: 5 gives 5 % 3 = 2, the
  // right column, and 5 / 3 = 1, the middle row.
  const float column = anchor % 3 == 0 ? 0.0f : anchor % 3 == 1 ? 0.5f : 1.0f;
  const float row = anchor / 3 == 0 ? 0.0f : anchor / 3 == 1 ? 0.5f : 1.0f;
  // The share of free height above the text: 40 of text centred in 100 starts 30 below the upper
  // edge.
  const float top = r.max().y - (r.size.y - textHeight) * row;
  auto lineLeft = [&](float width) { return r.min.x + (r.size.x - width) * column; };

  for (const std::string& id : layout_.linkIds()) info_.linkInfo.push_back({id, 0, 0});
  text::GlyphAtlas& atlas = UiFonts::Atlas();
  // Stores a record for blanks and unresolved sprites too, with a zero-size box at the pen and no
  // quad. Layout y runs down from the top of the text while local y runs up, hence the subtraction
  // for the baseline.
  auto place = [&](const text::LayoutGlyph& g, float x, float lineWidth, char16_t character, int index) {
    RichTextCharacterInfo c;
    c.index = index;
    c.character = character;
    c.lineNumber = static_cast<int>(g.line);
    c.baseLine = top - g.y;
    glm::vec4 rgba = g.color;
    rgba.a *= color.a;
    c.color = ToColor32(rgba);
    const glm::vec2 pen(lineLeft(lineWidth) + x, c.baseLine);
    c.bottomLeft = c.topLeft = c.topRight = c.bottomRight = glm::vec3(pen, 0.0f);
    const text::SpanStyle* style = index >= 0 ? layout_.StyleAt(static_cast<std::uint32_t>(index)) : nullptr;
    // Sprite and link numbers in a style start at 1, with 0 for none, so 1 is taken off before
    // they index a list.
    if (style && style->sprite > 0) {
      c.isSprite = true;
      const RichTextSpriteAsset::Character* sc =
          spriteAsset && style->sprite <= layout_.spriteNames().size()
              ? spriteAsset->FindCharacter(layout_.spriteNames()[style->sprite - 1])
              : nullptr;
      const RichTextSpriteAsset::Glyph* sg = sc ? spriteAsset->GlyphOf(*sc) : nullptr;
      const auto& sheet = spriteAsset ? spriteAsset->spriteSheet : nullptr;
      if (sg && sheet && sheet->width() > 0 && sheet->height() > 0 && sg->width > 0 && sg->height > 0) {
        // One em square on the baseline, lowered by a fifth for the descenders; sprites show white.
        c.color = ToColor32(glm::vec4(1.0f, 1.0f, 1.0f, color.a));
        const float em = g.size;  // the square the layout advanced by
        const glm::vec2 lo(pen.x, pen.y - 0.2f * em), hi(pen.x + em, pen.y + 0.8f * em);
        const float sw = static_cast<float>(sheet->width()), sh = static_cast<float>(sheet->height());
        // Sheet rows count from the top but v counts from the bottom, so y is flipped: a glyph 64
        // high at y 0 in a sheet 256 high spans v from 0.75 to 1.
        const glm::vec2 uvLo(static_cast<float>(sg->x) / sw, 1.0f - static_cast<float>(sg->y + sg->height) / sh);
        const glm::vec2 uvHi(static_cast<float>(sg->x + sg->width) / sw, 1.0f - static_cast<float>(sg->y) / sh);
        AddQuad(c, lo, hi, uvLo, uvHi);
      }
    } else if (const text::AtlasGlyph* picture = g.face ? atlas.Get(*g.face, g.glyph, g.size, g.flags) : nullptr;
               picture && picture->width > 0 && picture->height > 0 && !IsBlank(c.character)) {
      const float x0 = pen.x + static_cast<float>(picture->left), x1 = x0 + static_cast<float>(picture->width);
      const float y1 = pen.y + static_cast<float>(picture->top), y0 = y1 - static_cast<float>(picture->height);
      const auto& page = atlas.pages()[picture->page];
      const float pw = static_cast<float>(page.width), ph = static_cast<float>(page.height);
      c.atlasPage = static_cast<int>(picture->page);
      AddQuad(c, {x0, y0}, {x1, y1},
              {static_cast<float>(picture->x) / pw, 1.0f - static_cast<float>(picture->y + picture->height) / ph},
              {static_cast<float>(picture->x + picture->width) / pw, 1.0f - static_cast<float>(picture->y) / ph});
    }
    if (style && style->link > 0 && style->link <= info_.linkInfo.size()) {
      RichTextLinkInfo& link = info_.linkInfo[style->link - 1];
      // Taken before the record is pushed, so it is this record's own index. FindIntersectingLink
      // reads the first index and the count as one unbroken run.
      if (link.characterCount == 0) link.firstCharacterIndex = static_cast<int>(info_.characterInfo.size());
      ++link.characterCount;
      c.linkIndex = static_cast<int>(style->link - 1);
    }
    info_.characterInfo.push_back(c);
  };

  for (std::size_t i = 0; i < endGlyph; ++i) {
    const text::LayoutGlyph& g = glyphs[i];
    const bool last = ellipsis && g.line + 1 == shownLines;
    // A line cut by the ellipsis is aligned by its kept glyphs plus the dots. With its full width,
    // centred and right-aligned text would land too far left.
    const float width = last ? ellipsisX + ellipsis_.preferredWidth() : lines[g.line].width;
    place(g, g.x, width, g.cluster < layout_.text().size() ? layout_.text()[g.cluster] : u'\0', static_cast<int>(g.cluster));
  }
  if (dots) {
    text::LayoutGlyph g = *dots;
    g.line = static_cast<std::uint32_t>(shownLines - 1);
    g.y = lines[shownLines - 1].baseline;
    const text::LayoutGlyph* before = endGlyph > 0 ? &glyphs[endGlyph - 1] : nullptr;
    // The dots continue the colour of the glyph before them on the same line. Their index of -1
    // gives them no style, so they never belong to a link.
    if (before && before->line == g.line) g.color = before->color;
    place(g, ellipsisX, ellipsisX + ellipsis_.preferredWidth(), u'\u2026', -1);
  }
  if (info_.boundsMin.x > info_.boundsMax.x) info_.boundsMin = info_.boundsMax = glm::vec2(0.0f);
}

void RichTextLabel::OnPopulateMesh(VertexHelper& vh) {
  const std::size_t quads = info_.vertices.size() / 4;
  for (std::size_t q = 0; q < quads; ++q) {
    const UIVertex quad[4] = {info_.vertices[q * 4], info_.vertices[q * 4 + 1], info_.vertices[q * 4 + 2],
                              info_.vertices[q * 4 + 3]};
    vh.AddUIVertexQuad(quad);
  }
}

// Links are tested in order and the first hit wins. Without a camera, world x and y are compared
// directly with the screen position. Glyphs cut off by the overflow mode have no record, so the
// hidden part of a link cannot be hit.
int RichTextLabel::FindIntersectingLink(glm::vec2 screenPosition, const Camera* camera) const {
  const glm::mat4 toWorld = transform().localToWorldMatrix();
  auto toScreen = [&](const glm::vec3& local) {
    const glm::vec3 world(toWorld * glm::vec4(local, 1.0f));
    return camera ? glm::vec2(camera->WorldToScreenPoint(world)) : glm::vec2(world);
  };
  for (std::size_t l = 0; l < info_.linkInfo.size(); ++l) {
    const RichTextLinkInfo& link = info_.linkInfo[l];
    for (int i = link.firstCharacterIndex; i < link.firstCharacterIndex + link.characterCount; ++i) {
      const RichTextCharacterInfo& c = info_.characterInfo[static_cast<std::size_t>(i)];
      if (!c.isVisible) continue;  // blanks have no box
      const glm::vec3 corners[4] = {c.bottomLeft, c.topLeft, c.topRight, c.bottomRight};
      // Builds an upright box around the projected corners. For rotated text it is larger than the
      // glyph, so a point slightly outside the glyph can still count as a hit.
      glm::vec2 lo(INFINITY), hi(-INFINITY);
      for (const glm::vec3& corner : corners) {
        const glm::vec2 s = toScreen(corner);
        lo = glm::min(lo, s);
        hi = glm::max(hi, s);
      }
      if (screenPosition.x >= lo.x && screenPosition.x <= hi.x && screenPosition.y >= lo.y && screenPosition.y <= hi.y)
        return static_cast<int>(l);
    }
  }
  return -1;
}

}  // namespace engine
