/*
 * Keeps the layer names in one list whose positions are the drawing order. SetLayers replaces the
 * whole list, so an index taken before it may no longer fit.
 */
#include "engine/render/sorting_layers.h"

#include <algorithm>
#include <set>

#include "engine/core/log.h"

namespace engine {
namespace {
std::vector<std::string>& Layers() {
  static std::vector<std::string> layers{"Default"};
  return layers;
}
}  // namespace

void SortingLayers::SetLayers(std::vector<std::string> names) {
  if (std::find(names.begin(), names.end(), "Default") == names.end()) names.insert(names.begin(), "Default");
  Layers() = std::move(names);
}

const std::vector<std::string>& SortingLayers::layers() { return Layers(); }

int SortingLayers::IndexOf(std::string_view name) {
  const auto& layers = Layers();
  int defaultIndex = 0;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (layers[i] == name) return static_cast<int>(i);
    // Noted during the search because the caller may place "Default" anywhere: with Back, Default,
    // Front an unknown name gets 1.
    if (layers[i] == "Default") defaultIndex = static_cast<int>(i);
  }
  static std::set<std::string, std::less<>> warned;
  if (warned.find(name) == warned.end()) {
    warned.emplace(name);
    Log::Warning("[Render] unknown sorting layer \"" + std::string(name) + "\" draws on \"Default\"");
  }
  return defaultIndex;
}

}  // namespace engine
