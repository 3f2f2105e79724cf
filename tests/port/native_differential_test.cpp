// The hand-written kernel routines against the game's code for them (65816 reconstructions
// assembled with ca65 at the game's addresses, run in the interpreter), both from one saved
// console state: work RAM, registers and flags must end the same (A's high byte left open).
#include <fstream>
#include <utility>
#include <iterator>
#include <random>

#include "game/native/displays/displays.h"
#include "game/native/frame/kernel.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "routine_standin.h"
#include "common/state_stream.h"
#include "console/audio/apu.h"
#include "console/devices/device_links.h"
#include "console/video/ppu.h"
#include "runtime/interp_fallback.h"

namespace {

struct Regs {
  uint8_t a_low;
  uint16_t x, y, s, d;
  uint8_t db, c, z, n, v, m, xf;
};

struct NativeDifferentialTest : NativePortFixture {
  std::vector<uint8_t> saved_wram;
  // Routines that talk to the sound unit or the picture processor start both sides from one saved
  // console state as well.
  bool with_console = false;
  bool console_frozen = false;  // keep the first saved console state for every later case
  uint16_t entry_x = 0x21;
  // The stack pointer at entry; the interpreter's run ends at the first return above it.
  uint16_t entry_s = 0x1FF0;
  bool a_open = false;  // A's low byte, N and Z at the end left open by the routine's description
  std::vector<uint8_t> saved_console;
  virtual const char* cart() const { return "kernel_tile_blocks"; }
  virtual void patch_image() {}

