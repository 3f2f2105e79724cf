# The program's own frame against headless's on the same frames, counted in instructions under
# callgrind (valgrind): the vortle program (sound on) and the vortle-cart program run from a
# script in turbo (its loop's per-frame work: journals and statistics, rewind capture, thumbnails,
# the render pass, turbo's skipped pictures) and the headless runner, each twice with different frame counts so that start-up and
# shut-down drop out. The goal is at most 1.15 times headless's frame: vortle's on the CPU-bound,
# text and Mode 7 cartridges, vortle-cart's on the CPU-bound one.
# --base DIR runs the programs of another build (DIR/bin) in the same run, beside these.
add_executable(bench_program_frame ${CMAKE_CURRENT_LIST_DIR}/program_frame_bench.cpp)
target_compile_definitions(bench_program_frame PRIVATE QL_BENCH_BIN="${CMAKE_BINARY_DIR}/bin"
  QL_BENCH_CART_CPU="${QL_CART_DIR}/bench_frame_cpu.sfc"
  QL_BENCH_CART_TEXT="${QL_CART_DIR}/bench_frame_text.sfc"
  QL_BENCH_CART_MODE7="${QL_CART_DIR}/bench_frame_mode7.sfc"
  QL_BENCH_CART_PALETTE_ROWS="${QL_CART_DIR}/bench_frame_palette_rows.sfc")
add_dependencies(bench_program_frame vortle vortle-cart headless cart_bench_frame_cpu cart_bench_frame_text
  cart_bench_frame_mode7 cart_bench_frame_palette_rows)
