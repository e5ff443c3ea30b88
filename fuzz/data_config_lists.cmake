# The data configuration list readers, built from their source here so the fuzzer sees their
# branches.
add_executable(data_config_lists_fuzz
  ${CMAKE_CURRENT_LIST_DIR}/data_config_lists_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/host/content/data_config.cpp)
target_include_directories(data_config_lists_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(data_config_lists_fuzz PRIVATE -fsanitize=address,undefined)
target_link_libraries(data_config_lists_fuzz PRIVATE vorlan_engine_content vorlan_rapidjson
  -fsanitize=fuzzer,address,undefined)