  void SetUp() override {
    NativePortFixture::SetUp();
    std::ifstream f(test_cart_path(cart()), std::ios::binary);
    ASSERT_TRUE(f.good());
    image.bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    ASSERT_EQ(image.bytes.size(), 128u * 1024u);
    patch_image();
    native_routines_install();
    boot();
  }
  void TearDown() override {
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  void save() {
    saved_wram.assign(g_ram, g_ram + 0x20000);
    if (!with_console || (console_frozen && !saved_console.empty())) return;
    StateStream n = state_stream_counter();
    snes_state(con, &n);
    saved_console.resize(n.position);
    StateStream w = state_stream_memory_writer(saved_console.data(), saved_console.size());
    snes_state(con, &w);
    ASSERT_FALSE(w.failed);
  }
  void restore() {
    if (with_console) {
      StateStream r = state_stream_memory_reader(saved_console.data(), saved_console.size());
      snes_state(con, &r);
      ASSERT_FALSE(r.failed);
    }
    std::copy(saved_wram.begin(), saved_wram.end(), g_ram);
  }

  // The game's code in the interpreter, entered by JSR (or JSL) with the caller's bytes pushed.
  Regs run_game(uint32_t entry, int pull) {
    restore();
    EngineMode = 0;
    g_cpu = CpuState{};
    cpu_state_init(&g_cpu, g_ram);
    g_cpu.E = 0;
    g_cpu.M = g_cpu.Xf = 1;
    g_cpu.S = entry_s;
    g_cpu.D = 0;
    g_cpu.DB = 0x80;
    g_cpu.PB = 0x80;
    g_cpu.X = entry_x;
    g_cpu.Y = 0x43;
    g_cpu.A = 0x6655;
    g_cpu.C = g_cpu.Z = g_cpu.N = g_cpu.V = 0;
    interp_goto(&g_cpu, entry, entry, g_cpu.S);
    EXPECT_EQ(g_cpu.S, (uint16_t)(entry_s + pull));
    return {(uint8_t)g_cpu.A, g_cpu.X, g_cpu.Y, g_cpu.S, g_cpu.D, g_cpu.DB, g_cpu.C, g_cpu.Z, g_cpu.N, g_cpu.V,
            g_cpu.M, g_cpu.Xf};
  }
  Regs run_native(uint32_t (*routine)()) {
    restore();
    EngineMode = 1;
    native_regs_reset();
    NativeRegs.S = entry_s;
    NativeRegs.D = 0;
    NativeRegs.DB = 0x80;
    NativeRegs.PB = 0x80;
    NativeRegs.X = entry_x;
    NativeRegs.Y = 0x43;
    NativeRegs.A = 0x6655;
    NativeRegs.fc = NativeRegs.fz = NativeRegs.fn = NativeRegs.fv = 0;
    native_sep(0x30);
    routine();
    const NativeRegisterFile& r = NativeRegs;
    return {(uint8_t)r.A, r.X, r.Y, r.S, r.D, r.DB, r.fc, r.fz, r.fn, r.fv, r.fm, r.fx};
  }
  // What the sound unit and the picture processor hold once the sound program has had time to
  // answer (the two sides spend different CPU time, so both are settled the same way).
  struct ConsoleView {
    std::vector<uint8_t> ports, sound_ram;
    std::vector<uint16_t> vram;
  };
  uint32_t settle_ticks = 20000;
  ConsoleView console_view() {
    ConsoleView v;
    if (!with_console) return v;
    devices_apu_run(con, settle_ticks);
    for (uint16_t k = 0; k < 4; k++) v.ports.push_back(apu_port_read(con, (uint16_t)(0x2140 + k)));
    v.sound_ram.assign(con->apu->ram, con->apu->ram + 65536);
    v.vram.assign(con->ppu->vram, con->ppu->vram + 32768);
    return v;
  }
  void compare(uint32_t entry, int pull, uint32_t (*routine)(), const std::string& what) {
    SCOPED_TRACE(what);
    const Regs g = run_game(entry, pull);
    const std::vector<uint8_t> game_wram(g_ram, g_ram + 0x20000);
    const ConsoleView game_console = console_view();
    const Regs n = run_native(routine);
    if (with_console) {
      const ConsoleView native_console = console_view();
      EXPECT_EQ(native_console.ports, game_console.ports);
      EXPECT_TRUE(native_console.sound_ram == game_console.sound_ram) << "sound RAM";
      EXPECT_TRUE(native_console.vram == game_console.vram) << "VRAM";
    }
    // The stack below the entry's return bytes is scratch (the game's code keeps a counter and
    // its own subroutine calls there).
    for (uint32_t a = 0; a < 0x20000; a++) {
      if (a >= 0x1F00 && a < 0x1FF1) continue;
      ASSERT_EQ(g_ram[a], game_wram[a]) << std::hex << "WRAM $" << a;
    }
    if (!a_open) {
      EXPECT_EQ(n.a_low, g.a_low);
      EXPECT_EQ(n.z, g.z);
      EXPECT_EQ(n.n, g.n);
    }
    EXPECT_EQ(n.x, g.x);
    EXPECT_EQ(n.y, g.y);
    EXPECT_EQ(n.s, g.s);
    EXPECT_EQ(n.d, g.d);
    EXPECT_EQ(n.db, g.db);
    EXPECT_EQ(n.c, g.c);
    EXPECT_EQ(n.v, g.v);
    EXPECT_EQ(n.m, g.m);
    EXPECT_EQ(n.xf, g.xf);
  }
};

}  // namespace

TEST_F(NativeDifferentialTest, DescriptorBuilderEverySize) {
  std::mt19937 rng(120);
  for (int w = 1; w <= 15; w++) {
    for (int h = 1; h <= 15; h++) {
      memset(g_ram, 0, 0x20000);
      g_ram[0x10000] = 2;
      g_ram[0x00] = (uint8_t)rng();
      g_ram[0x01] = (uint8_t)(rng() & 0x7F);
      g_ram[0x02] = 0x00;
      g_ram[0x03] = 0x10;  // descriptor at $80:1000, the WRAM mirror
      g_ram[0x1000] = (uint8_t)(h << 4 | w);
      for (int j = 1; j <= 2 * w * h; j++) g_ram[0x1000 + j] = (uint8_t)rng();
      g_ram[0x1FF1] = 0x34;
      g_ram[0x1FF2] = 0x12;
      save();
      compare(0x80B38B, 2, native_80_B38B, std::to_string(w) + "x" + std::to_string(h));
    }
  }
}

TEST_F(NativeDifferentialTest, PointerBuilderEverySizeAndTwoCallsChained) {
  std::mt19937 rng(435);
  for (int w = 1; w <= 15; w++) {
    for (int h = 1; h <= 15; h++) {
      memset(g_ram, 0, 0x20000);
      // A queue already holding a record's worth.
      g_ram[0x10000] = (uint8_t)(2 + (rng() & 0x3F));
      g_ram[0x00] = (uint8_t)rng();
      g_ram[0x01] = (uint8_t)(rng() & 0x7F);
      g_ram[0x02] = 0x00;
      g_ram[0x03] = 0x50;
      g_ram[0x04] = 0x7E;  // tile words at $7E:5000
      g_ram[0x10] = (uint8_t)w;
      g_ram[0x11] = (uint8_t)h;
      for (int j = 0; j < 2 * w * h; j++) g_ram[0x5000 + j] = (uint8_t)rng();
      g_ram[0x1FF1] = 0x34;
      g_ram[0x1FF2] = 0x12;
      save();
      compare(0x80B435, 2, native_80_B435, std::to_string(w) + "x" + std::to_string(h));
    }
  }
  // Two calls: the second block under the first, its first record where the first's last link
  // points (the state after the first call, from the game's code, starts the second).
  memset(g_ram, 0, 0x20000);
  g_ram[0x10000] = 2;
  g_ram[0x01] = 0x18;
  g_ram[0x03] = 0x50;
  g_ram[0x04] = 0x7E;
  g_ram[0x10] = 5;
  g_ram[0x11] = 3;
  for (int j = 0; j < 64; j++) g_ram[0x5000 + j] = (uint8_t)(j * 3);
  g_ram[0x1FF1] = 0x34;
  g_ram[0x1FF2] = 0x12;
  save();
  run_game(0x80B435, 2);
  g_ram[0x10] = 2;
  g_ram[0x11] = 4;
  g_ram[0x1FF1] = 0x34;
  g_ram[0x1FF2] = 0x12;
  save();
  compare(0x80B435, 2, native_80_B435, "second call");
}

TEST_F(NativeDifferentialTest, FixedBlockEntry) {
  memset(g_ram, 0, 0x20000);
  g_ram[0x10000] = 2;
  g_ram[0x1FF1] = 0x34;
  g_ram[0x1FF2] = 0x12;
  save();
  compare(0x80A62E, 2, native_80_A62E, "A62E");
}

namespace {

// The handler and step addresses of the dispatcher's cartridge, in address order: the stub at
// each writes its 1-based number here to $7E:1E00 ($9DBD's writes $9D74's, as the routine
// table runs $9D74's routine for it).
constexpr uint32_t kDispatchTargets[] = {
    0x808603, 0x80862A, 0x80865A, 0x8086E1, 0x8086E4, 0x8086F8, 0x80889B, 0x8088BF, 0x8089B4, 0x8089C8,
    0x8089D7, 0x808F26, 0x808F69, 0x808F9D, 0x808FA6, 0x808FF1, 0x8091F4, 0x8091FC, 0x80924C, 0x8095A2,
    0x8097B9, 0x8098B2, 0x809C58, 0x809D37, 0x809D74, 0x809DA6, 0x809DBD, 0x809DDA, 0x809E9F, 0x80A859,
    0x80A9C1, 0x80B55D, 0x80B5C3, 0x80B5F8, 0x80B65B, 0x80B736, 0x80B76A, 0x80B7A0, 0x80B7EC, 0x80B7F1,
    0x80D5D9, 0x80D5FD, 0x80D656, 0x80D79D, 0x80D81B, 0x80DCE6, 0x80DD2B, 0x80DD45, 0x80E4A9, 0x80E4CB,
    0x80E5B0, 0x80E6D2, 0x80F24D, 0x80F25B, 0x80F266, 0x80F2D2};

// The native side's stub: LDA #k; STA $7E:1E00; RTS.
template <uint8_t K>
uint32_t dispatch_stub() {
  NativeRegs.A = (uint16_t)((NativeRegs.A & 0xFF00) | K);
  NativeRegs.fn = K >> 7;
  NativeRegs.fz = K == 0;
  native_write8(0x7E1E00, K);
  return native_rts();
}
uint32_t display_setup_stub() {
  NativeRegs.A = (uint16_t)((NativeRegs.A & 0xFF00) | 0xFF);
  NativeRegs.fn = 1;
  NativeRegs.fz = 0;
  native_write8(0x7E1E00, 0xFF);
  return native_rtl();
}
template <size_t... I>
void install_dispatch_stubs(std::index_sequence<I...>) {
  // $9DBD (index 26) has no slot of its own: $9D74's stand-in serves both.
  ((kDispatchTargets[I] != 0x809DBD ? (void)(*native_routine_slot(kDispatchTargets[I]) = dispatch_stub<(uint8_t)(I + 1)>)
                                    : (void)0),
   ...);
  *native_routine_slot(0x829182) = display_setup_stub;
}

struct NativeDispatchDifferentialTest : NativeDifferentialTest {
  const char* cart() const override { return "kernel_dispatch"; }
  void SetUp() override {
    NativeDifferentialTest::SetUp();
    install_dispatch_stubs(std::make_index_sequence<std::size(kDispatchTargets)>{});
  }
  void state(uint8_t stage, uint8_t mode, uint8_t step, uint8_t hold) {
    memset(g_ram, 0xA5, 0x2000);
    g_ram[0x1E00] = 0;
    g_ram[0x75] = stage;
    g_ram[0x76] = mode;
    g_ram[0x77] = step;
    g_ram[0x50] = hold;
    g_ram[0x1FF1] = 0x8D;  // the main loop's JSR bytes
    g_ram[0x1FF2] = 0x81;
    save();
  }
};

const int kScriptLengths[25] = {3, 2, 1, 5, 2, 1, 1, 1, 1, 6, 5, 1, 6, 1, 1, 1, 1, 1, 1, 2, 5, 2, 1, 1, 2};

}  // namespace

TEST_F(NativeDispatchDifferentialTest, EveryHandlerAndStep) {
  for (int m = 0; m < 25; m++) {
    for (uint8_t hold : {0, 1}) {
      state(1, (uint8_t)m, 3, hold);
      compare(0x8085A9, 2, native_80_85A9, "handler of mode " + std::to_string(m));
      EXPECT_NE(g_ram[0x1E00], 0);
    }
    for (int k = 1; k <= kScriptLengths[m]; k++) {
      state(0, (uint8_t)m, (uint8_t)k, 0);
      compare(0x8085A9, 2, native_80_85A9, "mode " + std::to_string(m) + " step " + std::to_string(k));
      EXPECT_NE(g_ram[0x1E00], 0);
    }
  }
  // Mode $05's second step runs mode $09's first.
  state(0, 0x05, 2, 0);
  compare(0x8085A9, 2, native_80_85A9, "mode 5 step 2");
}

TEST_F(NativeDispatchDifferentialTest, HoldAndScriptStart) {
  state(0, 0x03, 2, 1);
  compare(0x8085A9, 2, native_80_85A9, "hold");
  for (uint8_t step : {0x00, 0x01, 0x81}) {
    state(0, 0x0D, step, 0);
    compare(0x8085A9, 2, native_80_85A9, "step byte " + std::to_string(step));
  }
}

namespace {

uint32_t queue_sound_stub() {
  native_write8(0x7E1E01, (uint8_t)NativeRegs.A);
  for (uint16_t k = 1; k <= 3; k++) {
    const uint8_t v = native_read8((uint16_t)(NativeRegs.S + k));
    NativeRegs.A = (uint16_t)((NativeRegs.A & 0xFF00) | v);
    NativeRegs.fn = v >> 7;
    NativeRegs.fz = v == 0;
    native_write8(0x7E1E01 + k, v);
  }
  return native_rtl();
}

struct NativeModeSwitchDifferentialTest : NativeDifferentialTest {
  const char* cart() const override { return "kernel_mode_switch"; }
  void SetUp() override {
    NativeDifferentialTest::SetUp();
    *native_routine_slot(0x82862C) = queue_sound_stub;
  }
  void state(uint8_t inidisp, uint8_t step, uint8_t mode) {
    memset(g_ram, 0x5A, 0x2000);
    g_ram[0x1903] = inidisp;
    g_ram[0x1923] = step;
    g_ram[0x76] = mode;
    g_ram[0x1FF1] = 0x76;  // the main loop's JSL bytes $80:8176 (or a handler's JSR bytes)
    g_ram[0x1FF2] = 0x81;
    g_ram[0x1FF3] = 0x80;
    save();
  }
};

}  // namespace

TEST_F(NativeModeSwitchDifferentialTest, FadeStepsFromEveryLevel) {
  for (int level = 0; level < 16; level++) {
    for (uint8_t blank : {0x00, 0x80}) {
      for (uint8_t step : {0x01, 0xFF, 0x02, 0xFE}) {
        state((uint8_t)(blank | level), step, 3);
        compare(0x828698, 3, native_82_8698,
                "level " + std::to_string(level) + " blank " + std::to_string(blank) + " step " + std::to_string(step));
        if (g_ram[0x1E01] == 0x80) {
          // The fade-out's end queued sound command $80 by a JSL returning to $82:86B7.
          EXPECT_EQ(g_ram[0x1E02] | g_ram[0x1E03] << 8 | g_ram[0x1E04] << 16, 0x8286B6);
        }
      }
    }
  }
}

TEST_F(NativeModeSwitchDifferentialTest, RestartAndNextMode) {
  for (uint8_t mode : {0x00, 0x09, 0x18, 0xFF}) {
    state(0x0F, 0, mode);
    compare(0x808F17, 2, native_80_8F17, "restart of mode " + std::to_string(mode));
    state(0x0F, 0, mode);
    compare(0x808F15, 2, native_80_8F15, "next mode after " + std::to_string(mode));
  }
}

namespace {

uint32_t mul16_b98e() {
  native_mul16_dp(0x00, 0x02, 0x04, kMulReturns_80_B98E);
  return native_rtl();
}
uint32_t mul16_b9fa() {
  native_mul16_dp(0x60, 0x62, 0x64, kMulReturns_80_B9FA);
  return native_rts();
}

struct NativeArithDifferentialTest : NativeDifferentialTest {
  const char* cart() const override { return "kernel_arith"; }
};

uint32_t read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

}  // namespace

// Both copies of the game's multiply against the hand-written one. The native multiply keeps the
// carry out of the third product byte, which the game's bytes drop: where the game's product is
// short by $1000000, the top byte (and A, and the last add's flags) differ by exactly that carry;
// everything else must match, including the four delay-call return addresses left on the stack.
TEST_F(NativeArithDifferentialTest, MultiplyBothCopiesRandomFactors) {
  struct Copy {
    uint32_t entry;
    int pull;
    uint32_t (*routine)();
    uint8_t f1, f2, r;
    uint16_t last_return;
  };
  const Copy copies[] = {{0x80B98E, 3, mul16_b98e, 0x00, 0x02, 0x04, 0xB9E9},
                         {0x80B9FA, 2, mul16_b9fa, 0x60, 0x62, 0x64, 0xBA55}};
  std::mt19937 rng(98);
  int dropped_cases = 0;
  for (const Copy& c : copies) {
    std::vector<std::pair<uint16_t, uint16_t>> pairs = {
        {0x1234, 0x5678}, {0xFFFF, 0xFFFF}, {0, 0xFFFF}, {0x00FF, 0x00FF}, {0xFF00, 0x0101}};
    for (int i = 0; i < 300; i++) pairs.emplace_back((uint16_t)rng(), (uint16_t)rng());
    for (auto [a, b] : pairs) {
      SCOPED_TRACE(std::to_string(a) + " x " + std::to_string(b) + " at " + std::to_string(c.entry));
      memset(g_ram, 0, 0x20000);
      for (int k = 0; k < 0x100; k++) g_ram[k] = (uint8_t)rng();
      g_ram[c.f1] = (uint8_t)a;
      g_ram[c.f1 + 1] = (uint8_t)(a >> 8);
      g_ram[c.f2] = (uint8_t)b;
      g_ram[c.f2 + 1] = (uint8_t)(b >> 8);
      g_ram[0x1FF1] = 0x89;
      g_ram[0x1FF2] = 0xA0;
      g_ram[0x1FF3] = 0x80;
      save();
      const Regs g = run_game(c.entry, c.pull);
      const std::vector<uint8_t> game_wram(g_ram, g_ram + 0x20000);
      const Regs n = run_native(c.routine);

      const uint32_t exact = (uint32_t)a * b;
      EXPECT_EQ(read32(&g_ram[c.r]), exact);
      const uint32_t game_product = read32(&game_wram[c.r]);
      const bool dropped = game_product != exact;
      if (dropped) {
        dropped_cases++;
        EXPECT_EQ(exact - game_product, 0x1000000u);
      }
      for (uint32_t addr = 0; addr < 0x20000; addr++) {
        if (addr >= 0x1F00 && addr < 0x1FF1) continue;
        const uint8_t want = (uint8_t)(game_wram[addr] + (dropped && addr == c.r + 3u));
        ASSERT_EQ(g_ram[addr], want) << std::hex << "WRAM $" << addr;
      }
      // The last JSR $80:BA66 left its return bytes just under the caller's.
      EXPECT_EQ(game_wram[0x1FEF] | game_wram[0x1FF0] << 8, c.last_return);
      EXPECT_EQ(g_ram[0x1FEF] | g_ram[0x1FF0] << 8, c.last_return);
      EXPECT_EQ(n.a_low, (uint8_t)(g.a_low + dropped));
      EXPECT_EQ(n.z, n.a_low == 0);
      EXPECT_EQ(n.n, n.a_low >> 7);
      if (!dropped) {
        EXPECT_EQ(n.c, g.c);
        EXPECT_EQ(n.v, g.v);
        EXPECT_EQ(n.z, g.z);
        EXPECT_EQ(n.n, g.n);
      }
      EXPECT_EQ(n.x, g.x);
      EXPECT_EQ(n.y, g.y);
      EXPECT_EQ(n.s, g.s);
      EXPECT_EQ(n.d, g.d);
      EXPECT_EQ(n.db, g.db);
      EXPECT_EQ(n.m, g.m);
      EXPECT_EQ(n.xf, g.xf);
    }
  }
  // $FFFF squared is one of the products whose middle sums pass 16 bits.
  EXPECT_GT(dropped_cases, 0);
}

namespace {

uint32_t queue_steps() {
  for (uint8_t n = 0; n < 3; n++) native_apu_queue_step(n);
  return native_rts();
}

struct NativeSoundDifferentialTest : NativeDifferentialTest {
  const char* cart() const override { return "kernel_sound"; }
  void SetUp() override {
    with_console = true;
    NativeDifferentialTest::SetUp();
    EngineMode = 1;
    native_regs_reset();
    NativeRegs.S = 0x1FF0;
    native_sep(0x30);
  }
};

}  // namespace

// One NMI's queue steps for ports 0-2 at a time, each from one saved console state, the next
// step starting where the last ended: port 0's peer never echoes (its first command stays
// pending), port 1's echoes and its read index wraps from 63 to 0, port 2's next slot is empty.
TEST_F(NativeSoundDifferentialTest, QueueStepsWithEchoingAndSilentPeers) {
  native_spc_upload_from(0x819000);
  devices_apu_run(con, 20000);
  memset(g_ram + 0x1400, 0, 0xC0);
  for (int n = 0; n < 3; n++) {
    g_ram[0x69 + n] = 62;
    g_ram[0x6D + n] = 0;
  }
  g_ram[0x1400 + 62] = 0x21;
  g_ram[0x1400 + 63] = 0x22;
  g_ram[0x1440 + 62] = 0x31;
  g_ram[0x1440 + 63] = 0x32;
  g_ram[0x1440 + 0] = 0x33;
  g_ram[0x1480 + 63] = 0x41;
  for (int pass = 0; pass < 8; pass++) {
    g_ram[0x1FF1] = 0xB4;
    g_ram[0x1FF2] = 0x80;
    save();
    compare(0x80C000, 2, queue_steps, "pass " + std::to_string(pass));
  }
  // Hand-traced outcome: port 0 holds $21 pending; port 1 sent its three commands and its read
  // index wrapped to 1; port 2 never left its empty slot.
  EXPECT_EQ(g_ram[0x6D], 0x21);
  EXPECT_EQ(g_ram[0x69], 62);
  EXPECT_EQ(g_ram[0x1400 + 63], 0x22);
  EXPECT_EQ(g_ram[0x6A], 1);
  EXPECT_EQ(g_ram[0x6E], 0);
  EXPECT_EQ(g_ram[0x1440 + 0], 0);
  EXPECT_EQ(g_ram[0x6B], 62);
  EXPECT_EQ(g_ram[0x6F], 0);
  EXPECT_EQ(g_ram[0x1480 + 63], 0x41);
}

namespace {

struct NativeUploadDifferentialTest : NativeDifferentialTest {
  const char* cart() const override { return "kernel_upload"; }
  void SetUp() override {
    with_console = true;
    console_frozen = true;  // every program meets the boot program afresh
    NativeDifferentialTest::SetUp();
    // The boot program has posted its $BBAA before either side starts.
    devices_apu_run(con, 20000);
  }
};

}  // namespace

// The whole upload of programs 0, 2 and 6 and of one that runs on into the next bank, against
// the game's routine, from one console state: sound RAM, ports, WRAM and registers equal, and
// each program's bytes where its blocks put them (checked against the cartridge's tables).
TEST_F(NativeUploadDifferentialTest, ProgramsByHandshake) {
  for (uint8_t program : {0, 2, 6, 1}) {
    memset(g_ram, 0, 0x2000);
    g_ram[0x1978] = 0x55;
    g_ram[0x1FF1] = 0xA9;
    g_ram[0x1FF2] = 0x81;
    g_ram[0x1FF3] = 0x80;
    entry_x = program;
    save();
    compare(0x828593, 3, native_spc_upload_ipl, "program " + std::to_string(program));
    EXPECT_EQ(g_ram[0x1978], 0);
    const uint8_t* aram = con->apu->ram;
    switch (program) {
      case 0:
        EXPECT_EQ(aram[0x0200], 0x2F);
        EXPECT_EQ(aram[0x020F], 14);
        break;
      case 2:
        EXPECT_EQ(aram[0x0300 + 0xFC], (uint8_t)(0xFA * 5 + 1));
        EXPECT_EQ(aram[0x2000 + 0x11F], (uint8_t)(0x11F * 11 + 9));
        break;
      case 6:
        EXPECT_EQ(aram[0x0500], 0x77);
        EXPECT_EQ(aram[0x0601], 0xFE);
        break;
      case 1:
        // The block's last $14 bytes came from $82:8000 on, after the index wrapped.
        EXPECT_EQ(aram[0x1000 + 0x7FFB], (uint8_t)(0x7FF9 * 7 + 3));
        EXPECT_EQ(aram[0x1000 + 0x7FFC], 0x40);
        EXPECT_EQ(aram[0x1000 + 0x800F], (uint8_t)(0x13 * 13 + 0x40));
        break;
    }
  }
}

namespace {

// The native side's stand-in, byte for byte what the cartridge's does: log the number and the
// three bytes above the stack at $1D00 + the index at $1CFF, X = the old index, A = index + 4.
template <uint8_t K, bool kLong>
uint32_t frame_standin() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t idx = native_read8(0x801CFF);
  r.X = idx;
  native_write8(0x801D00 + idx, K);
  for (uint16_t k = 1; k <= 3; k++) native_write8(0x801D00 + idx + k, native_read8((uint16_t)(r.S + k)));
  r.A = (uint16_t)((r.A & 0xFF00) | idx);
  r.fc = 0;
  native_adc8(4);
  native_write8(0x801CFF, (uint8_t)r.A);
  return kLong ? native_rtl() : native_rts();
}

// The upload's stand-in also keeps the program number it was given.
uint32_t upload_standin() {
  native_write8(0x801CFE, (uint8_t)NativeRegs.X);
  return frame_standin<14, true>();
}
uint32_t reset_first_stretch() {
  ResetBoot4a();
  // What the cartridge adds after the stretch to hand the stack back to the test.
  native_rep(0x20);
  NativeRegs.A = 0x20F0;
  NativeRegs.S = 0x20F0;
  native_sep(0x20);
  return native_rts();
}
uint32_t reset_last_stretch() {
  ResetBoot4b();
  return native_rts();
}

uint32_t frame_pass() {
  MainLoopFrame4();
  return native_rts();
}
uint32_t frame_turn() {
  MainLoopTurn();
  return native_rts();
}

struct NativeMainLoopDifferentialTest : NativeDifferentialTest {
  const char* cart() const override { return "kernel_main_loop"; }
  void SetUp() override {
    NativeDifferentialTest::SetUp();
    // The pass ends by clearing the frame flag, in a form the pass's description leaves open (the
    // cartridge's STZ keeps A; the native store loads 0): A, N and Z at its end are not compared.
    a_open = true;
    *native_routine_slot(0x81F8BB) = frame_standin<1, true>;
    *native_routine_slot(0x80B4CE) = frame_standin<2, false>;
    *native_routine_slot(0x828000) = frame_standin<3, true>;
    *native_routine_slot(0x828698) = frame_standin<4, true>;
    *native_routine_slot(0x8286EB) = frame_standin<5, true>;
    *native_routine_slot(0x828701) = frame_standin<6, true>;
    *native_routine_slot(0x828782) = frame_standin<7, true>;
    *native_routine_slot(0x8085A9) = frame_standin<8, false>;
    *native_routine_slot(0x80B178) = frame_standin<9, false>;
    *native_routine_slot(0x80B208) = frame_standin<10, false>;
    *native_routine_slot(0x8287FD) = frame_standin<11, true>;
    *native_routine_slot(0x828525) = frame_standin<12, true>;
    *native_routine_slot(0x8081A9) = frame_standin<13, false>;
    *native_routine_slot(0x828593) = upload_standin;
    *native_routine_slot(0x8284C5) = frame_standin<15, true>;
    *native_routine_slot(0x81F80C) = frame_standin<16, true>;
    *native_routine_slot(0x81FA68) = frame_standin<17, true>;
    *native_routine_slot(0x82805F) = frame_standin<18, true>;
  }
  void state(uint8_t fade, uint8_t race, uint8_t pad1, uint8_t pad2, uint8_t pause, uint8_t satellite) {
    memset(g_ram, 0x3C, 0x2000);
    g_ram[0x1CFF] = 0;
    g_ram[0x0817] = 1;
    g_ram[0x1923] = fade;
    g_ram[0x94] = race;
    g_ram[0x26] = pad1;
    g_ram[0x27] = pad2;
    g_ram[0x1917] = pause;
    g_ram[0x1FFFF] = satellite;
    g_ram[0x1FFFA] = 0x77;
    g_ram[0x1FFFB] = 0x66;
    g_ram[0x63] = 0xFF;  // the frame counter carries into its high byte
    g_ram[0x1FF1] = 0x2C;
    g_ram[0x1FF2] = 0x81;
    save();
  }
  // The numbers of the stand-ins the last run called, in order.
  std::vector<int> calls() const {
    std::vector<int> v;
    for (int i = 0; i < g_ram[0x1CFF]; i += 4) v.push_back(g_ram[0x1D00 + i]);
    return v;
  }
  void run_all_cases(bool debug_on) {
    for (uint8_t fade : {0x00, 0xFF})
      for (uint8_t race : {0, 1})
        for (uint8_t pad1 : {0x00, 0x10, 0x20, 0x30})
          for (uint8_t pad2 : {0x00, 0x80, 0x40, 0xC0})
            for (uint8_t pause : {0, 1})
              for (uint8_t satellite : {0x00, 0x05, 0x7F}) {
                const std::string what = "fade " + std::to_string(fade) + " race " + std::to_string(race) + " pads " +
                                         std::to_string(pad1) + "/" + std::to_string(pad2) + " pause " +
                                         std::to_string(pause) + " satellite " + std::to_string(satellite);
                state(fade, race, pad1, pad2, pause, satellite);
                compare(0x808108, 2, frame_pass, what);
                EXPECT_EQ(g_ram[0x0817], 0) << what;
                // The return bytes every stand-in saw above the stack.
                for (int i = 0; i < g_ram[0x1CFF]; i += 4) {
                  const uint32_t ret = g_ram[0x1D01 + i] | g_ram[0x1D02 + i] << 8 | g_ram[0x1D03 + i] << 16;
                  static const uint32_t kReturns[14] = {0,        0x808112, 0x8115,   0x808119, 0x808176,
                                                        0x808182, 0x808186, 0x80818A, 0x818D,   0x8194,
                                                        0x8197,   0x80819B, 0x80819F, 0x81A2};
                  const int k = g_ram[0x1D00 + i];
                  const uint32_t mask = kReturns[k] > 0xFFFF ? 0xFFFFFF : 0xFFFF;
                  EXPECT_EQ(ret & mask, kReturns[k]) << what << " stand-in " << k;
                }
                const bool paused = debug_on && !(pad1 & 0x10) && (((pause + ((pad1 & 0x20) ? 1 : 0)) & 1) == 1);
                std::vector<int> want = {1, 2, 3};
                if (!paused) {
                  if (fade) want.push_back(4);
                  else for (int k : {5, 6, 7, 8}) want.push_back(k);
                }
                if ((paused || !fade) && race) for (int k : {9, 10}) want.push_back(k);
                for (int k : {11, 12, 13}) want.push_back(k);
                EXPECT_EQ(calls(), want) << what;
              }
  }
};

struct NativeMainLoopDebugDifferentialTest : NativeMainLoopDifferentialTest {
  void patch_image() override { image.bytes[0x800E] = 1; }  // $81:800E
};

}  // namespace

