#pragma once
// A UI text element: the string it shows and how. Headless: the text is held and inspected,
// not rendered. Main thread only.
#include <glm/glm.hpp>

#include <string>
#include <string_view>

#include "engine/core/scene_object.h"

namespace engine {

class Text : public Behaviour {
 public:
  std::string text;
  int fontSize = 24;
  glm::vec4 color{0.0f, 0.0f, 0.0f, 1.0f};
  std::string_view TypeName() const override { return "Text"; }

  const std::string& GetText() const { return text; }
  void SetText(std::string_view value) { text = value; }
};

}  // namespace engine
