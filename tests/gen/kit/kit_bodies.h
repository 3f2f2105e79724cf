// Translated bodies on the kit for the routines of the kit_bodies cartridge, and the entry-table
// rows that name them (kit_bodies.s has the routines at the same addresses).
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/registries.h"

// The routines the tests enter, and their entry-table rows (M0X0, M0X1, M1X0, M1X1).
enum KitRoutine : uint32_t {
  kModes = 0x008100,
  kArith = 0x008300,
  kStackOps = 0x008500,
  kControl = 0x008700,
  kSubBody = 0x008780,
  kSubPlain = 0x0087A0,
  kJumper = 0x008900,
  kRunOn = 0x008A00,
  kRunOnTarget = 0x008A05,
  kJmpInd = 0x008B00,
  kJmpListed = 0x008B10,
  kJmpListedOtherWidth = 0x008B20,
  kJmpUnlisted = 0x008B30,
  kMover = 0x008C00,
  kRtiOut = 0x008D00,
  kOuterDrop = 0x008E00,
  kDropper = 0x008E10,
  kPusher = 0x008F00,
  kJmpIndX = 0x009000,
  kCopOut = 0x009100,
  kFarBody = 0x018000,
  kFarPlain = 0x018020,
  kJmlTarget = 0x018040,
};

struct KitRow {
  uint32_t key;
  const RecompFunc* variants;
};
// Every routine that has a body, by key.
extern const KitRow kKitRows[];
extern const int kKitRowCount;

// The rows as an entry table, sorted by key.
std::vector<DispatchEntry> kit_entry_table();

// How often each body ran since the last reset (by key).
int kit_body_runs(uint32_t key);
void kit_body_runs_reset();
