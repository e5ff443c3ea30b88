vorlan_bench(engine_frame_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/engine_frame_bench.cpp
  DEPS vorlan_engine_core)
