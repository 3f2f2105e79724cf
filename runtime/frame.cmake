# Start-up and the frame entry, the frame driver, and the write logs. Joins
# ql_runtime (included from runtime/CMakeLists.txt).
target_sources(ql_runtime PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/startup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/write_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/journals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_capture.cpp
)
