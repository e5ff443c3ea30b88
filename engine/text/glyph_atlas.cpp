/*
 * Rasterises a glyph through FreeType the first time it is asked for and copies its coverage into
 * a page shared with other glyphs. Get looks in the map first; on a miss it sets up the face,
 * renders, lets Place find room and records the result. Place fills pages in shelves, left to
 * right and top to bottom, and only the last page takes new glyphs. Failures are not recorded, so
 * a later Get tries again.
 */
#include "engine/text/glyph_atlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <cmath>
#include <cstring>
#include <functional>

namespace engine::text {
namespace {
constexpr int kPadding = 1;
}

std::size_t GlyphAtlas::KeyHash::operator()(const Key& k) const {
  std::size_t h = std::hash<const void*>()(k.face);
  h ^= (static_cast<std::size_t>(k.glyph) * 0x9E3779B97F4A7C15ull) + (h << 6) + (h >> 2);
  h ^= (static_cast<std::size_t>(k.size64) << 8 | k.flags) + 0x9E3779B9u + (h << 6) + (h >> 2);
  return h;
}

// Entries name their page by index, so both go together; pointers handed out by Get are dead
// afterwards.
void GlyphAtlas::Clear() {
  pages_.clear();
  glyphs_.clear();
  shelfX_ = shelfY_ = shelfHeight_ = 0;
}

// A 20x30 glyph at (0, 0) takes 21x31 with its padding, so the next one starts at x = 21 and the
// next shelf at y = 31 or lower.
bool GlyphAtlas::Place(int w, int h, AtlasGlyph& out) {
  if (w + kPadding > pageSize_ || h + kPadding > pageSize_) return false;
  if (pages_.empty() || shelfX_ + w + kPadding > pageSize_) {
    shelfY_ += shelfHeight_;
    shelfX_ = 0;
    shelfHeight_ = 0;
  }
  if (pages_.empty() || shelfY_ + h + kPadding > pageSize_) {
    AtlasPage page;
    page.width = page.height = pageSize_;
    page.pixels.assign(static_cast<std::size_t>(pageSize_) * pageSize_, 0);
    pages_.push_back(std::move(page));
    shelfX_ = shelfY_ = shelfHeight_ = 0;
  }
  out.page = static_cast<std::uint16_t>(pages_.size() - 1);
  out.x = shelfX_;
  out.y = shelfY_;
  shelfX_ += w + kPadding;
  shelfHeight_ = std::max(shelfHeight_, h + kPadding);
  return true;
}

const AtlasGlyph* GlyphAtlas::Get(const FontFace& face, std::uint32_t glyph, float size, std::uint8_t flags) {
  if (!(size > 0) || size > 4096) return nullptr;
  // Sizes become 26.6 fixed point: 12.5 gives 800, and sizes that round to the same 1/64 share one
  // bitmap.
  const Key key{&face, glyph, static_cast<std::int32_t>(std::lround(size * 64)), flags};
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return &it->second;

  FT_Face f = face.ftFace();
  if (FT_Set_Char_Size(f, 0, key.size64, 72, 72) != 0) return nullptr;
  FT_Matrix shear{0x10000, 0x10000 / 5, 0, 0x10000};  // 0.2 slant for synthetic italic
  FT_Set_Transform(f, (flags & kItalic) ? &shear : nullptr, nullptr);
  const bool loaded = FT_Load_Glyph(f, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0;
  // The face is shared, so the slant must not outlast this load, even one that failed.
  FT_Set_Transform(f, nullptr, nullptr);
  if (!loaded) return nullptr;
  if (flags & kSyntheticBold) FT_GlyphSlot_Embolden(f->glyph);
  if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) != 0) return nullptr;

  const FT_Bitmap& bm = f->glyph->bitmap;
  AtlasGlyph out;
  out.width = static_cast<int>(bm.width);
  out.height = static_cast<int>(bm.rows);
  out.left = f->glyph->bitmap_left;
  out.top = f->glyph->bitmap_top;
  if (out.width > 0 && out.height > 0) {
    if (!Place(out.width, out.height, out)) return nullptr;
    AtlasPage& page = pages_[out.page];
    for (int row = 0; row < out.height; ++row) {
      const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
      std::memcpy(&page.pixels[static_cast<std::size_t>(out.y + row) * page.width + out.x], src,
                  static_cast<std::size_t>(out.width));
    }
    ++page.version;
  }
  return &glyphs_.emplace(key, out).first->second;
}

}  // namespace engine::text
