# Picture processor: frame render time of a busy Mode 1 scene and a Mode 7 perspective scene.
add_executable(bench_ppu ${CMAKE_CURRENT_LIST_DIR}/ppu_bench.cpp)
target_include_directories(bench_ppu PRIVATE ${CMAKE_SOURCE_DIR}/tests/console/video)
target_link_libraries(bench_ppu PRIVATE ql_video)
