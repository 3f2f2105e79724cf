# The entry table, the module record, the declarations and the entry wrappers, emitted at build
# time from the entry data file. The tree is an OBJECT library: an archive member that holds only
# the module's static registration would be dropped by the linker.
set(QL_GEN_DATA ${CMAKE_CURRENT_SOURCE_DIR}/entry_table.txt)
set(QL_GEN_EMITTER ${CMAKE_SOURCE_DIR}/tools/gen_entry_table.py)
set(QL_GEN_OUT ${CMAKE_CURRENT_BINARY_DIR}/emitted)
set(QL_GEN_BANKS 00 01 02 80 81 82)
# The data is checked against the code that fills its slots: the hand-written routines' file
# (for the wrappers' bridges) and the translated bodies' sources.
set(QL_GEN_ROUTINES ${CMAKE_SOURCE_DIR}/port/native/native_routines.txt)
set(QL_GEN_BODIES_DIR ${CMAKE_CURRENT_SOURCE_DIR}/bodies)
file(GLOB QL_GEN_BODY_SOURCES CONFIGURE_DEPENDS ${QL_GEN_BODIES_DIR}/*.cpp)

set(QL_GEN_WRAPPER_SOURCES "")
foreach(bank IN LISTS QL_GEN_BANKS)
  list(APPEND QL_GEN_WRAPPER_SOURCES ${QL_GEN_OUT}/wrappers_${bank}.cpp)
endforeach()
set(QL_GEN_TABLE_SOURCES ${QL_GEN_OUT}/dispatch_table.cpp ${QL_GEN_WRAPPER_SOURCES})
set(QL_GEN_RIG_SOURCES ${QL_GEN_OUT}/rig_delegates.cpp)

# With the ROM-folder option the module record carries the title image's digest; a changed image
# emits again.
set(QL_GEN_ROM_IMAGES "")
if(QL_ROM_FOLDER)
  file(GLOB QL_GEN_ROM_IMAGES CONFIGURE_DEPENDS ${QL_ROM_FOLDER}/*.sfc ${QL_ROM_FOLDER}/*.smc)
endif()

add_custom_command(
  OUTPUT ${QL_GEN_OUT}/gen_entries.h ${QL_GEN_TABLE_SOURCES} ${QL_GEN_OUT}/program_module.cpp ${QL_GEN_RIG_SOURCES}
  COMMAND ${Python3_EXECUTABLE} ${QL_GEN_EMITTER} ${QL_GEN_DATA} --out ${QL_GEN_OUT} "--rom-folder=${QL_ROM_FOLDER}"
          --routines ${QL_GEN_ROUTINES} --bodies ${QL_GEN_BODIES_DIR}
  DEPENDS ${QL_GEN_DATA} ${QL_GEN_EMITTER} ${CMAKE_SOURCE_DIR}/tools/gen_native_routines.py ${QL_GEN_ROUTINES}
          ${QL_GEN_BODY_SOURCES} ${QL_GEN_ROM_IMAGES}
  COMMENT "Emitting the generated tree's entry table and wrappers"
  VERBATIM)
add_custom_target(ql_gen_emit DEPENDS ${QL_GEN_OUT}/gen_entries.h)

add_library(ql_gen OBJECT ${QL_GEN_TABLE_SOURCES} ${QL_GEN_OUT}/program_module.cpp)
add_dependencies(ql_gen ql_gen_emit)
target_include_directories(ql_gen PUBLIC ${CMAKE_SOURCE_DIR} ${QL_GEN_OUT})
target_link_libraries(ql_gen PUBLIC ql_runtime)

# For the tests' wrapper rig, which compiles the same sources again in its own namespace.
set(QL_GEN_OUT ${QL_GEN_OUT} PARENT_SCOPE)
set(QL_GEN_TABLE_SOURCES ${QL_GEN_TABLE_SOURCES} PARENT_SCOPE)
set(QL_GEN_RIG_SOURCES ${QL_GEN_RIG_SOURCES} PARENT_SCOPE)
set(QL_GEN_DATA ${QL_GEN_DATA} PARENT_SCOPE)
set(QL_GEN_EMITTER ${QL_GEN_EMITTER} PARENT_SCOPE)
set(QL_GEN_ROUTINES ${QL_GEN_ROUTINES} PARENT_SCOPE)
set(QL_GEN_BODIES_DIR ${QL_GEN_BODIES_DIR} PARENT_SCOPE)

# ql_gen_pinned_table(DIR FUNCTIONS...): the entry table emitted into DIR with only the named
# functions filling their slots (gen_entries.h, dispatch_table.cpp and each bank's wrappers in
# wrappers_BB.cpp there). Tests and benchmarks link the bodies' archive against it, so that every
# other callee runs in the interpreter whatever has been written since.
# ql_gen_pinned_bodies_table(DIR FUNCTIONS...) does the same with every written body filling its
# slot as well: a table of the bodies in which only the named wrappers hand to their delegates.
function(ql_gen_pinned_table dir)
  cmake_parse_arguments(ARG "BODIES" "" "" ${ARGN})
  list(JOIN ARG_UNPARSED_ARGUMENTS "," pins)
  set(flags "")
  if(ARG_BODIES)
    set(flags --pin-bodies)
  endif()
  add_custom_command(
    OUTPUT ${dir}/gen_entries.h ${dir}/dispatch_table.cpp ${dir}/wrappers_00.cpp ${dir}/wrappers_01.cpp
           ${dir}/wrappers_02.cpp ${dir}/wrappers_80.cpp ${dir}/wrappers_81.cpp ${dir}/wrappers_82.cpp
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_entry_table.py ${CMAKE_SOURCE_DIR}/src/gen/entry_table.txt
            --out ${dir} --pin=${pins} ${flags}
    DEPENDS ${CMAKE_SOURCE_DIR}/src/gen/entry_table.txt ${CMAKE_SOURCE_DIR}/tools/gen_entry_table.py
    COMMENT "Emitting an entry table with only ${pins} ${flags} built"
    VERBATIM)
endfunction()
function(ql_gen_pinned_bodies_table dir)
  ql_gen_pinned_table(${dir} BODIES ${ARGN})
endfunction()

