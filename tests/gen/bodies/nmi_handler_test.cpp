// The NMI handler at $80:8256 at every width, entered through the NMI stub $00:FFA1 by dispatch
// with an interrupt frame on the stack (as the stub tests build it), against the interpreter
// running the same bytes. The handler's RTI ends the body and the bounce goes on after the
// caller's JSR, where a WAI waits as at the frame's return address.
#include <set>

#include "console/audio/apu.h"
#include "road_fixture.h"

namespace {
using Prepare = std::function<void()>;

// The sound unit's ports are settled before the handler runs, so that both sides read the same
// bytes: with `echo` the unit runs the echo program, else its boot program shows its ready
// signature ($AA, $BB on ports 0 and 1, zero on 2 and 3).
RoadEntry nmi(const std::string& what, int m, int x, Prepare setup, bool echo = false) {
  RoadEntry e{what + " M" + std::to_string(m) + "X" + std::to_string(x), 0x00FFA1, (uint8_t)m, (uint8_t)x, 0x1234,
              0x0056, 0x0078, 0x0000, 0x00, 1,
              [setup, echo](SnesConsole* c) {
                if (echo) {
                  ASSERT_TRUE(road_sound_echo(c));
                } else {
                  ASSERT_TRUE(road_sound_ready(c));
                }
                g_ram[0x1F1F] = 0xCB;
                g_ram[0x1F06] = 0xCB;
                road_quiet_nmi_inputs();
                setup();
              }};
  e.caller = {0xF4, 0x1F, 0x00, 0x20, 0xA1, 0xFF};
  return e;
}

// Every mailbox pending with the byte its port shows, every read position at 63.
void every_mailbox_echoed() {
  for (int p = 0; p < 4; ++p) g_ram[0x6D + p] = kRoadEcho[p], g_ram[0x69 + p] = 63;
}

std::vector<RoadEntry> rows() {
  const struct {
    const char* what;
    Prepare setup;
    bool echo = false;
  } kinds[] = {
      {"plain", [] {}},
      {"word $0096 nonzero", [] { g_ram[0x96] = 0x01; }},
      {"$0097 alone", [] { g_ram[0x97] = 0x01; }},
      {"$0095 set", [] { g_ram[0x95] = 0x01; }},
      {"$0817 = 1", [] { g_ram[0x817] = 0x01; }},
      {"$0817 = $FF", [] { g_ram[0x817] = 0xFF; }},
      {"$0094 zero, $0090 = 1", [] { g_ram[0x90] = 0x01, g_ram[0x9A] = 0x11, g_ram[0x9B] = 0x22; }},
      {"$0094 zero, $0090 = 3", [] { g_ram[0x90] = 0x03, g_ram[0xA3] = 0x33; }},
      {"$0094 set", [] { g_ram[0x94] = 0x01, g_ram[0x9E] = 0x44, g_ram[0x9F] = 0x55; }},
      {"mailboxes 0-2 pending", [] { g_ram[0x6D] = 0x12, g_ram[0x6E] = 0x13, g_ram[0x6F] = 0x14; }},
      {"full slots", [] {
         g_ram[0x69] = 5, g_ram[0x1405] = 0x21;
         g_ram[0x6A] = 63, g_ram[0x147F] = 0x22;
         g_ram[0x1480] = 0x23;
         g_ram[0x6C] = 7, g_ram[0x14C7] = 0x24;
       }},
      {"echoes of the sound unit's ready bytes", [] { g_ram[0x6D] = 0xAA, g_ram[0x6E] = 0xBB, g_ram[0x6A] = 63; }},
      {"every mailbox echoed, read positions 63", every_mailbox_echoed, true},
      {"mailboxes 2 and 3 echoed, 0 and 1 idle with full slots", [] {
         g_ram[0x6F] = kRoadEcho[2], g_ram[0x70] = kRoadEcho[3], g_ram[0x6B] = 5, g_ram[0x6C] = 40;
         g_ram[0x1405] = 0x31, g_ram[0x69] = 5;
       }, true},
  };
  std::vector<RoadEntry> out;
  for (const auto& k : kinds)
    for (int m = 0; m < 2; ++m)
      for (int x = 0; x < 2; ++x) out.push_back(nmi(k.what, m, x, k.setup, k.echo));
  return out;
}

using NmiHandler = RoadFixture;

TEST_F(NmiHandler, EveryRowEndsAsInTheInterpreter) {
  for (const RoadEntry& k : rows()) {
    const RoadEnd interp = run(k, false);
    const RoadEnd body = run(k, true);
    EXPECT_EQ(road_bodies_entered(0x00FFA1), 1) << k.what;
    road_expect_same(interp, body, k.what);
    if (HasFailure()) return;
  }
}

// Worked from the handler's description.
TEST_F(NmiHandler, WhatTheHandlerLeaves) {
  // The frame-sync byte counts, wrapping; with it nonzero at entry no upload runs (the sprite
  // table upload would have copied $1600 into OAM).
  EXPECT_EQ(run(nmi("$0817 = $FF", 1, 1, [] { g_ram[0x817] = 0xFF; }), true).ram[0x817], 0x00);
  const RoadEnd behind = run(nmi("behind", 1, 1, [] { g_ram[0x817] = 0x01; }), true);
  EXPECT_EQ(behind.ram[0x817], 0x02);
  const RoadEnd ahead = run(nmi("ahead", 1, 1, [] {}), true);
  EXPECT_EQ(ahead.ram[0x817], 0x01);
  EXPECT_EQ(ahead.oam[5], ahead.ram[0x1605]);
  EXPECT_NE(behind.oam[5], behind.ram[0x1605]);
  // The enables' copy: $81, or $B1 with $0095 or $0096 set; $0097 alone leaves $81.
  EXPECT_EQ(ahead.ram[0x190E], 0x81);
  EXPECT_EQ(run(nmi("$0095", 1, 1, [] { g_ram[0x95] = 1; }), true).ram[0x190E], 0xB1);
  EXPECT_EQ(run(nmi("$0097", 1, 1, [] { g_ram[0x97] = 1; }), true).ram[0x190E], 0x81);
  // An idle mailbox with a full slot sends it and clears the slot; the read position stays.
  const RoadEnd sent = run(nmi("full", 1, 1, [] { g_ram[0x69] = 5, g_ram[0x1405] = 0x21; }), true);
  EXPECT_EQ(sent.ram[0x6D], 0x21);
  EXPECT_EQ(sent.ram[0x1405], 0x00);
  EXPECT_EQ(sent.ram[0x69], 5);
  // A pending command without its echo leaves the mailbox as it was.
  const RoadEnd waiting = run(nmi("pending", 1, 1, [] { g_ram[0x6F] = 0x14, g_ram[0x6B] = 9; }), true);
  EXPECT_EQ(waiting.ram[0x6F], 0x14);
  EXPECT_EQ(waiting.ram[0x6B], 9);
  // Mailboxes 0 and 1 pending with the sound unit's ready bytes ($AA on port 0, $BB on port 1,
  // which its boot program shows once it runs): the echo is there, the pending command and port
  // are cleared and the read position moves on, 63 wrapping to 0.
  const RoadEnd echoed = run(nmi("echo", 1, 1, [] { g_ram[0x6D] = 0xAA, g_ram[0x6E] = 0xBB, g_ram[0x6A] = 63; }), true);
  EXPECT_EQ(echoed.ram[0x6D], 0x00);
  EXPECT_EQ(echoed.ram[0x69], 1);
  EXPECT_EQ(echoed.ram[0x6E], 0x00);
  EXPECT_EQ(echoed.ram[0x6A], 0);
  // Every mailbox pending with its echo from the sound unit's program: each pending command is
  // cleared, each read position moves on from 63 to 0, and the ports are written 0 (mailbox 3's
  // wait ends at once).
  const RoadEnd all = run(nmi("all echoed", 1, 1, every_mailbox_echoed, true), true);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(all.ram[0x6D + p], 0x00) << p;
    EXPECT_EQ(all.ram[0x69 + p], 0) << p;
    EXPECT_EQ(console->apu->cpu_to_apu[p], 0x00) << p;
  }
  // Registers and flags as the frame had them: P = $05 from the frame, A, X, Y and D restored
  // whole, S back above the frame.
  for (int m = 0; m < 2; ++m) {
    for (int x = 0; x < 2; ++x) {
      const RoadEnd e = run(nmi("restore", m, x, [] {}), true);
      EXPECT_EQ(e.a, 0x1234);
      EXPECT_EQ(e.x, 0x0056);
      EXPECT_EQ(e.y, 0x0078);
      EXPECT_EQ(e.d, 0);
      EXPECT_EQ(e.s, RoadFixture::kEntryS + 2);
      EXPECT_EQ(e.flags[0], 1);  // C
      EXPECT_EQ(e.flags[4], 1);  // I
      EXPECT_EQ(e.flags[6], 0);  // M
      EXPECT_EQ(e.flags[7], 0);  // X
    }
  }
}

