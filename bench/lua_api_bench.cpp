// Calls from Lua into members registered through the host's bridge, beside hand-written
// lua_CFunctions doing the same work on the same kind of userdata, in the same run:
//   - a static method taking and returning numbers,
//   - an instance property read and write,
//   - an instance method returning a registered object (the object itself),
//   - an event: a Lua handler added and removed, and one raised from C++.
// Target: ours at most 1.5x the raw form, 0 allocations per call for calls that return
// numbers, booleans or registered objects.
//   ./build/bench/lua_api_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "bench/allocation_counter.h"
#include "bench/paired.h"
#include "host/lua/bridge/bridge.h"
#include "host/lua/bridge/lua_event.h"

namespace {

constexpr int kCalls = 1000;

struct ApiTarget {
  double value = 0;
  vorlan::lua::Event<double> changed;
  static double Add(double a, double b) { return a + b; }
  double Value() const { return value; }
  void SetValue(double v) { value = v; }
  ApiTarget* Self() { return this; }
};

constexpr const char* kLoops = R"(
function StaticCalls(n) local add, s = Api.Add, 0 for i = 1, n do s = add(s, 1) end return s end
function PropertyCalls(n, o) for i = 1, n do o.value = o.value + 1 end end
function ObjectCalls(n, o) local r for i = 1, n do r = o:Self() end return r end
function EventAddRemove(n, o) local e = o.changed for i = 1, n do e:Add(Handler) e:Remove(Handler) end end
local sum = 0
function Handler(v) sum = sum + v end
)";

// --- the hand-written binding: a full userdata with a metatable of C functions ---------------
constexpr const char* kRawMeta = "RawApiTarget";
ApiTarget* RawSelf(lua_State* L) { return *static_cast<ApiTarget**>(luaL_checkudata(L, 1, kRawMeta)); }
int RawAdd(lua_State* L) {
  lua_pushnumber(L, luaL_checknumber(L, 1) + luaL_checknumber(L, 2));
  return 1;
}
int RawSelfMethod(lua_State* L) {
  RawSelf(L);
  lua_settop(L, 1);  // the same userdata
  return 1;
}
int RawAddHandler(lua_State* L) {
  RawSelf(L);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_pushvalue(L, 2);
  lua_rawseti(L, lua_upvalueindex(1), 1);  // one handler slot, as the loop adds one at a time
  return 0;
}
int RawRemoveHandler(lua_State* L) {
  RawSelf(L);
  lua_pushnil(L);
  lua_rawseti(L, lua_upvalueindex(1), 1);
  return 0;
}
int RawIndex(lua_State* L) {
  ApiTarget* self = RawSelf(L);
  const char* key = luaL_checkstring(L, 2);
  if (std::strcmp(key, "value") == 0) {
    lua_pushnumber(L, self->value);
  } else if (std::strcmp(key, "Self") == 0) {
    lua_pushcfunction(L, &RawSelfMethod);
  } else if (std::strcmp(key, "changed") == 0) {
    lua_pushvalue(L, 1);  // the object stands for its event
  } else if (std::strcmp(key, "Add") == 0 || std::strcmp(key, "Remove") == 0) {
    lua_getfield(L, LUA_REGISTRYINDEX, key[0] == 'A' ? "RawApiAdd" : "RawApiRemove");
  } else {
    lua_pushnil(L);
  }
  return 1;
}
int RawNewIndex(lua_State* L) {
  ApiTarget* self = RawSelf(L);
  if (std::strcmp(luaL_checkstring(L, 2), "value") != 0) return luaL_error(L, "no such field");
  self->value = luaL_checknumber(L, 3);
  return 0;
}

struct Setup {
  std::unique_ptr<vorlan::lua::LuaEnv> env;
  ApiTarget ours, raw;
  int rawRef = LUA_NOREF;

  Setup() {
    env = std::make_unique<vorlan::lua::LuaEnv>(&vorlan::bench::CountingLuaAlloc, nullptr);
    env->Class<ApiTarget>("Api")
        .StaticMethod<&ApiTarget::Add>("Add")
        .Property<&ApiTarget::Value, &ApiTarget::SetValue>("value")
        .Method<&ApiTarget::Self>("Self")
        .Event<&ApiTarget::changed>("changed");
    lua_State* L = env->state();
    // The raw binding: the same calls spelled against hand-written C functions.
    luaL_newmetatable(L, kRawMeta);
    lua_pushcfunction(L, &RawIndex);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, &RawNewIndex);
    lua_setfield(L, -2, "__newindex");
    lua_pop(L, 1);
    lua_newtable(L);  // the handler slot shared by Add and Remove
    lua_pushvalue(L, -1);
    lua_pushcclosure(L, &RawAddHandler, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, "RawApiAdd");
    lua_pushcclosure(L, &RawRemoveHandler, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, "RawApiRemove");
    lua_newtable(L);
    lua_pushcfunction(L, &RawAdd);
    lua_setfield(L, -2, "Add");
    lua_setglobal(L, "RawApi");
    *static_cast<ApiTarget**>(lua_newuserdatauv(L, sizeof(ApiTarget*), 0)) = &raw;
    luaL_setmetatable(L, kRawMeta);
    rawRef = luaL_ref(L, LUA_REGISTRYINDEX);
    env->DoString(kLoops, "=api_bench");
    env->DoString("function RawStaticCalls(n) local add, s = RawApi.Add, 0 for i = 1, n do s = add(s, 1) end return s end",
                  "=api_bench_raw");
  }

  // Calls global `fn` with n and the object (ours or the raw userdata).
  void Run(const char* fn, bool rawSide) {
    lua_State* L = env->state();
    lua_getglobal(L, fn);
    lua_pushinteger(L, kCalls);
    if (rawSide) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, rawRef);
    } else {
      vorlan::lua::detail::PushValue(L, &ours);
    }
    if (lua_pcall(L, 2, 0, 0) != LUA_OK) {
      std::fprintf(stderr, "%s: %s\n", fn, lua_tostring(L, -1));
      lua_pop(L, 1);
    }
  }
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

