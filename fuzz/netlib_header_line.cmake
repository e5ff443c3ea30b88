# netlib response-line parsing (status line, header names).
add_executable(netlib_header_line_fuzz
  ${CMAKE_CURRENT_LIST_DIR}/netlib_header_line_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/netlib/src/header_line.cpp)
target_include_directories(netlib_header_line_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(netlib_header_line_fuzz PRIVATE -fsanitize=address,undefined)
target_link_libraries(netlib_header_line_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
