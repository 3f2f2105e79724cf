# Translated bodies written on the kit; each one's row in the entry data is marked x. They reach
# their callees only through `dispatch_table`, so one compile serves the program's table and every
# test's table of its own: an archive, from which each program takes the bodies its table names.
add_library(ql_gen_bodies STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/after_end.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/boot_setup.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/call_veneers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/course_load.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/course_screen.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/dma_start.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/end_screen.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/game_mode_dispatch.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/mode0c.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/mode0c_last_step.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/mode09.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/mode12_setup.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/mode12_setup_wide.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/multiply.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/mode_graphics.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/mode_start.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/nmi_handler.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/nmi_upload.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/object_pass.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/off_path.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/race.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/race_timer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/records.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/sat_poll_exit.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/script_dispatch.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/set_expand.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/sound_upload.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/bodies/vector_stubs.cpp)
add_dependencies(ql_gen_bodies ql_gen_emit)
target_include_directories(ql_gen_bodies PRIVATE ${QL_GEN_OUT})
target_link_libraries(ql_gen_bodies PUBLIC ql_gen_kit)
target_link_libraries(ql_gen PUBLIC ql_gen_kit ql_gen_bodies)

# The bank $00 service bodies, for the tables of their tests and benchmark.
set(QL_BANK00_SERVICES
  NmiVramUpload_M0X0 NmiVramUpload_M0X1 NmiVramUpload_M1X0 NmiVramUpload_M1X1 bank_80_83D2_M1X1
  sub_80B2D6_M1X1 sub_80B431_M1X1 sub_80B7EC_M0X0 sub_80B7EC_M1X0 sub_80B7EC_M1X1
  sub_80B9FA_M1X0 sub_80B912_M0X0 sub_80B91E_M1X1 sub_80C5B0_M1X0 sub_80C5B0_M1X1 PARENT_SCOPE)

# The mode handlers of bank $00 written so far, likewise.
set(QL_BANK00_HANDLERS Mode12_AfterEnd_M1X0 Mode12_AfterEnd_M1X1 Mode0C_M0X1 Mode0C_M1X0 Mode0C_M1X1
  sub_80CA93_M0X0 sub_80CA93_M0X1 sub_80CA93_M1X0 sub_80CA93_M1X1
  Mode03_Race_M0X1 Mode03_Race_M1X0 Mode03_Race_M1X1
  sub_80D81B_M0X0 sub_80D81B_M0X1 sub_80D81B_M1X0 sub_80D81B_M1X1 PARENT_SCOPE)

# The game-mode dispatcher and its set-up steps of bank $00 written so far, likewise.
set(QL_BANK00_SCRIPT RunGameModeScript_M0X1 RunGameModeScript_M1X1 sub_808F69_M0X0 sub_808F69_M0X1 sub_808F69_M1X0 sub_808F69_M1X1
  sub_80F266_M0X0 sub_80F266_M0X1 sub_80F266_M1X0 sub_80F266_M1X1 sub_8097B9_M1X0 sub_8097B9_M1X1 sub_809DDA_M1X1 PARENT_SCOPE)

# The off-path decodings of bank $00 (entries the game never runs at these widths), likewise.
set(QL_BANK00_OFFPATH bank_00_8885_M0X0 bank_00_8885_M0X1 bank_00_A009_M0X0 bank_00_A009_M0X1
  bank_00_A09B_M0X1 bank_00_A09B_M1X0 bank_00_C8BD_M1X0 sub_809DDA_M0X0 sub_809DDA_M0X1 sub_809DDA_M1X0 PARENT_SCOPE)
