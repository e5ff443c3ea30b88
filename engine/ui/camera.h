#pragma once
// A camera: the least the UI needs of it (projection kind and orthographic size).
// Headless: nothing is rendered. Main thread only.
#include <string_view>

#include "engine/core/scene_object.h"

namespace engine {

class Camera : public Behaviour {
 public:
  bool orthographic = true;
  float orthographicSize = 5.0f;  // half the view height in world units
  std::string_view TypeName() const override { return "Camera"; }

  // The first enabled camera whose scene object is tagged "MainCamera"; null when none.
  static Camera* main();
};

}  // namespace engine
