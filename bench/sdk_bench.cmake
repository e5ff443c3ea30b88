if(TARGET vorlan_host_platform)
  vorlan_bench(sdk_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdk_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/allocation_counter.cpp
    DEPS vorlan_host_platform)
endif()
