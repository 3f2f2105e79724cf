// Game mode 3's handler $00:A9C1, the race, entered by a JSR from interpreted bank $00 code at
// M1X1, M0X1 and M1X0, against the interpreter on the same bytes and state. Its callees run the
// image's logging stand-ins in the interpreter on both sides, but the object pass $00:CA93,
// whose body runs on into the interpreted loop at $CA98.
#include <algorithm>
#include <vector>

#include "gen_entries.h"
#include "service_rig.h"

namespace {
struct Race {
  uint16_t dp84 = 0, dp7d = 1, lap = 0, cd7 = 0;
  uint8_t held = 0x5A;  // DP $20, the controller's held buttons
};

Call race(const std::string& what, uint8_t m, uint8_t x, Race r) {
  Call k{what, 0x00A9C1, false, m, x, 0x1234, 0x0055, 0x0003, 0, 0x00, [r] {
           w16(0x84, r.dp84);
           w16(0x7D, r.dp7d);
           w16(0xAC, r.lap);
           w16(0x0CD7, r.cd7);
           w16(0x20, r.held);
           w16(0x017E, 0x9966);
           // The object pass at $CA93 on its plain path: no object's byte at $0CE0, its loop
           // counter at DP $0D zero, every list entry object 0, whose byte at $01DE is 0, and
           // DP $A8 not $16; its 16-bit-index decodings read the list at $0950 + S (rows that
           // reach them run with S = $0F02).
           w16(0x0CE0, 0);
           w16(0x0D, 0);
           for (uint32_t a = 0x0950; a < 0x0958; ++a) g_ram[a] = 0;
           for (uint32_t a = 0x1840; a < 0x1860; ++a) g_ram[a] = 0;
           g_ram[0x01DE] = g_ram[0x01DF] = 0;
           g_ram[0xA8] = 0;
           // EOR [$C0],Y of the 16-bit-index decoding reads $7E:0400 + Y.
           g_ram[0xC0] = 0x00;
           g_ram[0xC1] = 0x04;
           g_ram[0xC2] = 0x7E;
         }};
  if (!x) k.s = 0x0F02;
  return k;
}

RecompFunc body_of(uint8_t m, uint8_t x) {
  if (!m) return Mode03_Race_M0X1;
  return x ? Mode03_Race_M1X1 : Mode03_Race_M1X0;
}

// The calls the stand-ins logged, less the object loop's ($CAE5).
std::vector<uint16_t> calls(const RoadEnd& e) {
  std::vector<uint16_t> out;
  for (int i = 0; i < log_count(e); ++i)
    if (log_entry(e, i).routine != 0xCAE5) out.push_back(log_entry(e, i).routine);
  return out;
}

// The game's call list of one frame: the race over, the rivals in the field, a lap finished.
std::vector<uint16_t> want_calls(bool over, bool rivals, bool lap, int riders = 8) {
  std::vector<uint16_t> w = {0xAB34};
  for (int i = 0; i < riders; ++i) w.insert(w.end(), {0xC057, 0xC74F});
  w.insert(w.end(), {0xBB3A, 0xF786, 0xFBF5});
  if (over) {
    w.insert(w.end(), {0xAB59, 0xC57E});
  } else {
    w.push_back(0xC19B);
    if (rivals) w.insert(w.end(), {0xBD4F, 0xCF32, 0xBF03});
    w.insert(w.end(), {0xC3E1, 0xFE3A, 0xC776});
  }
  // $CE1F is the object pass's first call.
  w.insert(w.end(), {0xC1F3, 0xABC7, 0xFC5F, 0xF92F, 0xFD7E, 0x8A4D, 0xAB46, 0xCE1F, 0xCE5D, 0xBCBD, 0xC290, 0xAA94,
                     0xCD34, 0xF755, 0xAF3F, 0xCF8B});
  if (lap) {
    w.insert(w.end(), {0xC692, 0xCA37});
    if (over) w.push_back(0xB2DE);
  }
  w.insert(w.end(), {0xA66F, 0xA76C, 0xD12B, 0x94B6, 0x9538, 0xA1C8, 0x8CF0, 0x8DC7, 0x9028, 0xC724});
  return w;
}

int index_of(const RoadEnd& e, uint16_t routine) {
  for (int i = 0; i < log_count(e); ++i)
    if (log_entry(e, i).routine == routine) return i;
  return -1;
}

using RaceHandler = RoadFixture;

TEST_F(RaceHandler, CallsInThePartsOrder) {
  for (auto [m, x] : {std::pair<uint8_t, uint8_t>{1, 1}, {0, 1}}) {
    const std::string w = m ? "M1X1" : "M0X1";
    const struct {
      const char* what;
      Race r;
      bool over, rivals, lap;
    } kRows[] = {
        {"racing, rivals", {0, 1, 0}, false, true, false},
        {"racing, no rivals", {0, 0, 0}, false, false, false},
        {"race over", {2, 1, 0}, true, true, false},
        {"racing, a lap", {0, 1, 1}, false, true, true},
        {"race over, a lap", {1, 0, 1}, true, false, true},
    };
    for (const auto& row : kRows) {
      const std::string what = w + " " + row.what;
      const RoadEnd e = both(this, race(what, m, x, row.r), body_of(m, x));
      EXPECT_EQ(calls(e), want_calls(row.over, row.rivals, row.lap)) << what;
      // X is the rider index at the 16 rider calls.
      for (int i = 0; i < 16; ++i) EXPECT_EQ(log_entry(e, 1 + i).x, 7 - i / 2) << what << " call " << i;
      EXPECT_EQ(r16(e, 0xAC), 0) << what;
      const int queue = index_of(e, 0xB2DE);
      if (queue >= 0) {
        // The end block's inputs: VRAM word address, descriptor, attribute; then M = 1 to the end.
        const LogEntry l = log_entry(e, queue);
        EXPECT_EQ(l.dp[0] | l.dp[1] << 8, 0x1892) << what;
        EXPECT_EQ(l.dp[2] | l.dp[3] << 8, 0xAA89) << what;
        EXPECT_EQ(l.dp0e[1], 0x24) << what;
        EXPECT_EQ(e.flags[6], 1) << what;
      } else {
        EXPECT_EQ(e.flags[6], m) << what;
      }
    }
  }
  // The descriptor the end block names: 2 rows of 5 tiles.
  const uint8_t descriptor[11] = {0x25, 0x20, 0x28, 0x0A, 0x25, 0xFF, 0x30, 0x38, 0x1A, 0x35, 0xFF};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(rom[0x2A89 + i], descriptor[i]) << i;
}

TEST_F(RaceHandler, ControllerByteAndReturnBytes) {
  // $0CD7 zero: DP $20 to $017E; not zero: $017E kept.
  const RoadEnd copied = both(this, race("M1X1 $0CD7 0", 1, 1, {}), Mode03_Race_M1X1);
  EXPECT_EQ(copied.ram[0x017E], 0x5A);
  EXPECT_EQ(copied.ram[0x017F], 0x99);
  const RoadEnd kept = both(this, race("M1X1 $0CD7 1", 1, 1, {0, 1, 0, 1}), Mode03_Race_M1X1);
  EXPECT_EQ(r16(kept, 0x017E), 0x9966);
  // 16-bit accumulator: the whole word; $0CD8 alone not zero skips the copy.
  Race word{};
  word.held = 0x5A;
  const RoadEnd wide = both(this, race("M0X1 $0CD7 0", 0, 1, word), Mode03_Race_M0X1);
  EXPECT_EQ(r16(wide, 0x017E), 0x005A);
  const RoadEnd high = both(this, race("M0X1 $0CD8 1", 0, 1, {0, 1, 0, 0x0100}), Mode03_Race_M0X1);
  EXPECT_EQ(r16(high, 0x017E), 0x9966);
  // DP $AC-$AD = $0100: a lap at 16 bits, the word cleared.
  const RoadEnd lap = both(this, race("M0X1 lap $0100", 0, 1, {0, 1, 0x0100, 0}), Mode03_Race_M0X1);
  EXPECT_EQ(r16(lap, 0xAC), 0);
  EXPECT_GE(index_of(lap, 0xC692), 0);
  // The bytes above S in the callees are those of real calls at the steps' addresses.
  const LogEntry first = log_entry(copied, 0);
  EXPECT_EQ(first.routine, 0xAB34);
  EXPECT_EQ(first.stacked[0], 0xC3);
  EXPECT_EQ(first.stacked[1], 0xA9);
  const LogEntry rider = log_entry(copied, 1);
  EXPECT_EQ(rider.routine, 0xC057);
  EXPECT_EQ(rider.stacked[0], 0xC8);
  EXPECT_EQ(rider.stacked[1], 0xA9);
  const LogEntry script = log_entry(copied, index_of(copied, 0x8A4D));
  EXPECT_EQ(script.stacked[0], 0x1A);
  EXPECT_EQ(script.stacked[1], 0xAA);
  EXPECT_EQ(script.stacked[2], 0x00);  // the caller's program bank
}

TEST_F(RaceHandler, ACalleeReturningPastTheHandlerEndsIt) {
  // $AB34's stand-in drops its own return bytes: it returns to the handler's caller, and
  // nothing of the handler runs after it.
  Call c = race("M1X1 return past", 1, 1, {});
  const auto setup = c.setup;
  c.setup = [setup] {
    setup();
    g_ram[kLog + 3] = 2;
  };
  const RoadEnd e = both(this, c, Mode03_Race_M1X1);
  EXPECT_TRUE(e.done);
  EXPECT_EQ(calls(e), std::vector<uint16_t>{0xAB34});
}

TEST_F(RaceHandler, SixteenBitIndexDecoding) {
  // LDX #$2007 and EOR [$C0],Y: $C74F once, then $C057 and $C74F for each further count down to
  // 0, 8,199 pairs; the log keeps the last 64 entries.
  const RoadEnd e = both(this, race("M1X0", 1, 0, {}), Mode03_Race_M1X0);
  // The object loop's calls of $CAE5 all come after the rider loop, inside the ring.
  const int sweep = index_of(e, 0xBB3A);
  int object_steps = 0;
  for (int i = sweep; i < log_count(e); ++i) object_steps += log_entry(e, i).routine == 0xCAE5;
  const int total = (int)want_calls(false, true, false, 0).size() + 1 + 2 * 8199 + object_steps;
  EXPECT_EQ(log_count(e), total % 64);
  // The last pair ran with X = 0, the one before with X = 1, then the race's steps.
  ASSERT_GE(sweep, 4);
  const uint16_t want_x[4] = {1, 1, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const LogEntry l = log_entry(e, sweep - 4 + i);
    EXPECT_EQ(l.routine, i % 2 ? 0xC74F : 0xC057) << i;
    EXPECT_EQ(l.x, want_x[i]) << i;
  }
}

TEST_F(RaceHandler, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  std::set<uint32_t> seen;
  for (const Call& c : {race("M1X1 racing, a lap", 1, 1, {0, 1, 1, 0}), race("M1X1 over, a lap", 1, 1, {2, 0, 1, 0})}) {
    for (uint32_t y : sweep(this, c, 3, 1, 400)) seen.insert(y);
    for (uint32_t y : sweep(this, c, 37)) seen.insert(y);
  }
  // Once the object pass has run on into the interpreted loop at $CA98, the interpreter
  // finishes the frame's handler itself: the heads from $AA21 on are reached natively where the
  // pass returns by its own RTS, in the 16-bit-index decoding (its loop counter at DP $0D zero).
  // That decoding's rider loop is long: the sweep covers the last stretch of its run only.
  {
    const Call c = race("M1X0 over, a lap", 1, 0, {2, 0, 1, 0});
    const RoadEntry k = entry(c);
    const RoadEnd straight = run(k, false);
    run(k, true);
    const uint64_t end = end_clock;
    // Where a deadline makes the run yield, in program order (the pass's places between $AA1E
    // and $AA21); every such run ends as the straight one.
    auto place = [&](uint64_t deadline) -> uint32_t {
      const RoadEnd e = run(k, true, deadline);
      road_expect_same(straight, e, c.what + " deadline " + std::to_string(deadline));
      for (uint32_t y : yields) seen.insert(y);
      if (yields.empty()) return 0xFFFF;
      const uint16_t y = (uint16_t)yields.front();
      return y >= 0xA9C1 && y <= 0xAA88 ? y : 0xAA1F;
    };
    // Coarsely over the stand-ins after the pass, each far longer than the step.
    std::vector<std::pair<uint64_t, uint32_t>> coarse;
    for (uint64_t d = end - 56000; d < end && !HasFailure(); d += 1103) coarse.push_back({d, place(d)});
    // The heads right after a short block ($AA21 after the pass's last blocks, $AA3D and $AA4B
    // after a load and branch): the first deadline that yields at or past them, by halving.
    for (uint32_t head : {0xAA21u, 0xAA3Du, 0xAA4Bu}) {
      uint64_t lo = 0, hi = 0;
      for (size_t i = 1; i < coarse.size(); ++i)
        if (coarse[i - 1].second < head && coarse[i].second >= head) lo = coarse[i - 1].first, hi = coarse[i].first;
      ASSERT_NE(hi, 0u) << std::hex << head;
      while (hi - lo > 1 && !HasFailure()) {
        const uint64_t mid = (lo + hi) / 2;
        (place(mid) >= head ? hi : lo) = mid;
      }
    }
  }
  // The handler's own places (the object pass's have their own test): every head of the list.
  std::erase_if(seen, [](uint32_t a) { return a < 0xA9C1 || a > 0xAA88; });
  std::set<uint32_t> want;
  for (uint16_t a : {0xA9C1, 0xA9C4, 0xA9C6, 0xA9C9, 0xA9CC, 0xA9CF, 0xA9D4, 0xA9D9, 0xA9DC, 0xA9DF, 0xA9E2,
                     0xA9E6, 0xA9E9, 0xA9EC, 0xA9EF, 0xA9F2, 0xA9F6, 0xA9F9, 0xA9FC, 0xA9FF, 0xAA02, 0xAA05,
                     0xAA08, 0xAA0B, 0xAA0E, 0xAA11, 0xAA14, 0xAA17, 0xAA1B, 0xAA1E, 0xAA21, 0xAA24, 0xAA27,
                     0xAA2A, 0xAA2D, 0xAA30, 0xAA33, 0xAA36, 0xAA39, 0xAA3D, 0xAA43, 0xAA47, 0xAA4B, 0xAA60,
                     0xAA64, 0xAA68, 0xAA6C, 0xAA70, 0xAA74, 0xAA78, 0xAA7C, 0xAA80, 0xAA84, 0xAA88})
    want.insert(a);
  std::string missing, extra;
  for (uint32_t a : want)
    if (!seen.count(a)) missing += " " + std::to_string(a);
  for (uint32_t a : seen)
    if (!want.count(a)) extra += " " + std::to_string(a);
  EXPECT_TRUE(missing.empty() && extra.empty()) << "missing" << missing << "; not in the list" << extra;
}
}  // namespace
