# CPU-to-sound-unit synchronisation, the direct upload, the MSU-1 and the shadow mixer.
# Joins ql_audio (included from console/audio/CMakeLists.txt).
target_sources(ql_audio PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/apu_sync.cpp
  ${CMAKE_CURRENT_LIST_DIR}/spc_upload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/msu1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shadow_mixer.cpp
)
