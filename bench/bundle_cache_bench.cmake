if(TARGET vorlan_host_delivery)
  vorlan_bench(bundle_cache_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bundle_cache_bench.cpp DEPS vorlan_host_delivery)
endif()