// Runs one loop per iteration and counts allocations per call.
template <typename F>
void Measure(benchmark::State& state, F&& loop) {
  loop();  // warm up
  const auto c0 = vorlan::bench::CppAllocations(), l0 = vorlan::bench::LuaAllocations();
  std::uint64_t calls = 0;
  for (auto _ : state) {
    loop();
    calls += kCalls;
  }
  state.counters["cpp_allocs_per_call"] = static_cast<double>(vorlan::bench::CppAllocations() - c0) / static_cast<double>(calls);
  state.counters["lua_allocs_per_call"] = static_cast<double>(vorlan::bench::LuaAllocations() - l0) / static_cast<double>(calls);
}

void BM_StaticOurs(benchmark::State& s) { Measure(s, [] { Shared().Run("StaticCalls", false); }); }
void BM_StaticRaw(benchmark::State& s) { Measure(s, [] { Shared().Run("RawStaticCalls", true); }); }
void BM_PropertyOurs(benchmark::State& s) { Measure(s, [] { Shared().Run("PropertyCalls", false); }); }
void BM_PropertyRaw(benchmark::State& s) { Measure(s, [] { Shared().Run("PropertyCalls", true); }); }
void BM_ObjectOurs(benchmark::State& s) { Measure(s, [] { Shared().Run("ObjectCalls", false); }); }
void BM_ObjectRaw(benchmark::State& s) { Measure(s, [] { Shared().Run("ObjectCalls", true); }); }
void BM_EventAddOurs(benchmark::State& s) { Measure(s, [] { Shared().Run("EventAddRemove", false); }); }
void BM_EventAddRaw(benchmark::State& s) { Measure(s, [] { Shared().Run("EventAddRemove", true); }); }

// Raising: the event's Invoke calling one Lua handler, beside lua_pcall of the same function.
void BM_RaiseOurs(benchmark::State& s) {
  Setup& setup = Shared();
  setup.ours.changed.Clear();
  setup.ours.changed.Add(setup.env->GetGlobalFunction("Handler"));
  Measure(s, [&] {
    for (int i = 0; i < kCalls; ++i) setup.ours.changed.Invoke(1.0);
  });
  setup.ours.changed.Clear();
}
void BM_RaiseRaw(benchmark::State& s) {
  Setup& setup = Shared();
  lua_State* L = setup.env->state();
  lua_getglobal(L, "Handler");
  const int handler = luaL_ref(L, LUA_REGISTRYINDEX);
  Measure(s, [&] {
    for (int i = 0; i < kCalls; ++i) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, handler);
      lua_pushnumber(L, 1.0);
      if (lua_pcall(L, 1, 0, 0) != LUA_OK) lua_pop(L, 1);
    }
  });
  luaL_unref(L, LUA_REGISTRYINDEX, handler);
}

}  // namespace

int main(int argc, char** argv) {
  const auto micro = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMicrosecond)->UseRealTime(); };
  using vorlan::bench::RegisterPairs;
  RegisterPairs("StaticMethod", &BM_StaticOurs, &BM_StaticRaw, {}, vorlan::bench::kDefaultPairs, micro);
  RegisterPairs("Property", &BM_PropertyOurs, &BM_PropertyRaw, {}, vorlan::bench::kDefaultPairs, micro);
  RegisterPairs("ObjectResult", &BM_ObjectOurs, &BM_ObjectRaw, {}, vorlan::bench::kDefaultPairs, micro);
  RegisterPairs("EventAddRemove", &BM_EventAddOurs, &BM_EventAddRaw, {}, vorlan::bench::kDefaultPairs, micro);
  RegisterPairs("EventRaise", &BM_RaiseOurs, &BM_RaiseRaw, {}, vorlan::bench::kDefaultPairs, micro);
  benchmark::Initialize(&argc, argv);
  vorlan::bench::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* stem : {"StaticMethod", "Property", "ObjectResult", "EventAddRemove", "EventRaise"}) {
    const std::string what = std::string(stem) + ": raw / ours";
    reporter.PrintRatio(what.c_str(), stem, "at least 0.67, i.e. ours at most 1.5x");
    std::printf("  allocations per call: %.3f C++, %.3f Lua\n", reporter.Counter(stem, "cpp_allocs_per_call"),
                reporter.Counter(stem, "lua_allocs_per_call"));
  }
  return 0;
}
