#pragma once
// UI widgets on an 800 x 600 overlay canvas with the real UI font, on a manual clock.
#include <gtest/gtest.h>

#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "fixtures/engine_fixture.h"

namespace vorlan::testing {

class UiWidgetTest : public EngineTest {
 protected:
  UiWidgetTest() { engine::Screen::SetResolution(800, 600); }
  ~UiWidgetTest() override { engine::Screen::SetResolution(1280, 720); }

  // An element of the given size centred on the canvas.
  engine::SceneObject* Element(const char* name, glm::vec2 size = {400.0f, 100.0f}) {
    if (!canvas_) {
      canvas_ = engine::SceneObject::Create("Canvas");
      canvas_->AddComponent<engine::RectTransform>();
      canvas_->AddComponent<engine::Canvas>();
    }
    engine::SceneObject* o = engine::SceneObject::Create(name);
    o->transform().SetParent(&canvas_->transform(), false);
    o->AddComponent<engine::RectTransform>()->sizeDelta = size;
    return o;
  }
  engine::Canvas* canvas() const { return canvas_->GetComponent<engine::Canvas>(); }

 private:
  engine::SceneObject* canvas_ = nullptr;
};

}  // namespace vorlan::testing
