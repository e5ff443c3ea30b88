# The game-text formatter, built from its source here so the fuzzer sees its branches.
add_executable(composite_format_fuzz
  ${CMAKE_CURRENT_LIST_DIR}/composite_format_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/host/common/composite_format.cpp)
target_include_directories(composite_format_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(composite_format_fuzz PRIVATE -fsanitize=address,undefined)
target_link_libraries(composite_format_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
