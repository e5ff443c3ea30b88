vorlan_bench(data_table_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/data_table_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/allocation_counter.cpp
  DEPS vorlan_host_content)
