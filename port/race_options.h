// Race options: the seven rivals in every race (`game.rivals`), the rivals' pace (`game.pace`)
// and the set-up step of the game flow without the broadcast clock (`game.flow`).
#pragma once
#include <cstdint>

// After every guest frame: the one-byte segment-table substitution that races a first half
// with the seven rivals, and its undoing once the race is over.
void port_rivals_frame();
// The segment table in the game image ($80:C468, 8 entries of 2 bytes), or null.
uint8_t* port_segment_table();
// 1 when `segment_half` is set, no substitution of the port is in effect and the Stadium is 3 or
// 4: the game then goes on to mode $13 after the race.
int port_rivals_swap_active();
// 85 for "easy", 115 for "hard", else 100.
int port_rival_pace_percent();
// 1 unless `game.flow` is exactly "broadcast".
int port_flow_is_menu();

// Tests only: forget the cached answers and any substitution.
void port_race_options_reset_for_tests();
