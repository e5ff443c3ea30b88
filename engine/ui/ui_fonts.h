#pragma once
// The fonts UI texts are laid out with: one font library and shaper for the process, and the
// default UI font (the build's UI font file, DejaVu Sans unless configured). The host may
// install a library made from its settings before the first text is measured. Main thread only.
#include <functional>
#include <memory>

#include "engine/content/assets.h"
#include "engine/text/glyph_atlas.h"
#include "engine/text/text_layout.h"

namespace engine {

class UiFonts {
 public:
  static text::FontLibrary& Library();
  static text::TextShaper& Shaper();
  // The default font; null (logged once) when its file cannot be read.
  static const std::shared_ptr<const text::Font>& DefaultFont();
  // Replaces the library (and the shaper and default font made from it). Call it before the
  // first text is laid out: faces of the old library end with it.
  static void Install(std::unique_ptr<text::FontLibrary> library);
  // The text engine's font for a font asset, made once per asset and kept while the asset
  // lives: its file, bold file and fallbacks from its bundle or the font folders. Null for an
  // asset that names no file, or (logged once per asset) when its file does not load.
  static std::shared_ptr<const text::Font> FromAsset(const std::shared_ptr<const Font>& asset);

  // The glyph atlas rich-text labels place their characters' pictures on.
  static text::GlyphAtlas& Atlas();
  // Empties the atlas (glyphs are placed again as labels ask for them) and tells the
  // atlas-rebuilt listeners; Install does the same.
  static void RebuildAtlas();
  // Listeners told after the atlas was rebuilt; ids start at 1.
  static int AddAtlasRebuiltListener(std::function<void()> listener);
  static void RemoveAtlasRebuiltListener(int id);
};

}  // namespace engine
