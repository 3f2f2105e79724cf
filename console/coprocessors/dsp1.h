// The DSP-1 math coprocessor, run at the lowest level: the chip's own 8,192-byte firmware on a
// model of its signal processor core (2,048 program words, 1,024 data-ROM words, 256 RAM words),
// clocked at 7.6 MHz against the console's master clock, behind the chip's parallel-port
// handshake. Without firmware the ports still answer and the chip never executes.
#pragma once
#include <cstdint>

struct StateStream;

constexpr uint32_t kDsp1ImageSize = 8192;
constexpr uint32_t kDsp1Hz = 7600000;
constexpr uint32_t kDsp1MasterHz = 21477272;
constexpr uint32_t kDsp1StateSize = 716;
constexpr int kDsp1MaxTraceInputs = 7;

struct Dsp1Flags {
  uint8_t ov0, ov1, z, c, s0, s1;
};

// One byte per status bit, in the order the state chunk carries them.
enum Dsp1StatusBit : uint8_t {
  kDsp1P0, kDsp1P1, kDsp1EI, kDsp1SIC, kDsp1SOC, kDsp1DRC, kDsp1DMA, kDsp1DRS, kDsp1USF0, kDsp1USF1, kDsp1RQM,
  kDsp1StatusBits
};

struct Dsp1State {
  uint32_t program[2048];  // 24-bit words
  uint16_t data_rom[1024];
  uint16_t ram[256];
  uint16_t stack[16];
  uint16_t pc, rp, dp;
  uint8_t sp;
  uint16_t si, so, k, l, m, n, a, b, tr, trb, dr;
  uint8_t sr[kDsp1StatusBits];
  uint8_t si_ack, so_ack;
  Dsp1Flags fa, fb;
  uint32_t firmware_present;
  uint32_t high_level;  // built-in arithmetic mode: never switched on in this build
  uint32_t missing_count;
  uint32_t busy;
  uint64_t clock;
  uint32_t remainder;
  int64_t budget;
  uint64_t instructions;
  // Timing trace of the command the host is feeding.
  uint8_t trace_command;
  uint16_t trace_stage;
  uint64_t trace_mark;
  uint16_t trace_inputs[kDsp1MaxTraceInputs];
  uint8_t trace_input_count;
  uint8_t reserved[104];  // the built-in mode's block; stays zero
};

Dsp1State* dsp1_create();
void dsp1_free(Dsp1State* d);
// Prints the implementation line and searches for firmware; 1 when some was loaded.
int dsp1_init(Dsp1State* d);
// 1 when the file held exactly 8,192 bytes and was loaded.
int dsp1_load_file(Dsp1State* d, const char* path);
// Fills program and data ROM from an 8,192-byte image and resets; 1 for big-endian words, 0 for
// little-endian ones.
int dsp1_load_image(Dsp1State* d, const uint8_t* image);
void dsp1_reset(Dsp1State* d);
// select: bit 12 of the CPU address (0 data port, 1 status port).
uint8_t dsp1_read(Dsp1State* d, int select);
void dsp1_write(Dsp1State* d, int select, uint8_t value);
// Runs the chip up to the given master-clock value.
void dsp1_run(Dsp1State* d, uint64_t master_clock);
void dsp1_state(Dsp1State* d, StateStream* s);
// The clock travels apart from the chunk, in the runtime's record.
void dsp1_state_clock(Dsp1State* d, StateStream* s);

uint16_t dsp1_status_word(const Dsp1State* d);
// One instruction at PC (no budget, no trace).
void dsp1_step(Dsp1State* d);
bool dsp1_timing_trace_enabled();
// Number of input words a command takes, or -1 when unknown.
int dsp1_command_inputs(uint8_t command);
