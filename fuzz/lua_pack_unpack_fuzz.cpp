// A pack either unpacks or is refused with LuaPackError; every stored entry lies inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "host/lua/lua_file_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vorlan::LuaModuleSet set;
  try {
    vorlan::LuaFilePack::Unpack(std::span(data, size), set);
  } catch (const vorlan::LuaPackError&) {
  }
  std::size_t total = 0;
  for (const auto& [name, body] : set) total += name.size() + body.size();
  if (total > size) std::abort();
  return 0;
}