// One pass against the game's: fade on and off, the race routines by DP $94, the debug
// controls off whatever the pads hold.
TEST_F(NativeMainLoopDifferentialTest, FramePassWithTheDebugControlsOff) { run_all_cases(false); }

// The same with the debug switch at $81:800E set: controller 2's A and X step the satellite
// value, controller 1's L steps the pause byte, which holds the mode work while R is released.
TEST_F(NativeMainLoopDebugDifferentialTest, FramePassWithTheDebugControlsOn) {
  run_all_cases(true);
  state(0, 0, 0, 0x80, 0, 0x00);
  run_native(frame_pass);
  EXPECT_EQ(g_ram[0x1FFFF], 0);  // A at 0 stays 0
  state(0, 0, 0, 0x40, 0, 0x7F);
  run_native(frame_pass);
  EXPECT_EQ(g_ram[0x1FFFF], 0x80);  // X without limit
  EXPECT_EQ(g_ram[0x1FFFA] | g_ram[0x1FFFB] << 8, 0);
}

// The frame-flag test: a clear flag touches nothing but A and N, Z; a set one runs the pass.
TEST_F(NativeMainLoopDifferentialTest, TurnByTheFrameFlag) {
  for (uint8_t flag : {0x00, 0x01, 0x80}) {
    state(0, 1, 0, 0, 0, 2);
    g_ram[0x0817] = flag;
    save();
    a_open = flag != 0;
    compare(0x808101, 2, frame_turn, "flag " + std::to_string(flag));
    EXPECT_EQ(g_ram[0x1CFF], flag ? 12 * 4 : 0);  // every stand-in but the fade step's
  }
}

