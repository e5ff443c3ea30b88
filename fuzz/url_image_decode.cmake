# The checks and decoding of downloaded pictures over arbitrary bytes, built from its source here
# so the fuzzer sees its branches (and stb_image's, through the content library's texture).
if(TARGET vorlan_engine_content)
  add_executable(url_image_decode_fuzz
    ${CMAKE_CURRENT_LIST_DIR}/url_image_decode_fuzz.cpp
    ${PROJECT_SOURCE_DIR}/host/url_image/url_image_decode.cpp)
  target_include_directories(url_image_decode_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(url_image_decode_fuzz PRIVATE -fsanitize=address,undefined)
  target_link_libraries(url_image_decode_fuzz PRIVATE vorlan_engine_content vorlan_stb stb
    -fsanitize=fuzzer,address,undefined)
endif()
