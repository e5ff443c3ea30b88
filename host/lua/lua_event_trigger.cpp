/*
 * Passes UI events on to optional Lua callbacks. A press stores its pointer id, and up, click,
 * drag and exit events are forwarded only if their id matches it. Callbacks are run through
 * Forward(), which logs Lua errors and standard exceptions instead of letting them reach the event
 * system.
 */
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

void LuaEventTrigger::ForwardEvent(const lua::LuaFunction& callback, const Event& eventData) {
  Forward(callback, lua::Weak<PointerEventData>{eventData});
}

void LuaEventTrigger::OnCancel(const Event&) { engine::Log::Info("LuaEventTrigger OnCancel "); }

void LuaEventTrigger::OnPointerDown(const Event& eventData) {
  // The first pointer down wins: if pointer 0 is held and pointer 1 goes down, pointer 1 is
  // dropped here and its later events fail the id check.
  if (m_bPressed) return;
  m_bPressed = true;
  m_pointerId = eventData->pointerId;
  ForwardEvent(OnLuaPointerDown, eventData);
}

void LuaEventTrigger::OnPointerUp(const Event& eventData) {
  if (eventData->pointerId != m_pointerId) return;
  if (!m_bPressed) engine::Log::Warning("[Others][LuaEventTrigger]should not happen");
  // Only the pressed flag is cleared. m_pointerId keeps its value, so a click or end of drag that
  // arrives after the release still matches.
  m_bPressed = false;
  ForwardEvent(OnLuaPointerUp, eventData);
}

void LuaEventTrigger::OnPointerClick(const Event& eventData) {
  if (eventData->pointerId == m_pointerId) ForwardEvent(OnLuaPointerClick, eventData);
}

void LuaEventTrigger::OnBeginDrag(const Event& eventData) {
  if (eventData->pointerId == m_pointerId) ForwardEvent(OnLuaBeginDrag, eventData);
}

void LuaEventTrigger::OnEndDrag(const Event& eventData) {
  if (eventData->pointerId == m_pointerId) ForwardEvent(OnLuaEndDrag, eventData);
}

void LuaEventTrigger::OnDrag(const Event& eventData) {
  if (eventData->pointerId != m_pointerId) return;
  // Lua gets four plain numbers here, so current() is its way to the event itself during the call.
  // Forward() catches callback errors, so the reset below still runs after one.
  current_ = eventData;
  Forward(OnLuaDrag, eventData->position.x, eventData->position.y, eventData->delta.x, eventData->delta.y);
  current_.reset();
}

void LuaEventTrigger::OnPointerExit(const Event& eventData) {
  engine::Log::Info("LuaEventTrigger OnPointerExit " + std::to_string(eventData->pointerId));
  if (eventData->pointerId == m_pointerId) {
    ForwardEvent(OnLuaPointerExit, eventData);
  } else {
    engine::Log::Info("LuaEventTrigger OnPointerExit returned " + std::to_string(eventData->pointerId));
  }
}

void LuaEventTrigger::OnScroll(const Event& eventData) { ForwardEvent(OnLuaScroll, eventData); }

void LuaEventTrigger::ClearLuaEvent() {
  for (lua::LuaFunction* fn : {&OnLuaBeginDrag, &OnLuaDrag, &OnLuaEndDrag, &OnLuaPointerClick, &OnLuaPointerDown,
                               &OnLuaPointerExit, &OnLuaPointerUp, &OnLuaScroll}) {
    fn->Reset();
  }
}

}  // namespace vorlan
