# Save states in memory on the CPU-bound cartridge: a save followed by a load (its checks, dry
# pass, rollback copy and real pass), the time of one pair. The target is under 0.1 ms.
ql_add_cartridge(bench_play_cpu ${CMAKE_SOURCE_DIR}/tests/roms/frame_cpu.s)
add_executable(bench_play ${CMAKE_CURRENT_LIST_DIR}/play_bench.cpp)
target_link_libraries(bench_play PRIVATE ql_host ql_generic_title)
target_compile_definitions(bench_play PRIVATE QL_BENCH_CART="${QL_CART_DIR}/bench_play_cpu.sfc")
add_dependencies(bench_play cart_bench_play_cpu)
