if(TARGET vorlan_host_storage)
  vorlan_bench(storage_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/storage_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/allocation_counter.cpp DEPS vorlan_host_storage)
  target_compile_definitions(storage_bench PRIVATE VORLAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
