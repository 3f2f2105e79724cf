// The rider routines on a synthetic image holding the bank-$80 tables they read, entered through
// the routine table with the stack check on. Callees that are not hand-written yet are recorders:
// they log the call (A, X, Y, the return bytes) and do the one thing the rows read from them.
#pragma once
#include <vector>

#include "native_port_fixture.h"
#include "native_routine_decls.h"

struct RiderCall {
  uint32_t addr;
  uint8_t a, x, y;
  uint16_t ret;
};
inline std::vector<RiderCall> g_rider_calls;

inline uint8_t& ram(uint32_t a) { return g_ram[a]; }

// The sound queue's line: $0071 and the ring at $1400 take A, the write index $65 advances.
inline void sound_queue_effect() {
  const uint8_t a = (uint8_t)NativeRegs.A;
  ram(0x71) = a;
  ram(0x1400 + ram(0x65)) = a;
  ram(0x65) = (uint8_t)((ram(0x65) + 1) & 0x3F);
}
// The ground line: A = $0CD5 - $01FE,X - $01F6,X - $09C7 as one SBC chain, then minus 8 afresh.
inline void ground_line_effect() {
  const uint8_t x = (uint8_t)NativeRegs.X;
  int c = 1;
  int a = ram(0x0CD5);
  for (uint16_t sub : {(uint16_t)(0x01FE + x), (uint16_t)(0x01F6 + x), (uint16_t)0x09C7}) {
    const int d = a - ram(sub) - (1 - c);
    c = d >= 0;
    a = d & 0xFF;
  }
  const int d = a - 8;
  NativeRegs.fc = d >= 0;
  NativeRegs.A = (uint16_t)((NativeRegs.A & 0xFF00) | (d & 0xFF));
}
// The take-off values of rider X.
inline void take_off_values_effect() {
  const uint8_t x = (uint8_t)NativeRegs.X;
  ram(0x01EE + x) = 2;
  ram(0x08E4 + x) = 0x0F;
  uint16_t lift = (uint16_t)(ram(0x01BE + x) + (ram(0x01C6 + x) << 8) + 0xAF);
  if (ram(0x08F4 + x) == 2) lift >>= 1;
  ram(0x08D4 + x) = (uint8_t)lift;
  ram(0x08DC + x) = (uint8_t)(lift >> 8);
  if (x == 0) ram(0x09C7) = 0;
}
// One arc step: the fall velocity grows by the gravity, the height DP $01 moves by it less the
// lift; A = the new height.
inline void arc_advance_effect() {
  const uint8_t x = (uint8_t)NativeRegs.X;
  int v = ram(0x08E4 + x) + ram(0x08FC + x) + NativeRegs.fc;
  ram(0x08E4 + x) = (uint8_t)v;
  int c = v >> 8;
  v = ram(0x08EC + x) + c;
  ram(0x08EC + x) = (uint8_t)v;
  c = v >> 8;
  int h = ram(0x01) + ram(0x08EC + x) + c;
  if (h > 0xFF) ram(0x0904 + x) >>= 1;
  h &= 0xFF;
  const int d = h - ram(0x08DC + x);
  if (d < 0) ram(0x0904 + x) = 1;
  NativeRegs.fc = d >= 0;
  NativeRegs.A = (uint16_t)((NativeRegs.A & 0xFF00) | (d & 0xFF));
}
// Lane Y's buffer pointer DP $03-$04 from the tables at $80:F6C0 and $80:F6C6.
inline void lane_pointer_effect() {
  const uint8_t y = (uint8_t)NativeRegs.Y;
  ram(0x03) = native_read8(0x80F6C0 + y);
  ram(0x04) = native_read8(0x80F6C6 + y);
}

inline void no_effect() {}

// The ramp kind check: a $1F cell over the layer-1 codes $3B-$3D clears the command state and the
// surface flag.
inline void kind_check_effect() {
  const uint8_t x = (uint8_t)NativeRegs.X;
  const uint8_t c1 = ram(0x0216 + x);
  if (ram(0x021E + x) == 0x1F && c1 >= 0x3B && c1 <= 0x3D) ram(0x020E + x) = ram(0x08BC + x) = 0;
}

