// The DSP-1 as the cartridge sees it: firmware search and loading (either byte order), the
// parallel-port handshake, catch-up against the master clock, reset, and the timing trace.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/env.h"
#include "console/coprocessors/dsp1.h"

namespace {

// This flag is process-wide, so the guard message prints once for all DSP-1 instances together.
bool g_guard_reported = false;

// Each 24-bit word is built from three bytes. Bytes 01 02 03 give 0x030201 from word_le and
// 0x010203 from word_be.
uint32_t word_le(const uint8_t* p) { return p[0] | p[1] << 8 | (uint32_t)p[2] << 16; }
uint32_t word_be(const uint8_t* p) { return (uint32_t)p[0] << 16 | p[1] << 8 | p[2]; }

// A completed host word: the command advances a stage and the instruction count is marked.
void trace_word(Dsp1State* d, bool input, uint16_t word) {
  // When tracing is off, nothing is recorded.
  if (!dsp1_timing_trace_enabled()) return;
  d->trace_stage++;
  d->trace_mark = d->instructions;
  // Only host-to-chip words are kept. Words past kDsp1MaxTraceInputs still advance the stage but
  // are dropped.
  if (input && d->trace_input_count < kDsp1MaxTraceInputs) d->trace_inputs[d->trace_input_count++] = word;
}

void trace_rqm_rise(Dsp1State* d) {
  // Cycles are counted from the last completed host word up to this rise of RQM.
  const unsigned long long cycles = d->instructions - d->trace_mark;
  printf("[dsp1-timing] command=%02x stage=%u dsp_cycles=%llu\n", d->trace_command, d->trace_stage, cycles);
  const int inputs = dsp1_command_inputs(d->trace_command);
  // The command byte sets the stage to 1, and each later word adds one. So stage == inputs + 1
  // means every input has arrived. Command 0x0A, with one input, prints its compute line at stage
  // 2.
  if (inputs >= 0 && d->trace_stage == inputs + 1) {
    printf("[dsp1-compute] command=%02x input=", d->trace_command);
    for (int i = 0; i < d->trace_input_count; i++) printf("%s%04x", i ? "," : "", d->trace_inputs[i]);
    printf(" dsp_cycles=%llu\n", cycles);
  }
}

}  // namespace

bool dsp1_timing_trace_enabled() {
  // The variable is read once, on the first call, and later changes are ignored. Tracing is on
  // only when the value starts with '1'.
  static const int on = [] {
    const char* v = env_get("QUARTZLINE_DSP1_TIMING_TRACE");
    return v && v[0] == '1' ? 1 : 0;
  }();
  return on;
}

// An unknown command returns -1, and trace_rqm_rise then prints no compute line for it.
int dsp1_command_inputs(uint8_t command) {
  switch (command) {
    case 0x00:
    case 0x20:
    case 0x04:
    case 0x10: return 2;
    case 0x02: return 7;
    case 0x06:
    case 0x08:
    case 0x0C:
    case 0x28: return 3;
    case 0x0A: return 1;
    case 0x18: return 4;
    case 0x80: return 0;
    default: return -1;
  }
}

// calloc zeroes the record, so firmware_present starts at 0. The result is null if the allocation
// fails.
Dsp1State* dsp1_create() { return (Dsp1State*)calloc(1, sizeof(Dsp1State)); }
void dsp1_free(Dsp1State* d) { free(d); }

// This clears the core registers, flags and catch-up state. Program, data ROM, RAM,
// firmware_present and the instruction count are left as they are.
void dsp1_reset(Dsp1State* d) {
  memset(d->stack, 0, sizeof d->stack);
  d->pc = d->rp = d->dp = 0;
  d->sp = 0;
  d->si = d->so = d->k = d->l = d->m = d->n = d->a = d->b = d->tr = d->trb = d->dr = 0;
  memset(d->sr, 0, sizeof d->sr);
  d->fa = d->fb = Dsp1Flags{};
  d->budget = 0;
  d->remainder = 0;
  d->clock = 0;
}

