// json.decode on arbitrary text. Whatever decodes must encode again, and the encoded text must
// decode to a value that encodes to the same text (sorted keys keep the text stable).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
        if v == nil then return end
        local encoded = json.encode(v, {sort_keys = true})
        local again = json.decode(encoded)
        assert(again ~= nil, 'the encoded text does not decode')
        assert(json.encode(again, {sort_keys = true}) == encoded, 'the text changed on a second round')
      end
    )", "=fuzz");
    return e;
  }();
  static vorlan::lua::LuaFunction check = env->GetGlobalFunction("check");
  try {
    check.Call<void>(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const vorlan::lua::LuaError& e) {
    std::fprintf(stderr, "a decoded value did not encode again: %s\n", e.what());
    std::abort();
  }
  return 0;
}
