/*
 * Holds one process-wide table of layer names and searches it to turn names into layer numbers and
 * bit masks.
 */
#include "engine/physics/layers.h"

#include <array>

namespace engine {
namespace {
std::array<std::string, LayerMask::kLayerCount>& Names() {
  static std::array<std::string, LayerMask::kLayerCount> names = [] {
    std::array<std::string, LayerMask::kLayerCount> n;
    n[0] = "Default";
    n[1] = "TransparentFX";
    n[2] = "Ignore Raycast";
    n[4] = "Water";
    n[5] = "UI";
    return n;
  }();
  return names;
}
}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
  // Unnamed layers hold empty strings, so without this an empty name would match the first of
  // them.
  if (name.empty()) return -1;
  const auto& names = Names();
  // The lowest number wins when two layers share a name.
  for (int i = 0; i < kLayerCount; ++i)
    if (names[i] == name) return i;
  return -1;
}

const std::string& LayerMask::LayerToName(int layer) {
  static const std::string none;
  return layer >= 0 && layer < kLayerCount ? Names()[layer] : none;
}

bool LayerMask::SetLayerName(int layer, std::string_view name) {
  if (layer < 0 || layer >= kLayerCount) return false;
  Names()[layer] = name;
  return true;
}

std::int32_t LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  // Unsigned, so that the shift for layer 31 stays well defined. With the starting names, "Water"
  // and "UI" give 16 | 32 = 48.
  std::uint32_t mask = 0;
  for (std::string_view n : names)
    if (const int layer = NameToLayer(n); layer >= 0) mask |= 1u << layer;
  return static_cast<std::int32_t>(mask);
}

}  // namespace engine
