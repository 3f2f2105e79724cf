// Drives a test cartridge on the console without the frame driver: the 65816 interpreter core
// over the console bus, eight master cycles a CPU cycle, the console caught up after every
// step, and the sound synchronisation bracketed every 357,368 master cycles like a frame.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "console/audio/apu.h"
#include "console/audio/apu_sync.h"
#include "console/audio/spc700.h"

enum class SyncMode { kGuest, kMaster, kBudget };

struct SyncRun {
  bool finished = false;
  uint32_t frames = 0;
  uint16_t result = 0;
  std::vector<uint8_t> results;  // $7E:1000 onwards
  std::vector<uint8_t> sound_ram;
  SpcCore spc{};
  uint64_t timeouts = 0;
  bool upload_ok = false;
  int direct_uploads = 0;
};

// Runs the cartridge image until it writes its verdict or `max_frames` frames have passed.
// With `direct` the call of the upload routine at $01:8000 is served by the direct upload.
SyncRun sync_run_cart(const std::vector<uint8_t>& image, SyncMode mode, bool direct, uint32_t max_frames,
                      uint32_t result_bytes);

// Zeroes the synchronisation and picks master-clock mode or not through the environment.
void sync_reset_globals(bool master_clock);
