// The runtime's own bookkeeping inside every save state: the register record native code runs
// on, the sound unit's port queue and synchronisation clocks, the refresh and HDMA accounting and
// the picture processor's latches, in one fixed-size record of 18,608 bytes ("RBRS", version 8).
// It travels as the runtime part of the title extension: a u32 size, the record, then the CX4's
// and the DSP-1's clocks when the cartridge has them.
#pragma once
#include <cstddef>
#include <cstdint>

struct StateStream;

constexpr size_t kRuntimeStateRecordSize = 18608;
constexpr size_t kRuntimeStateRecordSizeV6 = 18576;

struct RuntimeStateRecord {
  uint8_t bytes[kRuntimeStateRecordSize];
};

void runtime_state_capture(RuntimeStateRecord* record);
void runtime_state_apply(const RuntimeStateRecord* record);
void runtime_state_write(StateStream* s);
// Reads a runtime part into the holding record; false for a wrong size, tag or version.
bool runtime_state_read(StateStream* s);
// Applies the held record, if any, and drops it.
void runtime_state_apply_held();
uint64_t runtime_state_size();
// Checks a runtime part inside a saved payload without loading anything.
bool runtime_state_verify(const uint8_t* chunk, size_t size);
// Makes the record the runtime part of every state the title writes and reads.
void runtime_state_install();
