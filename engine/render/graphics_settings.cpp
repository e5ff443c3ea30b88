/*
 * Keeps one process-wide set of keyword names and answers whether a keyword is on, asking the
 * material first and the shared set second.
 */
#include "engine/render/graphics_settings.h"

#include <set>

namespace engine {

namespace {
// Being a function-local static, the set is built on first use, whatever order static objects
// start in.
std::set<std::string, std::less<>>& GlobalKeywords() {
  static std::set<std::string, std::less<>> keywords;
  return keywords;
}
}  // namespace

void GraphicsSettings::SetShaderKeyword(std::string_view keyword, bool enable) {
  auto& keywords = GlobalKeywords();
  if (enable) {
    keywords.emplace(keyword);
  } else if (auto it = keywords.find(keyword); it != keywords.end()) {
    keywords.erase(it);
  }
}

bool GraphicsSettings::IsGlobalKeywordEnabled(std::string_view keyword) { return GlobalKeywords().contains(keyword); }

bool GraphicsSettings::IsKeywordEnabled(const Material& material, std::string_view keyword) {
  return material.IsKeywordEnabled(keyword) || IsGlobalKeywordEnabled(keyword);
}

void GraphicsSettings::ClearGlobalKeywords() { GlobalKeywords().clear(); }

}  // namespace engine
