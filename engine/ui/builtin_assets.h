#pragma once
// Text assets and sprites built into the application (under the resources folder), loaded by
// path without extension ("PreInit/Text/game_text_en", "Loading/loading_logo_en") and kept until
// unloaded. A text is "<path>.json", ".txt" or ".bytes" (first found); a sprite is "<path>.png"
// or ".jpg", the whole image, pivot at the centre, 100 pixels per unit. The path stays inside
// the resources folder. Main thread only.
#include <cstddef>
#include <memory>
#include <string_view>

#include "engine/content/assets.h"

namespace engine {

class BuiltinAssets {
 public:
  // Null (one warning) when there is no such file or it cannot be read.
  static std::shared_ptr<TextAsset> LoadText(std::string_view path);
  static std::shared_ptr<Sprite> LoadSprite(std::string_view path);
  // Forgets a loaded asset (a sprite takes its texture along); the next load reads the file again.
  static void Unload(const std::shared_ptr<Asset>& asset);
  static void UnloadAll();
  static std::size_t loadedCount();
};

}  // namespace engine
