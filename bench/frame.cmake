# Whole frames through SnesInit and run_frame (the interpreter runs all code) with every frame
# rendered, frames per second, on the test cartridges: a CPU-bound one, a self-test style text
# screen (a few hundred cases printed to BG1, then a still picture), a Mode 7 perspective floor
# with its matrix rewritten by HDMA every line, a palette streamed into colour RAM by HDMA every
# line, a 256-colour background whose palette HDMA rewrites tile row by tile row, and a 16 KiB
# frame buffer in work RAM moved to video RAM by DMA every frame. The picture cartridges are
# the picture tests' own sources.
ql_add_cartridge(bench_frame_cpu ${CMAKE_SOURCE_DIR}/tests/roms/frame_cpu.s)
ql_add_cartridge(bench_frame_text ${CMAKE_SOURCE_DIR}/tests/roms/frame_text.s)
ql_add_cartridge(bench_frame_mode7 ${CMAKE_SOURCE_DIR}/tests/roms/ppu_mode7.s)
ql_add_cartridge(bench_frame_palette ${CMAKE_SOURCE_DIR}/tests/roms/ppu_palette_hdma.s)
ql_add_cartridge(bench_frame_palette_rows ${CMAKE_SOURCE_DIR}/tests/roms/ppu_palette_rows.s)
ql_add_cartridge(bench_frame_palette_rows4 ${CMAKE_SOURCE_DIR}/tests/roms/ppu_palette_rows4.s)
ql_add_cartridge(bench_frame_buffer_dma ${CMAKE_SOURCE_DIR}/tests/roms/frame_buffer_dma.s)
add_custom_command(OUTPUT ${QL_CART_DIR}/bench_frame_palette_rows4.sfc APPEND
  DEPENDS ${CMAKE_SOURCE_DIR}/tests/roms/ppu_palette_rows.s)
add_executable(bench_frame ${CMAKE_CURRENT_LIST_DIR}/frame_bench.cpp)
target_link_libraries(bench_frame PRIVATE ql_generic_title ql_runtime)
target_compile_definitions(bench_frame PRIVATE QL_BENCH_CART="${QL_CART_DIR}/bench_frame_cpu.sfc"
  QL_BENCH_CART_TEXT="${QL_CART_DIR}/bench_frame_text.sfc"
  QL_BENCH_CART_MODE7="${QL_CART_DIR}/bench_frame_mode7.sfc"
  QL_BENCH_CART_PALETTE="${QL_CART_DIR}/bench_frame_palette.sfc"
  QL_BENCH_CART_PALETTE_ROWS="${QL_CART_DIR}/bench_frame_palette_rows.sfc"
  QL_BENCH_CART_PALETTE_ROWS4="${QL_CART_DIR}/bench_frame_palette_rows4.sfc"
  QL_BENCH_CART_BUFFER_DMA="${QL_CART_DIR}/bench_frame_buffer_dma.sfc")
add_dependencies(bench_frame cart_bench_frame_cpu cart_bench_frame_text cart_bench_frame_mode7
  cart_bench_frame_palette cart_bench_frame_palette_rows
  cart_bench_frame_palette_rows4 cart_bench_frame_buffer_dma)
