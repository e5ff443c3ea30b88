vorlan_bench(engine_frame_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/engine_frame_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/allocation_counter.cpp
  DEPS vorlan_engine_core)
