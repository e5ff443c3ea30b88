# ZipHelper::UnZip on arbitrary archive bytes: nothing may land outside the target folder.
if(TARGET vorlan_host_remote_code)
  target_compile_options(vorlan_host_remote_code PRIVATE -fsanitize=fuzzer-no-link,address)
  add_executable(zip_unzip_fuzz ${CMAKE_CURRENT_LIST_DIR}/zip_unzip_fuzz.cpp)
  target_include_directories(zip_unzip_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(zip_unzip_fuzz PRIVATE -fsanitize=address)
  target_link_libraries(zip_unzip_fuzz PRIVATE vorlan_host_remote_code -fsanitize=fuzzer,address)
endif()
