# Translated bodies on the kit against the runtime's interpreter on the same loop routines.
ql_add_cartridge(kit_loops ${CMAKE_CURRENT_LIST_DIR}/kit_loops.s)
add_executable(bench_kit ${CMAKE_CURRENT_LIST_DIR}/kit_bench.cpp)
target_link_libraries(bench_kit PRIVATE ql_gen_kit)
target_compile_definitions(bench_kit PRIVATE QL_KIT_LOOPS_CART="${QL_CART_DIR}/kit_loops.sfc")
add_dependencies(bench_kit cart_kit_loops)
