if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/url_image_bench.cpp AND TARGET vorlan_host_url_image)
  vorlan_bench(url_image_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/url_image_bench.cpp
    DEPS vorlan_host_url_image vorlan_stb stb)
  target_include_directories(url_image_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
