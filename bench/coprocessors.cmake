# Coprocessors: ten seconds of DSP-1 firmware, a CX4 program, an SA-1 program and a GSU plotting
# loop, caught up frame by frame.
if(TARGET ql_coprocessors)
  add_executable(bench_coprocessors ${CMAKE_CURRENT_LIST_DIR}/coprocessors_bench.cpp)
  target_link_libraries(bench_coprocessors PRIVATE ql_coprocessors)
  target_include_directories(bench_coprocessors PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
endif()
