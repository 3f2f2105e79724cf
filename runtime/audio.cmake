# The audio output path and the runtime's side of the sound synchronisation. Joins ql_runtime
# (included from runtime/CMakeLists.txt).
target_sources(ql_runtime PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/audio_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/apu_glue.cpp
)
