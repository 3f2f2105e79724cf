# The native-code runtime: call stack, watchdog, dispatch, registries, the interpreter bridge and
# the scheduler. Joins ql_runtime (included from runtime/CMakeLists.txt).
target_sources(ql_runtime PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/call_stack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchdog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interp_bus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interp_bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interp_poll.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scheduler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interp_fallback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wait_loops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/coverage.cpp
)
target_link_libraries(ql_runtime PUBLIC ql_cpu65816 ql_platform)
