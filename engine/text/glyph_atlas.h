#pragma once
// Glyph bitmaps rasterised by FreeType on first use into CPU atlas pages (8-bit coverage),
// for a renderer to upload. Main thread only.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/text/font.h"

namespace engine::text {

struct AtlasPage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // row-major coverage
  std::uint64_t version = 0;         // grows whenever a glyph is added
};

struct AtlasGlyph {
  std::uint16_t page = 0;
  int x = 0, y = 0, width = 0, height = 0;  // the bitmap's place on its page
  int left = 0, top = 0;                    // offset from the pen position (top: up from the baseline)
};

class GlyphAtlas {
 public:
  explicit GlyphAtlas(int pageSize = 1024) : pageSize_(pageSize) {}

  // The glyph at `size` pixels per em with the given GlyphFlags; nothing when it cannot be
  // rasterised or is larger than a page. An empty glyph (a space) has zero width and height.
  const AtlasGlyph* Get(const FontFace& face, std::uint32_t glyph, float size, std::uint8_t flags);

  const std::vector<AtlasPage>& pages() const { return pages_; }
  std::size_t glyphCount() const { return glyphs_.size(); }
  void Clear();

 private:
  struct Key {
    const FontFace* face;
    std::uint32_t glyph;
    std::int32_t size64;
    std::uint8_t flags;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  bool Place(int w, int h, AtlasGlyph& out);

  int pageSize_;
  std::vector<AtlasPage> pages_;
  std::unordered_map<Key, AtlasGlyph, KeyHash> glyphs_;
  int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
};

}  // namespace engine::text
