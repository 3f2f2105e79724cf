// The Stadium selector: on the waiting and title screens a small label "< STADIUM n >" at the
// bottom of the picture, with L and R choosing the Stadium (kept in vortle.ini); the label is the
// port's own drawing, one overlay sprite of the picture processor. The same step hides the credits
// line that names Stadiums 3 and 4 while Stadium 1 or 2 is played.
#pragma once
#include <cstdint>

constexpr int kLabelWidth = 106, kLabelHeight = 10;

// Each frame from the widescreen frame-end hook.
void port_stadium_selector_frame();
// Draws the first 13 characters of TEXT in the built-in outlined font into a 106 by 10 bitmap.
void port_stadium_label_render(uint16_t* bitmap, const char* text);
// 1 while the label is shown.
int port_stadium_selector_shown();

// Tests only: forget the shown flag and the credits latch.
void port_stadium_selector_reset_for_tests();
