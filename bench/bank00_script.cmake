# The game-mode dispatcher's common initialisation at $00:85A9 as a translated body against the
# interpreter on the game-shaped image's bytes, the body built against a table in which only the
# dispatcher and its set-up step bodies fill their slots.
if(NOT TARGET cart_vortle_shape)
  ql_add_cartridge(vortle_shape ${CMAKE_SOURCE_DIR}/tests/roms/vortle_shape.s CONFIG lorom1m)
endif()
set(QL_BENCH_SCRIPT_TABLE ${CMAKE_CURRENT_BINARY_DIR}/pinned_script)
ql_gen_pinned_table(${QL_BENCH_SCRIPT_TABLE} ${QL_BANK00_SCRIPT})
add_executable(bench_bank00_script ${CMAKE_CURRENT_LIST_DIR}/bank00_script_bench.cpp
  ${QL_BENCH_SCRIPT_TABLE}/dispatch_table.cpp ${QL_BANK00_SCRIPT_SOURCES})
target_include_directories(bench_bank00_script PRIVATE ${QL_BENCH_SCRIPT_TABLE})
target_link_libraries(bench_bank00_script PRIVATE ql_gen_kit)
target_compile_definitions(bench_bank00_script PRIVATE QL_VORTLE_SHAPE_CART="${QL_CART_DIR}/vortle_shape.sfc")
add_dependencies(bench_bank00_script cart_vortle_shape)
