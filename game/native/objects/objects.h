// The screen objects of game mode 4's results screen: the pattern bodies their state routines
// share (idle waits, blinks, frame cycles, a walk that spawns), the slot fields they work on and
// the call helpers that push the game's own return bytes. None has a row in the routine table;
// the table routines call them as plain functions with their own constants.
#pragma once
#include <cstdint>

#include "game/native/native_access.h"
#include "game/native/native_helpers.h"

// Slot fields, each an array of 16 bytes indexed by the slot (0, 2, ... 14).
namespace object_fields {
constexpr uint16_t kPosX = 0x027F, kPosY = 0x028F, kSpeedX = 0x029F, kSpeedY = 0x02AF;
constexpr uint16_t kFracX = 0x02BF, kFracY = 0x02CF, kHeading = 0x02DF, kActive = 0x02EF, kType = 0x02FF;
constexpr uint16_t kState = 0x030F, kPhase = 0x031F, kCount = 0x032F, kLaunched = 0x033F, kShown = 0x034F;
constexpr uint16_t kStateTimer = 0x036F, kWaitTimer = 0x037F, kSpriteBase = 0x038F;
constexpr uint16_t kTargetX = 0x039F, kTargetY = 0x03A1, kCurrent = 0x03A3, kOneTile = 0x03A5;

// The byte of field f for slot X (absolute,X in the data bank).
inline uint8_t fld(uint16_t f) {
  return native_read8((((uint32_t)NativeRegs.DB << 16) + f + (uint8_t)NativeRegs.X) & 0xFFFFFF);
}
inline void set_fld(uint16_t f, uint8_t v) {
  native_write8((((uint32_t)NativeRegs.DB << 16) + f + (uint8_t)NativeRegs.X) & 0xFFFFFF, v);
}
inline uint16_t fldw(uint16_t f) { return (uint16_t)(fld(f) | fld((uint16_t)(f + 1)) << 8); }
inline void set_fldw(uint16_t f, uint16_t v) {
  set_fld(f, (uint8_t)v);
  set_fld((uint16_t)(f + 1), (uint8_t)(v >> 8));
}
// The same indexed by an explicit slot.
inline uint8_t slot_b(uint16_t f, uint8_t slot) {
  return native_read8((((uint32_t)NativeRegs.DB << 16) + f + slot) & 0xFFFFFF);
}
inline void set_slot_b(uint16_t f, uint8_t slot, uint8_t v) {
  native_write8((((uint32_t)NativeRegs.DB << 16) + f + slot) & 0xFFFFFF, v);
}
// LDX $03A3.
inline uint8_t load_current() {
  const uint8_t x = native_read8(((uint32_t)NativeRegs.DB << 16) | kCurrent);
  NativeRegs.X = x;
  native_access::nz8(x);
  return x;
}
}  // namespace object_fields

// A call of a routine the game reaches by JSL (kind 3) or JSR (kind 2), its return bytes already
// pushed: the hand-written routine in the native engines, the game's own code through the
// runtime in the recompiled engine (where the callee may not be hand-written yet).
inline void native_object_call(uint32_t target24, uint8_t kind, uint32_t (*routine)()) {
  if (EngineMode)
    routine();
  else
    native_call_long(target24, kind);
}

// X = $03A3, A = its state timer; true when that is 0.
bool native_object_timer_done();
// State timer = the byte at delays + Y, frame shown = the byte at frames + Y (bank $81 tables).
void native_object_load_frame(uint16_t delays, uint16_t frames);
// The random routine by JSL with the return bytes $81:ret; gives (A AND $3F) + $40, 64 to 127.
uint8_t native_object_random_delay(uint16_t ret);
// State = state, then the wait timer = a random delay (its JSL returning at ret).
void native_object_set_state(uint8_t state, uint16_t ret);
// The idle-wait pattern: while the wait timer runs the idle frame is shown; when it is out the
// state timer starts at delay with a random count of 1 to 4, phase 0, the next state and the
// start frame.
void native_object_idle_state(uint8_t delay, uint8_t shown, uint8_t idleframe, uint16_t ret);
// The blink pattern: on each state timer end the phase steps (mask 1: flips; else counts under
// the mask); every return to phase 0 uses a repetition, the last picks `next` and a random wait.
void native_object_blink_state(uint8_t mask, uint8_t next, uint16_t delays, uint16_t frames, uint16_t ret);
// An endless cycle of the phases 1-3 and then the restart phase.
void native_object_cycle_frames(uint8_t restart, uint16_t delays, uint16_t frames);
// Frames 1 up to limit - 1, creating a type-8 object (x - $16, y - yoff) at the spawn frame,
// then state 4 with a state timer of 8.
void native_object_animate_spawn(uint8_t limit, uint16_t delays, uint8_t spawnframe, uint8_t yoff, uint16_t frames,
                                 uint16_t ret);

// The state-table dispatch of the object dispatchers: X = $03A3, the state indexes the table
// (bank $81) and the routine found is jumped to; a target naming no routine is noted with the
// site and the caller's two return bytes are pulled as its RTS would have.
uint32_t native_object_dispatch(uint16_t table, uint16_t state_field, uint8_t slot, uint32_t site24);
