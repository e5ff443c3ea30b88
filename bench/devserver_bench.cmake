if(TARGET vorlan-devserver)
  vorlan_bench(devserver_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/devserver_bench.cpp
    DEPS PkgConfig::VORLAN_CPPHTTPLIB)
  target_compile_definitions(devserver_bench PRIVATE VORLAN_DEVSERVER_PATH="$<TARGET_FILE:vorlan-devserver>")
  add_dependencies(devserver_bench vorlan-devserver)
endif()
