// The game's shared work-RAM variables: one name and one meaning for each location that more
// than one routine reads or writes. The addresses are the game's own, so the game image's code,
// the generated code and the hand-written routines all reach the same bytes.
//
// Bank $7E holds most variables; its first 8 KiB are also reached through the mirror at
// $0000-$1FFF of banks $00-$3F and $80-$BF (so $0817 in a routine of bank $80 is $7E:0817), and
// with the direct page at 0 a direct-page offset $76 is $7E:0076. Words are little-endian.
// Per-rider-slot arrays have 8 bytes (index = slot, slot 0 the player); background-actor arrays
// 16 bytes (index = 2 x slot). Arrays and records also name their length as NAME_len.
#pragma once
#include <cstdint>

namespace wram {

// The offset of a bank $7E/$7F address in the console's 128 KiB work RAM.
constexpr uint32_t offset(uint32_t addr24) { return addr24 - 0x7E0000u; }

// 8 bits: joypad 1 high byte held (bit 7 B, 6 Y, 5 Select, 4 Start, 3 Up, 2 Down, 1 Left, 0
// Right), written by the joypad read each frame
constexpr uint32_t pad1_high_held = 0x7E0020;
// 8 bits: joypad 1 high byte newly pressed this frame (same bits as pad1_high_held)
constexpr uint32_t pad1_high_new = 0x7E0021;
// 8 bits: joypad 1 low-byte buttons (A, X, L, R in bits 7-4) newly pressed this frame
constexpr uint32_t pad1_low_new = 0x7E0026;
// 12 bytes: 96-bit shift register of the random generator native_80_B4CE ($2C most significant);
// single bytes are read as random values
constexpr uint32_t random_state = 0x7E002C;
constexpr uint32_t random_state_len = 12;
// 8 bits: frame timer counted down by 1 per frame by the timer routine of bank $82 ($82:86EB); the
// game-mode $0A handler skips its steps while it is nonzero
constexpr uint32_t screen_delay = 0x7E003A;
// 8 bits: frames of the start countdown (per-frame countdown of native_82_86EB); $B5 while
// run_paused; ticks at $B4, $78, $3C
constexpr uint32_t countdown_frames = 0x7E003C;
// 8 bytes: per rider slot: countdown decremented every frame by native_82_86EB
constexpr uint32_t rider_wait = 0x7E003D;
constexpr uint32_t rider_wait_len = 8;
// 8 bits: one of the slow timers (the timer routine of bank $82 lowers it by 1 on every eleventh
// frame while nonzero); while nonzero the game-mode dispatcher does nothing; a course run sets 2
// when it ends
constexpr uint32_t mode_hold = 0x7E0050;
// 8 bits: while nonzero the course-run handlers skip the per-object pass
constexpr uint32_t run_paused = 0x7E0054;
// 8 bytes: per rider slot: countdown decremented every eleventh frame by native_82_86EB
constexpr uint32_t rider_slow_wait = 0x7E0056;
constexpr uint32_t rider_slow_wait_len = 8;
// 16 bits: frame counter incremented once per main-loop frame in which no fade runs (16-bit); its
// low bits pace animations
constexpr uint32_t frame_counter = 0x7E0063;
// 8 bits: 0: the game-mode dispatcher runs the mode's script steps one per frame; nonzero: it
// calls the mode's handler every frame
constexpr uint32_t mode_phase = 0x7E0075;
// 8 bits: current game mode: index into the per-frame handler table $80:B4F9 and the init-step
// list table $80:B52B
constexpr uint32_t game_mode = 0x7E0076;
// 8 bits: script step counter while `mode_phase` is 0; sub-state of a handler that uses a step
// table
constexpr uint32_t mode_step = 0x7E0077;
// 8 bits: set to 1 when a mode's per-frame phase begins
constexpr uint32_t phase_begin_flag = 0x7E0079;
// 8 bits: the broadcast segment 0-3; selects the course within the Stadium's block of four and
// indexes the per-segment tables (course script, broadcast-minute tables)
constexpr uint32_t segment_index = 0x7E007C;
// 8 bits: which half of the broadcast segment runs (0 or 1); the course loader keeps the buffer
// when nonzero
constexpr uint32_t segment_half = 0x7E007D;
// 8 bits: frame_counter AND 7 (set each game frame by native_80_B208 from MainLoopFrame4): the one
// slot whose speed changes this frame
constexpr uint32_t rider_tick_slot = 0x7E007F;
// 8 bits: 0 while the race runs; 1 after the player reached the goal (bike rolls on under computer
// control); 2 run over
constexpr uint32_t race_end_state = 0x7E0084;
// 8 bits: index of the per-object routine being run by the course-run handlers (0-18 or 0-19)
constexpr uint32_t object_index = 0x7E0085;
// 16 bits: source word of an animated tile upload: $E000 + (bits 4-5 of frame_counter) x $200
constexpr uint32_t extra_gfx_source = 0x7E0086;
// 16 bits: multi-purpose countdown of the mode handlers (countdown, waits); some handlers use only
// its low byte
constexpr uint32_t mode_timer = 0x7E0088;
// 16 bits: second multi-purpose word of the mode handlers: a frame countdown (the GO sign of game
// mode $09, the segment results of mode $04, the pause after the credits roll), and in the result
// sequence of mode $14 the attribute of the blinking figures
constexpr uint32_t mode_timer_b = 0x7E008A;
// 8 bits: frames between the chimes of result steps 2-5 of game mode $14 (written once as the
// 16-bit $0020)
constexpr uint32_t result_timer = 0x7E008C;
// 8 bits: high scroll bits: written whole as the high byte of BG1HOFS; its bit 1 becomes the high
// byte of BG1VOFS when bg1_vofs_select is 0; bit 0 toggles when the camera crosses a 256-pixel
// boundary
constexpr uint32_t bg_scroll_high_bits = 0x7E0090;
// 8 bits: nonzero: BG1VOFS comes from the word at $7E:009E; zero: from $7E:009B with bit 1 of
// bg_scroll_high_bits as its high byte
constexpr uint32_t bg1_vofs_select = 0x7E0094;
// 8 bits: nonzero: the IRQ recomputes the per-band horizontal scroll words at $7E:1B00-$7E:1B24
// from camera_x; also makes the NMI enable the H/V IRQ
constexpr uint32_t irq_band_scroll_on = 0x7E0095;
// 8 bits: nonzero: the IRQ (at line 172) rebuilds the two 256-word per-line tables at $7E:1000 and
// $7E:1200; also makes the NMI enable the H/V IRQ. The NMI tests the word $7E:0096-$7E:0097 for
// the IRQ line (172 when nonzero, 6 when zero)
constexpr uint32_t irq_line_tables_on = 0x7E0096;
// 8 bits: column marker of native_80_F097: 0 off, 1 draw, 2 drawn; the NMI reads it as the high
// byte of the word at $7E:0096
constexpr uint32_t marker_state = 0x7E0097;
// 8 bits: low byte of the BG1 horizontal scroll (advanced by the camera step)
constexpr uint32_t bg1_hofs_low = 0x7E009A;
// 16 bits: camera horizontal position; base of the IRQ's band scroll words and line tables
constexpr uint32_t camera_x = 0x7E009C;
// 8 bytes: four 16-bit scroll shadows, written each NMI: BG2HOFS ($7E:00A0), BG2VOFS ($7E:00A2),
// BG3HOFS ($7E:00A4), BG3VOFS ($7E:00A6)
constexpr uint32_t bg23_scroll = 0x7E00A0;
constexpr uint32_t bg23_scroll_len = 8;
// 8 bits: pose number; set by the warm-up run while the rider waits
constexpr uint32_t rider_pose = 0x7E00A8;
// 8 bits: one-shot flag set by native_80_FD7E at the finish line; the race frame clears it,
// records the lap time (native_80_C692) and calls $81:CA37
constexpr uint32_t lap_event = 0x7E00AC;
// 16 bits: byte offset of the next entry of the column log at $7F:6000
constexpr uint32_t column_log_index = 0x7E00AE;
// 16 bits: length in bytes of one lap of the column log
constexpr uint32_t column_log_length = 0x7E00B0;
// 8 bits: lane code (1-4) of an item the player collected this frame, 0 = none
constexpr uint32_t pickup_lane = 0x7E00B2;
// 8 bits: lane code of a collected cell of the second kind, 0 = none
constexpr uint32_t pickup2_lane = 0x7E00B7;
// 8 bits: start sign shown: 0 none, 1-3 the three countdown digits, 4 GO
constexpr uint32_t countdown_sign = 0x7E00C3;
// 8 bits: step of the distance measurement of game mode $14: 1 measuring (current_result =
// camera_x - run_start_x), 2 measured (the rising grade sign and rider 0's trail are shown)
constexpr uint32_t run_variant = 0x7E00C7;
// 16 bits: camera position from which the run's distance is measured (current_result = camera_x -
// run_start_x)
constexpr uint32_t run_start_x = 0x7E00C8;
// 8 bits: set to 1 in the second half of broadcast minute $1E or $37 (the warning before the run
// ends); while it is nonzero the clock is drawn with palette 1 whenever its colon is hidden
constexpr uint32_t clock_alt_palette = 0x7E00CA;
// 8 bits: sub-state of the game-mode $14 handler (0 run, 1-7 result sequence)
constexpr uint32_t result_step = 0x7E00CD;
// 8 bits: pose index 0-3 of result step 1
constexpr uint32_t result_blink_index = 0x7E00CE;
// 8 bits: frames per pose of result step 1 (8; $20 for the first)
constexpr uint32_t result_blink_timer = 0x7E00CF;
// 8 bytes: per rider slot: course-element state kept by the course code (0 on plain track); slot
// 0's value $18 together with object_index stops deceleration
constexpr uint32_t rider_course_state = 0x7E0176;
constexpr uint32_t rider_course_state_len = 8;
// 8 bytes: per rider slot: control byte in the joypad high-byte layout ($80 B, $40 Y, $08 Up, $04
// Down, $02 Left, $01 Right); slot 0 copied from pad1_high_held each race frame, CPU slots set by
// the lane AI
constexpr uint32_t rider_controls = 0x7E017E;
constexpr uint32_t rider_controls_len = 8;
// 8 bytes: per rider slot: whole pixels the rider moves this frame (speed high byte plus the carry
// of the fraction accumulator)
constexpr uint32_t rider_speed = 0x7E0186;
constexpr uint32_t rider_speed_len = 8;
// 8 bytes: per rider slot: low byte of the 16-bit horizontal screen position
constexpr uint32_t rider_screen_x = 0x7E0196;
constexpr uint32_t rider_screen_x_len = 8;
// 8 bytes: per rider slot: high byte of the 16-bit screen position: 1 = on the visible page, 0
// behind, 2 ahead, bit 7 set = far behind (BD22 carries into it)
constexpr uint32_t rider_screen_page = 0x7E019E;
constexpr uint32_t rider_screen_page_len = 8;
// 8 bytes: per rider slot: lane change under way: +1 toward higher depth, $FF toward lower depth,
// 0 none
constexpr uint32_t rider_lane_step = 0x7E01AE;
constexpr uint32_t rider_lane_step_len = 8;
// 8 bytes: per rider slot: vertical screen position (line of the bike's base)
constexpr uint32_t rider_y = 0x7E01B6;
constexpr uint32_t rider_y_len = 8;
// 8 bytes: per rider slot: fraction byte of the rider's speed (1/256 pixel per frame)
constexpr uint32_t rider_vel_lo = 0x7E01BE;
constexpr uint32_t rider_vel_lo_len = 8;
// 8 bytes: per rider slot: whole pixels per frame of the rider's speed
constexpr uint32_t rider_vel_hi = 0x7E01C6;
constexpr uint32_t rider_vel_hi_len = 8;
// 8 bytes: per rider slot: 0 normal; $FF (-1) knocked over, 1 flipped over by raising the bike too
// far; the step added to rider_angle while tumbling
constexpr uint32_t rider_tumble = 0x7E01CE;
constexpr uint32_t rider_tumble_len = 8;
// 8 bytes: per rider slot: step of the crash-recovery sequence (0 riding; 1-5 handlers $80:BB45..
// table $80:BB1F/$80:BB25)
constexpr uint32_t rider_recovery_state = 0x7E01D6;
constexpr uint32_t rider_recovery_state_len = 8;
// 8 bytes: per rider slot: nonzero when the slot takes part in the race
constexpr uint32_t rider_active = 0x7E01DE;
constexpr uint32_t rider_active_len = 8;
// 8 bytes: per rider slot: tilt of the bike, 0-15 (6 = level at the start); tumbling rotates it
// modulo 16
constexpr uint32_t rider_angle = 0x7E01E6;
constexpr uint32_t rider_angle_len = 8;
// 8 bytes: per rider slot: nonzero while the rider is in the air; half of it indexes airborne
// table rows
constexpr uint32_t rider_air = 0x7E01EE;
constexpr uint32_t rider_air_len = 8;
// 8 bytes: per rider slot: position across the track; lanes are derived from it
constexpr uint32_t rider_depth = 0x7E01F6;
constexpr uint32_t rider_depth_len = 8;
// 8 bytes: per rider slot: height of the course surface under the rider (ramps); 0 on flat ground
constexpr uint32_t rider_surface_height = 0x7E01FE;
constexpr uint32_t rider_surface_height_len = 8;
// 8 bytes: per rider slot: side-track state (0 none; 1 and 3 set by course events, 4 ends a side
// track); when it is exactly 1 the rider's lane slot is counted two higher
constexpr uint32_t rider_lane_shift = 0x7E020E;
constexpr uint32_t rider_lane_shift_len = 8;
// 8 bytes: per rider slot: first course cell code under the rider (kept by the course code)
constexpr uint32_t rider_cell_a = 0x7E0216;
constexpr uint32_t rider_cell_a_len = 8;
// 8 bytes: per rider slot: second course cell code under the rider ($1F = clear)
constexpr uint32_t rider_cell_b = 0x7E021E;
constexpr uint32_t rider_cell_b_len = 8;
// 8 bytes: per rider slot: obstacle code set by the riders' course step; when nonzero the take-off
// does not arm the landing test
constexpr uint32_t rider_obstacle = 0x7E0226;
constexpr uint32_t rider_obstacle_len = 8;
// 8 bytes: per rider slot: whole pixels per frame of the CPU rider's cruising speed
constexpr uint32_t rider_target_hi = 0x7E0236;
constexpr uint32_t rider_target_hi_len = 8;
// 8 bytes: 1 once a start marker has left the screen
constexpr uint32_t start_marker_gone = 0x7E025E;
constexpr uint32_t start_marker_gone_len = 8;
// 8 bytes: per rider slot: course column (0-63) under the rider; entry 0 (the player) paces the
// streamers
constexpr uint32_t course_column = 0x7E0266;
constexpr uint32_t course_column_len = 8;
// 8 bits: ring column 0-63 of the attribute rings that the next drawn column fills
constexpr uint32_t course_ring_column = 0x7E0276;
// 16 bits: tilemap position of the next drawn column; bit 2 of the high byte ($7E:0278) selects
// the 32-column tilemap page
constexpr uint32_t course_vram_column = 0x7E0277;
// 8 bits: course_column value at which the next column is decoded
constexpr uint32_t course_next_column = 0x7E0279;
// 8 bits: index of the current course script entry (the race decoder reads it as a 16-bit word)
constexpr uint32_t course_script_index = 0x7E027B;
// 8 bits: segment being decoded
constexpr uint32_t course_segment_id = 0x7E027D;
// 8 bits: read offset of the next column record in the segment (0 = segment not started)
constexpr uint32_t course_segment_offset = 0x7E027E;
// 16 bytes: background actors, 8 slots (index = 2 x slot): 16-bit horizontal position
constexpr uint32_t actor_x = 0x7E027F;
constexpr uint32_t actor_x_len = 16;
// 16 bytes: actors: 16-bit vertical position
constexpr uint32_t actor_y = 0x7E028F;
constexpr uint32_t actor_y_len = 16;
// 16 bytes: actors: horizontal speed, signed 4.4 fixed point in the low byte
constexpr uint32_t actor_vx = 0x7E029F;
constexpr uint32_t actor_vx_len = 16;
// 16 bytes: actors: vertical speed, signed 4.4 fixed point in the low byte
constexpr uint32_t actor_vy = 0x7E02AF;
constexpr uint32_t actor_vy_len = 16;
// 16 bytes: actors: fraction of the horizontal position (high nibble used)
constexpr uint32_t actor_x_frac = 0x7E02BF;
constexpr uint32_t actor_x_frac_len = 16;
// 16 bytes: actors: fraction of the vertical position (high nibble used)
constexpr uint32_t actor_y_frac = 0x7E02CF;
constexpr uint32_t actor_y_frac_len = 16;
// 16 bytes: direction the actor faces: 0 up, 1 down, 2 left, 3 right (set from its speeds by
// native_81_9FCE)
constexpr uint32_t actor_facing = 0x7E02DF;
constexpr uint32_t actor_facing_len = 16;
// 16 bytes: actors: nonzero while the slot is in use
constexpr uint32_t actor_active = 0x7E02EF;
constexpr uint32_t actor_active_len = 16;
// 16 bytes: actors: type 0-9 (selects the state table and the drawer)
constexpr uint32_t actor_type = 0x7E02FF;
constexpr uint32_t actor_type_len = 16;
// 16 bytes: actors: state index into the type's state table
constexpr uint32_t actor_state = 0x7E030F;
constexpr uint32_t actor_state_len = 16;
// 16 bytes: actors: work variable of the state (animation step, or 16-bit swing speed of type 8)
constexpr uint32_t actor_step = 0x7E031F;
constexpr uint32_t actor_step_len = 16;
// 16 bytes: actors: animation frame the drawer shows
constexpr uint32_t actor_frame = 0x7E034F;
constexpr uint32_t actor_frame_len = 16;
// 16 bytes: actors: 16-bit per-type word from ROM $81:AD67 set at spawn
constexpr uint32_t actor_gfx = 0x7E038F;
constexpr uint32_t actor_gfx_len = 16;
// 8 bits: slot index (2 x slot) of the actor being run
constexpr uint32_t actor_slot = 0x7E03A3;
// 8 bits: 0: the next finish-line event counts; set by that event, cleared by the decoder at each
// finish segment
constexpr uint32_t finish_line_armed = 0x7E03AC;
// 16 bytes: scratch text record for numbers and times: byte 0 rows (high four bits) and columns
// (low four bits), then the tiles
constexpr uint32_t digit_text_record = 0x7E03CF;
constexpr uint32_t digit_text_record_len = 16;
// 8 bits: NMI tick: the NMI increments it last thing every time; the main loop runs one game frame
// while it is nonzero and clears it at the end of that frame; while it is nonzero the NMI skips
// its VRAM/OAM uploads and scroll-register writes (a game frame is still being prepared)
constexpr uint32_t nmi_tick = 0x7E0817;
// 16 bytes: place (1-8) of each of the eight race slots, one 16-bit entry per slot
constexpr uint32_t race_place = 0x7E086E;
constexpr uint32_t race_place_len = 16;
// 32 bytes: per rider slot 4 bytes: course cell codes of the rider's lane at the next four columns
// (kept by native_80_B194)
constexpr uint32_t rider_cells_ahead = 0x7E0884;
constexpr uint32_t rider_cells_ahead_len = 32;
// 8 bytes: per rider slot: lane 0-5 derived from rider_depth by native_80_B178
constexpr uint32_t rider_lane = 0x7E08A4;
constexpr uint32_t rider_lane_len = 8;
// 8 bytes: per rider slot: the angle the rider returns to (6 at the start)
constexpr uint32_t rider_rest_angle = 0x7E08B4;
constexpr uint32_t rider_rest_angle_len = 8;
// 8 bytes: per rider slot: nonzero while the moving bike leaves the two trail puffs
// (native_80_CC18)
constexpr uint32_t rider_aux_state = 0x7E08BC;
constexpr uint32_t rider_aux_state_len = 8;
// 8 bytes: per rider slot: nonzero while the slot lies on the track as an obstacle (slot 3's
// fallen rider: $92); the set-up of the warm-up run writes 1 into slot 0's entry
constexpr uint32_t rider_fallen = 0x7E08C4;
constexpr uint32_t rider_fallen_len = 8;
// 8 bytes: per rider slot: 1 while the rider's line has wrapped past the top of the screen
constexpr uint32_t rider_above_top = 0x7E0904;
constexpr uint32_t rider_above_top_len = 8;
// 8 bytes: per rider slot: screen x of the rider thrown off the bike (moves with the scroll)
constexpr uint32_t rider_body_x = 0x7E090C;
constexpr uint32_t rider_body_x_len = 8;
// 8 bytes: per rider slot: a 0-4 counter kept by native_80_BBCF; slot 0's value indexes $82:8960
// when rider part 0 shows frame $15
constexpr uint32_t rider_cycle = 0x7E091C;
constexpr uint32_t rider_cycle_len = 8;
// 8 bits: lap counter raised at the start of the course script and at every finish segment
constexpr uint32_t lap_number = 0x7E0928;
// 8 bits: position in the lap banner of the finish segment
constexpr uint32_t lap_banner_index = 0x7E0929;
// 8 bits: nonzero enables the computer riders' lane decisions (and the cruising-speed pass
// native_80_B0D0)
constexpr uint32_t rider_ai_on = 0x7E092A;
// 8 bytes: per rider slot 1-7: 1 while the bike's screen x lies in [$30, $40) on the visible page
constexpr uint32_t rider_alongside = 0x7E092D;
constexpr uint32_t rider_alongside_len = 8;
// 8 bytes: course x of the eight start markers ($C0, $B0 ... $50 at set-up)
constexpr uint32_t start_marker_x = 0x7E0936;
constexpr uint32_t start_marker_x_len = 8;
// 8 bits: finish segments still to decode; from the script header (12 when segment_half is 0); the
// finish-line event reads it
constexpr uint32_t laps_left = 0x7E093F;
// 8 bytes: per rider slot, only slot 0's entry is ever written: set from engine_heat when it
// reaches $20, cleared after the cool-down; an overheated rider is skipped by the contact tests
// (as first of a pair) and holds recovery step 4
constexpr uint32_t rider_overheated = 0x7E0940;
constexpr uint32_t rider_overheated_len = 8;
// 8 bytes: rider slots in drawing order; entry i uses OAM offset $80:BAC7 + i
constexpr uint32_t draw_order = 0x7E0950;
constexpr uint32_t draw_order_len = 8;
// 8 bytes: per rider slot: lane slot 1-4 from rider_depth thresholds (+2 with rider_lane_shift), 0
// before the first threshold, past the last or while recovering
constexpr uint32_t rider_lane_slot = 0x7E0958;
constexpr uint32_t rider_lane_slot_len = 8;
// 8 bytes: per rider slot: depth of the thrown rider (from rider_body_x - rider_screen_x and
// rider_depth)
constexpr uint32_t rider_body_depth = 0x7E0979;
constexpr uint32_t rider_body_depth_len = 8;
// 8 bits: the player's engine heat gauge: native_80_CD34 raises it under acceleration; at $20 or
// more the engine overheats (overheat $7E:0060 and rider_overheated set); set to $20 when the
// bonus starts (no overheating while bonus_active)
constexpr uint32_t engine_heat = 0x7E0990;
// 6 bytes: points to add to the score, one decimal digit a byte, most significant first ($09AC =
// 100,000s ... $09B1 = units); native_80_FE68 adds and clears them
constexpr uint32_t points_pending = 0x7E09AC;
constexpr uint32_t points_pending_len = 6;
// 8 bits: offset subtracted from every rider's ground line
constexpr uint32_t ground_offset = 0x7E09C7;
// 8 bits: header byte of the course script: the tally that earns the full bonus
constexpr uint32_t course_tally_target = 0x7E09C9;
// 384 bytes: six 64-byte rings at $7E:09D3 + 64r (r = 0-5), indexed by ring column; the race uses
// them as the lanes' surface codes; the timed-run streamers write rings 0-3 (ring 0 terrain code,
// ring 1 a second code, ring 2 item, ring 3 tally value)
constexpr uint32_t course_attr_rows = 0x7E09D3;
constexpr uint32_t course_attr_rows_len = 384;
// 384 bytes: six 64-byte rings at $7E:0B53 + 64r; the timed-run streamers store the column's item
// byte (or $3B when it is 0) in all six
constexpr uint32_t course_item_rows = 0x7E0B53;
constexpr uint32_t course_item_rows_len = 384;
// 8 bits: screen line of the course ground at depth 0 (race set-up writes $A0)
constexpr uint32_t ground_line = 0x7E0CD5;
// 16 bits: nonzero selects the extra course (course table index 8)
constexpr uint32_t extra_course = 0x7E0CD7;
// 8 bits: items collected and rivals knocked over by the player (bonus at 5, capped at 6 by the
// knock-over path)
constexpr uint32_t pickup_count = 0x7E0CDF;
// 8 bits: 1 once pickup_count has reached 5
constexpr uint32_t bonus_active = 0x7E0CE0;
// 6 bytes: race score, one decimal digit per byte, most significant first ($7E:0CEA units)
constexpr uint32_t score_digits = 0x7E0CE5;
constexpr uint32_t score_digits_len = 6;
// 256 bytes: four 64-byte rings of sound commands, one per port ($7E:1400, $7E:1440, $7E:1480,
// $7E:14C0); 0 = empty slot
constexpr uint32_t apu_command_rings = 0x7E1400;
constexpr uint32_t apu_command_rings_len = 256;
// 8 bits: pop-ups started since the last reset; 100 and 200 trigger the bonus of native_81_C6F9
constexpr uint32_t popup_total = 0x7E1542;
// 8 bits: rider character the player races with (0-4; 5 = added rider of the expanded roster)
constexpr uint32_t player_rider = 0x7E154F;
// 4 bytes: source banks of the four rider graphics uploads
constexpr uint32_t rider_gfx_bank = 0x7E1550;
constexpr uint32_t rider_gfx_bank_len = 4;
// 5 bytes: wheel angle (256 units a turn) of each of the five select-wheel slots
constexpr uint32_t wheel_angle = 0x7E1554;
constexpr uint32_t wheel_angle_len = 5;
// 8 bits: signed angle step per frame of the select wheel (0 at rest)
constexpr uint32_t wheel_speed = 0x7E1559;
// 5 bytes: screen X of each wheel slot, computed from its angle
constexpr uint32_t wheel_slot_x = 0x7E155A;
constexpr uint32_t wheel_slot_x_len = 5;
// 5 bytes: screen Y of each wheel slot, computed from its angle
constexpr uint32_t wheel_slot_y = 0x7E155F;
constexpr uint32_t wheel_slot_y_len = 5;
// 8 bits: broadcast clock display: 0 off, bit 7 redraw at once, other values running
constexpr uint32_t clock_state = 0x7E1566;
// 16 bits: best distance of game mode $14 (raised to current_result when a result sequence ends or
// the mode is left)
constexpr uint32_t best_result = 0x7E1567;
// 16 bits: distance of the current run of game mode $14 (camera_x - run_start_x)
constexpr uint32_t current_result = 0x7E1569;
// 8 bits: grade 0-5 that indexes the sign tiles $80:E7BB and the bonus table $80:F155; $FF none; a
// negative value is reset to 0 when the rising sign starts
constexpr uint32_t result_rider = 0x7E156B;
// 16 bits: best total of game mode $14: current_result times max(1, current_result div 200) plus
// the bonus $80:F155[result_rider]
constexpr uint32_t best_total = 0x7E156D;
// 8 bits: rider number of an added rider chosen on the select screen, 0 for the game's five riders
constexpr uint32_t extra_rider_choice = 0x7E15FE;
// 544 bytes: OAM copy uploaded each NMI: 128 four-byte entries and the 32-byte high table at
// $7E:1800
constexpr uint32_t oam_buffer = 0x7E1600;
constexpr uint32_t oam_buffer_len = 544;
// 128 bytes: one byte per sprite, size (2 = large) and X bit 8, packed into the OAM high table
constexpr uint32_t oam_size_bytes = 0x7E1820;
constexpr uint32_t oam_size_bytes_len = 128;
// 8 bits: INIDISP value written by the NMI at the end of vertical blank
constexpr uint32_t inidisp_shadow = 0x7E1903;
// 8 bits: TM (main-screen layers) written by the NMI
constexpr uint32_t tm_shadow = 0x7E1905;
// 8 bits: TS (sub-screen layers) written by the NMI
constexpr uint32_t ts_shadow = 0x7E1906;
// 8 bits: TMW written by the NMI
constexpr uint32_t tmw_shadow = 0x7E190A;
// 8 bits: TSW written by the NMI
constexpr uint32_t tsw_shadow = 0x7E190B;
// 8 bits: CGWSEL written by the NMI
constexpr uint32_t cgwsel_shadow = 0x7E190C;
// 8 bits: CGADSUB value written by the NMI
constexpr uint32_t cgadsub_shadow = 0x7E190D;
// 8 bits: NMITIMEN value; native_82_9182 restores NMITIMEN from it
constexpr uint32_t nmitimen_shadow = 0x7E190E;
// 8 bits: HDMAEN value the NMI writes after its uploads
constexpr uint32_t hdmaen_shadow = 0x7E190F;
// 8 bits: nonzero: the NMI uploads the 512-byte palette buffer and clears it
constexpr uint32_t cgram_upload_request = 0x7E1915;
// 8 bits: signed brightness step per frame: +1 fade in, -1 fade out, 0 idle; the mode script waits
// while it is nonzero
constexpr uint32_t fade_step = 0x7E1923;
// 8 bits: nonzero: the per-frame clearing of the sprite buffer ($82:8782) is skipped, so sprites
// built once stay; script steps raise it, the run handlers clear it
constexpr uint32_t oam_keep = 0x7E1958;
// 8 bytes: per rider slot: frame class of the current pose (from the ROM byte table $80:CB58
// indexed by the pose); index of the per-frame tables $81:9476, $81:9496, $81:9518 and $80:C036;
// the rider-graphics step reads entries 0-3 as the frames of the four graphics parts
constexpr uint32_t rider_frame = 0x7E1961;
constexpr uint32_t rider_frame_len = 8;
// 8 bits: 1 once a rider has been chosen on the select screen
constexpr uint32_t rider_confirmed = 0x7E198B;
// 8 bits: Left/Right bits held when the wheel started turning
constexpr uint32_t wheel_turn_dir = 0x7E198C;
// 8 bits: nonzero while the front portrait slides up or down
constexpr uint32_t portrait_sliding = 0x7E198D;
// 8 bits: how a mode $09 run ended: 1 goal reached, 2 time ran out
constexpr uint32_t run_result = 0x7E1990;
// 8 bits: 1 when a button skipped result steps 2-5
constexpr uint32_t result_skipped = 0x7E1999;
// 18 bytes: nine 16-bit BG2 horizontal scroll words, one per screen band, read by the indirect
// HDMA table $82:815A (channel 7)
constexpr uint32_t bg2_band_hofs = 0x7E1B00;
constexpr uint32_t bg2_band_hofs_len = 18;
// 512 bytes: palette copy; $7E:1D20-$7E:1DBF are sprite palettes 1-5
constexpr uint32_t cgram_buffer = 0x7E1C00;
constexpr uint32_t cgram_buffer_len = 512;
// 16 bits: source address in bank $9B of the 512-byte graphics upload
constexpr uint32_t bg_gfx_source = 0x7E1E0A;
// 16 bits: nonzero: the NMI performs the graphics upload of bg_gfx_source
constexpr uint32_t bg_gfx_upload_on = 0x7E1E0C;
// 16 bits: VRAM word address of that upload (0: none)
constexpr uint32_t bg_gfx_vram_address = 0x7E1E10;
// 8 bytes: four source addresses of the rider graphics uploads (0 in the first: none)
constexpr uint32_t rider_gfx_source = 0x7E1E12;
constexpr uint32_t rider_gfx_source_len = 8;
// 8 bits: tally that game mode $0A compares with 10; leaving game mode $04 for mode $17 lowers it
// by 10
constexpr uint32_t mode0a_tally = 0x7E1E87;
// 8 bits: selects the second graphics and palette set of the riders when nonzero
constexpr uint32_t random_bit = 0x7E1E91;
// 16 bits: first word of `vram_queue`: offset in bank $7F of the queue's free end; 2 = empty,
// $FFFF = uploads off
constexpr uint32_t vram_queue_end = 0x7F0000;
// variable: VRAM transfer queue: its first word `vram_queue_end` holds the offset of the free end
// (2 empty, $FFFF uploads off); 12-byte records, each followed by its data, from $7F:0002
constexpr uint32_t vram_queue = 0x7F0000;
// 4096 bytes: the course, one byte a cell (segment codes): byte 0 lap count; 9 finish segment
// (written six times by the loader); bit-7 bytes repeated by runs; $80 free cell, $8B/$8C placed
// by the loader in the race; 0 ends the course for the column decoder
constexpr uint32_t course_buffer = 0x7F4000;
constexpr uint32_t course_buffer_len = 4096;
// variable: course_script_index of each decoded column of the current lap
constexpr uint32_t column_log = 0x7F6000;
// 8 bits: hour of the broadcast clock (packet byte 13; 19 after reset)
constexpr uint32_t broadcast_hour = 0x7FFFF9;
// 16 bits: frames counted since the last minute step or packet alignment; a minute step happens
// when it reaches 3,660
constexpr uint32_t broadcast_frame_count = 0x7FFFFA;
// 8 bits: minute of the broadcast clock (packet byte 12; stepped every 3,660 frames; 2 after
// reset)
constexpr uint32_t broadcast_minute = 0x7FFFFF;

// ---- the distance run's result sequence (game mode $14, result steps 1-7) ----
// 8 bits: number of record figures the result board found this frame
constexpr uint32_t record_flags = 0x7E00D6;
// 16 bits: the total shown, kept when result step 1 ends: grade bonus + current_result x
// max(1, current_result div 200)
constexpr uint32_t result_total_shown = 0x7E1995;

}  // namespace wram
