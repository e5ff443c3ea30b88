if(TARGET vorlan_host_app AND TARGET vorlan-pack AND TARGET vorlan-devserver)
  vorlan_bench(boot_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/boot_bench.cpp DEPS vorlan_host_app vorlan_httplib)
  target_compile_definitions(boot_bench PRIVATE VORLAN_DEVSERVER_PATH="$<TARGET_FILE:vorlan-devserver>"
    VORLAN_PACK_PATH="$<TARGET_FILE:vorlan-pack>" VORLAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(boot_bench vorlan-devserver vorlan-pack)
endif()
