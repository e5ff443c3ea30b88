#pragma once
// The UI raycaster on a canvas: the graphics under the pointer, from the canvas's cache of
// screen boxes, topmost first. A graphic counts when it is a raycast target, enabled, not
// culled, not below a canvas group that blocks raycasts, and every raycast filter on it and
// above it accepts the point. World points lie on the graphic's plane. Main thread only.
#include <glm/glm.hpp>

#include <string_view>
#include <vector>

#include "engine/ui/event_system.h"

namespace engine {

class Canvas;
class Graphic;

// A component that can refuse pointer hits on its element and the elements below it.
struct ICanvasRaycastFilter {
  virtual ~ICanvasRaycastFilter() = default;
  virtual bool IsRaycastLocationValid(glm::vec2 screenPoint, Camera* eventCamera) = 0;
};

class GraphicRaycaster : public BaseRaycaster {
 public:
  bool ignoreReversedGraphics = true;
  std::string_view TypeName() const override { return "GraphicRaycaster"; }

  void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results) override;
  Camera* eventCamera() const override;
  int sortOrderPriority() const override;
  int renderOrderPriority() const override;
  Canvas* canvas() const;

  // Whether the point passes the graphic's filters and canvas groups.
  static bool RaycastValid(const Graphic& graphic, glm::vec2 screenPoint, Camera* eventCamera);

 private:
  struct Hit {
    Graphic* graphic;
    int depth;
  };
  std::vector<Hit> hits_;  // reused every raycast
};

}  // namespace engine
