// Pictures and memory written out for comparing runs: frame BMPs on a schedule (the FRAME_BMP
// switches), the per-frame dump folder of --framedump (work RAM every frame, pictures and video
// memory behind the FRAMEDUMP_* switches), and the state dump of the script's "dump" command,
// which writes one frame's whole console state as a set of files. Everything is best effort: a
// file that cannot be written is skipped and the run goes on. Nothing here is read back.
#pragma once
#include <cstdint>

struct PpuState;

// A 32-bit top-down BMP of pixels packed row after row (B, G, R, X bytes as stored). An
// unopenable path is skipped silently; false then.
bool bmp_write(const char* path, const uint32_t* pixels, int width, int height);

// Copies the rendered frame (width x 4 bytes a row) into the presenter's buffer, then writes the
// scheduled frame BMPs (QUARTZLINE_FRAME_BMP, _FRAME, _DIR, _START, _END, _STEP) against the
// guest frame counter.
void frame_bmp_copy(uint32_t* destination, int destination_pitch, const uint32_t* pixels, int width, int height);

// --framedump: reads the FRAMEDUMP_* switches, creates the folder and hooks the frame entry.
void framedump_start(const char* folder);
// The frame entry's hook: frame_%06u.json and frame_%06u_wram.bin for frames within the range.
void framedump_wram(uint32_t frame, const uint8_t* wram);
bool framedump_wram_json(const char* path, uint32_t frame, const uint8_t* wram);
// With QUARTZLINE_FRAMEDUMP_PIXELS exactly "1": the presented picture as frame_%06u.bmp.
void framedump_pixels(uint32_t frame, const uint32_t* pixels, int pitch, int width, int height);
// With the pixels flag and QUARTZLINE_FRAMEDUMP_VIDEO exactly "1": VRAM, CGRAM and a line of
// picture-processor registers.
void framedump_video(uint32_t frame, const PpuState* ppu);

// One frame's console state as files named FOLDER/BASE.<suffix> (BASE.<suffix> when FOLDER is
// empty): the 256 columns from FIRST_COLUMN of the picture (when given), work RAM, VRAM, CGRAM,
// OAM, SRAM, registers, this frame's register writes and DMA, the sound-port events and a summary.
// 0, or -1 when a picture, memory or sound-port file failed.
int state_dump(const char* folder, const char* base, const uint32_t* pixels, int pitch, int first_column, int height,
               uint32_t frame);

// Tests: forget the cached switches, the schedules and the hook.
void frame_dumps_reset_for_tests();
