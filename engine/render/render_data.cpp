/*
 * Holds the data side of rendering: render texture filling, mesh and renderer bounds, the table of
 * named shader kernels, and the two Blit forms. World bounds come from each renderer's localBounds
 * passed through TransformBounds. One Blit looks its kernel up by the material's shader name and
 * lets it do the work; the other copies pixels itself.
 */
#include <algorithm>
#include <cstring>
#include <map>

#include "engine/core/log.h"
#include "engine/render/mesh.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"
#include "engine/render/shader_kernels.h"

namespace engine {

std::shared_ptr<RenderTexture> RenderTexture::Create(int width, int height, std::string_view name) {
  auto texture = std::make_shared<RenderTexture>();
  texture->Resize(std::max(width, 1), std::max(height, 1));
  texture->SetName(name);
  return texture;
}

void RenderTexture::Clear(glm::u8vec4 rgba) {
  std::uint8_t* p = mutablePixels();
  const std::size_t n = static_cast<std::size_t>(width()) * height();
  if (rgba.r == rgba.g && rgba.g == rgba.b && rgba.b == rgba.a) {  // one byte value: a plain fill
    std::memset(p, rgba.r, n * 4);
    return;
  }
  const std::uint8_t pixel[4] = {rgba.r, rgba.g, rgba.b, rgba.a};
  for (std::size_t i = 0; i < n; ++i) std::memcpy(p + i * 4, pixel, 4);
}

void Mesh::Clear() {
  vertices.clear();
  uv.clear();
  colors.clear();
  triangles.clear();
  bounds_ = {};
}

// Nothing calls this when vertices change, so bounds() describes the vertices as they were at the
// last call.
void Mesh::RecalculateBounds() {
  if (vertices.empty()) {
    bounds_ = {};
    return;
  }
  // Starting from a real vertex rather than zero keeps the origin out of the box when the mesh
  // lies away from it.
  glm::vec3 lo = vertices.front(), hi = vertices.front();
  for (const glm::vec3& v : vertices) {
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
  }
  bounds_ = Bounds::FromMinMax(lo, hi);
}

Bounds TransformBounds(const glm::mat4& m, const Bounds& local) {
  // The centre moves with the matrix; the half size is the sum of the absolute axes.
  const glm::vec3 center(m * glm::vec4(local.center, 1.0f));
  // For example, half sizes (2, 1, 0) turned 90 degrees about z give (0, 2, 0) + (1, 0, 0) = (1,
  // 2, 0).
  const glm::mat3 a(m);
  glm::vec3 extents(0.0f);
  for (int axis = 0; axis < 3; ++axis) extents += glm::abs(a[axis]) * local.extents[axis];
  return {center, extents};
}

Bounds Renderer::bounds() const { return TransformBounds(transform().localToWorldMatrix(), localBounds()); }

Bounds SpriteRenderer::localBounds() const {
  if (!sprite) return {};
  const float ppu = sprite->pixelsPerUnit();
  const glm::vec2 size(sprite->rect().width / ppu, sprite->rect().height / ppu);
  // The pivot is a fraction of the size. A 100 x 50 sprite at 100 pixels per unit with pivot x
  // 0.25 spans x from -0.25 to 0.75; flipped, the pivot becomes 0.75 and the span -0.75 to 0.25.
  glm::vec2 pivot = sprite->pivot();
  if (flipX) pivot.x = 1.0f - pivot.x;
  if (flipY) pivot.y = 1.0f - pivot.y;
  const glm::vec2 lo = -pivot * size;
  return Bounds::FromMinMax({lo, 0.0f}, {lo + size, 0.0f});
}

Bounds SpriteMask::localBounds() const {
  if (!sprite) return {};
  const float ppu = sprite->pixelsPerUnit();
  const glm::vec2 size(sprite->rect().width / ppu, sprite->rect().height / ppu);
  const glm::vec2 lo = -sprite->pivot() * size;
  return Bounds::FromMinMax({lo, 0.0f}, {lo + size, 0.0f});
}

Bounds MeshRenderer::localBounds() const {
  auto* filter = sceneObject().GetComponent<MeshFilter>();
  return filter && filter->mesh ? filter->mesh->bounds() : Bounds{};
}

namespace {
std::map<std::string, ShaderKernel, std::less<>>& Kernels() {
  static std::map<std::string, ShaderKernel, std::less<>> kernels;
  return kernels;
}
}  // namespace

// Registering a name again replaces its kernel.
void ShaderKernels::Register(std::string name, ShaderKernel kernel) { Kernels()[std::move(name)] = std::move(kernel); }

const ShaderKernel* ShaderKernels::Find(std::string_view name) {
  auto it = Kernels().find(name);
  return it == Kernels().end() ? nullptr : &it->second;
}

// A null source is passed on to the kernel; only a missing destination or an unknown shader name
// fails here.
bool Graphics::Blit(const Texture2D* source, RenderTexture* dest, const Material& material) {
  if (!dest) {
    Log::Error("[Render] Blit without a destination");
    return false;
  }
  const ShaderKernel* kernel = ShaderKernels::Find(material.shader);
  if (!kernel) {
    Log::Error("[Render] no shader kernel named \"" + material.shader + "\"");
    return false;
  }
  (*kernel)(BlitArgs{source, *dest, material});
  return true;
}

bool Graphics::Blit(const Texture2D* source, RenderTexture* dest) {
  if (!source || !dest || source->width() <= 0 || source->height() <= 0) return false;
  const std::uint8_t* src = source->pixels().data();
  std::uint8_t* out = dest->mutablePixels();
  for (int y = 0; y < dest->height(); ++y) {
    // Nearest sampling: with 4 source rows and 8 destination rows, row 5 reads 5 * 4 / 8 = 2. The
    // product is taken in 64 bits so large sizes do not overflow.
    const int sy = static_cast<int>(static_cast<long long>(y) * source->height() / dest->height());
    for (int x = 0; x < dest->width(); ++x) {
      const int sx = static_cast<int>(static_cast<long long>(x) * source->width() / dest->width());
      std::copy_n(src + (static_cast<std::size_t>(sy) * source->width() + sx) * 4, 4,
                  out + (static_cast<std::size_t>(y) * dest->width() + x) * 4);
    }
  }
  return true;
}

}  // namespace engine
