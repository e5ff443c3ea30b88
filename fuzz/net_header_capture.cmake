# Host-side header-line capture and log-line records.
if(TARGET vorlan_host_net AND TARGET vorlan_netlib)
  # Coverage for the parsers under test, which live in the host library.
  target_compile_options(vorlan_host_net PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  add_executable(net_header_capture_fuzz ${CMAKE_CURRENT_LIST_DIR}/net_header_capture_fuzz.cpp)
  target_include_directories(net_header_capture_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(net_header_capture_fuzz PRIVATE -fsanitize=address,undefined)
  target_link_libraries(net_header_capture_fuzz PRIVATE vorlan_host_net -fsanitize=fuzzer,address,undefined)
endif()
