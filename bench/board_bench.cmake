if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/board_bench.cpp AND TARGET vorlan_host_board)
  vorlan_bench(board_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/board_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/allocation_counter.cpp
    DEPS vorlan_host_board)
endif()
