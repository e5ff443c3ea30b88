if(TARGET vorlan_engine_content)
  # Coverage for the parsers under test, which live in the content library.
  target_compile_options(vorlan_engine_content PRIVATE -fsanitize=fuzzer-no-link,address)
  add_executable(content_catalog_fuzz ${CMAKE_CURRENT_LIST_DIR}/content_catalog_fuzz.cpp)
  target_link_libraries(content_catalog_fuzz PRIVATE vorlan_engine_content)
  target_link_options(content_catalog_fuzz PRIVATE -fsanitize=fuzzer,address)
endif()
