#pragma once
// Forwards pointer and drag events of a scene object to Lua callbacks, following one pointer at
// a time: while one pointer is down, the others' events are ignored (scroll excepted). Lua
// errors in a callback are logged with their traceback. Main thread only.
//
// It is the event system's handler for those events. Events are owned by the input module
// (std::shared_ptr); Lua gets weak handles to them, so a script may read and write fields of
// the live event while it is dispatched, and an event kept after its dispatch reads as null
// once the module drops it (its pointer ended).
#include <memory>

#include "engine/core/scene_object.h"
#include "host/lua/bridge/bridge.h"
#include "host/lua/disposable_behaviour.h"
#include "engine/ui/event_data.h"

namespace vorlan {

using engine::PointerEventData;

class LuaEventTrigger : public engine::Behaviour,
                        public engine::IBeginDragHandler,
                        public engine::IDragHandler,
                        public engine::IEndDragHandler,
                        public engine::IPointerClickHandler,
                        public engine::IPointerDownHandler,
                        public engine::IPointerExitHandler,
                        public engine::IPointerUpHandler,
                        public engine::IScrollHandler {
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
  // The event being forwarded to OnLuaDrag; empty otherwise. Read-only for scripts.
  lua::Weak<PointerEventData> current() const { return {current_}; }

  // Handlers called by the event system.
  using Event = engine::PointerEvent;
  void OnCancel(const Event& eventData);
  void OnBeginDrag(const Event& eventData) override;
  void OnDrag(const Event& eventData) override;
  void OnEndDrag(const Event& eventData) override;
  void OnPointerClick(const Event& eventData) override;
  void OnPointerDown(const Event& eventData) override;
  void OnPointerExit(const Event& eventData) override;
  void OnPointerUp(const Event& eventData) override;
  void OnScroll(const Event& eventData) override;

  // Clears the eight callbacks.
  void ClearLuaEvent();
  std::string_view TypeName() const override { return "LuaEventTrigger"; }

 protected:
  void OnDestroy() override { ClearLuaEvent(); }

 private:
  template <typename... A>
  static void Forward(const lua::LuaFunction& callback, A&&... args);
  static void ForwardEvent(const lua::LuaFunction& callback, const Event& eventData);
  std::weak_ptr<PointerEventData> current_;
};

}  // namespace vorlan
