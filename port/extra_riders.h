// Every rider races, on screen: while the game builds its sprite table the port marks the sprites
// of the Shelk riders whose race slots another rider of the roster takes (hidden, tile byte naming
// a tag record), and after the frame it draws that rider's graphics in their place as host-drawn
// overlay sprites of the picture processor.
#pragma once
#include <cstdint>

// From the object sprite hook, the object's race slot in the low byte of X and its first OAM
// byte index at $7E:0007.
void port_tag_rider_sprites();
// After every guest frame: the overlay sprites of the tagged entries (at most 32).
void port_extra_sprites_frame();
// One 16 by 16 cell of a rider's four-bit sprite tiles in 16-bit colours (0 transparent).
void port_extra_sprite_pixels(uint16_t* pixels, int rider, int frame, int part);

// Tests only: forget the tags and the frame counter.
void port_extra_riders_reset_for_tests();
