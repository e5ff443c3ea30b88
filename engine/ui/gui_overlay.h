#pragma once
// The per-frame GUI pass: once a frame, after LateUpdate, the overlay forgets the last frame's
// boxes and asks every drawer for this frame's. A window draws them over everything; a headless
// run keeps them for whoever reads them (tests, diagnostics). GUI coordinates are pixels with y
// running down from the top of the screen. Main thread only.
#include <glm/vec4.hpp>

#include <cstddef>
#include <functional>
#include <vector>

namespace engine {

class GuiOverlay {
 public:
  using Drawer = std::function<void()>;
  // Adds a drawer run in every pass of the current player's frames; returns an id for removal.
  static std::size_t AddDrawer(Drawer drawer);
  static void RemoveDrawer(std::size_t id);
  // An empty box (left, top, width, height) for this frame; meant for drawers.
  static void Box(const glm::vec4& leftTopWidthHeight);
  // The boxes of the last pass.
  static const std::vector<glm::vec4>& boxes();
  // One pass over every drawer, outside the frame.
  static void RunPass();
};

}  // namespace engine
