// The port's plain mods folder ("mods" beside the program, or the folder VORTLE_MODS names): one
// subfolder per mod holding IPS patches, raw blocks at ROM addresses (rom/), sprite sheets (gfx/),
// palette texts (pal/), sound samples (sound/) and custom courses (courses/). The application pass
// writes them into the game image in memory once per start; the files on disk are never changed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fs.h"

// The application pass over the game image (after the roster expansion, before the course set
// and the Stadium are set up); answers the number of changes.
int port_mods_apply();
void port_mods_apply_folder(const char* folder);
// One typed folder: kind 0 rom, 1 gfx, 2 pal, 3 sound.
void port_mods_apply_dir(const char* folder, int kind);
void port_ips_apply(const char* path, const char* display_name);
// The block writer at a LoROM address $BB:AAAA (AAAA at least $8000; banks $00-$7F and $80-$FF
// reach the same bytes); a block reaching past the image is refused whole. 1 written, 0 refused.
int port_rom_write(uint32_t address, const uint8_t* bytes, uint32_t length, const char* display_name);

// A palette text: one colour per line as a hexadecimal RRGGBB ("0x" allowed), "#" comments, at
// most 256 colours.
struct PortPalette {
  int count = 0;
  uint8_t rgb[256][3] = {};
};
int port_palette_text_load(const char* path, PortPalette* out);
// A palette colour as the console's 15-bit BGR word.
uint16_t port_console_colour(const uint8_t rgb[3]);

// 1 when a custom course file for COURSE was laid over BUFFER (LENGTH bytes; the last 8 always
// zero), else 0 and the buffer untouched.
int port_course_override(int course, uint8_t* buffer, uint32_t length);

// The mods root: VORTLE_MODS when set and not empty, else the program folder's "mods".
std::string port_mods_root();
// A folder's entries sorted by name, ASCII letters compared without case and every other byte
// by its value; false when the folder cannot be read.
bool port_dir_collect(const char* folder, std::vector<PlatformDirEntry>* out);
int port_name_compare(const std::string& a, const std::string& b);

// The state of the pass the converters share: the change count and the sheet byte limit (0: none).
extern int port_mods_changes;
extern uint32_t port_sheet_limit;
