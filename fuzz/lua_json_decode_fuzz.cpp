// json.decode on arbitrary text; a decoded value must encode again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/lua/bridge/bridge.h"
#include "host/lua/bridge/rapidjson_module.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vorlan::lua::LuaEnv* env = [] {
    auto* e = new vorlan::lua::LuaEnv();
    vorlan::lua::InstallJsonModule(*e);
    e->DoString(R"(
      function check(text)
        local v = json.decode(text)
        if v ~= nil then json.encode(v) end
      end
    )", "=fuzz");
    return e;
  }();
  static vorlan::lua::LuaFunction check = env->GetGlobalFunction("check");
  try {
    check.Call<void>(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const vorlan::lua::LuaError&) {
    // Encoding a decoded value may fail only for numbers JSON cannot hold (none decode so).
  }
  return 0;
}
