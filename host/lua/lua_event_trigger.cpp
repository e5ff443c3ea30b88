#include "host/lua/lua_event_trigger.h"

#include "engine/core/log.h"

namespace vorlan {

template <typename... A>
void LuaEventTrigger::Forward(const lua::LuaFunction& callback, A&&... args) {
  if (!callback.valid()) return;
  try {
    callback.Call<void>(std::forward<A>(args)...);
  } catch (const lua::LuaError& e) {
    engine::Log::Exception(e.message(), e.traceback());
  } catch (const std::exception& e) {
    engine::Log::Exception(e.what());
  }
}

void LuaEventTrigger::OnCancel(PointerEventData&) { engine::Log::Info("LuaEventTrigger OnCancel "); }

void LuaEventTrigger::OnPointerDown(PointerEventData& eventData) {
  if (m_bPressed) return;
  m_bPressed = true;
  m_pointerId = eventData.pointerId;
  Forward(OnLuaPointerDown, &eventData);
}

void LuaEventTrigger::OnPointerUp(PointerEventData& eventData) {
  if (eventData.pointerId != m_pointerId) return;
  if (!m_bPressed) engine::Log::Warning("[Others][LuaEventTrigger]should not happen");
  m_bPressed = false;
  Forward(OnLuaPointerUp, &eventData);
}

void LuaEventTrigger::OnPointerClick(PointerEventData& eventData) {
  if (eventData.pointerId == m_pointerId) Forward(OnLuaPointerClick, &eventData);
}

void LuaEventTrigger::OnBeginDrag(PointerEventData& eventData) {
  if (eventData.pointerId == m_pointerId) Forward(OnLuaBeginDrag, &eventData);
}

void LuaEventTrigger::OnEndDrag(PointerEventData& eventData) {
  if (eventData.pointerId == m_pointerId) Forward(OnLuaEndDrag, &eventData);
}

void LuaEventTrigger::OnDrag(PointerEventData& eventData) {
  if (eventData.pointerId != m_pointerId) return;
  current = &eventData;
  Forward(OnLuaDrag, eventData.position.x, eventData.position.y, eventData.delta.x, eventData.delta.y);
  current = nullptr;
}

void LuaEventTrigger::OnPointerExit(PointerEventData& eventData) {
  engine::Log::Info("LuaEventTrigger OnPointerExit " + std::to_string(eventData.pointerId));
  if (eventData.pointerId == m_pointerId) {
    Forward(OnLuaPointerExit, &eventData);
  } else {
    engine::Log::Info("LuaEventTrigger OnPointerExit returned " + std::to_string(eventData.pointerId));
  }
}

void LuaEventTrigger::OnScroll(PointerEventData& eventData) { Forward(OnLuaScroll, &eventData); }

void LuaEventTrigger::ClearLuaEvent() {
  for (lua::LuaFunction* fn : {&OnLuaBeginDrag, &OnLuaDrag, &OnLuaEndDrag, &OnLuaPointerClick, &OnLuaPointerDown,
                               &OnLuaPointerExit, &OnLuaPointerUp, &OnLuaScroll}) {
    fn->Reset();
  }
}

}  // namespace vorlan
