# netlib log-line formatting, built from its sources here so the fuzzer sees their branches.
add_executable(netlib_log_line_fuzz
  ${CMAKE_CURRENT_LIST_DIR}/netlib_log_line_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/netlib/src/log_output.cpp
  ${PROJECT_SOURCE_DIR}/netlib/src/header_line.cpp)
target_include_directories(netlib_log_line_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(netlib_log_line_fuzz PRIVATE -fsanitize=address,undefined)
target_link_libraries(netlib_log_line_fuzz PRIVATE vorlan_rapidjson -fsanitize=fuzzer,address,undefined)
