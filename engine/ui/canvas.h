#pragma once
// The root of a UI tree and its scaler. Headless: the canvas lays out and is inspected, nothing
// is drawn. Main thread only.
#include <glm/glm.hpp>

#include <cstdint>
#include <string_view>

#include "engine/core/scene_object.h"

namespace engine {

class Canvas : public Behaviour {
 public:
  int sortingOrder = 0;
  std::string_view TypeName() const override { return "Canvas"; }

  // The canvas's size in UI units: the screen size divided by the scale factor of the
  // CanvasScaler on the same object (1 without one).
  glm::vec2 size() const;
  float scaleFactor() const;
};

class CanvasScaler : public Behaviour {
 public:
  enum class ScaleMode : std::int32_t { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };

  ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
  glm::vec2 referenceResolution{800.0f, 600.0f};
  // 0 matches the width, 1 the height, values between blend them (logarithmically).
  float matchWidthOrHeight = 0.0f;
  float constantScaleFactor = 1.0f;
  std::string_view TypeName() const override { return "CanvasScaler"; }

  // Screen pixels per UI unit for a screen of the given size.
  float ScaleFactorFor(glm::vec2 screenSize) const;
  // Screen pixels per UI unit for the current screen.
  float scaleFactor() const;
};

}  // namespace engine
