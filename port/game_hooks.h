// The title's runtime hooks (`vortle_game_info`): start-up, the frame runner with its engine
// choice, rendering and the console reset.
#pragma once

struct GameInfo;

extern const GameInfo vortle_game_info;

void vortle_init();
void vortle_frame();
void vortle_render();
void vortle_reset();
