# LuaFilePack::Unpack on arbitrary bytes.
if(TARGET vorlan_host_lua)
  # Coverage for the parser under test, which lives in the library.
  target_compile_options(vorlan_host_lua PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  add_executable(lua_pack_unpack_fuzz ${CMAKE_CURRENT_LIST_DIR}/lua_pack_unpack_fuzz.cpp)
  target_include_directories(lua_pack_unpack_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(lua_pack_unpack_fuzz PRIVATE -fsanitize=address,undefined)
  target_link_libraries(lua_pack_unpack_fuzz PRIVATE vorlan_host_lua -fsanitize=fuzzer,address,undefined)
endif()
