// The title's runtime hooks (`vortle_game_info`) and the port's control of the game's flow. The
// game was made for broadcast play: it waits for a broadcast clock between screens and leaves to
// the receiver's firmware at the end. The port plays it stand-alone: Start, A or Select cut the
// clock's waits short, and the game's exits restart the game. The frame hook chooses once per
// run between the recompiled engine (the frame driver) and the native engine.
#pragma once
#include <cstdint>

#include "port/stadium.h"

struct GameInfo;
struct CpuState;

extern const GameInfo vortle_game_info;

void vortle_init();
void vortle_frame();
void vortle_render();
void vortle_reset();

// Why vortle.ini's game.engine word is refused (the text the game prints when it starts), or ""
// when the word names an engine. A refused word runs the recompiled engine.
const char* port_engine_refusal();

// Set by the game's exits; the frame hook restarts the game at the end of the frame
// (credits_exit.cpp).
extern int32_t restart_request;

// Every frame while the game plays without the broadcast clock.
void port_flow_patch();
// Replacements of the game routines CreditsExit ($80:9F17) and EndScreenStart ($80:9CD1): they
// end as the routines' RTS does (S + 2) and return the unwind count 0. They fill the generated
// wrappers' slots, so they have the generated functions' type.
uint32_t port_credits_exit(CpuState* cpu);
uint32_t port_end_screen_start(CpuState* cpu);

// The native engine's forms of the two exits, on the register file. The game's exit into the
// receiver firmware asks the first with its site: at the end of the credits ($80:9F3A) it sets
// the restart, M, and pulls the return address (1: handled). The hand-written EndScreenStart asks
// the second first: with Start newly pressed it does the port's Start path (1: handled).
int native_bios_exit_restart(uint32_t site);
int native_end_screen_hook();

// The game image the console plays (null without one) and its size.
uint8_t* port_game_image(uint32_t* size);

// Tests only: forget the cached choices (engine, forced rider, flow, the remembered ROM byte).
void port_flow_reset_for_tests();
