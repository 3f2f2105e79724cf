# Entry-table lookups over the generated tree's emitted table, as the interpreter makes them at
# every JSR and JSL.
add_executable(bench_gen_table ${CMAKE_CURRENT_LIST_DIR}/gen_table_bench.cpp)
target_link_libraries(bench_gen_table PRIVATE ql_gen ql_port ql_port_images ql_runtime)
