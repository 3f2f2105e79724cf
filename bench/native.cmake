# The native engine's frame runners: the same hand-written work per frame on the host thread and
# on fibers, and what the fiber switching adds.
ql_add_cartridge(bench_native_cart ${CMAKE_SOURCE_DIR}/tests/roms/frame_cpu.s)
add_executable(bench_native ${CMAKE_CURRENT_LIST_DIR}/native_bench.cpp)
target_link_libraries(bench_native PRIVATE ql_port ql_port_images ql_game_native)
target_compile_definitions(bench_native PRIVATE QL_BENCH_CART="${QL_CART_DIR}/bench_native_cart.sfc")
add_dependencies(bench_native cart_bench_native_cart)
