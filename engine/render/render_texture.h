#pragma once
// A render texture: CPU RGBA pixels (rows from the top, as textures) that kernels draw into.
// Headless: nothing reaches a GPU. Main thread only.
#include <memory>
#include <string_view>

#include "engine/content/assets.h"

namespace engine {

class RenderTexture : public Texture2D {
 public:
  // A cleared (transparent black) texture of that size; sizes below 1 are raised to 1.
  static std::shared_ptr<RenderTexture> Create(int width, int height, std::string_view name = {});
  // Frees the pixels; IsCreated() is false until Resize or Create.
  void Release() { Resize(0, 0); }
  bool IsCreated() const { return width() > 0 && height() > 0; }
  void Clear(glm::u8vec4 rgba = {0, 0, 0, 0});
};

}  // namespace engine
