if(TARGET vorlan_engine_text)
  vorlan_bench(ui_text_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ui_text_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/allocation_counter.cpp
    DEPS vorlan_engine_text PkgConfig::VORLAN_HARFBUZZ)
endif()
