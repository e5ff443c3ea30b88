#pragma once
// Shaders are CPU kernels registered by name: a material's shader name picks the kernel that
// Graphics::Blit runs over a destination texture. Register at start-up; main thread only.
#include <functional>
#include <string>
#include <string_view>

#include "engine/content/assets.h"
#include "engine/render/render_texture.h"

namespace engine {

struct BlitArgs {
  const Texture2D* source = nullptr;  // may be null
  RenderTexture& dest;
  const Material& material;
};
using ShaderKernel = std::function<void(const BlitArgs&)>;

class ShaderKernels {
 public:
  static void Register(std::string name, ShaderKernel kernel);
  // Null when no kernel has that name.
  static const ShaderKernel* Find(std::string_view name);
};

struct Graphics {
  // Runs the material's kernel from source into dest. False (with an error line) when dest is
  // missing or the material's shader names no kernel.
  static bool Blit(const Texture2D* source, RenderTexture* dest, const Material& material);
  // Copies source into dest, scaled to fit it (nearest pixel).
  static bool Blit(const Texture2D* source, RenderTexture* dest);
};

}  // namespace engine
