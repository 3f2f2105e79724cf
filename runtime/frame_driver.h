// The frame driver: runs the game's 65816 program for one frame's worth of master cycles from a
// stored resume address (NMI at the start of the frame, IRQs when they come, the main line in
// scheduler slices, idle time skipped to the next console event), then draws the 224 visible
// lines from the picture processor's per-line journal with HDMA applied line by line.
//
// Its own state, the resume address and the waiting flag, travels in every save state as the
// 16-byte "BFS1" record, followed by the runtime state part, the picture processor's journal and,
// on a board with the records window, the window's block (cart_records.h).
#pragma once
#include <cstddef>
#include <cstdint>

struct StateStream;

constexpr size_t kBeamRecordSize = 16;

// One frame (the title's frame hook calls it).
void beam_run_frame();
// Lines 1-224 into the picture processor's output (the title's render hook calls it).
void beam_render_lines();
// Enters the interrupt handler at the bank-0 vector and runs it to its RTI.
void beam_deliver_interrupt(uint32_t vector, uint64_t deadline);
// 1 while the console's timer IRQ line (or a coprocessor's IRQ) is asserted.
int irq_line_active();
// Resume address 0 and not waiting: the next frame starts from the reset vector without NMI.
void beam_reset();
void beam_state_get(uint32_t* resume, uint32_t* waiting);
void beam_state_set(uint32_t resume, uint32_t waiting);

// The runtime state part that travels after the record: a u32 size and the runtime's own record.
// The runtime state record is supplied from above; until one is installed the part is a bare
// u32 size of 0 (and only such a part is accepted on load).
struct BeamRuntimePart {
  uint64_t (*size)();                               // bytes the part takes, its u32 size included
  void (*write)(StateStream* s);                    // the u32 size and the record
  bool (*read)(StateStream* s);                     // into a holding record; false: refused
  bool (*verify)(const uint8_t* bytes, size_t size);  // a part inside a saved payload
  void (*apply)();                                  // applies the held record (after the load)
};
void beam_set_runtime_part(const BeamRuntimePart* part);  // null: none

// The title's state hooks.
const char* beam_state_name();  // "beam-frame-state-v1"
void beam_state_save(StateStream* s);
void beam_state_load(StateStream* s);
void beam_state_apply();
// A whole payload (state header, console stream, title extension) checked without loading it.
bool beam_state_verify(const uint8_t* buffer, size_t size);
// The record check of a load or a verify: magic, size, waiting flag and a plausible resume address.
bool beam_record_ok(const uint8_t* record);
// The size of the payload's state header and console stream at version 11, from a counting pass
// over the live console (0 without one).
uint64_t beam_console_part_size();
