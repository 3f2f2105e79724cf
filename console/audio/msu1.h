// The MSU-1 media device at $2000-$2007: a seekable data file and CD-quality audio tracks over a
// pack on disk ("BASE.msu" and "BASE-N.pcm", stereo 16-bit little-endian at 44,100 Hz, with an
// optional "MSU1" + loop-point header). Switched on by QUARTZLINE_MSU1: "1", "on", "auto" or
// "true" take the base from the ROM path, anything else is the base (or a folder holding a
// pack). The pack is outside input: files are opened read-only and read as data only, and a
// missing file never stops the game.
#pragma once
#include <cstdint>
#include <cstdio>

struct Msu1State {
  uint8_t enabled;
  uint8_t auto_base;
  uint8_t base_known;
  char base[1024];
  FILE* data_file;
  uint8_t data_tried;
  FILE* track_file;
  uint8_t seek_latch[4];
  uint8_t track_low;
  uint16_t track;
  uint8_t volume;
  uint8_t repeat, playing, track_missing;
  uint32_t loop_point;
  uint32_t data_start;
  // Mixing state (audio thread, under the emulator lock).
  int16_t* work;  // source frames, interleaved
  int work_frames;
  int16_t carry[8][2];
  int carry_count;
  double fraction;
  uint64_t frames_consumed;
};
extern Msu1State g_msu1;

void msu1_init();
void msu1_set_rom_path(const char* path);
bool msu1_active();
// Register file, register = address AND 7; under the emulator lock.
uint8_t msu1_read(uint16_t address);
void msu1_write(uint16_t address, uint8_t value);
// Adds the playing track into an interleaved stereo block; the caller holds the emulator lock.
void msu1_mix(int16_t* block, int frames, double output_rate);
// Looks for the most common "PREFIX-N.pcm" pack in the folder named by the base.
void msu1_autodetect();
void msu1_open_track(uint16_t track);
