# The scale tables $00:B91E as a translated body against the interpreter on the game-shaped
# image's bytes, the body built against a table in which only the bank $00 service bodies fill
# their slots.
if(NOT TARGET cart_vortle_shape)
  ql_add_cartridge(vortle_shape ${CMAKE_SOURCE_DIR}/tests/roms/vortle_shape.s CONFIG lorom1m)
endif()
set(QL_BENCH_SERVICES_TABLE ${CMAKE_CURRENT_BINARY_DIR}/pinned_services)
ql_gen_pinned_table(${QL_BENCH_SERVICES_TABLE} ${QL_BANK00_SERVICES})
add_executable(bench_bank00_services ${CMAKE_CURRENT_LIST_DIR}/bank00_services_bench.cpp
  ${QL_BENCH_SERVICES_TABLE}/dispatch_table.cpp)
target_include_directories(bench_bank00_services PRIVATE ${QL_BENCH_SERVICES_TABLE})
target_link_libraries(bench_bank00_services PRIVATE ql_gen_bodies ql_gen_kit)
target_compile_definitions(bench_bank00_services PRIVATE QL_VORTLE_SHAPE_CART="${QL_CART_DIR}/vortle_shape.sfc")
add_dependencies(bench_bank00_services cart_vortle_shape)
