/*
 * Makes the engine's UI components, layout helpers, rich-text fonts and gradients reachable from
 * Lua under names beginning with "Engine.". Small adapter functions reshape engine values into
 * what a script can take, such as tuples of floats, numbers for enumerations and optionals for
 * things that may be unset. Kind and RichTextKind build on each other to add the members that
 * several classes share. RegisterUiLuaClasses then attaches the adapters as template arguments, so
 * an adapter's signature decides what a script passes and gets back. Nothing is stored here: calls
 * work directly on the engine object.
 */
#include "host/lua/lua_ui.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include "engine/core/log.h"

#include "engine/core/application.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/screen.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "host/content/lua_atlas.h"
#include "host/lua/bridge/bridge.h"

namespace vorlan {
namespace {

using Pair = std::tuple<float, float>;
// Two-part values are registered as Get and Set methods rather than properties, because their
// setters need two numbers while a Lua property assignment carries one value.
Pair Of(glm::vec2 v) { return {v.x, v.y}; }

// T.Get(sceneObject): the component of that kind on the object, or nil; T.Add(sceneObject).
template <typename T>
T* GetUi(engine::SceneObject& o) {
  return o.GetComponent<T>();
}
template <typename T>
T* AddUi(engine::SceneObject& o) {
  return o.AddComponent<T>();
}

// Engine.RectTransform
Pair AnchorMin(const engine::RectTransform& r) { return Of(r.anchorMin); }
// Both axes are written together, as in the other two-number setters. A script that wants to
// change only x has to read the pair first and pass the old y back.
void SetAnchorMin(engine::RectTransform& r, float x, float y) { r.anchorMin = {x, y}; }
Pair AnchorMax(const engine::RectTransform& r) { return Of(r.anchorMax); }
void SetAnchorMax(engine::RectTransform& r, float x, float y) { r.anchorMax = {x, y}; }
Pair Pivot(const engine::RectTransform& r) { return Of(r.pivot); }
void SetPivot(engine::RectTransform& r, float x, float y) { r.pivot = {x, y}; }
Pair AnchoredPosition(const engine::RectTransform& r) { return Of(r.anchoredPosition); }
void SetAnchoredPosition(engine::RectTransform& r, float x, float y) { r.anchoredPosition = {x, y}; }
Pair SizeDelta(const engine::RectTransform& r) { return Of(r.sizeDelta); }
void SetSizeDelta(engine::RectTransform& r, float x, float y) { r.sizeDelta = {x, y}; }
std::tuple<float, float, float, float> RectOf(const engine::RectTransform& r) {
  // The result is a corner and a size, not two corners: min (-50, -10) with size (100, 20) gives
  // -50, -10, 100, 20, so the right edge is -50 + 100 = 50.
  const engine::UiRect rect = r.rect();
  return {rect.min.x, rect.min.y, rect.size.x, rect.size.y};
}
std::tuple<float, float, float, float> WorldRectOf(const engine::RectTransform& r) {
  // Keeps the order used by RectOf, so a script can unpack both results the same way.
  const engine::UiRect rect = r.worldRect();
  return {rect.min.x, rect.min.y, rect.size.x, rect.size.y};
}
void SetSizeAlong(engine::RectTransform& r, int axis, float size) {
  // Only 1 selects the vertical axis. 0 and every other number, such as 2 or -1, fall through to
  // horizontal instead of raising an error.
  r.SetSizeWithCurrentAnchors(axis == 1 ? engine::RectTransform::Axis::Vertical : engine::RectTransform::Axis::Horizontal,
                              size);
}

// Engine.Canvas, Engine.CanvasScaler
Pair CanvasSize(const engine::Canvas& c) { return Of(c.size()); }
Pair ReferenceResolution(const engine::CanvasScaler& s) { return Of(s.referenceResolution); }
void SetReferenceResolution(engine::CanvasScaler& s, float x, float y) { s.referenceResolution = {x, y}; }

// Engine.Graphic
std::tuple<float, float, float, float> GraphicColor(const engine::Graphic& g) {
  return {g.color.r, g.color.g, g.color.b, g.color.a};
}
// The green parameter is called gr because g is already the graphic. All four channels are
// replaced, so a fade has to pass the current r, g and b along with the new alpha.
void SetGraphicColor(engine::Graphic& g, float r, float gr, float b, float a) { g.color = {r, gr, b, a}; }
bool RaycastTarget(const engine::Graphic& g) { return g.raycastTarget; }
void SetRaycastTarget(engine::Graphic& g, bool on) { g.raycastTarget = on; }

// Engine.Image
LuaSprite ImageSprite(const engine::Image& i) { return LuaSprite{i.sprite()}; }
void SetImageSprite(engine::Image& i, const LuaSprite& s) { i.SetSprite(s.sprite); }
// The sprite setter takes a LuaSprite by reference, so removing the sprite has its own function
// that hands null to SetSprite.
void ClearImageSprite(engine::Image& i) { i.SetSprite(nullptr); }

// Engine.Text
const std::string& TextOf(const engine::Text& t) { return t.text; }
// Uses the engine's SetText and does not assign the text field that TextOf reads, so whatever
// SetText does besides storing the string also happens for script changes.
void SetTextOf(engine::Text& t, std::string_view s) { t.SetText(s); }
// Taken from the length of the shown layout's line list, with the unsigned size turned into a
// signed integer for the script.
std::int64_t LineCount(const engine::Text& t) { return static_cast<std::int64_t>(t.shownLayout().lines().size()); }
// A separate figure from LineCount: it is the engine's own visible count, not the length of the
// line list.
std::int64_t VisibleLineCount(const engine::Text& t) { return static_cast<std::int64_t>(t.visibleLineCount()); }
float TextPreferredWidth(const engine::Text& t) { return t.preferredWidth(); }
float TextPreferredHeight(const engine::Text& t) { return t.preferredHeight(); }

// Engine.Slider
void AddSliderListener(engine::Slider& s, lua::LuaFunction f) {
  // The Lua function is moved into the closure, so the slider's listener keeps it alive after this
  // call returns. The script gets no handle back, which leaves RemoveAllListeners as the
  // registered way to detach it. Calls go through CallLogged with the new value as the only
  // argument.
  s.AddValueChangedListener([f = std::move(f)](float v) { f.CallLogged(v); });
}
engine::RectTransform* FillRect(const engine::Slider& s) { return s.fillRect.Get(); }
void SetFillRect(engine::Slider& s, engine::RectTransform* r) {
  // The reference must be stored before UpdateVisuals runs, or the slider would lay out its
  // previous rectangle. Assigning the field alone would skip that refresh.
  s.fillRect = r;
  s.UpdateVisuals();
}
engine::RectTransform* HandleRect(const engine::Slider& s) { return s.handleRect.Get(); }
void SetHandleRect(engine::Slider& s, engine::RectTransform* r) {
  // Same order as in SetFillRect: store first, then refresh.
  s.handleRect = r;
  s.UpdateVisuals();
}

// Layout groups
void SetPadding(engine::HorizontalOrVerticalLayoutGroup& g, float left, float right, float top, float bottom) {
  // The four numbers are matched by position, so reordering the parameters would still compile.
  // SetPadding(10, 20, 5, 0) from a script means left 10, right 20, top 5, bottom 0.
  g.padding = {left, right, top, bottom};
}
float Spacing(const engine::HorizontalOrVerticalLayoutGroup& g) { return g.spacing; }
// Only the field is written; no rebuild is requested here. A script that needs one can ask for it
// through Engine.LayoutRebuilder.
void SetSpacing(engine::HorizontalOrVerticalLayoutGroup& g, float s) { g.spacing = s; }
engine::TextAnchor ChildAlignment(const engine::HorizontalOrVerticalLayoutGroup& g) { return g.childAlignment; }
void SetChildAlignment(engine::HorizontalOrVerticalLayoutGroup& g, engine::TextAnchor a) { g.childAlignment = a; }
// control width, control height, expand width, expand height
void SetChildControl(engine::HorizontalOrVerticalLayoutGroup& g, bool width, bool height) {
  // Both flags are overwritten on each call, so a caller that wants to change one must also supply
  // the value the other should keep.
  g.childControlWidth = width;
  g.childControlHeight = height;
}
void SetChildForceExpand(engine::HorizontalOrVerticalLayoutGroup& g, bool width, bool height) {
  g.childForceExpandWidth = width;
  g.childForceExpandHeight = height;
}

// Engine.LayoutRebuilder
void RebuildNow(engine::RectTransform& r) { engine::LayoutRebuilder::ForceRebuildLayoutImmediate(r); }
void MarkForRebuild(engine::RectTransform& r) { engine::LayoutRebuilder::MarkLayoutForRebuild(r); }

// Engine.Application
std::string_view SystemLanguageName() {
  // Takes two steps, from the current language to its name, so scripts compare strings and need no
  // language enumeration. The view is passed through unowned, so the text behind it has to outlive
  // this call.
  return engine::Application::SystemLanguageName(engine::Application::systemLanguage());
}

// Starts the registration of a component class T with base B and returns the builder, so the
// caller can chain its own members. GetUi and AddUi are instantiated per T, which makes Get on
// Engine.Image look for an Image and on Engine.Text for a Text. T should be a type that
// AddComponent can create; classes registered through env.Class directly get no Get or Add of
// their own.
template <typename T, typename B>
auto Kind(lua::LuaEnv& env, const char* name) {
  auto builder = env.Class<T>(name);
  builder.template Base<B>().template StaticMethod<&GetUi<T>>("Get").template StaticMethod<&AddUi<T>>("Add");
  return builder;
}

// Engine.RichTextLabel, Engine.RichTextLabel3D: the assets read by name (nothing when unset).
template <typename L>
std::optional<std::string> LabelFontName(const L& l) {
  // The font pointer is tested before use, since a label may have none, for instance after
  // ClearFont. The name is copied into the optional, so the result does not depend on the font
  // staying set.
  return l.font ? std::optional<std::string>(l.font->name()) : std::nullopt;
}
template <typename L>
std::optional<std::string> LabelMaterialShader(const L& l) {
  // The same test as for the font name: without a shared material there is no shader to name, and
  // the optional stays empty.
  return l.fontSharedMaterial ? std::optional<std::string>(l.fontSharedMaterial->shader) : std::nullopt;
}
template <typename L>
std::string LabelText(const L& l) { return l.text; }
// The string arrives by value and is moved into the label, which avoids a second copy. This
// assigns the field directly, unlike Engine.Text, whose text property calls SetText.
template <typename L>
void SetLabelText(L& l, std::string text) { l.text = std::move(text); }
template <typename L>
std::int32_t LabelStyle(const L& l) { return static_cast<std::int32_t>(l.fontStyle); }
template <typename L>
void SetLabelStyle(L& l, std::int32_t style) { l.fontStyle = static_cast<engine::FontStyles>(style); }
// No clamp here, unlike alignment and overflow, because styles can be added together: Bold 1 plus
// Underline 4 gives 5, which is not itself a listed value.
template <typename L>
float LabelSize(const L& l) { return l.fontSize; }
template <typename L>
void SetLabelSize(L& l, float size) { l.fontSize = size; }
template <typename L>
float LabelSpacing(const L& l) { return l.characterSpacing; }
template <typename L>
void SetLabelSpacing(L& l, float spacing) { l.characterSpacing = spacing; }
// The layout settings both kinds of label hold, read and written as they are (enums as numbers).
template <typename L, typename V, V engine::RichTextLabelState::*M>
V GetState(const L& l) {
  // M is a pointer to a member of RichTextLabelState, fixed at compile time, so one template
  // serves many settings. With M set to &S::fontSizeMin this line reads l.fontSizeMin. It works
  // for both label classes because the member belongs to the state type they share.
  return l.*M;
}
// V must be exactly the member's type, as M is declared with it; a float setting registered with
// bool would not compile. The value is stored without a range check.
template <typename L, typename V, V engine::RichTextLabelState::*M>
void SetState(L& l, V v) {
  l.*M = v;
}
template <typename L>
std::int32_t LabelAlignment(const L& l) { return static_cast<std::int32_t>(l.alignment); }
// Numbers outside the enumeration are pulled to its nearest end before the cast: -1 becomes 0
// (UpperLeft) and 12 becomes 8 (LowerRight). The bounds have to follow the Engine.TextAnchor table
// if that grows.
template <typename L>
void SetLabelAlignment(L& l, std::int32_t v) { l.alignment = static_cast<engine::TextAnchor>(std::clamp(v, 0, 8)); }
template <typename L>
std::int32_t LabelOverflow(const L& l) { return static_cast<std::int32_t>(l.overflowMode); }
// Clamped like the alignment, to the three values of Engine.TextOverflowModes: 5 becomes 2
// (Truncate).
template <typename L>
void SetLabelOverflow(L& l, std::int32_t v) { l.overflowMode = static_cast<engine::TextOverflowModes>(std::clamp(v, 0, 2)); }
// Returns a copy. A script that changes a corner of the result has changed only that copy and must
// hand it back through SetColorGradient for the label to take it.
template <typename L>
engine::VertexGradient LabelGradient(const L& l) { return l.colorGradient; }
// Stores the colours only. Whether the gradient is used is the separate enableVertexGradient
// setting, which is left as it was.
template <typename L>
void SetLabelGradient(L& l, const engine::VertexGradient& g) { l.colorGradient = g; }
template <typename L>
void SetLabelFont(L& l, const LuaRichTextFont& f) { l.font = f.font; }
// SetLabelFont takes a font object by reference and so cannot express "no font"; this is the
// counterpart that unsets it, after which fontName has no value.
template <typename L>
void ClearLabelFont(L& l) { l.font = nullptr; }

// Adds the members common to the flat and the 3D label on top of Kind, so the two script classes
// cannot drift apart. A setting added here appears on both, and therefore has to exist on both C++
// types. The builder is returned for members that only one of them has.
template <typename L, typename B>
auto RichTextKind(lua::LuaEnv& env, const char* name) {
  using S = engine::RichTextLabelState;
  // A Property given one function can be read but not assigned, as with fontName and
  // materialShader; the font itself is changed through SetFont and ClearFont.
  return Kind<L, B>(env, name)
      .template Property<&LabelText<L>, &SetLabelText<L>>("text")
      .template Property<&LabelStyle<L>, &SetLabelStyle<L>>("fontStyle")
      .template Property<&LabelSize<L>, &SetLabelSize<L>>("fontSize")
      .template Property<&LabelSpacing<L>, &SetLabelSpacing<L>>("characterSpacing")
      .template Property<&LabelFontName<L>>("fontName")
      .template Property<&LabelMaterialShader<L>>("materialShader")
      .template Method<&SetLabelFont<L>>("SetFont")
      .template Method<&ClearLabelFont<L>>("ClearFont")
      .template Property<&LabelAlignment<L>, &SetLabelAlignment<L>>("alignment")
      .template Property<&LabelOverflow<L>, &SetLabelOverflow<L>>("overflowMode")
      .template Property<&GetState<L, bool, &S::enableWordWrapping>, &SetState<L, bool, &S::enableWordWrapping>>(
          "enableWordWrapping")
      .template Property<&GetState<L, bool, &S::enableAutoSizing>, &SetState<L, bool, &S::enableAutoSizing>>(
          "enableAutoSizing")
      .template Property<&GetState<L, float, &S::fontSizeMin>, &SetState<L, float, &S::fontSizeMin>>("fontSizeMin")
      .template Property<&GetState<L, float, &S::fontSizeMax>, &SetState<L, float, &S::fontSizeMax>>("fontSizeMax")
      .template Property<&GetState<L, bool, &S::enableVertexGradient>, &SetState<L, bool, &S::enableVertexGradient>>(
          "enableVertexGradient")
      .template Method<&LabelGradient<L>>("GetColorGradient")
      .template Method<&SetLabelGradient<L>>("SetColorGradient");
}

// Engine.RichTextFont: a font asset made from its descriptor (nil with the reason logged when it
// is malformed).
std::optional<LuaRichTextFont> FontFromDescriptor(std::string_view json) {
  std::string error;
  auto font = engine::ParseRichTextFontDescriptor(json, &error);
  // Bad input does not raise a Lua error: the parser's reason goes to the log and the script gets
  // an empty result, which it should test before use. Because of this early return, a
  // LuaRichTextFont made here holds a non-null font.
  if (!font) {
    engine::Log::Warning("[UI] rich-text font descriptor refused: " + error);
    return std::nullopt;
  }
  return LuaRichTextFont{std::move(font)};
}
// Dereferences the font without a test, as the other font getters do. They rely on
// FontFromDescriptor having refused a null one, so another way of making a LuaRichTextFont has to
// keep that rule.
const std::string& FontFamily(const LuaRichTextFont& f) { return f.font->familyName; }
float FontPointSize(const LuaRichTextFont& f) { return f.font->pointSize; }
// A font may come without an outline part. The file is then an empty string, not nil.
std::string FontFile(const LuaRichTextFont& f) { return f.font->outline ? f.font->outline->file : std::string(); }
std::vector<std::string> FontFallbacks(const LuaRichTextFont& f) {
  // Also copes with a missing outline, giving an empty list, so a script can loop over the result
  // without a check.
  return f.font->outline ? f.font->outline->fallbacks : std::vector<std::string>{};
}

// Engine.VertexGradient: corners as r, g, b, a.
using Rgba = std::tuple<float, float, float, float>;
// One template covers the four corners, with M naming the corner:
// Corner<&engine::VertexGradient::topLeft> reads g.topLeft. A corner that is opaque red comes back
// as 1, 0, 0, 1.
template <glm::vec4 engine::VertexGradient::*M>
Rgba Corner(const engine::VertexGradient& g) {
  const glm::vec4& c = g.*M;
  return {c.r, c.g, c.b, c.a};
}
template <glm::vec4 engine::VertexGradient::*M>
void SetCorner(engine::VertexGradient& g, float r, float gr, float b, float a) {
  // Replaces the whole colour, alpha included, so the caller passes all four channels even to
  // change one.
  g.*M = {r, gr, b, a};
}

// Engine.RichTextLabel's layout results.
int LabelLineCount(const engine::RichTextLabel& l) { return l.textInfo().lineCount; }
// The counts, the shown size and the truncated flag come from textInfo(), the label's layout
// result, whereas the preferred sizes are asked of the label itself.
int LabelCharacterCount(const engine::RichTextLabel& l) { return l.textInfo().characterCount(); }
float LabelShownSize(const engine::RichTextLabel& l) { return l.textInfo().shownFontSize; }
bool LabelTruncated(const engine::RichTextLabel& l) { return l.textInfo().truncated; }
float LabelPreferredWidth(const engine::RichTextLabel& l) { return l.preferredWidth(); }
float LabelPreferredHeight(const engine::RichTextLabel& l) { return l.preferredHeight(); }

}  // namespace

// Each statement registers one script class or enumeration. Classes that serve as a base for
// others here, Engine.Graphic and Engine.HorizontalOrVerticalLayoutGroup, come before the classes
// built on them; keep that order when adding more. The strings are the names scripts use, so
// changing one breaks the scripts that refer to it.
void RegisterUiLuaClasses(lua::LuaEnv& env) {
  Kind<engine::RectTransform, engine::Component>(env, "Engine.RectTransform")
      .Method<&AnchorMin>("GetAnchorMin")
      .Method<&SetAnchorMin>("SetAnchorMin")
      .Method<&AnchorMax>("GetAnchorMax")
      .Method<&SetAnchorMax>("SetAnchorMax")
      .Method<&Pivot>("GetPivot")
      .Method<&SetPivot>("SetPivot")
      .Method<&AnchoredPosition>("GetAnchoredPosition")
      .Method<&SetAnchoredPosition>("SetAnchoredPosition")
      .Method<&SizeDelta>("GetSizeDelta")
      .Method<&SetSizeDelta>("SetSizeDelta")
      .Method<&RectOf>("GetRect")
      .Method<&WorldRectOf>("GetWorldRect")
      .Method<&SetSizeAlong>("SetSizeWithCurrentAnchors")
      .Method<&engine::RectTransform::StretchToParent>("StretchToParent");
  // sortingOrder is a plain field that scripts may write, while scaleFactor has a getter only.
  Kind<engine::Canvas, engine::Behaviour>(env, "Engine.Canvas")
      .Field<&engine::Canvas::sortingOrder>("sortingOrder")
      .Property<&engine::Canvas::scaleFactor>("scaleFactor")
      .Method<&CanvasSize>("GetSize");
  // The ScaleMode numbers stand for the engine's uiScaleMode values, so both sides have to change
  // together. The same holds for the other enumeration tables below.
  Kind<engine::CanvasScaler, engine::Behaviour>(env, "Engine.CanvasScaler")
      .Field<&engine::CanvasScaler::uiScaleMode>("uiScaleMode")
      .Field<&engine::CanvasScaler::matchWidthOrHeight>("matchWidthOrHeight")
      .Field<&engine::CanvasScaler::constantScaleFactor>("constantScaleFactor")
      .Field<&engine::CanvasScaler::referencePixelsPerUnit>("referencePixelsPerUnit")
      .Method<&ReferenceResolution>("GetReferenceResolution")
      .Method<&SetReferenceResolution>("SetReferenceResolution")
      .Enum("ScaleMode", {{"ConstantPixelSize", 0}, {"ScaleWithScreenSize", 1}});
  Kind<engine::CanvasGroup, engine::Behaviour>(env, "Engine.CanvasGroup")
      .Field<&engine::CanvasGroup::alpha>("alpha")
      .Field<&engine::CanvasGroup::interactable>("interactable")
      .Field<&engine::CanvasGroup::blocksRaycasts>("blocksRaycasts")
      .Field<&engine::CanvasGroup::ignoreParentGroups>("ignoreParentGroups");
  // Registered without Kind, so this class offers no Get or Add itself; those come with
  // Engine.Image, Engine.Text and Engine.RichTextLabel, which inherit the colour and raycast
  // members from here.
  env.Class<engine::Graphic>("Engine.Graphic")
      .Base<engine::Behaviour>()
      .Method<&GraphicColor>("GetColor")
      .Method<&SetGraphicColor>("SetColor")
      .Property<&RaycastTarget, &SetRaycastTarget>("raycastTarget")
      .Property<&engine::Graphic::culled>("culled")
      .Property<&engine::Graphic::inheritedAlpha>("inheritedAlpha");
  // fillAmount is assigned through SetFillAmount, while the other fill settings are written
  // straight to their fields.
  Kind<engine::Image, engine::Graphic>(env, "Engine.Image")
      .Field<&engine::Image::type>("type")
      .Field<&engine::Image::preserveAspect>("preserveAspect")
      .Field<&engine::Image::fillMethod>("fillMethod")
      .Field<&engine::Image::fillOrigin>("fillOrigin")
      .Field<&engine::Image::fillClockwise>("fillClockwise")
      .Property<&engine::Image::fillAmount, &engine::Image::SetFillAmount>("fillAmount")
      .Property<&ImageSprite, &SetImageSprite>("sprite")
      .Method<&ClearImageSprite>("ClearSprite")
      .Method<&engine::Image::SetNativeSize>("SetNativeSize")
      .Enum("Type", {{"Simple", 0}, {"Sliced", 1}, {"Tiled", 2}, {"Filled", 3}})
      .Enum("FillMethod", {{"Horizontal", 0}, {"Vertical", 1}, {"Radial90", 2}, {"Radial180", 3}, {"Radial360", 4}});
  // Sizes, line counts and the shown font size are results of layout, so they are registered with
  // a getter only.
  Kind<engine::Text, engine::Graphic>(env, "Engine.Text")
      .Property<&TextOf, &SetTextOf>("text")
      .Field<&engine::Text::fontSize>("fontSize")
      .Field<&engine::Text::fontStyle>("fontStyle")
      .Field<&engine::Text::lineSpacing>("lineSpacing")
      .Field<&engine::Text::characterSpacing>("characterSpacing")
      .Field<&engine::Text::alignment>("alignment")
      .Field<&engine::Text::supportRichText>("supportRichText")
      .Field<&engine::Text::horizontalOverflow>("horizontalOverflow")
      .Field<&engine::Text::verticalOverflow>("verticalOverflow")
      .Field<&engine::Text::resizeTextForBestFit>("resizeTextForBestFit")
      .Field<&engine::Text::resizeTextMinSize>("resizeTextMinSize")
      .Field<&engine::Text::resizeTextMaxSize>("resizeTextMaxSize")
      .Property<&TextPreferredWidth>("preferredWidth")
      .Property<&TextPreferredHeight>("preferredHeight")
      .Property<&engine::Text::shownFontSize>("shownFontSize")
      .Property<&LineCount>("lineCount")
      .Property<&VisibleLineCount>("visibleLineCount")
      .Enum("FontStyle", {{"Normal", 0}, {"Bold", 1}, {"Italic", 2}, {"BoldAndItalic", 3}})
      .Enum("HorizontalWrapMode", {{"Wrap", 0}, {"Overflow", 1}})
      .Enum("VerticalWrapMode", {{"Truncate", 0}, {"Overflow", 1}});
  // No constructor is registered, which leaves FromDescriptor as the way this class offers to make
  // a font, and so keeps the non-null rule the getters depend on.
  env.Class<LuaRichTextFont>("Engine.RichTextFont")
      .StaticMethod<&FontFromDescriptor>("FromDescriptor")
      .Property<&FontFamily>("familyName")
      .Property<&FontPointSize>("pointSize")
      .Property<&FontFile>("file")
      .Method<&FontFallbacks>("GetFallbacks");
  // This one does have a constructor: a script creates a gradient, sets its corners one by one and
  // then passes it to a label's SetColorGradient.
  env.Class<engine::VertexGradient>("Engine.VertexGradient")
      .Constructor<>()
      .Method<&Corner<&engine::VertexGradient::topLeft>>("GetTopLeft")
      .Method<&SetCorner<&engine::VertexGradient::topLeft>>("SetTopLeft")
      .Method<&Corner<&engine::VertexGradient::topRight>>("GetTopRight")
      .Method<&SetCorner<&engine::VertexGradient::topRight>>("SetTopRight")
      .Method<&Corner<&engine::VertexGradient::bottomLeft>>("GetBottomLeft")
      .Method<&SetCorner<&engine::VertexGradient::bottomLeft>>("SetBottomLeft")
      .Method<&Corner<&engine::VertexGradient::bottomRight>>("GetBottomRight")
      .Method<&SetCorner<&engine::VertexGradient::bottomRight>>("SetBottomRight");
  // Adds what the flat label has beyond the shared members: SetText, a forced mesh update and the
  // layout results.
  RichTextKind<engine::RichTextLabel, engine::Graphic>(env, "Engine.RichTextLabel")
      .Method<&engine::RichTextLabel::SetText>("SetText")
      .Method<&engine::RichTextLabel::ForceMeshUpdate>("ForceMeshUpdate")
      .Property<&LabelPreferredWidth>("preferredWidth")
      .Property<&LabelPreferredHeight>("preferredHeight")
      .Property<&LabelLineCount>("lineCount")
      .Property<&LabelCharacterCount>("characterCount")
      .Property<&LabelShownSize>("shownFontSize")
      .Property<&LabelTruncated>("truncated");
  // Takes only the shared members, and its base is Behaviour, not Graphic, so GetColor and
  // raycastTarget are not among them.
  RichTextKind<engine::RichTextLabel3D, engine::Behaviour>(env, "Engine.RichTextLabel3D");
  env.Enum("Engine.TextOverflowModes", {{"Overflow", 0}, {"Ellipsis", 1}, {"Truncate", 2}});
  // The non-zero values are separate bits, so a script can combine them: Italic 2 plus Underline 4
  // is 6. This differs from Engine.Text's FontStyle, where bold with italic is a listed value of
  // its own.
  env.Enum("Engine.FontStyles", {{"Normal", 0}, {"Bold", 1}, {"Italic", 2}, {"Underline", 4}});
  // Numbered row by row, three to a row: row times 3 plus column, so MiddleRight is 1 * 3 + 2 = 5.
  // SetLabelAlignment clamps to this range.
  env.Enum("Engine.TextAnchor", {{"UpperLeft", 0}, {"UpperCenter", 1}, {"UpperRight", 2}, {"MiddleLeft", 3},
                                 {"MiddleCenter", 4}, {"MiddleRight", 5}, {"LowerLeft", 6}, {"LowerCenter", 7},
                                 {"LowerRight", 8}});
  // The value and its limits are assigned through the slider's setters, not its fields, so the
  // engine can react to a change. SetValueWithoutNotify is the separate entry for a script that
  // wants to move the slider without its listeners being told.
  Kind<engine::Slider, engine::Behaviour>(env, "Engine.Slider")
      .Property<&engine::Slider::value, &engine::Slider::SetValue>("value")
      .Property<&engine::Slider::minValue, &engine::Slider::SetMinValue>("minValue")
      .Property<&engine::Slider::maxValue, &engine::Slider::SetMaxValue>("maxValue")
      .Property<&engine::Slider::wholeNumbers, &engine::Slider::SetWholeNumbers>("wholeNumbers")
      .Property<&engine::Slider::normalizedValue, &engine::Slider::SetNormalizedValue>("normalizedValue")
      .Property<&FillRect, &SetFillRect>("fillRect")
      .Property<&HandleRect, &SetHandleRect>("handleRect")
      .Field<&engine::Slider::direction>("direction")
      .Field<&engine::Slider::interactable>("interactable")
      .Method<&engine::Slider::SetValueWithoutNotify>("SetValueWithoutNotify")
      .Method<&AddSliderListener>("AddValueChangedListener")
      .Method<&engine::Slider::RemoveAllListeners>("RemoveAllListeners")
      .Enum("Direction", {{"LeftToRight", 0}, {"RightToLeft", 1}, {"BottomToTop", 2}, {"TopToBottom", 3}});
  Kind<engine::Mask, engine::Behaviour>(env, "Engine.Mask").Field<&engine::Mask::showMaskGraphic>("showMaskGraphic");
  Kind<engine::RectMask2D, engine::Behaviour>(env, "Engine.RectMask2D");
  // The C++ fields end in Value, but scripts see them without that ending, and priority appears as
  // layoutPriority. Search for the C++ name when tracing a script setting.
  Kind<engine::LayoutElement, engine::Behaviour>(env, "Engine.LayoutElement")
      .Field<&engine::LayoutElement::ignoreLayout>("ignoreLayout")
      .Field<&engine::LayoutElement::minWidthValue>("minWidth")
      .Field<&engine::LayoutElement::minHeightValue>("minHeight")
      .Field<&engine::LayoutElement::preferredWidthValue>("preferredWidth")
      .Field<&engine::LayoutElement::preferredHeightValue>("preferredHeight")
      .Field<&engine::LayoutElement::flexibleWidthValue>("flexibleWidth")
      .Field<&engine::LayoutElement::flexibleHeightValue>("flexibleHeight")
      .Field<&engine::LayoutElement::priority>("layoutPriority");
  // Holds the settings shared by the horizontal and vertical groups. It has no Get or Add of its
  // own, so scripts fetch or create one of the two concrete groups.
  env.Class<engine::HorizontalOrVerticalLayoutGroup>("Engine.HorizontalOrVerticalLayoutGroup")
      .Base<engine::Behaviour>()
      .Property<&Spacing, &SetSpacing>("spacing")
      .Property<&ChildAlignment, &SetChildAlignment>("childAlignment")
      .Method<&SetPadding>("SetPadding")
      .Method<&SetChildControl>("SetChildControlSize")
      .Method<&SetChildForceExpand>("SetChildForceExpand");
  Kind<engine::HorizontalLayoutGroup, engine::HorizontalOrVerticalLayoutGroup>(env, "Engine.HorizontalLayoutGroup");
  Kind<engine::VerticalLayoutGroup, engine::HorizontalOrVerticalLayoutGroup>(env, "Engine.VerticalLayoutGroup");
  Kind<engine::ContentSizeFitter, engine::Behaviour>(env, "Engine.ContentSizeFitter")
      .Field<&engine::ContentSizeFitter::horizontalFit>("horizontalFit")
      .Field<&engine::ContentSizeFitter::verticalFit>("verticalFit")
      .Enum("FitMode", {{"Unconstrained", 0}, {"MinSize", 1}, {"PreferredSize", 2}});
  // Static functions only: scripts call these on the class itself and never hold an object of it.
  env.Class<engine::LayoutUtility>("Engine.LayoutUtility")
      .StaticMethod<&engine::LayoutUtility::GetMinWidth>("GetMinWidth")
      .StaticMethod<&engine::LayoutUtility::GetMinHeight>("GetMinHeight")
      .StaticMethod<&engine::LayoutUtility::GetPreferredWidth>("GetPreferredWidth")
      .StaticMethod<&engine::LayoutUtility::GetPreferredHeight>("GetPreferredHeight")
      .StaticMethod<&engine::LayoutUtility::GetFlexibleWidth>("GetFlexibleWidth")
      .StaticMethod<&engine::LayoutUtility::GetFlexibleHeight>("GetFlexibleHeight");
  env.Class<engine::LayoutRebuilder>("Engine.LayoutRebuilder")
      .StaticMethod<&RebuildNow>("ForceRebuildLayoutImmediate")
      .StaticMethod<&MarkForRebuild>("MarkLayoutForRebuild");
  env.Class<engine::Screen>("Engine.Screen").StaticProperty<&engine::Screen::dpi>("dpi");
  // Registered as a getter on the class, so the name is looked up again at each read and is not
  // fixed at registration.
  env.Class<engine::Application>("Engine.Application").StaticProperty<&SystemLanguageName>("systemLanguage");
}

}  // namespace vorlan
