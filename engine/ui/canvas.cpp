#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/screen.h"

namespace engine {
namespace {
glm::vec2 ScreenSize() { return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}; }
}  // namespace

float CanvasScaler::ScaleFactorFor(glm::vec2 screenSize) const {
  if (uiScaleMode == ScaleMode::ConstantPixelSize) return constantScaleFactor;
  if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f) return 1.0f;
  const float logWidth = std::log2(screenSize.x / referenceResolution.x);
  const float logHeight = std::log2(screenSize.y / referenceResolution.y);
  const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  return std::exp2(logWidth + (logHeight - logWidth) * match);
}

float CanvasScaler::scaleFactor() const { return ScaleFactorFor(ScreenSize()); }

float Canvas::scaleFactor() const {
  const auto* scaler = sceneObject().GetComponent<CanvasScaler>();
  return scaler && scaler->enabled() ? scaler->scaleFactor() : 1.0f;
}

glm::vec2 Canvas::size() const { return ScreenSize() / scaleFactor(); }

}  // namespace engine
