# zlib is the oracle of the DEFLATE decoder's tests only; the product never links it.
if(TARGET mods_inflate_test)
  target_link_libraries(mods_inflate_test PRIVATE z)
endif()
# The archive tests deflate their fixtures with zlib too.
foreach(t mods_zip_reader_test mods_package_store_test mods_fuzz_smoke_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE z)
  endif()
endforeach()

# libFuzzer targets, one per reader of outside bytes; only clang offers libFuzzer. The readers'
# sources are compiled into each target so that the fuzzer sees their coverage.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(QL_MODS_FUZZ_SOURCES
    ${CMAKE_SOURCE_DIR}/mods/inflate.cpp
    ${CMAKE_SOURCE_DIR}/mods/zip_reader.cpp
    ${CMAKE_SOURCE_DIR}/mods/rom_patch.cpp)
  set(QL_MODS_FUZZ_RUNS_inflate 20000)
  set(QL_MODS_FUZZ_RUNS_zip_directory 20000)
  set(QL_MODS_FUZZ_RUNS_rom_patch 2000)  # patched images of several MiB are legitimate and slow to fill
  foreach(name inflate zip_directory rom_patch)
    add_executable(mods_fuzz_${name} ${CMAKE_CURRENT_LIST_DIR}/fuzz/${name}_fuzz.cpp ${QL_MODS_FUZZ_SOURCES})
    target_include_directories(mods_fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(mods_fuzz_${name} PRIVATE ql_common)
    target_compile_options(mods_fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(mods_fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    set_target_properties(mods_fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
    # A short run from an empty corpus, so the target is known to start and survive.
    add_test(NAME mods_fuzz_${name}_run COMMAND mods_fuzz_${name} -runs=${QL_MODS_FUZZ_RUNS_${name}} -seed=1 -max_len=4096 -rss_limit_mb=2048)
  endforeach()
endif()
