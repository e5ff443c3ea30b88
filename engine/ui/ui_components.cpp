/*
 * Tells the component registry how to fill UI components from JSON descriptions. Each component is
 * added under a name, with plain members bound directly to keys and custom readers where a value
 * needs checking, conversion or a setter. Two templates hold the key lists shared by the layout
 * groups and by the two kinds of rich-text label. The strings are the keys that descriptions use,
 * so changing one changes the format, while a C++ member can be renamed freely if its key stays.
 */
#include "engine/ui/ui_components.h"

#include "engine/serial/component_registry.h"
#include "engine/ui/button.h"
#include "engine/render/render_components.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic_raycaster.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/ui/recycling_view.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "engine/ui/input_field.h"
#include "engine/ui/dropdown.h"

namespace engine {
namespace {

// {"left": .., "right": .., "top": .., "bottom": ..}; missing members stay 0.
bool ReadRectOffset(RectOffset& out, const rapidjson::Value& value) {
  if (!value.IsObject()) return false;
  // Filled separately and copied at the end, so a bad member leaves the caller's offset untouched.
  // {"left": 4} gives 4, 0, 0, 0 and replaces earlier values on the other sides; {"left": 4,
  // "top": "x"} returns false and changes nothing.
  RectOffset r;
  for (auto [name, field] : {std::pair{"left", &r.left}, {"right", &r.right}, {"top", &r.top}, {"bottom", &r.bottom}}) {
    auto it = value.FindMember(name);
    if (it == value.MemberEnd()) continue;
    if (!it->value.IsNumber()) return false;
    *field = it->value.GetFloat();
  }
  out = r;
  return true;
}

// Registers one kind of layout group, so a key added here becomes available to each group type
// that uses the template. The casts make every member pointer belong to Group itself, even where
// the member is declared in a base class.
template <typename Group>
void AddLayoutGroup(ComponentRegistry& registry, const char* name) {
  registry.Add<Group>(name)
      .Custom("padding", [](Group& g, const rapidjson::Value& v, LoadContext&) { return ReadRectOffset(g.padding, v); })
      .Field("spacing", static_cast<float Group::*>(&Group::spacing))
      .Field("childAlignment", static_cast<TextAnchor Group::*>(&Group::childAlignment))
      .Field("childControlWidth", static_cast<bool Group::*>(&Group::childControlWidth))
      .Field("childControlHeight", static_cast<bool Group::*>(&Group::childControlHeight))
      .Field("childForceExpandWidth", static_cast<bool Group::*>(&Group::childForceExpandWidth))
      .Field("childForceExpandHeight", static_cast<bool Group::*>(&Group::childForceExpandHeight));
}

// Works for both labels because the members it binds come from RichTextLabelState, which both
// inherit. A pointer to such a member has the state struct as its class, hence the casts to Label.
// The gradient's colours are not bound here: switching enableVertexGradient on by itself
// multiplies by the default white, which leaves the label's colours as they are.
template <typename Label>
void AddRichTextLabel(ComponentRegistry& registry, const char* name) {
  registry.Add<Label>(name)
      .Field("text", static_cast<std::string Label::*>(&Label::text))
      .Field("fontStyle", static_cast<FontStyles Label::*>(&Label::fontStyle))
      .Field("fontSize", static_cast<float Label::*>(&Label::fontSize))
      .Field("characterSpacing", static_cast<float Label::*>(&Label::characterSpacing))
      .Field("alignment", static_cast<TextAnchor Label::*>(&Label::alignment))
      .Field("enableWordWrapping", static_cast<bool Label::*>(&Label::enableWordWrapping))
      .Field("overflowMode", static_cast<TextOverflowModes Label::*>(&Label::overflowMode))
      .Field("enableAutoSizing", static_cast<bool Label::*>(&Label::enableAutoSizing))
      .Field("fontSizeMin", static_cast<float Label::*>(&Label::fontSizeMin))
      .Field("fontSizeMax", static_cast<float Label::*>(&Label::fontSizeMax))
      .Field("enableVertexGradient", static_cast<bool Label::*>(&Label::enableVertexGradient));
}

}  // namespace

// Call this before loading a description that names any of these components. A new serialized
// member needs a line here, or in the shared template for layout groups and rich-text labels.
void RegisterUiComponents() {
  RegisterRenderComponents();  // the UI's descriptions name cameras
  auto& registry = ComponentRegistry::Instance();
  registry.Add<RectTransform>("RectTransform")
      .Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta);
  // worldCamera is a reference to a camera, the reason the render components are registered first.
  registry.Add<Canvas>("Canvas")
      .Field("sortingOrder", &Canvas::sortingOrder)
      .Field("renderMode", &Canvas::renderMode)
      .Field("worldCamera", &Canvas::worldCamera)
      .Field("planeDistance", &Canvas::planeDistance);
  registry.Add<EventSystem>("EventSystem")
      .Field("firstSelectedGameObject", &EventSystem::firstSelectedGameObject)
      .Field("pixelDragThreshold", &EventSystem::pixelDragThreshold);
  // The key differs from the member's name, so searching for one does not find the other.
  registry.Add<StandaloneInputModule>("StandaloneInputModule")
      .Field("forceModuleActive", &StandaloneInputModule::m_ForceModuleActive);
  registry.Add<GraphicRaycaster>("GraphicRaycaster")
      .Field("ignoreReversedGraphics", &GraphicRaycaster::ignoreReversedGraphics);
  registry.Add<CanvasScaler>("CanvasScaler")
      .Field("uiScaleMode", &CanvasScaler::uiScaleMode)
      .Field("referenceResolution", &CanvasScaler::referenceResolution)
      .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
      .Field("constantScaleFactor", &CanvasScaler::constantScaleFactor)
      .Field("referencePixelsPerUnit", &CanvasScaler::referencePixelsPerUnit);
  // A group's interactable flag reaches beyond the group: Toggle::Click asks
  // CanvasGroup::InteractableAt before it flips, so a toggle can refuse clicks while its own flag
  // is true.
  registry.Add<CanvasGroup>("CanvasGroup")
      .Field("alpha", &CanvasGroup::alpha)
      .Field("interactable", &CanvasGroup::interactable)
      .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
      .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
  // Most of these members are declared in Text and bind directly. color and raycastTarget are
  // inherited, so their pointers are cast to members of Text. A loaded color replaces the black
  // that Text's constructor sets.
  registry.Add<Text>("Text")
      .Field("text", &Text::text)
      .Field("fontSize", &Text::fontSize)
      .Field("fontStyle", &Text::fontStyle)
      .Field("lineSpacing", &Text::lineSpacing)
      .Field("characterSpacing", &Text::characterSpacing)
      .Field("alignment", &Text::alignment)
      .Field("supportRichText", &Text::supportRichText)
      .Field("horizontalOverflow", &Text::horizontalOverflow)
      .Field("verticalOverflow", &Text::verticalOverflow)
      .Field("resizeTextForBestFit", &Text::resizeTextForBestFit)
      .Field("resizeTextMinSize", &Text::resizeTextMinSize)
      .Field("resizeTextMaxSize", &Text::resizeTextMaxSize)
      .Field("color", static_cast<glm::vec4 Text::*>(&Text::color))
      .Field("raycastTarget", static_cast<bool Text::*>(&Text::raycastTarget));
  AddRichTextLabel<RichTextLabel>(registry, "RichTextLabel");
  AddRichTextLabel<RichTextLabel3D>(registry, "RichTextLabel3D");
  registry.Add<Button>("Button")
      .Field("interactable", &Button::interactable)
      .Custom("onClick", [](Button& button, const rapidjson::Value& value, LoadContext& ctx) {
        // The event reads its own list of calls and gets the load context for it; its result
        // decides whether the value was accepted.
        return button.onClick.ReadPersistentCalls(value, ctx);
      });
  registry.Add<Image>("Image")
      .Field("color", static_cast<glm::vec4 Image::*>(&Image::color))
      .Field("raycastTarget", static_cast<bool Image::*>(&Image::raycastTarget))
      .Custom("sprite", &ReadImageSprite)
      .Field("type", &Image::type)
      .Field("preserveAspect", &Image::preserveAspect)
      .Field("fillMethod", &Image::fillMethod)
      .Field("fillOrigin", &Image::fillOrigin)
      .Field("fillClockwise", &Image::fillClockwise)
      .Field("fillCenter", &Image::fillCenter)
      .Custom("fillAmount", [](Image& image, const rapidjson::Value& v, LoadContext&) {
        // Goes through the setter instead of binding a field, so a loaded amount takes the same
        // path as one set by code. Whole numbers pass the check as well as fractions.
        if (!v.IsNumber()) return false;
        image.SetFillAmount(v.GetFloat());
        return true;
      });
  // The member list is not read from here; it fills as toggles join through Toggle::SetGroup.
  registry.Add<ToggleGroup>("ToggleGroup").Field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
  registry.Add<Toggle>("Toggle")
      .Field("interactable", &Toggle::interactable)
      .Custom("isOn", [](Toggle& t, const rapidjson::Value& v, LoadContext&) {
        if (!v.IsBool()) return false;
        // Restoring a saved state is not a user's change, so this toggle's own listeners stay
        // quiet. If it already has a group and is set on, the group's other toggles still turn off
        // and do notify.
        t.SetIsOnWithoutNotify(v.GetBool());
        return true;
      })
      .Custom("onValueChanged", [](Toggle& t, const rapidjson::Value& v, LoadContext& ctx) {
        return t.onValueChanged.ReadPersistentCalls(v, ctx);
      });
  registry.Add<InputField>("InputField")
      .Field("interactable", &InputField::interactable)
      .Field("textComponent", &InputField::textComponent)
      .Custom("characterLimit", [](InputField& f, const rapidjson::Value& v, LoadContext&) {
        // IsUint turns away negative and fractional numbers, so -1 and 2.5 are both refused and
        // the limit stays as it was.
        if (!v.IsUint()) return false;
        f.SetCharacterLimit(v.GetUint());
        return true;
      })
      .Custom("text", [](InputField& f, const rapidjson::Value& v, LoadContext&) {
        if (!v.IsString()) return false;
        f.SetText(v.GetString());
        return true;
      });
  registry.Add<Dropdown>("Dropdown")
      .Field("interactable", &Dropdown::interactable)
      .Field("captionText", &Dropdown::captionText)
      .Custom("options", [](Dropdown& d, const rapidjson::Value& v, LoadContext&) {
        if (!v.IsArray()) return false;
        // Collected first and handed over in one call, so a single entry of the wrong type refuses
        // the whole list: ["A", 3] returns false before the dropdown is touched. An empty array is
        // accepted.
        std::vector<std::string> options;
        for (const auto& o : v.GetArray()) {
          if (!o.IsString()) return false;
          options.emplace_back(o.GetString());
        }
        d.AddOptions(options);
        return true;
      });
  // The range is one key rather than three because minimum, maximum and value depend on each other
  // and have to be applied in a fixed order, which separate keys would not express.
  registry.Add<Slider>("Slider")
      .Field("fillRect", &Slider::fillRect)
      .Field("handleRect", &Slider::handleRect)
      .Field("direction", &Slider::direction)
      .Field("interactable", &Slider::interactable)
      .Custom("range", [](Slider& s, const rapidjson::Value& v, LoadContext&) {
        // [min, max, value] or [min, max, value, wholeNumbers]
        if (!v.IsArray() || v.Size() < 3 || v.Size() > 4 || !v[0].IsNumber() || !v[1].IsNumber() || !v[2].IsNumber())
          return false;
        // The last check before the first setter, so a malformed array leaves the slider
        // unchanged.
        if (v.Size() == 4 && !v[3].IsBool()) return false;
        // The value goes last because each setter clamps the value held at that moment. Reading
        // [10, 20, 15, true] into a new slider (0 to 1, value 0), the minimum moves the value to
        // 1, the maximum moves it to 10, and the last call sets 15. Set first, 15 would have been
        // cut to 1.
        s.SetMinValue(v[0].GetFloat());
        s.SetMaxValue(v[1].GetFloat());
        if (v.Size() == 4) s.SetWholeNumbers(v[3].GetBool());
        s.SetValueWithoutNotify(v[2].GetFloat());
        return true;
      });
  registry.Add<Mask>("Mask").Field("showMaskGraphic", &Mask::showMaskGraphic);
  // Has no keys of its own; it is registered so that descriptions can name it.
  registry.Add<RectMask2D>("RectMask2D");
  // The size keys leave out the Value suffix of their members, and layoutPriority fills priority.
  registry.Add<LayoutElement>("LayoutElement")
      .Field("ignoreLayout", &LayoutElement::ignoreLayout)
      .Field("minWidth", &LayoutElement::minWidthValue)
      .Field("minHeight", &LayoutElement::minHeightValue)
      .Field("preferredWidth", &LayoutElement::preferredWidthValue)
      .Field("preferredHeight", &LayoutElement::preferredHeightValue)
      .Field("flexibleWidth", &LayoutElement::flexibleWidthValue)
      .Field("flexibleHeight", &LayoutElement::flexibleHeightValue)
      .Field("layoutPriority", &LayoutElement::priority);
  AddLayoutGroup<HorizontalLayoutGroup>(registry, "HorizontalLayoutGroup");
  AddLayoutGroup<VerticalLayoutGroup>(registry, "VerticalLayoutGroup");
  registry.Add<ContentSizeFitter>("ContentSizeFitter")
      .Field("horizontalFit", &ContentSizeFitter::horizontalFit)
      .Field("verticalFit", &ContentSizeFitter::verticalFit);
  // These keys bind straight to members, without range checks here, so limits on values such as
  // perLine or decelerationRate are not enforced at this point.
  registry.Add<RecyclingView>("RecyclingView")
      .Field("layout", &RecyclingView::layout)
      .Field("gridScrollsHorizontally", &RecyclingView::gridScrollsHorizontally)
      .Field("perLine", &RecyclingView::perLine)
      .Field("itemSize", &RecyclingView::itemSize)
      .Field("spacing", &RecyclingView::spacing)
      .Field("margin", &RecyclingView::margin)
      .Field("inertia", &RecyclingView::inertia)
      .Field("decelerationRate", &RecyclingView::decelerationRate)
      .Field("elastic", &RecyclingView::elastic)
      .Field("elasticity", &RecyclingView::elasticity)
      .Field("scrollSensitivity", &RecyclingView::scrollSensitivity);
}

}  // namespace engine