// The reset's last stretch from one state: program 2's upload and the display defaults called
// with the game's return bytes ($80:808E, $80:8092), the interrupt and sound-port set-up, and
// game mode $0D.
TEST_F(NativeMainLoopDifferentialTest, ResetLastStretch) {
  a_open = false;
  state(0, 0, 0, 0, 0, 2);
  g_ram[0x76] = 0x03;
  save();
  compare(0x808089, 2, reset_last_stretch, "ResetBoot4b");
  EXPECT_EQ(g_ram[0x76], 0x0D);
  EXPECT_EQ(g_ram[0x1CFE], 2);
  EXPECT_EQ(g_ram[0x190E], 0x81);
  ASSERT_EQ(calls(), (std::vector<int>{14, 15}));
  EXPECT_EQ(g_ram[0x1D01] | g_ram[0x1D02] << 8 | g_ram[0x1D03] << 16, 0x80808E);
  EXPECT_EQ(g_ram[0x1D05] | g_ram[0x1D06] << 8 | g_ram[0x1D07] << 16, 0x808092);
}

// The reset's first stretch from one state, with and without a receiver: the detection, the
// receiver set-up only when the detection's verdict is 0, the WRAM clear, each by JSL with the
// game's return bytes ($80:8012, $80:801C, $80:805E) on the stack the stretch moved to $1FFF.
TEST_F(NativeMainLoopDifferentialTest, ResetFirstStretch) {
  for (uint8_t verdict : {0x00, 0x01, 0x80}) {
    const std::string what = "verdict " + std::to_string(verdict);
    state(0, 0, 0, 0, 0, 9);
    g_ram[0x1FFE1] = verdict;
    g_ram[0x1E84] = g_ram[0x1E85] = g_ram[0x1E1C] = g_ram[0xF2] = g_ram[0xF4] = 0x55;
    g_ram[0x1FFE3] = g_ram[0x1FFE4] = 0x55;
    save();
    // The stretch moves the stack to $1FFF, so the test enters with it above that (the
    // interpreter's run would end at the move otherwise) and both sides hand it back at the end.
    entry_s = 0x20F0;
    compare(0x808000, 2, reset_first_stretch, what);
    const std::vector<int> want = verdict ? std::vector<int>{17, 18} : std::vector<int>{17, 16, 18};
    ASSERT_EQ(calls(), want) << what;
    const uint32_t returns[3] = {0x808012, verdict ? 0x80805Eu : 0x80801Cu, 0x80805E};
    for (size_t i = 0; i < want.size(); i++)
      EXPECT_EQ(g_ram[0x1D01 + 4 * i] | g_ram[0x1D02 + 4 * i] << 8 | g_ram[0x1D03 + 4 * i] << 16, returns[i]) << what;
    EXPECT_EQ(g_ram[0x1FFF9], 0x13);
    EXPECT_EQ(g_ram[0x1FFFF], 0x02);
    EXPECT_EQ(g_ram[0x1FFFA] | g_ram[0x1FFFB] << 8, 0x0002);
    EXPECT_EQ(g_ram[0x1E84], 0x1E);
    for (uint32_t a : {0x1E85u, 0x1E1Cu, 0xF2u, 0xF4u, 0x1FFE3u, 0x1FFE4u}) EXPECT_EQ(g_ram[a], 0) << std::hex << a;
    EXPECT_EQ(NativeRegs.D, 0);
    EXPECT_EQ(NativeRegs.DB, 0);
  }
}

