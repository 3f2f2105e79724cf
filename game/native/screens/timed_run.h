// Game mode 9, the timed course run: pieces of its routines that have no row in the routine table
// of their own. The table routines call them as plain functions.
#pragma once
#include <cstdint>

// The far background's scroll step ($80:DA0E, also reached at $80:ECD8 from the distance run):
// the player's speed's low nibble in sixteenths of a pixel, plus 1/256 when its bit 4 is set,
// added to the scroll fraction; the carry moves the whole part, whose wrap flips the page bit.
// Ends with the entry's RTS (its result).
uint32_t native_far_scroll_step();
