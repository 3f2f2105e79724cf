// The vector stubs at $00:FFA1 (NMI), $00:FFA5 (reset) and $00:FFA9 (IRQ), entered by dispatch
// with an interrupt frame on the stack. The caller pushes its bank, $1F and then JSRs to the stub
// from $1F03: the JSR's return bytes ($1F, $05) complete a frame whose RTI takes P = $05 and
// returns to $1F1F in the caller's bank, where a WAI waits. The NMI stub calls the handler's body, whose RTI goes
// back to the bounce (the caller then goes on at $1F06, where a WAI waits too); the IRQ handler
// has no body yet, so inside the caller's bounce that stub yields at the handler and the
// interpreter goes on there.
#include <algorithm>

#include "gen_entries.h"
#include "road_fixture.h"
#include "runtime/call_stack.h"

namespace {
RoadEntry stub(uint32_t key, int m, int x) {
  RoadEntry e{"stub $" + std::to_string(key) + " M" + std::to_string(m) + "X" + std::to_string(x), key, (uint8_t)m,
              (uint8_t)x, 0x1234, 0x0056, 0x0078, 0x0000, 0x00, 0,
              [](SnesConsole* con) {
                (void)con;
                bus_write8(&g_cpu, 0x00, 0x420D, 0x01);  // FastROM, as the native bus and the console see it
                g_ram[0x1F1F] = 0xCB;             // WAI where the RTI returns
                g_ram[0x1F06] = 0xCB;             // and where the bounce returns
                road_quiet_nmi_inputs();
              }};
  // The frame's bank is the caller's: the NMI handler's body returns into the caller's bounce,
  // which goes on in the caller's bank, where the interpreter's RTI takes the frame's.
  e.caller = {0xF4, 0x1F, (uint8_t)(key >> 16), 0x20, (uint8_t)key, (uint8_t)(key >> 8)};
  return e;
}

using VectorStubs = RoadFixture;

TEST_F(VectorStubs, NmiAndIrqEndAsInTheInterpreter) {
  for (uint32_t key : {0x00FFA1u, 0x00FFA9u, 0x80FFA1u, 0x80FFA9u}) {
    for (int m = 0; m < 2; ++m) {
      for (int x = 0; x < 2; ++x) {
        const RoadEntry k = stub(key, m, x);
        const RoadEnd interp = run(k, false);
        const RoadEnd body = run(k, true);
        EXPECT_EQ(road_bodies_entered(key), 1) << k.what << ": the stub did not run as a body";
        if ((key & 0xFFFF) == 0xFFA9) {
          EXPECT_NE(std::find(resumes.begin(), resumes.end(), 0x80B88Fu), resumes.end()) << k.what;
        }
        road_expect_same(interp, body, k.what);
        // The RTI took the frame: P = $05 (16-bit registers, I and C set), back in the caller's bank.
        EXPECT_EQ(body.pb, key >> 16) << k.what;
        EXPECT_EQ(body.s, RoadFixture::kEntryS + 2) << k.what;
      }
    }
  }
}

// The jump's 4 cycles at the rate of the bank the stub was entered in: 32 master cycles in bank
// $00, 24 through the FastROM mirror $80:FFA1.
TEST_F(VectorStubs, TheJumpIsChargedAtTheEnteringBanksRate) {
  const RoadEnd slow = run(stub(0x00FFA1, 1, 1), true);
  const RoadEnd fast = run(stub(0x80FFA1, 1, 1), true);
  EXPECT_EQ(slow.cycles, fast.cycles);
  EXPECT_EQ(slow.master_clock - fast.master_clock, 8u);
}

// The reset code has no generated form: inside a bounce the reset stub yields at $80:8000 and the
// interpreter runs the reset code from there (its frame loop never reaches our WAI).
TEST_F(VectorStubs, ResetHandsOverToTheInterpreterAtTheResetCode) {
  // The cap leaves room for the reset code's second wait for the sound unit's ready bytes: its
  // boot program clears its page again (about 2,400 ticks) before it shows them.
  ScopedEnv cap("QUARTZLINE_INTERP_STEP_CAP", "4000");
  RoadEntry k = stub(0x00FFA5, 1, 1);
  k.one_slice = true;
  run(k, true);
  EXPECT_EQ(road_bodies_entered(0x00FFA5), 1);
  EXPECT_NE(std::find(resumes.begin(), resumes.end(), 0x808000u), resumes.end());
  EXPECT_EQ(g_cpu.PB, 0x80);
}

// Outside a bounce the reset stub runs the reset code in the interpreter as the continuation of
// whoever jumped to it: a tail frame left pending by a jumping body is adopted, and its entry S
// and return kind are what the interpreter's run balances to. The reset code puts S at $1FFF and
// never returns; with every entry S at or above that, no return inside it looks like the run's
// own, so the run stops at the step cap and S is set to the entry S plus the return kind: the
// adopted ones, or without a pending frame the stub's own (a dispatch: kind 0).
TEST_F(VectorStubs, ResetHandsAPendingTailFrameToTheInterpreter) {
  ScopedEnv cap("QUARTZLINE_INTERP_STEP_CAP", "1000");
  const struct {
    bool pending;
    uint16_t entry_s;
    uint8_t kind;
    uint16_t s_after;
  } cases[] = {{true, 0x2010, 3, 0x2013}, {true, 0x2008, 2, 0x200A}, {false, 0, 0, 0x1FFF}};
  console = snes_create(g_ram);
  ASSERT_TRUE(snes_load(console, rom.data(), rom.size()));
  for (const auto& c : cases) {
    native_runtime_reset();
    snes_reset(console, true);
    bus_attach_console(console);
    cpu_state_init(&g_cpu, g_ram);
    g_cpu.E = 0;
    g_cpu.M = g_cpu.Xf = 1;
    g_cpu.PB = 0x00;
    g_cpu.S = 0x1FFF;
    g_cpu.host_return_valid = 0;
    if (c.pending) tail_frame_pass(c.entry_s, c.kind);
    EXPECT_EQ(I_RESET_M1X1(&g_cpu), 0u) << c.entry_s;
    EXPECT_EQ(g_cpu.S, c.s_after) << c.entry_s;
    EXPECT_EQ(RecompCallStack.pending_tail, 0) << c.entry_s;
    EXPECT_EQ(RecompCallStack.depth, 0) << c.entry_s;
    // The interpreter's run is the reset stub's, from $00:FFA5, with the adopted kind.
    ASSERT_EQ(g_abandons.distinct, 1) << c.entry_s;
    EXPECT_EQ(g_abandons.sites[0].site, 0x00FFA5u) << c.entry_s;
    EXPECT_EQ(g_abandons.sites[0].last_hrv, c.kind) << c.entry_s;
    EXPECT_EQ(interp_fallback_capped, 1u) << c.entry_s;
  }
}
}  // namespace