namespace {

// The sound queue's stand-in logs the command in A where the others log their number, and keeps
// A, X and the flags as the game's queue does.
uint32_t sound_queue_standin() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t idx = native_read8(0x801CFF);
  native_write8(0x801D00 + idx, (uint8_t)r.A);
  for (uint16_t k = 1; k <= 3; k++) native_write8(0x801D00 + idx + k, native_read8((uint16_t)(r.S + k)));
  native_write8(0x801CFF, (uint8_t)(idx + 4));
  return native_rtl();
}

struct NativeTextDisplaysDifferentialTest : NativeDifferentialTest {
  const char* cart() const override { return "kernel_text_displays"; }
  bool start_switch = false;
  void patch_image() override { image.bytes[0x800E] = start_switch ? 1 : 0; }  // $81:800E
  void SetUp() override {
    NativeDifferentialTest::SetUp();
    *native_routine_slot(0x80B2DA) = frame_standin<1, false>;
    *native_routine_slot(0x80A457) = frame_standin<2, false>;
    *native_routine_slot(0x80C58D) = frame_standin<3, false>;
    *native_routine_slot(0x80FE68) = frame_standin<4, false>;
    *native_routine_slot(0x8283E2) = frame_standin<5, true>;
    *native_routine_slot(0x82862C) = sound_queue_standin;
  }
  void base() {
    memset(g_ram, 0x5A, 0x2000);
    g_ram[0x1CFF] = 0;
  }
  // What the stand-ins logged: number (or sound command) and return bytes.
  std::vector<std::pair<int, uint32_t>> log() const {
    std::vector<std::pair<int, uint32_t>> v;
    for (int i = 0; i < g_ram[0x1CFF]; i += 4)
      v.push_back({g_ram[0x1D00 + i], (uint32_t)(g_ram[0x1D01 + i] | g_ram[0x1D02 + i] << 8 | g_ram[0x1D03 + i] << 16)});
    return v;
  }
};

