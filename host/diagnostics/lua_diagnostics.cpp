/*
 * Binds the time stamps and the error monitor to the names scripts use. A stamp travels to Lua
 * inside a wrapper that shares ownership, and small free functions unwrap it and forward the call.
 * The monitor needs no wrapper: its own members are bound directly, and scripts reach it through
 * Instance.
 */
#include "host/diagnostics/lua_diagnostics.h"

#include "host/diagnostics/cs_error_monitor.h"
#include "host/diagnostics/time_stamp.h"
#include "host/lua/bridge/bridge.h"

namespace vorlan {
namespace {

// A stamp as a script holds it: Lua owns one share of it. Script name "TimeStamp".
struct LuaTimeStamp {
  std::shared_ptr<TimeStamp> stamp;
};

// A null stamp becomes an empty optional instead of a wrapper around null, because End, Label,
// IsValid and Time dereference the pointer without checking.
std::optional<LuaTimeStamp> Wrap(std::shared_ptr<TimeStamp> stamp) {
  if (!stamp) return std::nullopt;
  return LuaTimeStamp{std::move(stamp)};
}
// Skips Wrap, so it relies on TimeStamp::Create returning a stamp.
LuaTimeStamp Create(std::string_view label) { return LuaTimeStamp{TimeStamp::Create(label)}; }
std::optional<LuaTimeStamp> IndexOf(int index) { return Wrap(TimeStamp::IndexOf(index)); }
std::optional<LuaTimeStamp> Get(std::string_view name) { return Wrap(TimeStamp::Get(name)); }
// Acts on the shared stamp, so other wrappers of the same stamp see the change too.
void End(LuaTimeStamp& s) { s.stamp->End(); }
const std::string& Label(const LuaTimeStamp& s) { return s.stamp->label(); }
bool IsValid(const LuaTimeStamp& s) { return s.stamp->isValid(); }
float Time(const LuaTimeStamp& s) { return s.stamp->time(); }

CSErrorMonitor* MonitorInstance() { return CSErrorMonitor::Instance(); }

}  // namespace

void RegisterDiagnosticsLuaClasses(lua::LuaEnv& env) {
  env.Class<LuaTimeStamp>("TimeStamp")
      .Method<&End>("End")
      .StaticMethod<&Create>("Create")
      .StaticMethod<&IndexOf>("IndexOf")
      .StaticMethod<&Get>("Get")
      .Property<&Label>("label")
      .Property<&IsValid>("isValid")
      .Property<&Time>("time")
      .StaticProperty<&TimeStamp::count>("count");
  // serverTimeDelta and userId are registered with a getter and a setter; hasError and
  // TestCacheSendErrorLog have a getter only.
  env.Class<CSErrorMonitor>("CSErrorMonitor")
      .Base<engine::Behaviour>()
      .StaticProperty<&MonitorInstance>("Instance")
      .Method<&CSErrorMonitor::AddLogIgnorePrefix>("AddLogIgnorePrefix")
      .Method<&CSErrorMonitor::ResetDatas>("ResetDatas")
      .Method<&CSErrorMonitor::Init>("Init")
      .Method<&CSErrorMonitor::SendBIInfo>("SendBIInfo")
      .Method<&CSErrorMonitor::TrySendBI>("TrySendBI")
      .Method<&CSErrorMonitor::GetServerTime>("GetServerTime")
      .StaticMethod<&CSErrorMonitor::OpenForceRestartWindow>("OpenForceRestartWindow")
      .Property<&CSErrorMonitor::serverTimeDelta, &CSErrorMonitor::SetServerTimeDelta>("serverTimeDelta")
      .Property<&CSErrorMonitor::userId, &CSErrorMonitor::SetUserId>("userId")
      .Property<&CSErrorMonitor::hasError>("hasError")
      .Property<&CSErrorMonitor::TestCacheSendErrorLog>("TestCacheSendErrorLog");
}

}  // namespace vorlan
