if(TARGET vorlan_host_profiler)
  vorlan_bench(diagnostics_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/diagnostics_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/allocation_counter.cpp
    DEPS vorlan_host_profiler vorlan_engine_ui)
endif()
