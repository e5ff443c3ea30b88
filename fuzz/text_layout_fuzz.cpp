// Lays out arbitrary bytes as a rich label (the first byte picks the wrap width and size) and
// checks what any layout must hold: lines cover the shown text in order, every glyph lies on
// a line, the unwrapped width is never below the widest wrapped line, and each sprite span is one
// object character naming a sprite tag that was read.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/core/log.h"
#include "engine/text/glyph_atlas.h"
#include "engine/text/text_layout.h"

namespace {
struct Setup {
  engine::text::FontLibrary library;
  engine::text::TextShaper shaper{library};
  std::shared_ptr<const engine::text::Font> font;
  engine::text::GlyphAtlas atlas{256};
  Setup() {
    engine::Log::SetErrorsOnly(true);
    library.SetLanguage("JA");
    font = library.LoadFont({"system:DejaVuSans.ttf", "", {}});
    if (!font) std::abort();
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup s;
  if (size == 0) return 0;
  engine::text::TextParams params;
  params.width = static_cast<float>(data[0] % 8) * 40;  // 0: no wrapping
  params.size = 8 + static_cast<float>(data[0] >> 3);
  params.richText = (data[0] & 1) == 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  engine::text::TextLayout layout;
  layout.Update(s.shaper, s.font, text, params);
  std::uint32_t at = 0, glyphs = 0;
  for (const auto& line : layout.lines()) {
    if (line.start < at || line.end < line.start || line.end > layout.text().size()) std::abort();
    if (line.firstGlyph != glyphs) std::abort();
    at = line.end;
    glyphs += line.glyphCount;
    if (line.width > layout.preferredWidth() + 0.01f) std::abort();
  }
  if (glyphs != layout.glyphs().size()) std::abort();
  for (const auto& span : layout.spans()) {
    if (span.style.sprite == 0) continue;
    if (span.style.sprite > layout.spriteNames().size() || span.start >= layout.text().size() ||
        layout.text()[span.start] != engine::text::kSpriteCharacter)
      std::abort();
  }
  layout.BestFit(4, 20, 100, 50);
  if (s.atlas.glyphCount() > 2000) s.atlas.Clear();
  for (std::size_t i = 0; i < layout.glyphs().size() && i < 4; ++i) {
    const auto& g = layout.glyphs()[i];
    s.atlas.Get(*g.face, g.glyph, g.size, g.flags);
  }
  return 0;
}
