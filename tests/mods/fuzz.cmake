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

# The libFuzzer targets build with clang in a project of their own (fuzz/CMakeLists.txt), whatever
# compiler this build uses; the test builds and runs them, and is skipped only when clang is missing.
# The save-state reader needs the whole console, so its target (tests/host/savestate_fuzz.cpp) is
# built here and run by the same script.
add_test(NAME mods_fuzz
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/fuzz/run_fuzz.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/mods_fuzz
                 $<TARGET_FILE:savestate_fuzz> ${QL_CART_DIR}/frame_cpu.sfc)
set_tests_properties(mods_fuzz PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
ql_test_cost(mods_fuzz)
