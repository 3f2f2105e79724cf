# The game-mode dispatcher's common initialisation at $00:85A9 as a translated body against the
# interpreter on the game-shaped image's bytes, the body built against a table in which only the
# dispatcher, its set-up step bodies and the display set-up at $82:9182 with the set expansions it
# calls ($82:8BD8, $82:8BFE) fill their slots.
if(NOT TARGET cart_vortle_shape)
  ql_add_cartridge(vortle_shape ${CMAKE_SOURCE_DIR}/tests/roms/vortle_shape.s CONFIG lorom1m)
endif()
set(QL_BENCH_SCRIPT_TABLE ${CMAKE_CURRENT_BINARY_DIR}/pinned_script)
ql_gen_pinned_table(${QL_BENCH_SCRIPT_TABLE} ${QL_BANK00_SCRIPT}
  bank_82_9182_M0X0 bank_82_9182_M0X1 bank_82_9182_M1X0 bank_82_9182_M1X1 sub_829182_M1X1
  bank_82_8BD8_M1X1 bank_82_8BFE_M1X1 sub_828BD8_M1X1 sub_828BFE_M1X1)
add_executable(bench_bank00_script ${CMAKE_CURRENT_LIST_DIR}/bank00_script_bench.cpp
  ${QL_BENCH_SCRIPT_TABLE}/dispatch_table.cpp)
target_include_directories(bench_bank00_script PRIVATE ${QL_BENCH_SCRIPT_TABLE})
target_link_libraries(bench_bank00_script PRIVATE ql_gen_bodies ql_gen_kit)
target_compile_definitions(bench_bank00_script PRIVATE QL_VORTLE_SHAPE_CART="${QL_CART_DIR}/vortle_shape.sfc")
add_dependencies(bench_bank00_script cart_vortle_shape)
