// A bare S-DSP over its own RAM for the S-DSP tests, driving either engine.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "console/audio/dsp.h"

// A one-block sample at $0200 (directory at $0100).
struct Rig {
  std::vector<uint8_t> ram = std::vector<uint8_t>(65536, 0);
  DspState* d;
  uint64_t clocks = 0;  // per-clock engine: clocks run so far
  int steps = 0;        // per-sample engine: samples run so far
  explicit Rig(bool per_clock) {
    d = dsp_create(ram.data());
    d->per_clock = per_clock;
    dsp_reset(d);
  }
  ~Rig() { dsp_destroy(d); }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;
  void clock() {
    dsp_clock(d);
    clocks++;
  }
  void sample(int n = 1) {
    for (int i = 0; i < n; i++) {
      if (d->per_clock) {
        for (int c = 0; c < 32; c++) clock();
      } else {
        dsp_sample_step(d);
        steps++;
      }
    }
  }
  // Runs until frames 0 to p - 1 are out, stopping where a register write reaches both engines
  // alike: the per-sample engine just before sample p, the per-clock engine at clock 28 of
  // sample p - 1 (after that frame's output, before the clock-30 key-on poll and counter step
  // that lead into frame p). Frame n's voice 1 state is then final at `run_to(n + 1)`.
  void run_to(int p) {
    if (d->per_clock) {
      uint64_t target = p ? 32ull * (uint64_t)(p - 1) + 28 : 0;
      while (clocks < target) clock();
    } else {
      while (steps < p) {
        dsp_sample_step(d);
        steps++;
      }
    }
  }
  void w(int reg, uint8_t v) { dsp_write(d, reg, v); }
  // Directory entry 0: start $0200, loop `loop`; blocks from $0200.
  void sample_data(const std::vector<uint8_t>& blocks, uint16_t loop = 0x0200) {
    ram[0x100] = 0x00;
    ram[0x101] = 0x02;
    ram[0x102] = (uint8_t)loop;
    ram[0x103] = (uint8_t)(loop >> 8);
    memcpy(&ram[0x200], blocks.data(), blocks.size());
  }
  void voice0(uint8_t adsr1, uint8_t adsr2, uint8_t gain) {
    w(0x6C, 0x20);  // out of reset, unmuted, echo writes off
    w(0x5D, 0x01);
    w(0x0C, 0x7F);
    w(0x1C, 0x7F);
    w(0x00, 0x7F);
    w(0x01, 0x7F);
    w(0x02, 0x00);
    w(0x03, 0x10);
    w(0x04, 0x00);
    w(0x05, adsr1);
    w(0x06, adsr2);
    w(0x07, gain);
  }
  uint8_t envx() const { return dsp_read(d, 0x08); }
  // Frame n of the output ring (nothing is consumed in these tests).
  void frame(uint32_t n, int* l, int* r) const {
    int16_t a, b;
    dsp_peek_sample(d, n, &a, &b);
    *l = a;
    *r = b;
  }
};

inline std::vector<uint8_t> constant_block(uint8_t header, uint8_t byte) {
  std::vector<uint8_t> b(9, byte);
  b[0] = header;
  return b;
}
