if(TARGET vorlan_engine_draw)
  vorlan_bench(render_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/render_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/allocation_counter.cpp
    DEPS vorlan_engine_draw)
endif()
