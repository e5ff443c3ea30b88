# The game text loader and its key normalisation, built from their source here so the fuzzer
# sees their branches.
add_executable(game_text_loader_fuzz
  ${CMAKE_CURRENT_LIST_DIR}/game_text_loader_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/host/localization/game_text_model.cpp
  ${PROJECT_SOURCE_DIR}/host/localization/text_key.cpp)
target_include_directories(game_text_loader_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(game_text_loader_fuzz PRIVATE -fsanitize=address,undefined)
target_link_libraries(game_text_loader_fuzz PRIVATE vorlan_host_localization PkgConfig::VORLAN_ICU
  -fsanitize=fuzzer,address,undefined)
