// Polling loops counted whole: a short loop inside a scheduler slice that only reads work RAM
// or plain ROM and branches back (LDA/CMP/BIT/AND of a byte or word, then BEQ, BNE, BPL ...)
// is run by the interpreter's step loop pass after pass without anything in the machine
// changing. Where nothing outside the CPU can act before the loop's next point of interest
// (the slice's deadline, a console event, the step cap), the passes in between are counted
// here from one trial pass instead of being interpreted: the registers, the clocks with their
// refresh stalls, the sound unit's notes, the bus counters and the interpreter's rings end
// exactly as the step-by-step run leaves them.
#pragma once
#include <cstdint>

struct CpuState;
struct LleCpu;
struct QuiescentRing;

// The step loop's own state the counted passes move on, as the loop would have.
struct PollRunLocals {
  QuiescentRing* quiescent;
  uint64_t* ssp;       // steps since progress
  long* total;         // steps of the run
  uint32_t* prev_pc;   // the last step's address and opcode
  uint8_t* prev_op;
  uint32_t* fall;      // the last step's fall-through address
  long step_cap;
  uint64_t apu_threshold;
  // Stores the record's registers into CpuState as the step loop does at each step's start.
  void (*write_back)(CpuState* cpu, const LleCpu* c);
};

// Called by a slice's step loop before the step at c's address, after that step's checks,
// when the previous step was a taken transfer to it. True when steps were counted here (the
// step at c's address first among them): the loop then starts its next step from the top.
// False leaves everything untouched.
bool interp_poll_run(CpuState* cpu, LleCpu* c, PollRunLocals* run);

// On by default; the switch is read at the start of every interpreter run.
void interp_set_poll_skip(bool on);
bool interp_poll_skip();
// Loop passes counted without interpretation since the process started.
uint64_t interp_poll_passes();
