// Widescreen: with display.widescreen "16:9" the picture is 46 pixels wider on each side (348 by
// 224). In races the port draws the course's columns beyond the game's right edge into VRAM and
// keeps objects in the side columns on screen; the modes without wide content are pillarboxed.
// The frame-end hook here also runs the extra rider sprites and the Stadium selector.
#pragma once
#include <cstdint>

int port_ws_margin();
int port_ws_margin_get();
// The descriptor's output size: 256 + 2 x margin by 224.
void port_ws_output_size(int drawable_w, int drawable_h, int* frame_w, int* frame_h);
// The descriptor's frame-end hook (after every guest frame, before the frame is rendered).
void port_ws_frame_end(uint32_t frame);
// Draws up to nine course columns ahead of the game's column position into the picture
// processor's VRAM, from a private copy of the game's column-stream state.
void port_ws_fill_columns(int margin);

// Hooks of the game's object code (object slot in the low byte of X).
void port_object_sprite_hook();
void port_ws_offscreen_bits();
int port_ws_object_in_view();
void port_vram_write_notify();

// Tests only: decide the margin and the debug switch again; forget the VRAM copy.
void port_ws_reset_for_tests();
