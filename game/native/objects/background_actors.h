// The background actors of game mode 4's scene: the one body the start states of types 1-5
// share. The state routines themselves are table routines with their own rows.
#pragma once
#include <cstdint>

// X = `actor_slot`; when the slot's delay has run out: its timer = t, step 0, the next state and
// frame f1; while the delay still runs: frame f2 (the waiting frame).
void native_actor_advance_when_ready(uint8_t t, uint8_t f1, uint8_t f2);
