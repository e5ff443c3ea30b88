if(TARGET vorlan_host_content)
  vorlan_bench(crypt_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/crypt_bench.cpp DEPS vorlan_host_content)
endif()
