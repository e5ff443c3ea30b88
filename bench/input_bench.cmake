if(TARGET vorlan_host_input)
  vorlan_bench(input_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/input_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/allocation_counter.cpp
    DEPS vorlan_host_input vorlan_rapidjson)
endif()
