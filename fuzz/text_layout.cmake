# The text layout over arbitrary bytes, built from its sources here so the fuzzer sees their
# branches.
add_executable(text_layout_fuzz
  ${CMAKE_CURRENT_LIST_DIR}/text_layout_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/engine/text/font.cpp
  ${PROJECT_SOURCE_DIR}/engine/text/markup.cpp
  ${PROJECT_SOURCE_DIR}/engine/text/text_layout.cpp
  ${PROJECT_SOURCE_DIR}/engine/text/glyph_atlas.cpp)
target_include_directories(text_layout_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(text_layout_fuzz PRIVATE -fsanitize=address,undefined)
target_link_libraries(text_layout_fuzz PRIVATE vorlan_engine_core vorlan_glm PkgConfig::VORLAN_FREETYPE
  PkgConfig::VORLAN_HARFBUZZ PkgConfig::VORLAN_ICU -fsanitize=fuzzer,address,undefined)
