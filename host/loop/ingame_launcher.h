// The in-game launcher: the start-up launcher opened over the frozen game. Afterwards the changed
// settings are taken live, or, for what a running game cannot take (another game, the sound
// output or its rate, the renderer, the mods), the program restarts from this moment: the game
// is saved to saves/resume.sav and the next process loads it.
#pragma once

// Runs the session to its end. RUNNING drops (with REASON) when the player quit from the launcher
// or a restart is due.
void ingame_launcher_session(bool* running, const char** reason);
