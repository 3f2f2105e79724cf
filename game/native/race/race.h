// The race modes' shared pieces around the riders: the values a race begins with, the start
// countdown's sprites and beeps, the start-line sprites, a periodic step of the race handler and
// the port's rival pace. None has a row in the routine table; the table routines call them as
// plain functions and make the game's RTS themselves. All run with M = 1, X = 1, D = 0 and data
// bank $80.
#pragma once
#include <cstdint>

// The values a race begins with (flag 1: the copy in bank $81, which also sets the rider 0
// height and flight bytes and its second speed byte).
void native_race_start_setup(int flag);
// The two sprites of the countdown stage DP $C3 from the 24-bit table (eight bytes a stage) into
// sprite entries 40 and 41; the go signal (stage 4) shows while DP $8A runs down.
void native_countdown_sprites(uint32_t table24);
// The eight start-line sprites drawn with the tile in Y, then the countdown's beeps and stages;
// X and the flags of the sprite loop come back as they were on entry, Y ends at $FF.
void native_start_line_sprites();
// Every 16th frame the results figures; on odd DP $60 the scratch values DP $00 = $58, X = 7,
// A = Y = $1C.
void native_race_periodic();
// Rider X's target speed ($0236,X high, $022E,X low) scaled by the port's rival pace.
void native_rival_pace_scale();
// The start-line sprite loop alone, with tile t (the start signal draws it with $E3).
void native_start_line_sprite_loop(uint8_t t);
// The demonstration stream's next entry: an input entry fed to rider 0 (ends with the RTS,
// C = 0), or a code run through native_demo_command (ends as the code's routine ends).
uint32_t native_demo_input_step();
// The code Y's routine from the table at $80:F213/$80:F218, entered by a computed jump.
uint32_t native_demo_command();
// Stores the 16-bit A at $7F:000C + X for X = n, n - 2, ..., 2 (X = n even on entry, 8-bit
// index registers), then sets the 8-bit accumulator: the column buffer's fill.
void native_queue_word_fill();
