if(TARGET vorlan_engine_skeletal)
  # Coverage for the reader and the posing code under test, which live in the skeletal library.
  target_compile_options(vorlan_engine_skeletal PRIVATE -fsanitize=fuzzer-no-link,address)
  add_executable(skeleton_data_fuzz ${CMAKE_CURRENT_LIST_DIR}/skeleton_data_fuzz.cpp)
  target_link_libraries(skeleton_data_fuzz PRIVATE vorlan_engine_skeletal)
  target_link_options(skeleton_data_fuzz PRIVATE -fsanitize=fuzzer,address)
endif()