int dsp1_load_image(Dsp1State* d, const uint8_t* image) {
  // The byte order is chosen from the first word. First it is compared with a fixed value read
  // both ways. Failing that, the test is whether its top two bits are both set in either reading.
  // If neither test matches, little-endian is assumed.
  const uint32_t le = word_le(image), be = word_be(image);
  bool big;
  if (le == 0x97C000) big = false;
  else if (be == 0x97C000) big = true;
  else if ((le >> 22 & 3) == 3) big = false;
  else if ((be >> 22 & 3) == 3) big = true;
  else big = false;
  // Program words take 2048 x 3 = 6144 bytes. The data ROM follows at 6144 and takes 1024 x 2 =
  // 2048 bytes, for 8192 in all.
  for (int i = 0; i < 2048; i++) d->program[i] = big ? word_be(image + 3 * i) : word_le(image + 3 * i);
  const uint8_t* data = image + 6144;
  for (int i = 0; i < 1024; i++)
    d->data_rom[i] = big ? (uint16_t)(data[2 * i] << 8 | data[2 * i + 1]) : (uint16_t)(data[2 * i] | data[2 * i + 1] << 8);
  d->firmware_present = 1;
  // The reset after loading starts execution at PC 0.
  dsp1_reset(d);
  return big ? 1 : 0;
}

int dsp1_load_file(Dsp1State* d, const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  uint8_t* image = (uint8_t*)malloc(kDsp1ImageSize);
  if (!image) {
    fclose(f);
    return 0;
  }
  // Reading one probe byte past the image catches files that are too long. Such a file is always
  // reported as 8193 bytes, whatever its real length.
  size_t n = fread(image, 1, kDsp1ImageSize, f);
  uint8_t probe;
  const bool more = fread(&probe, 1, 1, f) == 1;
  fclose(f);
  if (n != kDsp1ImageSize || more) {
    printf("[dsp1] %s is %u bytes, expected 8192 - ignoring\n", path, (unsigned)(n + (more ? 1 : 0)));
    free(image);
    return 0;
  }
  const int big = dsp1_load_image(d, image);
  free(image);
  printf("[dsp1] loaded %s (%s firmware byte order)\n", path, big ? "reversed" : "little-endian");
  return 1;
}

// The search order is the path in the environment variable first, then the fixed nearby names; the
// first file that loads wins. If none loads, the chip is reset and firmware_present stays 0.
int dsp1_init(Dsp1State* d) {
  d->firmware_present = 0;
  printf("[dsp1] implementation=%s (build-fixed)\n", "LLE");
  const char* env = env_get("QUARTZLINE_DSP1_ROM");
  if (env && *env && dsp1_load_file(d, env)) return 1;
  static const char* const kNearby[] = {"dsp1b.rom",          "dsp1.rom",          "dsp1.bin",
                                        "firmware/dsp1b.rom", "firmware/dsp1.rom", "firmware/dsp1.bin"};
  for (const char* path : kNearby)
    if (dsp1_load_file(d, path)) return 1;
  dsp1_reset(d);
  printf("[dsp1] LLE build requires an 8192-byte DSP-1 firmware image. Set QUARTZLINE_DSP1_ROM or place "
         "dsp1b.rom/dsp1.rom nearby. DSP-1 will not execute without firmware.\n");
  return 0;
}

// A nonzero select returns the high byte of the status word. On the data port, with DRC set, one
// byte completes the transfer and clears RQM. With DRC clear, the first read returns the low byte
// and sets DRS, and the second returns the high byte and clears RQM and DRS.
uint8_t dsp1_read(Dsp1State* d, int select) {
  if (select) return (uint8_t)(dsp1_status_word(d) >> 8);
  if (d->sr[kDsp1DRC]) {
    d->sr[kDsp1RQM] = 0;
    return (uint8_t)d->dr;
  }
  if (!d->sr[kDsp1DRS]) {
    d->sr[kDsp1DRS] = 1;
    return (uint8_t)d->dr;
  }
  d->sr[kDsp1RQM] = 0;
  d->sr[kDsp1DRS] = 0;
  trace_word(d, false, d->dr);
  return (uint8_t)(d->dr >> 8);
}

