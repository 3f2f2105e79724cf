// The distance run's result sequence (game mode $14, result steps 1-7): the poses, the four
// figures 32 frames apart, the record blink with the result board and the closing wait; and the
// pieces of bank $81 it shares with the skip check.
#pragma once
#include <cstdint>

// The factor of a distance: with a 16-bit accumulator counts how often 200 goes into
// `current_result` ($1569). Y = that count, 1 when it is 0; A keeps the remainder. Leaves M = 1
// and makes the RTS its caller's JSR pushed.
uint32_t native_result_factor();
