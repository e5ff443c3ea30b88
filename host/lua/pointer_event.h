#pragma once
// A minimal pointer event for LuaEventTrigger, until the engine's event system provides its
// own pointer event data (the input work moves this type there).
#include <glm/vec2.hpp>

namespace vorlan {

struct PointerEventData {
  int pointerId = 0;
  glm::vec2 position{0.0f};  // screen position of the pointer, pixels
  glm::vec2 delta{0.0f};     // movement since the last event, pixels
  glm::vec2 scrollDelta{0.0f};
  float x() const { return position.x; }
  float y() const { return position.y; }
};

}  // namespace vorlan
