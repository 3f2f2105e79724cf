# The translated-body kit: header-only inline helpers that every hand-written translated body
# is built on (prologue, block heads and charges, addressing, instruction families, calls,
# jumps and the return check). Bodies link it and get the runtime and the entry hook with it.
add_library(ql_gen_kit INTERFACE)
target_include_directories(ql_gen_kit INTERFACE ${CMAKE_SOURCE_DIR})
target_link_libraries(ql_gen_kit INTERFACE ql_runtime)
