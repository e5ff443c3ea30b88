#include "engine/ui/ui_components.h"

#include "engine/serial/component_registry.h"
#include "engine/ui/button.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace engine {

void RegisterUiComponents() {
  auto& registry = ComponentRegistry::Instance();
  registry.Add<RectTransform>("RectTransform")
      .Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta);
  registry.Add<Canvas>("Canvas").Field("sortingOrder", &Canvas::sortingOrder);
  registry.Add<CanvasScaler>("CanvasScaler")
      .Field("uiScaleMode", &CanvasScaler::uiScaleMode)
      .Field("referenceResolution", &CanvasScaler::referenceResolution)
      .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
      .Field("constantScaleFactor", &CanvasScaler::constantScaleFactor);
  registry.Add<Text>("Text")
      .Field("text", &Text::text)
      .Field("fontSize", &Text::fontSize)
      .Field("color", &Text::color);
  registry.Add<Button>("Button")
      .Field("interactable", &Button::interactable)
      .Custom("onClick", [](Button& button, const rapidjson::Value& value, LoadContext& ctx) {
        return button.onClick.ReadPersistentCalls(value, ctx);
      });
  registry.Add<Image>("Image").Field("color", &Image::color).Custom("sprite", &ReadImageSprite);
  registry.Add<Camera>("Camera")
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize);
}

}  // namespace engine
