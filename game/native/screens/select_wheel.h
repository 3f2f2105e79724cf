// The rider select screen's wheel: the pieces its drawing routine repeats for every slot. Neither
// has a row in the routine table; the wheel routines call them as plain functions.
#pragma once
#include <cstdint>

// Fills the nine sprites of wheel slot `slot` (a 48 x 48 portrait of 3 x 3 large sprites) at the
// slot's depth order behind the front slot `front`; stadium is the Stadium flag as 0 or 1. The
// slot at rest in front with no turn held also gets its name. Leaves X = slot and Y = the slot's
// first sprite number.
void native_wheel_slot_sprites(uint8_t slot, uint8_t front, uint8_t stadium);
// The current angle of slot `slot` (256 units a turn, 0 in front): the stored angle of slots 0-4
// on the five-rider wheel; otherwise slot 0's angle moved by the difference of the two slots'
// resting angles.
uint8_t native_wheel_slot_angle(uint8_t slot);
