// The sound unit's SPC700 processor: an interpreter that runs one whole instruction at a time and
// reports its cycle count to the sound unit's tick loop. It also keeps track of where inside an
// instruction each bus access falls (so timers, the S-DSP and the ports can be exact to the
// cycle) and can dry-run the next instruction to learn when it would touch the ports $F4-$F7.
#pragma once
#include <cstdint>

struct ApuState;
struct StateStream;

// The wait loop whose turns were last counted whole (spc_run_lazy), with the core's fields as
// they stood at the end of one of its turns. Not saved: a run checks all of it before use.
struct SpcSpinMemo {
  uint8_t image[48];
  uint16_t at, data;
  uint8_t len;  // the read's length; the two-byte branch follows it
  uint8_t code[5];
  uint8_t data_value;
  uint32_t turn;  // 0: nothing remembered
  // The core as the loop's read leaves it (one turn in, before the branch), once seen.
  uint8_t after_read[48];
  uint8_t after_read_seen;
  // The dry run's answer at a turn's end and after the read (spc_dry_run_predicting), once seen.
  int8_t dry[2];
  uint8_t dry_seen;  // bit 0: at a turn's end, bit 1: after the read
};

struct SpcCore {
  ApuState* owner;
  uint8_t a, x, y, sp;
  uint16_t pc;
  uint8_t c, z, v, n, i, h, p, b;  // one byte per flag, 0 or 1; p selects page $00xx or $01xx
  uint8_t halted;                  // SLEEP and STOP; only a reset clears it
  uint8_t cycles;                  // cycle count of the instruction in progress
  uint8_t access_index;            // bus accesses made so far in the instruction
  uint8_t spare;
  uint16_t instruction_pc;
  uint8_t opcode;
  uint8_t last_access_index;  // cycle index of the latest real access
  uint8_t dry_run;
  int8_t latest_port_read;
  uint8_t write_count;
  uint8_t port_writes[4];
  uint8_t port_write_count;
  // Not saved: when set, told of every counted bus access (address, value, the cycle inside the
  // instruction it is timed at, write flag), for tests that check accesses against the hardware's.
  void (*access_hook)(void* ctx, uint16_t addr, uint8_t value, uint8_t cycle, uint8_t write);
  void* access_ctx;
  SpcSpinMemo spin_memo;
};

SpcCore* spc_create(ApuState* owner);
void spc_destroy(SpcCore* core);
void spc_reset(SpcCore* core);
// Executes one instruction; answers its cycle count (1 while halted).
int spc_step(SpcCore* core);
// Instructions back to back for up to n ticks, for the sound unit's loop when nothing else
// needs the time between instructions: the per-clock S-DSP is left lagging and only the tick
// count moves. `cycles_left` is the count still owed to the instruction in progress, in and out.
// Answers the ticks run.
// A driver's wait loop (a read of one byte, then a conditional branch back to it) that nothing can
// end while the unit runs on its own runs its whole turns as one count.
uint64_t spc_run_lazy(SpcCore* core, uint64_t n, uint32_t* cycles_left);
// On by default; off, every turn of such a loop is interpreted (the reference the tests compare).
void spc_set_spin_skip(bool on);
// Ticks counted that way since the program started (diagnostics and tests).
uint64_t spc_spin_ticks();
// The loop last counted whole is remembered with the core as it stood at the end of a turn: a
// later run whose first instruction leaves the core exactly so again (with the loop's bytes and
// the byte it reads unchanged) counts the turns whole at once, without interpreting one first.
// On by default (it takes effect only with the spin skip on); off, each run finds the loop anew.
void spc_set_spin_recall(bool on);
// Runs that counted a loop's turns from the remembered one (diagnostics and tests).
uint64_t spc_spin_recalls();
// Cycle offset, inside the next instruction, of its last access to $F4-$F7; -1 when it touches
// no port (or the core is halted). Leaves every register, flag and counter unchanged.
int spc_dry_run(SpcCore* core);
// spc_step and spc_dry_run for the sound unit's predicting run (one instruction at a time, each
// looked at before it starts): inside the remembered wait loop (spc_set_spin_recall) they set the
// core as the loop's read or branch leaves it and answer the dry run given there before, without
// interpreting; anywhere else they are spc_step and spc_dry_run.
int spc_step_predicting(SpcCore* core);
int spc_dry_run_predicting(SpcCore* core);
// The core inside the remembered wait loop (spc_set_spin_recall), for a caller that works out
// where a run would end without running it: the loop's turn and its read's cycles (the branch
// takes the rest), the position in the turn of the core with `cycles_left` still owed to the
// instruction in progress (0: the read about to start, `read`: the branch about to start), and
// the dry-run answers (spc_dry_run_predicting) given at those two starts. False unless the core
// stands exactly so in the loop, with the read's effect and both answers seen before.
struct SpcParkedLoop {
  uint32_t turn, read, offset;
  int dry[2];
};
bool spc_parked_loop(const SpcCore* core, uint32_t cycles_left, SpcParkedLoop* out);
void spc_state(SpcCore* core, StateStream* s);

// PSW in push order: N V P B H I Z C (bit 7 .. bit 0).
uint8_t spc_get_psw(const SpcCore* core);
void spc_set_psw(SpcCore* core, uint8_t psw);
// Published base cycle count of an opcode (taken branches add 2).
int spc_base_cycles(uint8_t opcode);
