#pragma once
// The root of a UI tree and its scaler. Headless: the canvas lays out and is inspected, nothing
// is drawn.
//
// Every frame after the late step the canvas update runs for each live root canvas: it places
// the canvas (its Transform at the screen centre, scaled by the scale factor, so world units
// are screen pixels), runs the queued and the canvas's own layout pass, places every element's
// Transform from its rectangle and marks graphics outside their masks' clip as culled. The
// first canvas enabled under a player installs the update on it. Main thread only.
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
  // Sprite pixels that make one UI unit at a sprite's 100 pixels per unit (the scaler's setting).
  float referencePixelsPerUnit() const;
  // The canvas highest above this one (itself when it is a root canvas).
  Canvas* rootCanvas() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

class CanvasUpdate {
 public:
  // One canvas update pass over every live root canvas (what the player runs each frame).
  static void PerformUpdate();
  // The pass for one canvas.
  static void UpdateCanvas(Canvas& canvas);
};

class CanvasScaler : public Behaviour {
 public:
  enum class ScaleMode : std::int32_t { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };

  ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
  glm::vec2 referenceResolution{800.0f, 600.0f};
  // 0 matches the width, 1 the height, values between blend them (logarithmically).
  float matchWidthOrHeight = 0.0f;
  float constantScaleFactor = 1.0f;
  float referencePixelsPerUnit = 100.0f;
  std::string_view TypeName() const override { return "CanvasScaler"; }

  // Screen pixels per UI unit for a screen of the given size.
  float ScaleFactorFor(glm::vec2 screenSize) const;
  // Screen pixels per UI unit for the current screen.
  float scaleFactor() const;
};

}  // namespace engine
