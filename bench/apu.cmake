# Sound unit: ten seconds of a driver playing eight voices with echo, on both S-DSP engines.
if(TARGET ql_audio)
  add_executable(bench_apu ${CMAKE_CURRENT_LIST_DIR}/apu_bench.cpp)
  target_link_libraries(bench_apu PRIVATE ql_audio)
  target_include_directories(bench_apu PRIVATE ${CMAKE_SOURCE_DIR})
endif()
