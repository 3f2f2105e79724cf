# The program's frames per second on the game-shaped images: the title's frame hook over the
# generated tree the program links (the recompiled engine) against the interpreter alone, in one
# process.
foreach(cart modes frame course)
  if(NOT TARGET cart_vortle_${cart})
    ql_add_cartridge(vortle_${cart} ${CMAKE_SOURCE_DIR}/tests/roms/vortle_${cart}.s CONFIG lorom1m
      INCLUDES ${CMAKE_SOURCE_DIR}/tests/roms/vortle_shape.s)
  endif()
endforeach()
add_executable(bench_program_frames ${CMAKE_CURRENT_LIST_DIR}/program_frames_bench.cpp)
target_link_libraries(bench_program_frames PRIVATE ql_gen ql_port ql_port_images ql_runtime)
target_compile_definitions(bench_program_frames PRIVATE QL_CART_DIR="${QL_CART_DIR}")
add_dependencies(bench_program_frames cart_vortle_modes cart_vortle_frame cart_vortle_course)
