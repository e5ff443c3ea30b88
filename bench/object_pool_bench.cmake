if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/object_pool_bench.cpp AND TARGET vorlan_host_pool)
  vorlan_bench(object_pool_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/object_pool_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/allocation_counter.cpp
    DEPS vorlan_host_pool vorlan_stb stb)
  target_include_directories(object_pool_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
