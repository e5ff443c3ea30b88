/*
 * Implements the kernel as a CPU loop that overwrites destination pixels without blending.
 * SheetBlit turns the material's two vectors into pixel rectangles, then takes one of three
 * routes: a row copy for equal sizes that lie inside both textures, a clamped pixel copy for other
 * equal sizes, or a resampling pass through AreaAverage. Missing sources and empty rectangles
 * leave the sheet untouched.
 */
#include "engine/render/sheet_blit.h"

#include <algorithm>
#include <cmath>

#include "engine/render/shader_kernels.h"

namespace engine {
namespace {

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// Scales a normalised (w, h, x, y) vector to whole pixels, rounding to the nearest. For a 256 x
// 128 texture, (0.25, 0.5, 0.5, 0) gives x 128, y 0, w 64, h 64. Without the vector the rectangle
// is the whole texture.
PixelRect RectOf(const Material& m, std::string_view name, int width, int height) {
  auto it = m.vectors.find(name);
  const glm::vec4 v = it == m.vectors.end() ? glm::vec4(1, 1, 0, 0) : it->second;
  return {static_cast<int>(std::lround(v.z * width)), static_cast<int>(std::lround(v.w * height)),
          static_cast<int>(std::lround(v.x * width)), static_cast<int>(std::lround(v.y * height))};
}

const Texture2D* TextureOf(const Material& m, std::string_view name) {
  auto it = m.textureValues.find(name);
  return it == m.textureValues.end() ? nullptr : it->second.get();
}

// The average of source pixels [x0, x1) x [y0, y1) (fractional edges weighted by coverage).
glm::vec4 AreaAverage(const Texture2D& src, const Texture2D* alpha, double x0, double x1, double y0, double y1) {
  glm::dvec4 sum(0.0);
  double weight = 0.0;
  for (int y = static_cast<int>(std::floor(y0)); y < static_cast<int>(std::ceil(y1)); ++y) {
    // The part of this row inside the range: for y0 = 1.5 and y1 = 3, row 1 counts 0.5 and row 2
    // counts 1.
    const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
    for (int x = static_cast<int>(std::floor(x0)); x < static_cast<int>(std::ceil(x1)); ++x) {
      const double wx = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
      // Pixels outside the source repeat its nearest edge, so a rectangle may overhang the
      // texture.
      const int cx = std::clamp(x, 0, src.width() - 1), cy = std::clamp(y, 0, src.height() - 1);
      glm::dvec4 p(src.GetPixel(cx, cy));
      // The mask is read at the source's own pixel coordinates, not stretched to fit; a smaller
      // mask repeats its last column and row.
      if (alpha) p.a = alpha->GetPixel(std::min(cx, alpha->width() - 1), std::min(cy, alpha->height() - 1)).r;
      sum += p * (wx * wy);
      weight += wx * wy;
    }
  }
  return weight > 0 ? glm::vec4(sum / weight) : glm::vec4(0.0f);
}

void SheetBlit(const BlitArgs& args) {
  RenderTexture& dest = args.dest;
  if (args.material.keywords.contains("_Clear")) {
    dest.Clear();
    return;
  }
  const Texture2D* src = args.source;
  if (!src || src->width() <= 0 || src->height() <= 0) return;
  const Texture2D* alpha = args.material.keywords.contains("ENABLE_EXTERNAL_ALPHA")
                               ? TextureOf(args.material, "_AlphaTex")
                               : nullptr;
  // An empty mask has no pixel to clamp to, so the source keeps its own alpha.
  if (alpha && (alpha->width() <= 0 || alpha->height() <= 0)) alpha = nullptr;
  const PixelRect s = RectOf(args.material, "_MainTexOffsetScaling", src->width(), src->height());
  const PixelRect d = RectOf(args.material, "_DestOffsetScaling", dest.width(), dest.height());
  if (s.w <= 0 || s.h <= 0 || d.w <= 0 || d.h <= 0) return;
  const int rowBytes = dest.width() * 4;
  std::uint8_t* out = dest.mutablePixels();
  const bool exact = s.w == d.w && s.h == d.h;
  const bool inside = s.x >= 0 && s.y >= 0 && s.x + s.w <= src->width() && s.y + s.h <= src->height() && d.x >= 0 &&
                      d.y >= 0 && d.x + d.w <= dest.width() && d.y + d.h <= dest.height();
  // An external alpha rules this route out because it replaces one byte in each pixel.
  if (exact && inside && !alpha) {  // rows as they are
    for (int y = 0; y < d.h; ++y) {
      const std::uint8_t* from = src->pixels().data() + (static_cast<std::size_t>(s.y + y) * src->width() + s.x) * 4;
      std::copy_n(from, static_cast<std::size_t>(d.w) * 4,
                  out + static_cast<std::size_t>(d.y + y) * rowBytes + static_cast<std::size_t>(d.x) * 4);
    }
    return;
  }
  for (int y = 0; y < d.h; ++y) {
    const int dy = d.y + y;
    if (dy < 0 || dy >= dest.height()) continue;
    for (int x = 0; x < d.w; ++x) {
      const int dx = d.x + x;
      if (dx < 0 || dx >= dest.width()) continue;
      glm::u8vec4 p;
      if (exact) {
        const int sx = std::clamp(s.x + x, 0, src->width() - 1), sy = std::clamp(s.y + y, 0, src->height() - 1);
        p = src->GetPixel(sx, sy);
        if (alpha) p.a = alpha->GetPixel(std::min(sx, alpha->width() - 1), std::min(sy, alpha->height() - 1)).r;
      } else {
        // Source pixels per destination pixel, chosen separately for each axis. With s.x = 0,
        // shrinking 100 to 40 gives 2.5, and column 1 averages 2.5 to 5. Growing 10 to 40 gives
        // 0.25, and column 5 starts at 1.25, which widens to the single source pixel 1 to 2.
        const double fx = static_cast<double>(s.w) / d.w, fy = static_cast<double>(s.h) / d.h;
        const double x0 = s.x + x * fx, y0 = s.y + y * fy;
        const double x1 = fx >= 1 ? x0 + fx : std::floor(x0) + 1, y1 = fy >= 1 ? y0 + fy : std::floor(y0) + 1;
        // Rounded first because the cast to bytes truncates: 254.6 would otherwise become 254.
        p = glm::u8vec4(glm::round(AreaAverage(*src, alpha, fx >= 1 ? x0 : std::floor(x0), x1,
                                               fy >= 1 ? y0 : std::floor(y0), y1)));
      }
      std::uint8_t* at = out + static_cast<std::size_t>(dy) * rowBytes + static_cast<std::size_t>(dx) * 4;
      at[0] = p.r;
      at[1] = p.g;
      at[2] = p.b;
      at[3] = p.a;
    }
  }
}

}  // namespace

void RegisterSheetBlitKernel() { ShaderKernels::Register(kSheetBlitKernel, &SheetBlit); }

}  // namespace engine
