// Polling loops counted whole: a short loop inside a scheduler slice that only reads work RAM
// or plain ROM and branches back (LDA/CMP/BIT/AND of a byte or word, then BEQ, BNE, BPL ...)
// is run by the interpreter's step loop pass after pass without anything in the machine
// changing. Its passes are counted here from one trial pass instead of being interpreted, whole
// passes at a time between the points where something can happen: the slice's deadline, the
// step cap, the sound unit's notes (made at the very step the loop makes them) and the console's
// events (line ends, HDMA points, timer IRQs: the console is caught up at the very step the
// loop catches it up, and an IRQ, a changed byte or a moved clock ends the counting there).
// The registers, the clocks with their refresh stalls, the bus counters and notes and the
// interpreter's rings end exactly as the step-by-step run leaves them.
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
// Whether the code at c's address can be a polling loop at all: false when, on the straight
// line from it, an instruction no polling loop holds comes before any branch (interp_poll_run
// would refuse it after its trial pass). Cheap enough to ask at every transfer back.
bool interp_poll_may_loop(const LleCpu* c);

// On by default; the switch is read at the start of every interpreter run.
void interp_set_poll_skip(bool on);
bool interp_poll_skip();
// Loop passes counted without interpretation since the process started.
uint64_t interp_poll_passes();
