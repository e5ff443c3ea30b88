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
#include <functional>
#include <string_view>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/ui/ui_vertex.h"

namespace engine {

class Camera;
class Graphic;
struct UiRect;

class Canvas : public Behaviour {
 public:
  enum class RenderMode : std::int32_t { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };
  // A graphic of the canvas as the last canvas update saw it: its box on the screen (pixels,
  // y up) and its draw order (later is on top).
  struct CachedGraphic {
    Ref<Graphic> graphic;
    glm::vec2 screenMin{0.0f};
    glm::vec2 screenMax{0.0f};
    int depth = 0;
  };

  int sortingOrder = 0;
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  Ref<Camera> worldCamera;     // the camera of a camera or world canvas
  float planeDistance = 100.0f;  // a camera canvas's distance in front of its camera
  // Vertex data passed to the shaders beyond position, colour and uv0.
  AdditionalCanvasShaderChannels additionalShaderChannels = AdditionalCanvasShaderChannels::None;
  std::string_view TypeName() const override { return "Canvas"; }

  // Listeners told at the start of every canvas update, before layouts and meshes are made
  // (the pre-render notification). Ids start at 1.
  static int AddWillRenderCanvasesListener(std::function<void()> listener);
  static void RemoveWillRenderCanvasesListener(int id);

  // The graphics of this root canvas's tree in draw order, with their screen boxes, from the
  // last canvas update (empty before the first).
  const std::vector<CachedGraphic>& graphicsCache() const { return graphicsCache_; }
  // The camera that sees the canvas: none for an overlay canvas, else its world camera.
  Camera* eventCamera() const;
  // Where a world point of the canvas's tree shows on the screen (pixels, y up).
  glm::vec2 WorldToScreen(const glm::vec3& world) const;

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

 private:
  friend class CanvasUpdate;
  std::vector<CachedGraphic> graphicsCache_;
};

class CanvasUpdate {
 public:
  // One canvas update pass over every live root canvas (what the player runs each frame).
  static void PerformUpdate();
  // The pass for one canvas.
  static void UpdateCanvas(Canvas& canvas);
  // Refreshes the canvas's cache of graphics and their screen boxes (part of UpdateCanvas).
  static void CacheGraphics(Canvas& canvas);
  // Makes the meshes of the canvas's graphics whose vertices are dirty (part of UpdateCanvas).
  static void RebuildGraphics(Canvas& canvas);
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
