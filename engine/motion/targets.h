#pragma once
// What colour and value tweens drive. UI graphics (images, texts) implement ColorTarget and
// sliders ValueTarget; an implementer that is also an engine object is held by its handle, so
// its tweens end once it is destroyed. Header only: the UI layer includes it without linking
// the tween library.
#include <glm/glm.hpp>

namespace engine {

class ColorTarget {
 public:
  virtual ~ColorTarget() = default;
  virtual glm::vec4 tweenColor() const = 0;
  virtual void SetTweenColor(const glm::vec4& color) = 0;
};

class ValueTarget {
 public:
  virtual ~ValueTarget() = default;
  virtual float tweenValue() const = 0;
  virtual void SetTweenValue(float value) = 0;
};

}  // namespace engine
