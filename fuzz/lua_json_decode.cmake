# The "rapidjson" Lua module's decoder (and a re-encode of what it decoded).
if(TARGET vorlan_host_lua_bridge)
  # Coverage for the parser under test, which lives in the library.
  target_compile_options(vorlan_host_lua_bridge PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  add_executable(lua_json_decode_fuzz ${CMAKE_CURRENT_LIST_DIR}/lua_json_decode_fuzz.cpp)
  target_include_directories(lua_json_decode_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(lua_json_decode_fuzz PRIVATE -fsanitize=address,undefined)
  target_link_libraries(lua_json_decode_fuzz PRIVATE vorlan_host_lua_bridge -fsanitize=fuzzer,address,undefined)
endif()
