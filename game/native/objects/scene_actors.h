// The scene actors of game mode 4: the one position step both axes share. The step routines of
// the two axes call it with their own arrays; it has no row in the routine table.
#pragma once
#include <cstdint>

// One position step of the actor at slot offset X (data bank): fraction += speed << 4 (8 bits,
// carry c); position (16 bits) += the speed's high nibble sign-extended (8-15 are -8 to -1) + c,
// low byte first. Leaves Y = 0 or $FF (the whole part's sign), A's low byte the position's high
// byte and the flags of its addition; M = 1, X = 1 throughout.
void native_actor_axis_step(uint16_t speed, uint16_t fraction, uint16_t position);
