# Interpreter core throughput: emulated instructions per second over a flat callback bus.
add_executable(bench_cpu ${CMAKE_CURRENT_LIST_DIR}/cpu_bench.cpp)
target_link_libraries(bench_cpu PRIVATE ql_cpu65816)
