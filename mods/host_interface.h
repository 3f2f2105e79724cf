/* The mod runtime's C entry functions for the desktop host, the frame driver, the CPU bus, the
 * cartridge loader and the title's port layer. Each one catches everything that goes wrong inside
 * it and reports it on standard error and in the last error ("Mods are unavailable: " and the
 * reason). Results 1 and 0 mean success and failure. */
#ifndef QL_MODS_HOST_INTERFACE_H
#define QL_MODS_HOST_INTERFACE_H

#include <stdint.h>

#include "mods/launcher_provider.h"

#ifdef __cplusplus
extern "C" {
#endif

struct KnownRomRow;

/* Keeps a borrowed list of the title's known-ROM rows (the caller keeps them alive). */
void snes_mod_runtime_set_rom_catalog_c(const struct KnownRomRow* rows, int32_t count);
/* Null root: "mods"; null game id or SHA-256: the empty text. */
int32_t snes_mod_runtime_initialize_c(const char* root, const char* game_id, const char* rom_sha256);
/* Null path: no ROM check. Succeeds without doing anything before a successful initialise. */
int32_t snes_mod_runtime_commit_c(const char* rom_path);
void snes_mod_runtime_activate_plugins_c(void);
void snes_mod_runtime_frame_tick_c(void);
/* 1 when a filter consumed the write (the bus then drops it). */
int32_t snes_mod_runtime_filter_apu_write_c(uint16_t address, uint8_t value);
int32_t snes_mod_runtime_synthetic_sram_size_c(void);
/* Never null; the empty text when there is no error. Printable as it stands: control bytes that
 * came from package files (names, keys) are written as \xNN. Valid until the next failure or
 * success. */
const char* snes_mod_runtime_last_error_c(void);
/* The provider table once the runtime has initialised, else null. */
const LauncherProvider* snes_mod_runtime_launcher_provider_c(void);

#ifdef __cplusplus
}

#include <filesystem>
#include <string>

// Only declared here, so that this header can sit beside the runtime core's registry header.
struct ModRuntime;

// Starts the runtime afresh on `root` for the title's identity: scans the packages, loads the
// state file, resolves and publishes the variants. On false the reason is in the last error and
// the runtime is not initialised.
bool mod_runtime_initialize(ModRuntime& runtime, const std::filesystem::path& root, const std::string& game_id,
                            const std::string& rom_sha256);
#endif

#endif
