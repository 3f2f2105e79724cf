# Mod packages: manifest validation at 10,000 to 1,000,000 records, and one enable over a graph
# of features that share plugins.
if(TARGET ql_mods)
  add_executable(bench_mods ${CMAKE_CURRENT_LIST_DIR}/mods_bench.cpp)
  target_link_libraries(bench_mods PRIVATE ql_mods)
  target_include_directories(bench_mods PRIVATE ${CMAKE_SOURCE_DIR})
endif()
