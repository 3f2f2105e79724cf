// The small pictures drawn over the game besides the save-state menu: the status line (the
// frames-per-second and turbo counter above a toast) and the volume meter, each drawn in software
// into its own 0xAARRGGBB picture that the presenter composes over the frame. Main thread only.
#pragma once
#include <cstdint>

#include "host/play/overlay_draw.h"

constexpr int kStatusMaxW = 1032, kStatusMaxH = 42;
constexpr int kVolumeW = 60, kVolumeH = 160;

// The counter line and the toast as one picture (redrawn when either changed); false when both
// are empty. An expired toast is cleared here.
bool overlay_status_picture(const uint32_t** pixels, int* width, int* height);
// Asks for the status picture to be redrawn (the counter text or the toast changed).
void overlay_status_redraw();

// Shows the volume meter at PERCENT (clamped to 0..100) until 1,500 ms from now.
void overlay_volume_show(int percent);
// While the meter shows, its 60 x 160 picture; once its time passed it hides (false).
bool overlay_volume_picture(const uint32_t** pixels, int* width, int* height);

// Set when a picture went away (the counter emptied, a toast expired, the meter hid), so the
// presenter draws the game once without it; cleared by a new toast or the presenter.
bool overlay_gone();
void overlay_gone_set();
void overlay_gone_ack();

// Whether a paused game should still be presented: a toast or the meter shows, or one went.
bool overlay_present_wanted();

// Draws both pictures over a frame at 1 / DIVISOR of their size: the status picture at
// (4 / d, 4 / d) unless that covers a text of KEEP_CLEAR (then where overlay_status_spot puts it),
// the meter with its right edge 4 / d from the frame's right edge, centred
// vertically. With HD_OVERLAY (WIDTH x HEIGHT, HD_PITCH bytes a row) each drawn pixel is also
// laid "over" what that buffer holds. KEEP_CLEAR (COUNT boxes, target pixels) are the texts of a
// picture under them (the save-state browser's, the rewind filmstrip): the meter keeps out of the
// rows where one of them, or the status picture, reaches into its column, centred in the tallest
// run of rows left.
void overlay_compose(uint32_t* target, int pitch, int width, int height, int divisor, uint32_t* hd_overlay,
                     int hd_pitch, const OverlayBox* keep_clear = nullptr, int count = 0);
// Where the status picture (W x H) goes in a WIDTH x HEIGHT target: at (*X, *Y) when it covers
// none of the boxes there (nor comes within 2 pixels of one), otherwise at the topmost, then
// leftmost, spot that does, among the corners beside and below the boxes; unchanged when none
// does.
void overlay_status_spot(int width, int height, int w, int h, const OverlayBox* boxes, int count, int* x, int* y);
// Where the meter goes in its column (X to X + W) of a HEIGHT-row target for a meter H rows tall:
// the top row, centred in the tallest run of rows no box reaches into (the whole height when
// none does).
int overlay_meter_top(int height, int x, int w, int h, const OverlayBox* boxes, int count);

// Tests: no toast picture, no meter, nothing gone.
void status_overlays_reset_for_tests();
