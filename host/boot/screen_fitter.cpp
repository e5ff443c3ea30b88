/*
 * Sets canvas scalers to a fixed reference height with a width that follows the aspect ratio: 1920
 * by 1080 gives about 1707 by 960.
 */
#include "host/boot/screen_fitter.h"

#include "engine/ui/screen.h"

namespace {
constexpr float kReferenceHeight = 960.0f;
constexpr float kOrthographicSize = 4.8f;
}  // namespace

void ScreenFitter::FitScreen(float ratio, engine::Camera* camera,
                             const std::vector<engine::Ref<engine::CanvasScaler>>& canvasScaler) {
  if (camera) camera->orthographicSize = kOrthographicSize;
  for (const auto& ref : canvasScaler)
    if (engine::CanvasScaler* scaler = ref.Get()) scaler->referenceResolution = {ratio * kReferenceHeight, kReferenceHeight};
}

float ScreenFitter::ScreenRatio() {
  // Converted before dividing, since 1920 / 1080 in integers would be 1.
  return static_cast<float>(engine::Screen::width()) / static_cast<float>(engine::Screen::height());
}

void ScreenFitter::Awake() { FitScreen(ScreenRatio(), mainCamera.Get(), canvasScaler); }
