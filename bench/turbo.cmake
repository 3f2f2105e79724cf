# Fast-forward with sound: the vortle program, scripted, turbo on, sound into SDL's disk audio
# driver (which takes its buffers at about real time): how many times faster than real time.
ql_add_cartridge(bench_desk_sound ${CMAKE_SOURCE_DIR}/tests/roms/desk_sound.s)
add_executable(bench_turbo ${CMAKE_CURRENT_LIST_DIR}/turbo_bench.cpp)
target_compile_definitions(bench_turbo PRIVATE QL_BENCH_CART="${QL_CART_DIR}/bench_desk_sound.sfc"
                                               QL_BENCH_VORTLE="$<TARGET_FILE:vortle>")
add_dependencies(bench_turbo cart_bench_desk_sound vortle)