void dsp1_write(Dsp1State* d, int select, uint8_t value) {
  // Writes to the status port are ignored.
  if (select) return;
  if (d->sr[kDsp1DRC]) {
    // In 8-bit mode, a byte written while RQM is set starts a new traced command: the stage and
    // input list restart.
    if (d->sr[kDsp1RQM] && dsp1_timing_trace_enabled()) {
      d->trace_command = value;
      d->trace_stage = 0;
      d->trace_input_count = 0;
    }
    d->dr = (uint16_t)((d->dr & 0xFF00) | value);
    d->sr[kDsp1RQM] = 0;
    trace_word(d, false, d->dr);
    return;
  }
  if (!d->sr[kDsp1DRS]) {
    d->dr = (uint16_t)((d->dr & 0xFF00) | value);
    d->sr[kDsp1DRS] = 1;
    return;
  }
  // The second byte of a 16-bit write fills the high half. That completes the word, which is
  // recorded as a trace input.
  d->dr = (uint16_t)((d->dr & 0x00FF) | value << 8);
  d->sr[kDsp1RQM] = 0;
  d->sr[kDsp1DRS] = 0;
  trace_word(d, true, d->dr);
}

// busy makes a nested call return at once.
void dsp1_run(Dsp1State* d, uint64_t master_clock) {
  if (d->busy) return;
  const uint64_t prev = d->clock;
  d->clock = master_clock;
  // The clock is rebased even when master_clock went backwards. In that case nothing runs and no
  // budget is added.
  if (master_clock <= prev) return;
  // Split so that a long gap cannot overflow: whole seconds first, then the rest.
  const uint64_t delta = master_clock - prev;
  // Example: delta = 2 x 21477272 + 100 with remainder 0. That gives secs 2 and rest 100, so total
  // is 760,000,000. The budget gains 15,200,000 + 35, and the remainder becomes 8,295,480.
  const uint64_t secs = delta / kDsp1MasterHz, rest = delta % kDsp1MasterHz;
  const uint64_t total = d->remainder + rest * kDsp1Hz;
  d->budget += (int64_t)(secs * kDsp1Hz + total / kDsp1MasterHz);
  d->remainder = (uint32_t)(total % kDsp1MasterHz);
  if (d->budget <= 0) return;
  d->busy = 1;
  const bool trace = dsp1_timing_trace_enabled();
  // The loop is capped at budget plus 4096 passes. Past the cap, the budget is dropped and a
  // message prints once per process.
  int64_t allowance = d->budget + 4096;
  for (;;) {
    if (allowance-- <= 0) {
      if (!g_guard_reported) {
        g_guard_reported = true;
        printf("[dsp1] sync guard tripped; DSP is not converging\n");
      }
      d->budget = 0;
      break;
    }
    if (!d->firmware_present) {
      // missing_count limits the message to one per instance. The budget is discarded so that time
      // spent without firmware is not saved up.
      if (d->missing_count++ == 0)
        printf("[dsp1] firmware missing; DSP-1 will not execute. Set QUARTZLINE_DSP1_ROM or place "
               "dsp1b.rom/dsp1.rom nearby.\n");
      d->budget = 0;
      break;
    }
    // RQM is sampled before the step so that a 0-to-1 rise can be seen after it.
    const uint8_t rqm = d->sr[kDsp1RQM];
    dsp1_step(d);
    d->instructions++;
    if (trace && !rqm && d->sr[kDsp1RQM]) trace_rqm_rise(d);
    // The budget starts above zero and drops by one per instruction, so a normal run leaves it at
    // exactly 0. The saved-state check accepts that value.
    if (--d->budget <= 0) break;
  }
  // busy is cleared on every path that entered the loop.
  d->busy = 0;
}
