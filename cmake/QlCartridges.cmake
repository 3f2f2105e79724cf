# Test cartridges: ca65 sources assembled and linked with ld65 at build time, then given a
# correct header checksum. The images land in ${QL_CART_DIR}.
find_program(QL_CA65 ca65 REQUIRED)
find_program(QL_LD65 ld65 REQUIRED)
# ca65 grows and trims its heap by small steps many thousands of times on the large game-shaped
# images (most of their run went to the kernel's page work); a generous top pad and trim
# threshold let the heap grow once. The images come out the same.
set(QL_CA65_ENV GLIBC_TUNABLES=glibc.malloc.top_pad=268435456:glibc.malloc.trim_threshold=1073741824)
# The build runs Python for every cartridge, emitter and table; where python3 on PATH is a
# version manager's launcher script (a few hundred milliseconds a start), the interpreter it
# stands for is used directly.
if(NOT Python3_EXECUTABLE)
  find_program(QL_PYTHON_ON_PATH python3)
  if(QL_PYTHON_ON_PATH)
    execute_process(COMMAND ${QL_PYTHON_ON_PATH} -c "import sys; print(sys.executable)"
                    OUTPUT_VARIABLE ql_python_real OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE ql_python_rc)
    if(ql_python_rc EQUAL 0 AND EXISTS "${ql_python_real}")
      set(Python3_EXECUTABLE "${ql_python_real}" CACHE FILEPATH "The Python interpreter the build runs")
    endif()
  endif()
endif()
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
    COMMAND ${CMAKE_COMMAND} -E env ${QL_CA65_ENV} ${QL_CA65} --cpu 65816 -I ${kit} -I ${CMAKE_CURRENT_SOURCE_DIR} -o ${obj} ${src}
    COMMAND ${QL_LD65} -C ${kit}/${ARG_CONFIG}.cfg -o ${img} ${obj}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/snes_checksum.py ${img}
    DEPENDS ${src} ${kit}/${ARG_CONFIG}.cfg ${kit_inc} ${ARG_INCLUDES} ${CMAKE_SOURCE_DIR}/tools/snes_checksum.py
    COMMENT "Assembling test cartridge ${NAME}"
    VERBATIM)
  add_custom_target(cart_${NAME} DEPENDS ${img})
  add_dependencies(ql_cartridges cart_${NAME})
endfunction()
