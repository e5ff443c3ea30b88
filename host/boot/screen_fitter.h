#pragma once
// Lays the UI out for a height of 960 units at the screen's aspect ratio. Main thread only.
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"

class ScreenFitter : public engine::Behaviour {
 public:
  engine::Ref<engine::Camera> mainCamera;                   // optional
  std::vector<engine::Ref<engine::CanvasScaler>> canvasScaler;
  std::string_view TypeName() const override { return "ScreenFitter"; }

  // With a camera, sets its orthographic size to 4.8; gives every live scaler the reference
  // resolution (ratio * 960, 960).
  static void FitScreen(float ratio, engine::Camera* camera, const std::vector<engine::Ref<engine::CanvasScaler>>& canvasScaler);
  // Screen width divided by screen height.
  static float ScreenRatio();

 protected:
  // Fits the screen with its own camera and scalers on creation.
  void Awake() override;
};
