# Translated bodies written on the kit; each one's row in the entry data is marked x.
target_sources(ql_gen PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/boot_setup.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/dma_start.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/mode_graphics.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/nmi_handler.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/nmi_upload.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/script_dispatch.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/set_expand.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/sound_upload.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/vector_stubs.cpp)
target_link_libraries(ql_gen PUBLIC ql_gen_kit)
