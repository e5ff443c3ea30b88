# The dictionary loader, built from its source here so the fuzzer sees its branches.
add_executable(storage_dict_fuzz
  ${CMAKE_CURRENT_LIST_DIR}/storage_dict_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/host/storage/simple_string_dict.cpp)
target_include_directories(storage_dict_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(storage_dict_fuzz PRIVATE -fsanitize=address,undefined)
target_link_libraries(storage_dict_fuzz PRIVATE vorlan_engine_core vorlan_rapidjson fmt::fmt
  -fsanitize=fuzzer,address,undefined)
