/*
 * Exposes EaseSlider to Lua; small free functions adapt the component lookup, the weak slider
 * handle and the callback.
 */
#include "host/preinit/lua_preinit.h"

#include "host/lua/bridge/bridge.h"
#include "host/preinit/ease_slider.h"

namespace vorlan {
namespace {

EaseSlider* Get(engine::SceneObject& o) { return o.GetComponent<EaseSlider>(); }
EaseSlider* Add(engine::SceneObject& o) { return o.AddComponent<EaseSlider>(); }
engine::Slider* SliderOf(const EaseSlider& s) { return s.slider.Get(); }
void SetSliderOf(EaseSlider& s, engine::Slider* slider) { s.slider = slider; }
// nil clears the callback.
void SetConsistencyCallback(EaseSlider& s, lua::LuaFunction fn) {
  // An empty function would otherwise be stored and called in each frame spent at the target.
  if (!fn) {
    s.consistencyCallback = nullptr;
    return;
  }
  // The closure owns the Lua function until the callback is replaced or the slider component goes.
  s.consistencyCallback = [fn = std::move(fn)](float value) { fn.CallLogged(value); };
}

}  // namespace

// m_value is not exposed, so scripts set the target through the clamping SetValue.
void RegisterPreInitLuaClasses(lua::LuaEnv& env) {
  env.Class<EaseSlider>("EaseSlider")
      .Base<engine::Behaviour>()
      .StaticMethod<&Get>("Get")
      .StaticMethod<&Add>("Add")
      .Field<&EaseSlider::m_minDuration>("m_minDuration")
      .Property<&SliderOf, &SetSliderOf>("slider")
      .Method<&EaseSlider::SetValue>("SetValue")
      .Method<&EaseSlider::GetValue>("GetValue")
      .Method<&EaseSlider::GetValueForDisplay>("GetValueForDisplay")
      .Method<&SetConsistencyCallback>("SetConsistencyCallback");
}

}  // namespace vorlan