template <uint32_t Addr, int Pull, void (*Effect)() = no_effect>
uint32_t rider_recorder() {
  const uint16_t s = NativeRegs.S;
  g_rider_calls.push_back({Addr, (uint8_t)NativeRegs.A, (uint8_t)NativeRegs.X, (uint8_t)NativeRegs.Y,
                           (uint16_t)(ram((uint16_t)(s + 1)) | ram((uint16_t)(s + 2)) << 8)});
  Effect();
  return Pull == 3 ? native_rtl() : native_rts();
}

// The ramp command table at $80:F6DF.
inline constexpr uint16_t kCommandHandlers[27] = {
    0xFC53, 0xFB53, 0xF95B, 0xF969, 0xF940, 0xF952, 0xFC03, 0xF90C, 0xFDDE, 0xF9A5, 0xF9D0, 0xFB9A, 0xFBAE, 0xFC35,
    0xF9F5, 0xF9FE, 0xFBA9, 0xFA0E, 0xFB25, 0xFB58, 0xFBA4, 0xFC41, 0xFB60, 0xFA40, 0xFAB7, 0xF940, 0xF97A};

struct NativeRidersFixture : NativePortFixture {
  ScopedEnvSwitch check{"VORTLE_NATIVE_CHECK", "1"};

  void put_tables() {
    image.put(0x80B864, {0x18, 0x48, 0x48, 0x48, 0x3F, 0x38, 0x30, 0x28, 0x20});
    image.put(0x80B86D, {0x18, 0xB0, 0xB0, 0xB0, 0xB0, 0x70, 0x60, 0x50, 0x20});
    image.put(0x80B876, {0x38, 0x0C, 0x00, 0x3C, 0x1C, 0x10, 0x08});
    image.put(0x80B87D, {0x06, 0x02, 0x0A, 0x0B, 0x01, 0xB0, 0x20, 0x40, 0x7F, 0x03, 0x03, 0x01, 0x06, 0x04});
    std::vector<uint8_t> rough(256, 0);
    auto fill = [&](int lo, int hi, uint8_t v) {
      for (int c = lo; c <= hi; c++) rough[c] = v;
    };
    for (auto [lo, hi] : {std::pair{0x35, 0x3A}, {0x5A, 0x5F}, {0x65, 0x6D}, {0x7B, 0x7D}, {0xB4, 0xB8}, {0xC0, 0xC3}})
      fill(lo, hi, 0x0E);
    fill(0xB9, 0xBE, 0x01);
    fill(0xA0, 0xAF, 0xFF);
    image.put(0x80AD33, rough);
    image.put(0x80BA6F, {0x34, 0x34, 0x18, 0x34});
    image.put(0x80BA73, {3, 2, 3, 2, 9, 6, 8, 0x0F, 3, 2, 2, 2, 8, 5, 7, 0x0F});
    image.put(0x80BA83, {0x0C, 9, 0x0A, 7, 0x0C, 0x0C, 0x0C, 0, 0x0C, 0x0C, 0x0C, 0x0B, 0x0C, 0x0C, 0x0C, 6});
    image.put(0x80C036, {0x11, 0x22, 0x33, 0x44});
    // The course grid's row bases and the ramp tables.
    image.put(0x80F6C0, {0xD3, 0x13, 0x53, 0x93, 0xD3, 0x13, 0x09, 0x0A, 0x0A, 0x0A, 0x0A, 0x0B});
    image.put(0x80F6D3, {3, 1, 2, 2, 0, 5, 5, 6, 4, 4});
    image.put(0x80F8CD, {0x32, 0x32, 0x26, 0x1A, 0x1A, 0x0E});
    for (int c = 0; c < 27; c++) image.put16(0x80F6DF + 2 * c, kCommandHandlers[c]);
    // The five words after the table: numbers 27-31 jump through them.
    for (int c = 27; c < 32; c++) image.put16(0x80F6DF + 2 * c, (uint16_t)(0xFFE0 + c));
    more_tables();
  }
  // Tables a test puts over the ones above (after them, before the boot).
  virtual void more_tables() {}
  void SetUp() override {
    NativePortFixture::SetUp();
    g_rider_calls.clear();
  }
  void start() {
    put_tables();
    boot();
    native_routines_install();
    *native_routine_slot(0x80AE33) = rider_recorder<0x80AE33, 2>;
    *native_routine_slot(0x80AE93) = rider_recorder<0x80AE93, 2>;
    *native_routine_slot(0x82862C) = rider_recorder<0x82862C, 3, sound_queue_effect>;
    *native_routine_slot(0x80C046) = rider_recorder<0x80C046, 2, ground_line_effect>;
    *native_routine_slot(0x80C049) = rider_recorder<0x80C049, 2, ground_line_effect>;
    *native_routine_slot(0x80C131) = rider_recorder<0x80C131, 2, take_off_values_effect>;
    *native_routine_slot(0x80C173) = rider_recorder<0x80C173, 2, arc_advance_effect>;
    *native_routine_slot(0x80F901) = rider_recorder<0x80F901, 2, lane_pointer_effect>;
    *native_routine_slot(0x81C7C3) = rider_recorder<0x81C7C3, 3, kind_check_effect>;
    *native_routine_slot(0x80C0E3) = rider_recorder<0x80C0E3, 2>;
    *native_routine_slot(0x80FB60) = rider_recorder<0x80FB60, 2>;
    memset(g_ram, 0, 0x20000);
  }
  void TearDown() override {
    EXPECT_EQ(native_stack_check_count, 0u);
    NativePortFixture::TearDown();
  }
  // The routine at addr through the routine table, for rider x, from S = $1FF0.
  void run(uint32_t addr, uint8_t x, uint8_t y = 0, int pull = 2) {
    EngineMode = 1;
    native_regs_reset();
    NativeRegs.S = 0x1FF0;
    NativeRegs.D = 0;
    NativeRegs.DB = 0x80;
    NativeRegs.X = x;
    NativeRegs.Y = y;
    NativeRegs.A = 0;
    native_sep(0x30);
    ram(0x1FF1) = 0x34;
    ram(0x1FF2) = 0x12;
    ram(0x1FF3) = 0x80;
    ASSERT_EQ(native_dispatch(addr), 1) << std::hex << addr;
    EXPECT_EQ(NativeRegs.S, 0x1FF0 + pull) << std::hex << addr;
  }
  // The routine from CpuState through its bridge in the recompiled engine; gives the cycles
  // charged.
  uint64_t bridge(uint32_t (*entry)(CpuState*), uint8_t x, uint8_t y = 0) {
    EngineMode = 0;
    g_cpu = CpuState{};
    cpu_state_init(&g_cpu, g_ram);
    g_cpu.E = 0;
    g_cpu.M = g_cpu.Xf = 1;
    g_cpu.S = 0x1FF0;
    g_cpu.D = 0;
    g_cpu.DB = 0x80;
    g_cpu.PB = 0x80;
    g_cpu.X = x;
    g_cpu.Y = y;
    ram(0x1FF1) = 0x34;
    ram(0x1FF2) = 0x12;
    ram(0x1FF3) = 0x80;
    const uint64_t before = g_cpu.cycles;
    EXPECT_EQ(entry(&g_cpu), 0u);
    return g_cpu.cycles - before;
  }
  std::vector<RiderCall> calls_to(uint32_t addr) const {
    std::vector<RiderCall> out;
    for (const RiderCall& c : g_rider_calls)
      if (c.addr == addr) out.push_back(c);
    return out;
  }
  // Sound commands queued, in order.
  std::vector<uint8_t> sounds() const {
    std::vector<uint8_t> out;
    for (const RiderCall& c : calls_to(0x82862C)) out.push_back(c.a);
    return out;
  }
  void speed(uint8_t x, uint16_t v) {
    ram(0x01BE + x) = (uint8_t)v;
    ram(0x01C6 + x) = (uint8_t)(v >> 8);
  }
};
