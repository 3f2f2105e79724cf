// Game mode $0C's handler $00:F2D2, entered by a JSR from interpreted bank $00 code at M1X1, M0X1
// and M1X0, against the interpreter on the same bytes and state. Its 24 callees run the image's
// logging stand-ins in the interpreter on both sides; the one at $F330 returns the carry the
// test names.
#include <vector>

#include "gen_entries.h"
#include "service_rig.h"

namespace {
Call mode0c(const std::string& what, uint8_t m, uint8_t x, bool over, uint8_t a = 0x00, uint8_t c = 0) {
  Call k{what, 0x00F2D2, false, m, x, a, 0x0055, 0x0003, 0, 0x00, [over, c] {
           g_ram[kLog + 6] = over ? 1 : 0;
           // The object pass at $CA93 on its plain path: no object's byte at $0CE0, its loop
           // counter at DP $0D zero.
           w16(0x0CE0, 0);
           w16(0x0D, 0);
           // Its 16-bit-index decodings read the list at $0950 + S (rows that reach them run with
           // S = $0EFE there): object 0, whose byte at $01DE is 0, so they do not call $CAE5.
           for (uint32_t a = 0x1840; a < 0x1860; ++a) g_ram[a] = 0;
           g_ram[0x01DE] = g_ram[0x01DF] = 0;
           g_cpu.C = c;
           // EOR [$C0],Y of the 16-bit-index decoding reads $7E:0400 + Y.
           g_ram[0xC0] = 0x00;
           g_ram[0xC1] = 0x04;
           g_ram[0xC2] = 0x7E;
         }};
  return k;
}

RecompFunc body_of(uint8_t m, uint8_t x) {
  if (!m) return Mode0C_M0X1;
  return x ? Mode0C_M1X1 : Mode0C_M1X0;
}

const std::vector<uint16_t> kRace = {0xBB3A, 0xF786, 0xFBF5, 0xC19B, 0xC776, 0xC1F3, 0xABC7,
                                     0xFC5F, 0xF92F, 0xFD7E, 0x8A4D, 0xCE1F, 0xCE5D, 0xBCBD};
const std::vector<uint16_t> kClosing = {0xC290, 0xF32D, 0xF755, 0xAF3F, 0xF3DD, 0x9538};

// The calls the stand-ins logged, less the object loop's ($CAE5, from the code at $CA98 that the
// object pass $CA93 runs on into after its call of $CE1F).
std::vector<uint16_t> calls(const RoadEnd& e) {
  std::vector<uint16_t> out;
  for (int i = 0; i < log_count(e); ++i)
    if (log_entry(e, i).routine != 0xCAE5) out.push_back(log_entry(e, i).routine);
  return out;
}

using Mode0C = RoadFixture;

TEST_F(Mode0C, CallsInTheHandlersOrder) {
  for (auto [m, x] : {std::pair<uint8_t, uint8_t>{1, 1}, {0, 1}}) {
    const std::string w = m ? "M1X1" : "M0X1";
    for (bool over : {false, true}) {
      const RoadEnd e = both(this, mode0c(w + (over ? ", demonstration over" : ", playing"), m, x, over), body_of(m, x));
      std::vector<uint16_t> want = {0xAB34, 0xF330};
      if (!over) {
        for (int r = 7; r >= 0; --r) want.insert(want.end(), {0xC057, 0xC74F});
        want.insert(want.end(), kRace.begin(), kRace.end());
      }
      want.insert(want.end(), kClosing.begin(), kClosing.end());
      EXPECT_EQ(calls(e), want) << w;
      if (!over) {
        // X is the rider index at the 16 rider calls.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(log_entry(e, 2 + i).x, 7 - i / 2) << w << " call " << i;
      }
      if (m) {
        // DP $2C-$33 hold $FF when $F330 runs (nothing after it touches them).
        for (uint32_t a = 0x2C; a <= 0x33; ++a) EXPECT_EQ(e.ram[a], 0xFF) << w;
      }
    }
  }
  // M0X0 has no body (the object pass it calls has one: S low for its reads at $0950 + S).
  Call m0x0 = mode0c("M0X0", 0, 0, false);
  m0x0.s = 0x0F02;
  both(this, m0x0, nullptr);
}

TEST_F(Mode0C, SixteenBitIndexDecoding) {
  // SBC of the byte $30 at $CA:D59C: A = $50 with carry set gives $20 (bit 7 clear): the one
  // store, at $00:A933 (ROM, ignored); A = $10 gives $E0: no store.
  for (uint8_t a : {0x50, 0x10}) {
    const RoadEnd e = both(this, mode0c("M1X0, A = " + std::to_string(a), 1, 0, true, a, 1), Mode0C_M1X0);
    EXPECT_EQ(calls(e).size(), 2u + kClosing.size());
  }
  // Playing: the rider loop from X = $2007 down to 0, its first pass without $C057: 8,200 calls
  // of $C74F and 8,199 of $C057 (the log keeps the last 64).
  // S low enough that the object pass's reads at $0950 + S stay in work RAM.
  Call playing = mode0c("M1X0, playing", 1, 0, false, 0x50, 1);
  playing.s = 0x0F02;

  const RoadEnd e = both(this, playing, Mode0C_M1X0);
  EXPECT_EQ(r16(e, kLog) / 32 % 64, (2 + 8200 + 8199 + (int)kRace.size() + (int)kClosing.size()) % 64);
}

TEST_F(Mode0C, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  std::set<uint32_t> seen;
  // Finely over the start, where the heads $F2E3 and $F2E5 lie two cycles apart; coarsely over
  // the rest, where every head follows a call.
  for (const Call& c : {mode0c("M1X1 playing", 1, 1, false), mode0c("M1X1 over", 1, 1, true)}) {
    for (uint32_t y : sweep(this, c, 15, 1, 6000)) seen.insert(y);
    for (uint32_t y : sweep(this, c, 31)) seen.insert(y);
  }
  // Every head of the handler and the object pass's two, except $F313 and $F316: once the object
  // pass has run on into the interpreted loop at $CA98, a deadline passed there is met in the
  // interpreter, which then finishes the frame's handler itself.
  std::set<uint32_t> want;
  for (uint16_t a : {0xF2D2, 0xF2D5, 0xF2D9, 0xF2DE, 0xF2E1, 0xF2E3, 0xF2E5, 0xF2E8, 0xF2EB, 0xF2EE, 0xF2F1, 0xF2F4,
                     0xF2F7, 0xF2FA, 0xF2FD, 0xF300, 0xF303, 0xF306, 0xF309, 0xF30C, 0xF310, 0xF319, 0xF31C, 0xF31F,
                     0xF322, 0xF325, 0xF328, 0xF32C, 0xCA93, 0xCA96})
    want.insert(a);
  EXPECT_EQ(seen, want);
  // The other decodings' heads over the start of a frame whose demonstration is over: M0X1 has
  // one block from $F2D5 through the call of $F330; M1X0 its loop head $F2DC and the one store.
  std::set<uint32_t> m0x1 = sweep(this, mode0c("M0X1 over", 0, 1, true), 15, 1, 6000);
  EXPECT_EQ(m0x1, (std::set<uint32_t>{0xF2D2, 0xF2D5, 0xF2E1, 0xF319, 0xF31C}));
  std::set<uint32_t> m1x0 = sweep(this, mode0c("M1X0 over", 1, 0, true, 0x50, 1), 15, 1, 6000);
  EXPECT_EQ(m1x0, (std::set<uint32_t>{0xF2D2, 0xF2D5, 0xF2D9, 0xF2DC, 0xF2DE, 0xF2E1, 0xF319, 0xF31C}));
}
}  // namespace
