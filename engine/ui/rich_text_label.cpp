#include "engine/ui/rich_text_label.h"

#include <re2/re2.h>

#include <algorithm>
#include <cmath>

#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_fonts.h"

namespace engine {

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
}  // namespace

void RichTextLabel::GenerateTextMesh() {
  info_.characterInfo.clear();
  info_.linkInfo.clear();
  info_.vertices.clear();
  info_.boundsMin = info_.boundsMax = glm::vec2(0.0f);
  const auto& font = UiFonts::DefaultFont();
  if (!font) return;
  const RectTransform* rect = rectTransform();
  const UiRect r = rect ? rect->localRect() : UiRect{};
  text::TextParams params;
  params.size = fontSize;
  params.characterSpacing = characterSpacing;
  params.width = r.size.x;
  params.bold = HasStyle(fontStyle, FontStyles::Bold);
  params.italic = HasStyle(fontStyle, FontStyles::Italic);
  params.color = glm::vec4(glm::vec3(color), 1.0f);  // the label's alpha applies to tag colours too
  layout_.Update(UiFonts::Shaper(), font, text, params);

  for (const std::string& id : layout_.linkIds()) info_.linkInfo.push_back({id, 0, 0});
  text::GlyphAtlas& atlas = UiFonts::Atlas();
  const float top = r.max().y, left = r.min.x;
  glm::vec2 lo(INFINITY), hi(-INFINITY);
  for (const text::LayoutGlyph& g : layout_.glyphs()) {
    RichTextCharacterInfo c;
    c.index = static_cast<int>(g.cluster);
    c.character = g.cluster < layout_.text().size() ? layout_.text()[g.cluster] : u'\0';
    c.lineNumber = static_cast<int>(g.line);
    c.baseLine = top - g.y;
    glm::vec4 rgba = g.color;
    rgba.a *= color.a;
    c.color = ToColor32(rgba);
    const glm::vec2 pen(left + g.x, c.baseLine);
    c.bottomLeft = c.topLeft = c.topRight = c.bottomRight = glm::vec3(pen, 0.0f);
    const text::AtlasGlyph* picture = g.face ? atlas.Get(*g.face, g.glyph, g.size, g.flags) : nullptr;
    if (picture && picture->width > 0 && picture->height > 0 && !IsBlank(c.character)) {
      const float x0 = pen.x + static_cast<float>(picture->left), x1 = x0 + static_cast<float>(picture->width);
      const float y1 = pen.y + static_cast<float>(picture->top), y0 = y1 - static_cast<float>(picture->height);
      c.bottomLeft = {x0, y0, 0.0f};
      c.topLeft = {x0, y1, 0.0f};
      c.topRight = {x1, y1, 0.0f};
      c.bottomRight = {x1, y0, 0.0f};
      c.isVisible = true;
      c.vertexIndex = static_cast<int>(info_.vertices.size());
      const auto& page = atlas.pages()[picture->page];
      const float pw = static_cast<float>(page.width), ph = static_cast<float>(page.height);
      const float u0 = static_cast<float>(picture->x) / pw, u1 = static_cast<float>(picture->x + picture->width) / pw;
      const float vTop = 1.0f - static_cast<float>(picture->y) / ph;
      const float vBottom = 1.0f - static_cast<float>(picture->y + picture->height) / ph;
      const glm::vec3 corners[4] = {c.bottomLeft, c.topLeft, c.topRight, c.bottomRight};
      const glm::vec2 uvs[4] = {{u0, vBottom}, {u0, vTop}, {u1, vTop}, {u1, vBottom}};
      for (int k = 0; k < 4; ++k) {
        UIVertex v;
        v.position = corners[k];
        v.color = c.color;
        v.uv0 = glm::vec4(uvs[k], 0.0f, 0.0f);
        info_.vertices.push_back(v);
      }
      lo = glm::min(lo, glm::vec2(x0, y0));
      hi = glm::max(hi, glm::vec2(x1, y1));
    }
    if (const text::SpanStyle* style = layout_.StyleAt(g.cluster); style && style->link > 0 &&
                                                                   style->link <= info_.linkInfo.size()) {
      RichTextLinkInfo& link = info_.linkInfo[style->link - 1];
      if (link.characterCount == 0) link.firstCharacterIndex = static_cast<int>(info_.characterInfo.size());
      ++link.characterCount;
      c.linkIndex = static_cast<int>(style->link - 1);
    }
    info_.characterInfo.push_back(c);
  }
  if (lo.x <= hi.x) {
    info_.boundsMin = lo;
    info_.boundsMax = hi;
  }
}

void RichTextLabel::OnPopulateMesh(VertexHelper& vh) {
  const std::size_t quads = info_.vertices.size() / 4;
  for (std::size_t q = 0; q < quads; ++q) {
    const UIVertex quad[4] = {info_.vertices[q * 4], info_.vertices[q * 4 + 1], info_.vertices[q * 4 + 2],
                              info_.vertices[q * 4 + 3]};
    vh.AddUIVertexQuad(quad);
  }
}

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
