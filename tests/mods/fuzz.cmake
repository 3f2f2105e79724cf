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
