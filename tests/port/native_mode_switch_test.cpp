// Mode switching and the screen fade: the restart and next-mode routines natively and through
// their bridges, and the fade step's frame counts from the brightness levels.
#include "game/native/frame/kernel.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "routine_standin.h"
#include "runtime/bus.h"

namespace {

std::vector<std::pair<uint16_t, uint8_t>> g_port_writes;
int record_port_write(uint16_t addr, uint8_t value) {
  g_port_writes.push_back({addr, value});
  return 0;
}

struct NativeModeSwitchTest : NativePortFixture {
  void SetUp() override {
    NativePortFixture::SetUp();
    native_routines_install();
    g_standin_calls.clear();
    boot();
    EngineMode = 1;
    NativeRegs.D = 0;
    NativeRegs.DB = 0x80;
    NativeRegs.S = 0x1FF0;
    native_sep(0x30);
    *native_routine_slot(0x82862C) = routine_standin<0x82862C, 3>;
  }
  void TearDown() override {
    bus_set_apu_write_filter(nullptr);
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  // One main-loop fade step by JSL; gives the brightness register copy after it.
  uint8_t fade_step() {
    // Pushes bank $80 and then $8100, the three bytes a JSL leaves, so the fade step's RTL brings
    // S back to $1FF0, which the next line checks.
    NativeRegs.S = 0x1FF0;
    native_push8(0x80);
    native_push16(0x8100);
    native_82_8698();
    EXPECT_EQ(NativeRegs.S, 0x1FF0);
    return g_ram[0x1903];
  }
};

}  // namespace

TEST_F(NativeModeSwitchTest, FadeFrameCounts) {
  // Fade-out from full brightness: 15 dimmer frames, then the finish on the 16th.
  g_ram[0x1903] = 0x0F;
  // Step byte $FF makes each fade step lower the brightness copy at $1903 by one; the fade-in
  // below uses $01 to raise it.
  g_ram[0x1923] = 0xFF;
  // These bytes are set to $55 so the finishing frame can be seen clearing every one of them to 0.
  for (const uint16_t a : {0x9A, 0x9B, 0x9C, 0x9D, 0xCA, 0x86, 0x87, 0x1958, 0x1961, 0x1962, 0x1963, 0x1964, 0x1E0C})
    g_ram[a] = 0x55;
  g_ram[0x1E84] = 0;
  int frames = 0;
  for (int level = 14; level >= 0; level--) {
    EXPECT_EQ(fade_step(), level);
    EXPECT_EQ(g_ram[0x1923], 0xFF);
    frames++;
  }
  EXPECT_TRUE(g_standin_calls.empty());
  // The filter is installed only for the finishing frame, so the single recorded write of 0 to
  // $2142 belongs to the finish.
  bus_set_apu_write_filter(record_port_write);
  g_port_writes.clear();
  EXPECT_EQ(fade_step(), 0x80);
  frames++;
  EXPECT_EQ(frames, 16);
  EXPECT_EQ(g_ram[0x1923], 0);
  EXPECT_EQ(g_ram[0x1E84], 1);
  for (const uint16_t a : {0x9A, 0x9B, 0x9C, 0x9D, 0xCA, 0x86, 0x87, 0x1958, 0x1961, 0x1962, 0x1963, 0x1964, 0x1E0C})
    EXPECT_EQ(g_ram[a], 0) << std::hex << a;
  EXPECT_EQ(g_port_writes, (std::vector<std::pair<uint16_t, uint8_t>>{{0x2142, 0}}));
  // Sound command $80 queued by a JSL from the fade step's own bank.
  ASSERT_EQ(g_standin_calls.size(), 1u);
  EXPECT_EQ(g_standin_calls[0].stacked[2], 0x82);
  // $1FEA is $1FF0 less the fade step's three return bytes and the three bytes of the sound
  // routine's JSL.
  EXPECT_EQ(g_standin_calls[0].s, 0x1FEA);

  // Fade-in from a blanked screen: 14 brighter frames, then full brightness with the finish.
  g_ram[0x1903] = 0x80;
  g_ram[0x1923] = 0x01;
  for (int level = 1; level <= 14; level++) {
    EXPECT_EQ(fade_step(), level);
    EXPECT_EQ(g_ram[0x1923], 1);
  }
  EXPECT_EQ(fade_step(), 0x0F);
  EXPECT_EQ(g_ram[0x1923], 0);

  const struct {
    uint8_t inidisp, step, after_inidisp, after_step;
    size_t queued;
  } once[] = {
      {0x80, 0xFF, 0x80, 0x00, 1},  // $FF at brightness 0: the fade-out finishes at once
      {0x00, 0xFF, 0x80, 0x00, 1},
      {0x8F, 0x01, 0x0F, 0x00, 0},  // blanked at 15, + 1: unblanked at full brightness, done
      {0x07, 0x01, 0x08, 0x01, 0},
  };
  // Each case is one step from a set brightness byte and step byte, checking the new $1903, the
  // new $1923 and whether a sound command was queued.
  for (const auto& c : once) {
    g_standin_calls.clear();
    g_ram[0x1903] = c.inidisp;
    g_ram[0x1923] = c.step;
    EXPECT_EQ(fade_step(), c.after_inidisp) << std::hex << (int)c.inidisp << " " << (int)c.step;
    EXPECT_EQ(g_ram[0x1923], c.after_step);
    EXPECT_EQ(g_standin_calls.size(), c.queued);
  }
}

TEST_F(NativeModeSwitchTest, RestartAndNextModeNativelyAndThroughTheirBridges) {
  struct Entry {
    uint32_t (*bridge)(CpuState*);
    uint32_t (*native)();
    uint8_t mode_after;
  };
  const Entry entries[] = {{bridge_80_8F17, native_80_8F17, 0x09}, {bridge_80_8F15, native_80_8F15, 0x0A},
                           {bridge_82_8698, native_82_8698, 0x09}};
  // Mode $09 with a running script, and the three bytes $34 $12 $80 just above S $1FF0 so the
  // routines' own exits have return bytes to pull.
  auto state = [] {
    g_ram[0x75] = 1;
    g_ram[0x76] = 0x09;
    g_ram[0x77] = 3;
    g_ram[0x1923] = 0;
    g_ram[0x1903] = 0x0F;
    g_ram[0x1FF1] = 0x34;
    g_ram[0x1FF2] = 0x12;
    g_ram[0x1FF3] = 0x80;
  };
  for (const Entry& e : entries) {
    const bool fade = e.native == native_82_8698;
    state();
    if (fade) g_ram[0x1923] = 0xFF;
    // The recompiled engine runs the bridge first, and its port writes, first $2000 bytes of RAM
    // and registers become the reference for the native run.
    EngineMode = 0;
    g_cpu = CpuState{};
    cpu_state_init(&g_cpu, g_ram);
    g_cpu.E = 0;
    g_cpu.M = g_cpu.Xf = 1;
    g_cpu.S = 0x1FF0;
    g_cpu.DB = 0x80;
    g_cpu.PB = 0x80;
    bus_set_apu_write_filter(record_port_write);
    g_port_writes.clear();
    EXPECT_EQ(e.bridge(&g_cpu), 0u);
    const auto bridged_writes = g_port_writes;
    const std::vector<uint8_t> bridged(g_ram, g_ram + 0x2000);
    const CpuState after = g_cpu;

    state();
    if (fade) g_ram[0x1923] = 0xFF;
    // The native run starts from the same RAM and stack but with NativeRegs, and must leave the
    // same RAM, port traffic, low byte of A, S and N/Z flags.
    EngineMode = 1;
    NativeRegs.S = 0x1FF0;
    NativeRegs.A = 0;
    native_sep(0x30);
    g_port_writes.clear();
    e.native();
    EXPECT_EQ(g_port_writes, bridged_writes);
    EXPECT_TRUE(std::equal(bridged.begin(), bridged.end(), g_ram));
    EXPECT_EQ(NativeRegs.A & 0xFF, after.A & 0xFF);
    EXPECT_EQ(NativeRegs.S, after.S);
    EXPECT_EQ(NativeRegs.fn, after.N);
    EXPECT_EQ(NativeRegs.fz, after.Z);
    // The fade entry with step $FF and brightness $0F gives brightness $0E and pulls three return
    // bytes, so S ends at $1FF3.
    if (fade) {
      EXPECT_EQ(NativeRegs.S, 0x1FF3);
      EXPECT_EQ(g_ram[0x1903], 0x0E);
      continue;
    }
    // Restart and next mode both pull two bytes, clear $75 and $77, set $1923 to $FF, leave A's
    // low byte $FF and send 0 to port $2143; $80:8F17 keeps mode $09 and $80:8F15 steps it to $0A.
    EXPECT_EQ(NativeRegs.S, 0x1FF2);
    EXPECT_EQ(g_ram[0x76], e.mode_after);
    EXPECT_EQ(g_ram[0x75], 0);
    EXPECT_EQ(g_ram[0x77], 0);
    EXPECT_EQ(g_ram[0x1923], 0xFF);
    EXPECT_EQ(NativeRegs.A & 0xFF, 0xFF);
    EXPECT_EQ(g_port_writes, (std::vector<std::pair<uint16_t, uint8_t>>{{0x2143, 0}}));
  }
  // The next mode number wraps in 8 bits.
  state();
  g_ram[0x76] = 0xFF;
  NativeRegs.S = 0x1FF0;
  native_80_8F15();
  EXPECT_EQ(g_ram[0x76], 0x00);
}
