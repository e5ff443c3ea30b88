vorlan_bench(localization_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/localization_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/allocation_counter.cpp
  DEPS vorlan_host_localization)
