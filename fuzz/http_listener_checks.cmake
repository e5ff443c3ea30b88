# The auto-testing listener's request checks (target path, origin, Host).
add_executable(http_listener_checks_fuzz
  ${CMAKE_CURRENT_LIST_DIR}/http_listener_checks_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/engine/web/listener_checks.cpp)
target_include_directories(http_listener_checks_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(http_listener_checks_fuzz PRIVATE -fsanitize=address,undefined)
target_link_libraries(http_listener_checks_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
