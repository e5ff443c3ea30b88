#include "engine/ui/rich_text_label.h"

#include <re2/re2.h>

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

}  // namespace engine
