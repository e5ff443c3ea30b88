if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/ui_outline_bench.cpp AND TARGET vorlan_host_ui)
  vorlan_bench(ui_outline_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ui_outline_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/allocation_counter.cpp
    DEPS vorlan_host_ui)
endif()
