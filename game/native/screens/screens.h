// The screens around the race: pieces several table routines share (the palette steps of the
// two fades, the receiver's counter restart, the bonus multiplication). None has a row in the
// routine table; the table routines call them as plain functions.
#pragma once
#include <cstdint>

// One colour component of the palette word at $1C38 + X (data bank) one step toward target:
// the masked component compared with target (flags of the 16-bit compare), then step added
// (carry clear) below it or subtracted (carry set) above it. M = 0 on entry.
void native_colour_step_toward(uint16_t mask, uint16_t target, uint16_t step);
// The same for the word at $1C00 + X, the target the word at data bank:table + X.
void native_colour_step_toward_table(uint16_t mask, uint16_t table, uint16_t step);
// The receiver's frame count ($7F:FFFA-$7F:FFFB) restarts: A kept (its high byte 0 after the
// 16-bit clear), X = 1; ends with the RTS to the poll.
uint32_t native_sat_value_changed();
// DP $0C-$0D = $1569 times the count in Y, by repeated 16-bit addition; then the caller's P is
// pulled and the RTL made.
uint32_t native_scale_by_200s();
