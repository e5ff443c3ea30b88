#pragma once
// Shader keywords switched on for every shader at once. A material's kernel asks
// IsKeywordEnabled(material, keyword): on when the material or the global set has it. Unknown
// keywords are kept and do nothing until a kernel reads them. Main thread only.
#include <string>
#include <string_view>

#include "engine/content/assets.h"

namespace engine {

class GraphicsSettings {
 public:
  static void SetShaderKeyword(std::string_view keyword, bool enable);
  static bool IsGlobalKeywordEnabled(std::string_view keyword);
  static bool IsKeywordEnabled(const Material& material, std::string_view keyword);
  static void ClearGlobalKeywords();
};

}  // namespace engine
