if(TARGET vorlan_engine_skeletal AND TARGET vorlan_engine_ui)
  vorlan_bench(engine_kinds_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/engine_kinds_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/allocation_counter.cpp
    DEPS vorlan_engine_skeletal vorlan_engine_ui)
endif()
