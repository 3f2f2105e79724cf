// The player's files in the "saves" folder below the working directory: the battery save
// (cartridge SRAM) and the names of the state slots.
#pragma once
#include <cstddef>

extern const char* const kSavesDir;  // "saves"

// Creates the saves folder (an existing one is fine; errors are ignored).
void save_dirs_create();
// Fills the cartridge's SRAM from saves/save.srm, once at start-up after the console exists. A
// save under the title's older name (saves/<id>.srm) is copied to save.srm first, once. When
// save.srm is missing but its backup is there (a write was cut short), the backup is read.
void sram_load();
// Writes the cartridge's SRAM to saves/save.srm. 1 on success or when there is no SRAM, 0 on
// failure (the previous file stays as it was).
int sram_save();
// Replaces PATH with DATA crash-safely, keeping the replaced content as PATH.bak. 1 or 0; each
// failure is named on standard error.
int sram_write_atomic(const char* path, const void* data, size_t length);

// State slots 0 to 11 and the quick slot 12: saves/<prefix>N.sav (or <id>_saveN.sav without a
// prefix, saveN.sav with neither), the quick slot <prefix>quick.sav; truncated to the buffer.
constexpr int kQuickSlot = 12;
void savestate_path(int slot, char* buffer, size_t size);
// OPERATION 1 saves the slot, any other value loads it; a missing or refused file changes nothing.
void savestate_slot(int operation, int slot);
