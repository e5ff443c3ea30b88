#pragma once
// Forwards pointer and drag events of a scene object to Lua callbacks, following one pointer at
// a time: while one pointer is down, the others' events are ignored (scroll excepted). Lua
// errors in a callback are logged with their traceback. Main thread only.
#include "engine/core/scene_object.h"
#include "host/lua/bridge/bridge.h"
#include "host/lua/disposable_behaviour.h"
#include "host/lua/pointer_event.h"

namespace vorlan {

class LuaEventTrigger : public engine::Behaviour {
 public:
  LuaEventTrigger() { LiveRegistry<LuaEventTrigger>::Add(this); }
  ~LuaEventTrigger() override { LiveRegistry<LuaEventTrigger>::Remove(this); }
  bool m_bPressed = false;
  int m_pointerId = 0;
  lua::LuaFunction OnLuaBeginDrag;
  lua::LuaFunction OnLuaDrag;  // (x, y, dx, dy)
  lua::LuaFunction OnLuaEndDrag;
  lua::LuaFunction OnLuaPointerClick;
  lua::LuaFunction OnLuaPointerDown;
  lua::LuaFunction OnLuaPointerExit;
  lua::LuaFunction OnLuaPointerUp;
  lua::LuaFunction OnLuaScroll;
  // The event being forwarded to OnLuaDrag; null otherwise.
  PointerEventData* current = nullptr;

  // Handlers called by the event system.
  void OnCancel(PointerEventData& eventData);
  void OnBeginDrag(PointerEventData& eventData);
  void OnDrag(PointerEventData& eventData);
  void OnEndDrag(PointerEventData& eventData);
  void OnPointerClick(PointerEventData& eventData);
  void OnPointerDown(PointerEventData& eventData);
  void OnPointerExit(PointerEventData& eventData);
  void OnPointerUp(PointerEventData& eventData);
  void OnScroll(PointerEventData& eventData);

  // Clears the eight callbacks.
  void ClearLuaEvent();
  std::string_view TypeName() const override { return "LuaEventTrigger"; }

 protected:
  void OnDestroy() override { ClearLuaEvent(); }

 private:
  template <typename... A>
  static void Forward(const lua::LuaFunction& callback, A&&... args);
};

}  // namespace vorlan
