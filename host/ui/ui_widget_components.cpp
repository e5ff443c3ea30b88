/*
 * Ties the type and field names used in scene and template data to the UI component classes and
 * their members. The strings are the keys of that data, so renaming one means changing the data
 * too. Members left out are not loaded: they keep their defaults or are filled at run time.
 */
#include "host/ui/ui_widget_components.h"

#include "engine/content/asset_reference_field.h"
#include "engine/motion/animator.h"
#include "engine/serial/component_registry.h"
#include "engine/ui/button.h"
#include "host/ui/text_widgets.h"
#include "host/ui/ui_outline.h"
#include "host/ui/ui_widgets.h"

namespace vorlan {

void RegisterUiWidgetComponents() {
  engine::RegisterAnimatorComponent();
  auto& registry = engine::ComponentRegistry::Instance();
  registry.Add<UIOutline>("UIOutline")
      .Field("OutlineColor", &UIOutline::OutlineColor)
      .Field("OutlineWidth", &UIOutline::OutlineWidth);
  // m_fDuration is not listed, so it stays 0 until code sets it.
  registry.Add<WarpText>("WarpText")
      .Field("m_tmpTextComponent", &WarpText::m_tmpTextComponent)
      .Custom("m_vertexCurve",
              [](WarpText& w, const rapidjson::Value& v, engine::LoadContext&) {
                // Reads into the member that already holds DefaultCurve(), and hands the reader's
                // result back as the field's.
                return engine::KeyframeCurve::Read(v, w.m_vertexCurve, nullptr);
              })
      .Field("m_fCurveScale", &WarpText::m_fCurveScale)
      .Field("m_bShowLetterByLetter", &WarpText::m_bShowLetterByLetter)
      .Field("m_fFirstLetterDelay", &WarpText::m_fFirstLetterDelay)
      .Field("m_fLetterByLetterDelay", &WarpText::m_fLetterByLetterDelay)
      .Field("m_fOneLetterFadeInDt", &WarpText::m_fOneLetterFadeInDt)
      .Field("m_fTargetOpacity", &WarpText::m_fTargetOpacity);
  registry.Add<ArtText>("ArtText")
      .Field("m_shadowText", &ArtText::m_shadowText)
      .Field("m_contentText", &ArtText::m_contentText)
      .Field("m_shadowWarpText", &ArtText::m_shadowWarpText)
      .Field("m_contentWarpText", &ArtText::m_contentWarpText);
  registry.Add<TextBestFitter>("TextBestFitter")
      .Field("rectTransform", &TextBestFitter::rectTransform)
      .Field("textRectTransform", &TextBestFitter::textRectTransform);
  // No fields: its label, canvas and camera do not come from the data.
  registry.Add<HyperLinkText>("HyperLinkText");
  registry.Add<ButtonAnimator>("ButtonAnimator")
      .Custom("m_controller",
              [](ButtonAnimator& b, const rapidjson::Value& v, engine::LoadContext&) {
                // A controller that cannot be read fails the field and leaves m_controller as it
                // was.
                auto controller = engine::AnimatorController::Read(v, nullptr);
                if (!controller) return false;
                b.m_controller = std::move(controller);
                return true;
              })
      .Field("m_animatorTrans", &ButtonAnimator::m_animatorTrans);
  // m_image is not listed because Awake takes it from the component's own object.
  registry.Add<ETCImage>("ETCImage")
      .Field("m_material", &ETCImage::m_material)
      .Field("m_overrideMaterial", &ETCImage::m_overrideMaterial);
  registry.Add<UIEventInvoker>("UIEventInvoker");
  registry.Add<ButtonSizeFitter>("ButtonSizeFitter")
      .Field("rectTransform", &ButtonSizeFitter::rectTransform)
      .Field("contentRectTransform", &ButtonSizeFitter::contentRectTransform);
  // The cast is unchecked and relies on the method being called only on a component of the type
  // named here.
  engine::UiMethods::Register("UIEventInvoker", "ButtonClicked",
                              [](engine::Component& c) { static_cast<UIEventInvoker&>(c).ButtonClicked(); });
}

}  // namespace vorlan
