# Whole frames through SnesInit and run_frame (the interpreter runs all code) on a CPU-bound test
# cartridge, with every frame rendered: frames per second.
ql_add_cartridge(bench_frame_cpu ${CMAKE_SOURCE_DIR}/tests/roms/frame_cpu.s)
add_executable(bench_frame ${CMAKE_CURRENT_LIST_DIR}/frame_bench.cpp)
target_link_libraries(bench_frame PRIVATE ql_generic_title ql_runtime)
target_compile_definitions(bench_frame PRIVATE QL_BENCH_CART="${QL_CART_DIR}/bench_frame_cpu.sfc")
add_dependencies(bench_frame cart_bench_frame_cpu)
