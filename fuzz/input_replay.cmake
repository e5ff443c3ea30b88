# Recorded input scripts: the line parser, and the replay of what it accepts (no crash, and
# every replay ends within a bound of frames).
if(TARGET vorlan_host_input)
  add_executable(input_replay_fuzz ${CMAKE_CURRENT_LIST_DIR}/input_replay_fuzz.cpp)
  target_include_directories(input_replay_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(input_replay_fuzz PRIVATE -fsanitize=address)
  target_link_libraries(input_replay_fuzz PRIVATE vorlan_host_input -fsanitize=fuzzer,address)
endif()
