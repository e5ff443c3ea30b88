if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tween_bench.cpp AND TARGET vorlan_engine_motion)
  vorlan_bench(tween_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tween_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/allocation_counter.cpp
    DEPS vorlan_engine_motion)
endif()
