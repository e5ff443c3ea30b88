# The animation-data and animator controller readers, built with the motion sources here so the
# fuzzer sees their branches.
set(board_anim_motion_sources)
foreach(f ease tween shortcuts keyframe_curve animation_clip animator particle_system motion_step visibility_group
    motion_components)
  list(APPEND board_anim_motion_sources ${PROJECT_SOURCE_DIR}/engine/motion/${f}.cpp)
endforeach()
add_executable(board_anim_data_fuzz
  ${CMAKE_CURRENT_LIST_DIR}/board_anim_data_fuzz.cpp
  ${board_anim_motion_sources}
  ${PROJECT_SOURCE_DIR}/host/board/element_animation.cpp)
target_include_directories(board_anim_data_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(board_anim_data_fuzz PRIVATE -fsanitize=address,undefined)
target_link_libraries(board_anim_data_fuzz PRIVATE vorlan_engine_core vorlan_engine_ui vorlan_engine_render
  vorlan_engine_content vorlan_engine_serial vorlan_rapidjson -fsanitize=fuzzer,address,undefined)
