// The temporaries that the program's crash-safe writes of its own files leave behind when a run
// is killed inside one: rom.cfg.tmpXXXXXX, config.ini.tmpXXXXXX and the like, beside the file in
// the working folder (the config folder). The saves folder's files have rules of their own
// (host/play/saves.h).
#pragma once

struct TitleDescriptor;

// Removes those temporaries, each named on standard error. Only once this run holds the saves
// folder, so that no other copy of the game is writing beside it. Only the temporaries of the files
// the program writes itself, by their exact names: config.ini, keybinds.ini, rom.cfg,
// launcher-window.ini, the run report, the config file CONFIG_PATH names (or null) and the title's
// own files; a file the program did not make is never removed, whatever its name looks like.
void own_files_remove_leftovers(const TitleDescriptor* title, const char* config_path);
