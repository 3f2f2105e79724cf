// The rider logic of the race modes: eight riders in parallel work-RAM arrays indexed by the
// rider number X (0 is the player), run with D = 0, data bank $80, M = 1 and X = 1.
//
// The pieces the game's table routines share (stretches of code several of them jump into, and
// twin stretches that differ only in a constant, which becomes an argument) have no row in the
// routine table: the table routines call them as plain functions. Unless a comment says so, a
// piece ends where the game's stretch falls into its caller's own RTS, which the caller makes.
#pragma once
#include <cstdint>

#include "game/native/native_access.h"
#include "game/native/native_helpers.h"

namespace native_riders {
using namespace native_access;

// The rider index (8-bit X).
inline uint8_t rider() { return (uint8_t)NativeRegs.X; }
// An absolute operand in the data bank indexed by X (the sum carries into the bank byte).
inline uint32_t abs_x(uint16_t base) { return (((uint32_t)NativeRegs.DB << 16) + base + NativeRegs.X) & 0xFFFFFF; }
inline uint32_t abs_y(uint16_t base) { return (((uint32_t)NativeRegs.DB << 16) + base + NativeRegs.Y) & 0xFFFFFF; }
inline uint8_t rx(uint16_t base) { return native_read8(abs_x(base)); }
inline void wx(uint16_t base, uint8_t v) { native_write8(abs_x(base), v); }
inline uint8_t ry(uint16_t base) { return native_read8(abs_y(base)); }
inline uint8_t ab(uint16_t a) { return native_read8(db_addr(a)); }
inline void wab(uint16_t a, uint8_t v) { native_write8(db_addr(a), v); }
// LDA with M = 1 (flags follow).
inline uint8_t lda(uint8_t v) {
  lda_imm(v);
  return v;
}
// CMP/CPX/CPY with 8-bit registers: C when reg >= operand, N and Z from the difference.
inline void cmp8(uint8_t reg, uint8_t operand) {
  NativeRegs.fc = reg >= operand;
  nz8((uint8_t)(reg - operand));
}
inline void set_y(uint8_t v) {
  NativeRegs.Y = v;
  nz8(v);
}
inline void set_x(uint8_t v) {
  NativeRegs.X = v;
  nz8(v);
}
// JSR and JSL (from bank $80) with the game's return bytes; the callee's return pulls them.
inline uint32_t jsr(uint16_t ret, uint32_t (*routine)()) {
  native_push16(ret);
  return routine();
}
inline uint32_t jsl80(uint16_t ret, uint32_t (*routine)()) {
  native_push8(0x80);
  native_push16(ret);
  return routine();
}
// The game's sound request: LDA #cmd; JSL $82:862C with the return bytes $80:ret.
void sound(uint8_t cmd, uint16_t ret);
// JSL $81:A304, the game's random byte, with the return bytes $80:ret: the byte it leaves in A.
uint8_t random_byte(uint16_t ret);

}  // namespace native_riders

// --- shared rider pieces ---

// $80:AEDB-$AF3E, DP $00 = the rider's direction bits; ends with the caller's RTS.
void native_rider_pitch_step();
// $80:C083-$C09E: DP $00 = A; when DP $45+X is 0 it becomes Y and the pitch moves one step
// toward DP $00.
void native_rider_pitch_toward();
// $80:BFDB-$C005: the rider tips over.
void native_rider_fall();
// Its tail after the player's extra sound ($80:BFE5-$C005), which the fallen rider shares: the
// tumble pause, the tumble, and the crash sound when the rider is on the visible page.
void native_rider_knock_over();
// The tumble pass over riders 7 down to 0 (the recovery loop from its start). Ends with the RTS.
uint32_t native_tumble_pass();
// Queues the crash sound of the given rider: $24 for the player, $29 for any other rider (the
// request's return bytes ret).
void native_rider_crash_sound(uint8_t slot, uint16_t ret);
// $80:C0E6: $08EC,X = A, the take-off values ($80:C131) and the first flight step.
void native_rider_arc_start();
// $80:C0F9-$C130: one flight step of rider X.
void native_rider_arc_step();
// $80:F96E-$F979: DP $00 = A; $01FE,X = $026E,X - A.
void native_rider_lane_offset();
// $80:F8DB-$F8F6: lane Y's buffer (through $80:F901), DP $07 = Y, DP $10 = the layer-1 cell at
// column DP $08; A = the layer-2 cell, Y = the column.
void native_lane_cell_read();
// $80:F9FA-$F9FD: $0206,X = A.
void native_rider_store_0206();
// $80:B0AF-$B0B2: $017E,X = $017E,X AND A.
void native_rider_flags_and();
// $80:B0C8-$B0CC: A = Y; $017E,X = $017E,X OR A.
void native_rider_flags_or();
// The lane change of a computer rider: toward the lower lane number (toward_lower 1, the game's
// $80:AFE9) or the higher (0, $80:B01E), each falling back on the other at the edge; sets the
// steering request $01AE,X when the target lane is free. Ends with the game's RTS.
uint32_t native_rider_lane_change(int toward_lower);
// The same from its neighbour check on (the game's $80:AFF6 or $80:B02B), without the edge and
// first course tests.
uint32_t native_rider_lane_change_second_half(int toward_lower);
// Recovery after falls of riders X down to 0 (from_start: the loop's first step for rider X;
// else its middle entry, the game's $80:C279). Ends with the game's RTS.
uint32_t native_riders_recover_step(int from_start);
// $80:F757-$F785: riders X down to 0 advance along the ring of 64 columns. Ends with the RTS.
uint32_t native_riders_advance_columns();
// The rider loop of the race handlers: for X = 7 down to 0, $80:C057 and $80:C74F by JSR with
// the return bytes ret1 and ret2.
void native_riders_update_pair(uint16_t ret1, uint16_t ret2);
// $80:FAF1-$FB12 (and its copy at $80:FA74): the track slot of the camera's position; leaves
// M = 1 with 16-bit index registers, X = the slot, Y = the player's lane.
void native_track_slot_lookup();
// Y = $08A4,X; $80:F8D6 by JSR with the return bytes ret; then 16-bit index registers and
// Y = the column + $0180, M = 1.
void native_lane_cell_offset(uint16_t ret);

// --- the player's rider, one body for the game's two copies ---

// The copy's lane check ($80:DC70-$DCE5 or $80:EF37-$EFAC, base = its first byte); ends with the RTS.
uint32_t native_player_lane_check(uint16_t base);
// The state step of the player's fall and recovery ($80:DBFC-$DC6F, flag 0, or $80:EEBB-$EF36,
// flag 1, whose recovery end also clears APUIO2 and the speed's high byte); ends with an RTS.
uint32_t native_player_state_step(int flag);
// The copy's take-off and flight-value copy ($80:DCC1 or $80:EF88); ends with the RTS.
uint32_t native_player_arc_commit(uint16_t base);
// $80:DC9D-$DCB1: the speed and landing fields cleared; ends with the RTS.
uint32_t native_player_speed_clear();
// $80:DC95-$DCB0: the fall starts ($01CE and $0999 to $FF), then the stores of the speed clear.
void native_player_fall_clear();

// The port's object-sprite step that every exit of the rider clipping calls (X = the rider,
// DP $07 = the slot's OAM offset); port_object_sprite_hook unless a test points it elsewhere.
extern void (*native_object_sprite_hook)();