TEST_F(NmiHandler, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  std::set<uint32_t> seen;
  const Prepare variants[] = {
      [] {},
      [] {
        g_ram[0x96] = 1, g_ram[0x94] = 1, g_ram[0x69] = 5, g_ram[0x1405] = 0x21, g_ram[0x1440] = 0x22;
        g_ram[0x6F] = 0x14;
      },
      [] { g_ram[0x817] = 1, g_ram[0x6D] = 0xAA, g_ram[0x6E] = 0x13, g_ram[0x1480] = 0x23, g_ram[0x14C0] = 0x24; },
  };
  for (int v = 0; v < 4; ++v) {
    // The last: every mailbox answered by the sound unit's echo.
    const RoadEntry k = v < 3 ? nmi("sweep", 1, 1, variants[v]) : nmi("sweep", 1, 1, every_mailbox_echoed, true);
    const RoadEnd straight = run(k, false);
    run(k, true);
    const uint64_t last = end_clock;
    for (uint64_t deadline = 1; deadline <= last; deadline += 16) {
      const RoadEnd e = run(k, true, deadline);
      for (uint32_t y : yields) seen.insert(y);
      road_expect_same(straight, e, "deadline " + std::to_string(deadline));
      if (HasFailure()) return;
    }
  }
  for (uint32_t head : {0x808256u, 0x808269u, 0x80826Eu, 0x808271u, 0x808286u, 0x808289u, 0x80828Cu, 0x808290u,
                        0x808294u, 0x8082AAu, 0x8082C1u, 0x8082E9u, 0x8082EDu, 0x8082F1u, 0x808301u, 0x80830Fu,
                        0x80834Fu, 0x808356u, 0x808359u, 0x80835Eu, 0x808362u, 0x808372u, 0x808381u, 0x808385u,
                        0x808395u, 0x80839Cu, 0x80839Fu, 0x8083A4u, 0x8083B8u, 0x8083BFu, 0x8083C2u, 0x8083C7u,
                        0x808344u, 0x808367u, 0x80838Au, 0x8083A8u, 0x8083ADu})
    EXPECT_TRUE(seen.count(head)) << std::hex << head;
}
}  // namespace
