/*
 * Keeps one process-wide callback in a function-local static, built on first use; an empty
 * std::function stands for no sink and makes sending return false.
 */
#include "host/lua/lua_bi_events.h"

namespace vorlan {

namespace {
LuaBIEventSink& Sink() {
  static LuaBIEventSink sink;
  return sink;
}
}  // namespace

void SetLuaBIEventSink(LuaBIEventSink sink) { Sink() = std::move(sink); }

bool SendLuaBIInfo(const std::string& event, const std::string& scene, const std::string& action,
                   const std::string& message) {
  if (!Sink()) return false;
  Sink()(event, scene, action, message);
  return true;
}

}  // namespace vorlan