struct NativeTextDisplaysStartDifferentialTest : NativeTextDisplaysDifferentialTest {
  NativeTextDisplaysStartDifferentialTest() { start_switch = true; }
};

uint32_t count_tail() { return native_record_and_show_count(); }

}  // namespace

// The count screen's tail against the game's stretch: counts 0, 7, 42 and one equal to the shown
// count, with the shown count below 10, at 10 and above, and with its top bit set.
TEST_F(NativeTextDisplaysDifferentialTest, CountRecordEveryBranch) {
  for (uint8_t count : {0, 7, 42, 9})
    for (uint8_t shown : {0x00, 0x09, 0x0A, 0x0C, 0x80})
      for (uint8_t best : {0x00, 0x07, 0x30}) {
        const std::string what = "count " + std::to_string(count) + " shown " + std::to_string(shown) + " best " +
                                 std::to_string(best);
        base();
        g_ram[0x09C5] = count;
        g_ram[0x09C9] = 9;
        g_ram[0x1E87] = shown;
        g_ram[0x1E88] = best;
        g_ram[0x77] = 4;
        save();
        compare(0x80DE65, 2, count_tail, what);
        EXPECT_EQ(g_ram[0x1E88], std::max(count, best)) << what;
        EXPECT_EQ(g_ram[0x88] | g_ram[0x89] << 8, 0x0180) << what;
        EXPECT_EQ(g_ram[0x77], 5) << what;
        const bool show = shown < 10 || shown >= 0x80;
        std::vector<std::pair<int, uint32_t>> want;
        if (show) want = {{1, 0x5ADE8C}, {1, 0x5ADF19}};  // the byte above a JSR's two is the caller's
        EXPECT_EQ(log(), want) << what;
        if (count == 7 && show)
          EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x03CF, g_ram + 0x03DA),
                    (std::vector<uint8_t>{0x25, 0xFF, 0xFF, 0x07, 0x00, 0x00, 0xFF, 0xFF, 0x17, 0x10, 0x10}));
        if (count == 9 && show)
          EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x03CF, g_ram + 0x03DA),
                    (std::vector<uint8_t>{0x25, 0x01, 0x00, 0x00, 0x00, 0x00, 0x11, 0x10, 0x10, 0x10, 0x10}));
      }
}

