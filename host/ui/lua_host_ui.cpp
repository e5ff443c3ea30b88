/*
 * Exposes WindowAdapter to Lua scripts. Small free functions adapt what the bridge cannot bind as
 * a plain member: component lookup on a scene object, and rectangle references that scripts see as
 * plain rectangles. RegisterHostUiLuaClasses then ties these and the adapter's own members to
 * script names.
 */
#include "host/ui/lua_host_ui.h"

#include "host/lua/bridge/bridge.h"
#include "host/ui/window_adapter.h"

namespace vorlan {
namespace {
WindowAdapter* Get(engine::SceneObject& o) { return o.GetComponent<WindowAdapter>(); }
// Does not look for an existing adapter first; a script that may already have one asks Get.
WindowAdapter* Add(engine::SceneObject& o) { return o.AddComponent<WindowAdapter>(); }
// The member is a template argument, so each rectangle field gets its own plain function without a
// handwritten getter.
template <engine::Ref<engine::RectTransform> WindowAdapter::*Field>
engine::RectTransform* RectOf(const WindowAdapter& w) {
  return (w.*Field).Get();
}
template <engine::Ref<engine::RectTransform> WindowAdapter::*Field>
void SetRectOf(WindowAdapter& w, engine::RectTransform* r) {
  w.*Field = r;
}
// The local scale x of a rectangle's transform (negative for a mirrored avatar).
float ScaleX(engine::RectTransform& r) { return r.transform().localScale().x; }
}  // namespace

// The quoted strings are what scripts use, so renaming a C++ member must leave its string alone.
// Field entries bind the member directly, while the Property entries go through RectOf and
// SetRectOf to convert between the stored Ref and a pointer.
void RegisterHostUiLuaClasses(lua::LuaEnv& env) {
  env.Class<WindowAdapter>("WindowAdapter")
      .Base<engine::Behaviour>()
      .StaticMethod<&Get>("Get")
      .StaticMethod<&Add>("Add")
      .StaticMethod<&ScaleX>("ScaleXOf")
      .Property<&RectOf<&WindowAdapter::m_leftAvatarTrans>, &SetRectOf<&WindowAdapter::m_leftAvatarTrans>>("m_leftAvatarTrans")
      .Property<&RectOf<&WindowAdapter::m_rightAvatarTrans>, &SetRectOf<&WindowAdapter::m_rightAvatarTrans>>("m_rightAvatarTrans")
      .Property<&RectOf<&WindowAdapter::m_scaleRootTrans>, &SetRectOf<&WindowAdapter::m_scaleRootTrans>>("m_scaleRootTrans")
      .Property<&RectOf<&WindowAdapter::m_contentTrans>, &SetRectOf<&WindowAdapter::m_contentTrans>>("m_contentTrans")
      .Method<&WindowAdapter::Adapt>("Adapt")
      .Method<&WindowAdapter::GetDefaultAdaptScale>("GetDefaultAdaptScale")
      .Method<&WindowAdapter::RecordLeftAvatarInitState>("RecordLeftAvatarInitState")
      .Field<&WindowAdapter::m_fMinRootScale>("m_fMinRootScale")
      .Field<&WindowAdapter::m_fMinAvatarScale>("m_fMinAvatarScale")
      .Field<&WindowAdapter::m_fOuterMaxRate>("m_fOuterMaxRate")
      .Field<&WindowAdapter::m_fInnerMaskMaxRate>("m_fInnerMaskMaxRate")
      .Note("Get/Add(sceneObject) find or add the component; ScaleXOf(rect) reads a rectangle's local scale x.");
}

}  // namespace vorlan
