#pragma once
// The 32 collision layers and their names. Layer 0 is "Default"; names of unnamed layers are
// "". Main thread only.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

class LayerMask {
 public:
  static constexpr int kLayerCount = 32;
  static constexpr std::int32_t kEverything = -1;
  // Every layer but "Ignore Raycast" (2): what queries use when given no mask.
  static constexpr std::int32_t kDefaultRaycastLayers = ~(1 << 2);

  // The layer of a name; -1 when no layer has it.
  static int NameToLayer(std::string_view name);
  static const std::string& LayerToName(int layer);
  // Names a layer (0..31); false for other numbers.
  static bool SetLayerName(int layer, std::string_view name);
  // The mask of the named layers; unknown names add nothing.
  static std::int32_t GetMask(std::initializer_list<std::string_view> names);
  static std::int32_t GetMask(std::string_view name) { return GetMask({name}); }
  static bool Contains(std::int32_t mask, int layer) {
    return layer >= 0 && layer < kLayerCount && (static_cast<std::uint32_t>(mask) >> layer & 1u) != 0;
  }
};

}  // namespace engine