// The reveal step: entries 0-10 filled and empty, the step timer at 1 and above, the mode timer
// running out, and Start with the switch at $81:800E off (here) and on (below).
void run_reveal_cases(NativeTextDisplaysDifferentialTest& t, bool switch_on) {
  for (uint8_t n = 0; n <= 10; n++)
    for (bool filled : {true, false})
      for (uint8_t wait : {1, 5})
        for (uint16_t timer : {0x0001, 0x0100})
          for (uint8_t pad : {0x00, 0x10}) {
            const std::string what = "entry " + std::to_string(n) + (filled ? " filled" : " empty") + " wait " +
                                     std::to_string(wait) + " timer " + std::to_string(timer) + " pad " +
                                     std::to_string(pad);
            t.base();
            for (int k = 0; k < 10; k++) {
              g_ram[0x0819 + 3 * k] = (uint8_t)(1 + k);
              g_ram[0x081A + 3 * k] = (uint8_t)(10 + k);
              g_ram[0x081B + 3 * k] = (uint8_t)(20 + k);
            }
            if (!filled && n < 10) g_ram[0x0819 + 3 * n] = 0xFF;
            g_ram[0x044F] = n;
            g_ram[0x0088] = wait;
            g_ram[0x8A] = (uint8_t)timer;
            g_ram[0x8B] = (uint8_t)(timer >> 8);
            g_ram[0x21] = pad;
            g_ram[0x7C] = 2;
            g_ram[0x7D] = 0;
            g_ram[0x1923] = 0;
            t.save();
            t.compare(0x809713, 2, native_results_reveal_step, what);
            if (timer == 1 || (switch_on && pad)) {
              EXPECT_EQ(g_ram[0x76], 2) << what;
              EXPECT_EQ(g_ram[0x1923], 0xFF) << what;
              EXPECT_EQ(g_ram[0x7D], 1) << what;
              continue;
            }
            if (wait != 1) {
              EXPECT_EQ(g_ram[0x0088], wait - 1) << what;
              continue;
            }
            if (n >= 10) {
              EXPECT_EQ(t.log(), (std::vector<std::pair<int, uint32_t>>{{2, 0x5A973C}})) << what;
            } else if (filled) {
              EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x03AE, g_ram + 0x03B1),
                        (std::vector<uint8_t>{(uint8_t)(1 + n), (uint8_t)(10 + n), (uint8_t)(20 + n)}))
                  << what;
              EXPECT_EQ(g_ram[0x00] | g_ram[0x01] << 8, 0x1900 + 0x40 * n) << what;
              EXPECT_EQ(g_ram[0x044F], n + 1) << what;
              std::vector<std::pair<int, uint32_t>> want = {{0x42, 0x809770}, {3, 0x5A977C}};
              if (n == 9) want.push_back({0x43, 0x8097A3});
              EXPECT_EQ(t.log(), want) << what;
            } else if (n == 0) {
              // An empty first entry: the list is shown at once on the next step.
              EXPECT_EQ(g_ram[0x044F], 10) << what;
              EXPECT_EQ(g_ram[0x0088], 1) << what;
            } else {
              EXPECT_EQ(g_ram[0x044F], 10) << what;
              EXPECT_EQ(t.log(), (std::vector<std::pair<int, uint32_t>>{{0x43, 0x8097A3}})) << what;
            }
          }
}

TEST_F(NativeTextDisplaysDifferentialTest, RevealStepEveryBranch) { run_reveal_cases(*this, false); }
TEST_F(NativeTextDisplaysStartDifferentialTest, RevealStepWithStartEndingTheScreen) { run_reveal_cases(*this, true); }

// The banner: the pending score, sound $43 and the six score digits at VRAM $1B16.
TEST_F(NativeTextDisplaysDifferentialTest, ResultsBanner) {
  base();
  save();
  compare(0x8096B1, 2, native_results_banner, "banner");
  EXPECT_EQ(log(), (std::vector<std::pair<int, uint32_t>>{{4, 0x5A96B3}, {0x43, 0x8096B9}, {5, 0x8096D1}}));
  EXPECT_EQ(g_ram[0x00] | g_ram[0x01] << 8, 0x1B16);
  EXPECT_EQ(g_ram[0x02] | g_ram[0x03] << 8, 0x0CE5);
  EXPECT_EQ(g_ram[0x0F], 0x20);
}
