# Test cartridges: ca65 sources assembled and linked with ld65 at build time, then given a
# correct header checksum. The images land in ${QL_CART_DIR}.
find_program(QL_CA65 ca65 REQUIRED)
find_program(QL_LD65 ld65 REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QL_CART_DIR ${CMAKE_BINARY_DIR}/carts)
file(MAKE_DIRECTORY ${QL_CART_DIR})
add_custom_target(ql_cartridges ALL)

# ql_add_cartridge(NAME SOURCE [CONFIG lorom|hirom] [INCLUDES sources...]): INCLUDES names the
# other sources SOURCE includes (besides the kit's .inc files), so that a change to them
# assembles it again.
function(ql_add_cartridge NAME SOURCE)
  cmake_parse_arguments(ARG "" "CONFIG" "INCLUDES" ${ARGN})
  if(NOT ARG_CONFIG)
    set(ARG_CONFIG lorom)
  endif()
  set(kit ${CMAKE_SOURCE_DIR}/tests/roms)
  get_filename_component(src ${SOURCE} ABSOLUTE)
  set(obj ${QL_CART_DIR}/${NAME}.o)
  set(img ${QL_CART_DIR}/${NAME}.sfc)
  # The kit's include files (macros, data blocks) are inputs too.
  file(GLOB kit_inc CONFIGURE_DEPENDS ${kit}/*.inc)
  add_custom_command(OUTPUT ${img}
    COMMAND ${QL_CA65} --cpu 65816 -I ${kit} -I ${CMAKE_CURRENT_SOURCE_DIR} -o ${obj} ${src}
    COMMAND ${QL_LD65} -C ${kit}/${ARG_CONFIG}.cfg -o ${img} ${obj}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/snes_checksum.py ${img}
    DEPENDS ${src} ${kit}/${ARG_CONFIG}.cfg ${kit_inc} ${ARG_INCLUDES} ${CMAKE_SOURCE_DIR}/tools/snes_checksum.py
    COMMENT "Assembling test cartridge ${NAME}"
    VERBATIM)
  add_custom_target(cart_${NAME} DEPENDS ${img})
  add_dependencies(ql_cartridges cart_${NAME})
endfunction()
