/*
 * Makes UIOutline and ArtText usable from Lua scripts. Thin wrappers turn colours into separate
 * floats and label references into pointers, and the registration function binds them beside the
 * components' own members.
 */
#include "host/ui/lua_ui_widgets.h"

#include <tuple>

#include "host/lua/bridge/bridge.h"
#include "host/ui/text_widgets.h"
#include "host/ui/ui_outline.h"

namespace vorlan {
namespace {

// Instantiated once per registered class, giving each its own typed lookup under the same script
// name.
template <typename T>
T* Get(engine::SceneObject& o) {
  return o.GetComponent<T>();
}
template <typename T>
T* Add(engine::SceneObject& o) {
  return o.AddComponent<T>();
}

void SetOutlineColor(UIOutline& o, float r, float g, float b, float a) { o.SetColor({r, g, b, a}); }
// Same r, g, b, a order as SetOutlineColor takes, so a colour read here can be written back
// unchanged. Both orders must change together.
std::tuple<float, float, float, float> OutlineColor(const UIOutline& o) {
  return {o.OutlineColor.r, o.OutlineColor.g, o.OutlineColor.b, o.OutlineColor.a};
}
void SetWidth(UIOutline& o, std::int32_t width) { o.SetWidth(width); }

engine::RichTextLabel* ShadowText(const ArtText& a) { return a.m_shadowText.Get(); }
// Wraps the pointer in a Ref, the form in which ArtText stores its labels.
void SetShadowText(ArtText& a, engine::RichTextLabel* l) { a.m_shadowText = engine::Ref<engine::RichTextLabel>(l); }
engine::RichTextLabel* ContentText(const ArtText& a) { return a.m_contentText.Get(); }
void SetContentText(ArtText& a, engine::RichTextLabel* l) { a.m_contentText = engine::Ref<engine::RichTextLabel>(l); }
// Goes through ArtText::SetText, which updates the shadow and content labels together and bends
// them again; setting one label's text directly would leave the two different.
void SetText(ArtText& a, std::string_view text) { a.SetText(text); }

}  // namespace

void RegisterUiWidgetLuaClasses(lua::LuaEnv& env) {
  // OutlineWidth is bound as a raw field, so a script writing it bypasses UIOutline::SetWidth; the
  // SetWidth method goes through it.
  env.Class<UIOutline>("UIOutline")
      .Base<engine::Behaviour>()
      .StaticMethod<&Get<UIOutline>>("Get")
      .StaticMethod<&Add<UIOutline>>("Add")
      .Field<&UIOutline::OutlineWidth>("OutlineWidth")
      .Method<&SetWidth>("SetWidth")
      .Method<&SetOutlineColor>("SetColor")
      .Method<&OutlineColor>("GetColor");
  env.Class<ArtText>("ArtText")
      .Base<engine::Behaviour>()
      .StaticMethod<&Get<ArtText>>("Get")
      .StaticMethod<&Add<ArtText>>("Add")
      .Property<&ShadowText, &SetShadowText>("m_shadowText")
      .Property<&ContentText, &SetContentText>("m_contentText")
      .Method<&SetText>("SetText");
}

}  // namespace vorlan
