if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/lua_api_bench.cpp AND TARGET vorlan_host_lua_bridge)
  vorlan_bench(lua_api_bench SOURCES lua_api_bench.cpp allocation_counter.cpp DEPS vorlan_host_lua_bridge)
endif()
