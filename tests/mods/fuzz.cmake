# zlib is the oracle of the DEFLATE decoder's tests only; the product never links it.
if(TARGET mods_inflate_test)
  target_link_libraries(mods_inflate_test PRIVATE z)
endif()
