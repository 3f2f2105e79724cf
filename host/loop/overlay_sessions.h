// The overlays that freeze the game and take over the main loop until they close: the rewind
// filmstrip, where the player scrubs through the rewind snapshots (Left older, Right newer, A or
// Enter resumes from the chosen one, B or Escape goes back to the game as it was), and the
// save-state browser; their present and picture dumps, and the browser's self-tests.
#pragma once
#include <cstdint>

// Runs the session to its end; RUNNING drops when a quit arrives meanwhile.
void rewind_browser_session(bool* running);
// The save-state browser's session (the menu of state_menu.h), opened when the menu is open.
void savestate_browser_session(bool* running);

// The overlay's present, once a pump: the last picture at twice its size with the browser fitted
// over it, or the filmstrip band along the bottom, with the status line (counter and toast) and
// the volume meter over both; OVERLAY_DUMP (browser) or REWIND_DUMP
// (filmstrip) take the overlay's picture once a run.
void overlay_dump(const uint32_t* picture, int width, int height, bool browser);

// The browser's self-tests, each at its frame: OVERLAY_SELFTEST opens the browser with its pad
// gesture and presents it 30 times (with OVERLAY_SELFTEST_SAVEONLY saving, with
// OVERLAY_SELFTEST_SAVELOAD saving and loading the selected slot), OVERLAY_SELFTEST_LOADAT loads
// the selected slot through the browser.
void overlay_selftest_frame(uint32_t frame);

// Keys while it is open: Enter or Space commit, Escape closes, Right newer, Left older.
void rewind_browser_keys(int key);

// Player 1's pad in the filmstrip: newly pressed Left steps older and Right newer, A commits and
// B closes; Left or Right held alone steps again after 350 ms and then every 90 ms. NOW in ms.
struct FilmstripPad {
  uint16_t previous;
  int direction;  // -1 older, +1 newer, 0 none
  uint64_t next_repeat;
};
enum FilmstripAction { kFilmstripNone, kFilmstripCommit, kFilmstripClose };
FilmstripAction filmstrip_pad(FilmstripPad* state, uint16_t pad, uint64_t now);
