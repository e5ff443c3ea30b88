#pragma once
// The ordered sorting layers renderers name by `sortingLayerName`: a renderer on a later layer
// draws over one on an earlier layer, whatever their orders. "Default" is always a layer; a
// name that is not a layer draws on "Default" (with one warning per name). Main thread only.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SortingLayers {
 public:
  // Sets the layers from back to front; "Default" is added at the front when missing.
  static void SetLayers(std::vector<std::string> names);
  static const std::vector<std::string>& layers();
  // The layer's place from the back (0 is drawn first).
  static int IndexOf(std::string_view name);
};

}  // namespace engine
