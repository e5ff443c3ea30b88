if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/lua_bench.cpp AND TARGET vorlan_host_lua)
  vorlan_bench(lua_bench SOURCES lua_bench.cpp allocation_counter.cpp DEPS vorlan_host_lua)
endif()
