// Course loading's translated bodies against the interpreter on the game-shaped image's bytes.
// $01:86BD is a lone RTS: after a JSR the ordinary return; after a JSL (as the game's one caller
// names it) the RTS goes on at the return address in the current bank through the entry table's
// jump, S two above the body's entry S and the caller's bank byte left on the stack.
#include <algorithm>
#include <functional>
#include <vector>

#include "gen_entries.h"
#include "course_fixture.h"
#include "runtime/dispatch.h"

namespace {
using CourseLoad = CourseFixture;

// Whether the dispatch log holds a jump to `to` made at the return site `site`.
bool jumped(uint32_t to, uint32_t site) {
  const DispatchLog& log = g_dispatch_log;
  const uint32_t shown = std::min(log.total, kDispatchLogSize);
  for (uint32_t i = log.total - shown; i < log.total; ++i) {
    const DispatchLogEvent& ev = log.events[i % kDispatchLogSize];
    if (ev.pc24 == to && ev.source_pc24 == site) return true;
  }
  return false;
}

TEST_F(CourseLoad, TheLoneRtsReturnsAsTheInterpreter) {
  struct Widths {
    uint8_t m, x;
  };
  for (const Widths w : {Widths{0, 0}, Widths{0, 1}, Widths{1, 0}}) {
    for (bool long_call : {false, true}) {
      const std::string what = std::string(long_call ? "JSL" : "JSR") + " M" + std::to_string(w.m) + " X" +
                               std::to_string(w.x);
      RoadEntry k{what, 0x0186BD, w.m, w.x, 0x1234, 0x0056, 0x0078, 0x0000, 0x80, 0, nullptr};
      if (long_call) k.caller = {0x22, 0xBD, 0x86, 0x01, 0xCB};  // JSL $01:86BD; WAI at $1F04
      const RoadEnd interp = run(k, false);
      const RoadEnd body = run(k, true);
      EXPECT_EQ(road_bodies_entered(0x0186BD), 1) << what;
      road_expect_same(interp, body, what);
      if (long_call) {
        // Entry S is kEntryS - 1 (three bytes below the caller's S): the RTS leaves S two above
        // it, the caller's bank byte still stacked, and went on at $01:1F04 by a jump.
        EXPECT_EQ(body.s, RoadFixture::kEntryS + 1) << what;
        EXPECT_EQ(body.ram[RoadFixture::kEntryS + 2], 0x01) << what;
        EXPECT_TRUE(jumped(0x011F04, 0x0186BD)) << what;
      } else {
        EXPECT_EQ(body.s, RoadFixture::kEntryS + 2) << what;
        EXPECT_FALSE(jumped(0x011F03, 0x0186BD)) << what;
      }
    }
  }
}
}  // namespace

namespace {
// The course load's last part over its blocks, with 8-bit A and 16-bit index registers and DB
// $7F as the expansion leaves them. Our caller reaches it by a JSL: the PLB then takes the
// return address's low byte, and the RTL the rest with the bank byte the caller stacked before
// (its PHK), so that it comes back at PB:(PB << 8 | $1F) + 1: $81:8120, where the image holds a
// WAI, or $01:0120 in work RAM, where the test puts one.
RoadEntry post_call(const std::string& what, uint32_t routine, uint8_t kind, std::vector<uint8_t> script,
                    std::function<void()> cells) {
  RoadEntry e{what, routine, 1, 1, 0x0000, 0x0000, 0x0000, 0x0000, 0x80, 0, nullptr};
  // REP #$10, SEP #$20, LDA #$7F, PHA, PLB, PHK, JSL routine
  e.caller = {0xC2, 0x10, 0xE2, 0x20, 0xA9, 0x7F, 0x48, 0xAB, 0x4B, 0x22, (uint8_t)routine, (uint8_t)(routine >> 8),
              (uint8_t)(routine >> 16)};
  e.setup = [kind, script, cells](SnesConsole*) {
    g_ram[0x76] = kind;
    g_ram[0x0120] = 0xCB;  // from bank $01 the RTL comes back at $01:0120, in work RAM: a WAI
    for (uint32_t i = 0; i < 0x1000; ++i) g_ram[0x14000 + i] = 0x20;  // $7F:4000: plain cells
    g_ram[0x180F0] = 0;
    for (size_t i = 0; i < script.size(); ++i) g_ram[0x180F1 + i] = script[i];
    if (cells) cells();
  };
  return e;
}

uint8_t& cell(uint32_t i) { return g_ram[0x14000 + i]; }  // $7F:4000 + i

TEST_F(CourseLoad, TheLastPartPlacesItsMarkerAsTheInterpreter) {
  struct Row {
    const char* what;
    uint8_t kind;
    std::vector<uint8_t> script;
    std::function<void()> cells;
    int marked;      // the cell that takes the marker, or -1
    uint8_t marker;  // $8B or $8C
  };
  const Row rows[] = {
      // Not kind 3: SEP, PLB, RTL only, no random byte drawn.
      {"kind 2", 2, {1, 2, 3}, [] { cell(5) = 0x80; }, -1, 0},
      // Count $0005: the walk reads cells 0-4 and ends on cell 4, a $80 cell: it is marked.
      {"count 5 on a $80 cell", 3, {0x00, 0x05, 0x00}, [] { cell(4) = 0x80; }, 4, 0x8B},
      // Count 5 ending on a plain cell (cell 4): the walk goes on two cells at a time (X + 1
      // and the loop's own X + 1), so cell 5 is passed over and cell 6 marked, with $8C.
      {"count 5 then on", 3, {0x00, 0x05, 0x01}, [] { cell(5) = 0x80; cell(6) = 0x80; cell(2) = 0x80; }, 6, 0x8C},
      // A separator at cell 2 sends the walk back to cell 1: count 5 reads cells 0, 1, 2, then
      // 1, 2... (each $09 read restarts), so with cell 1 $80 and count 4 it ends on cell 1.
      {"separator", 3, {0x00, 0x04, 0x00}, [] { cell(2) = 0x09; cell(1) = 0x80; }, 1, 0x8B},
      // A count of $0300 (the first byte's low two bits, $07 AND 3) over plain cells: the $80
      // cell at $2FF is the one read when the count runs out.
      {"count $0300", 3, {0x07, 0x00, 0x00}, [] { cell(0x2FF) = 0x80; }, 0x2FF, 0x8B},
      // Both random bytes 0: the count runs from 0 through $FFFF, 65,536 passes. With a
      // separator at cell $FFF the first 4,096 read cells 0-$FFF, every later round 4,095 read
      // cells 1-$FFF: 15 rounds make 65,521 passes, the last 15 read cells 1-15.
      {"both randoms 0", 3, {0x00, 0x00, 0x01}, [] { cell(0xFFF) = 0x09; cell(15) = 0x80; }, 15, 0x8C},
  };
  for (const Row& r : rows) {
   for (uint32_t routine : {0x81A18Bu, 0x01A18Bu}) {
    const RoadEntry k = post_call(r.what, routine, r.kind, r.script, r.cells);
    const RoadEnd interp = run(k, false);
    const RoadEnd body = run(k, true);
    EXPECT_EQ(road_bodies_entered(routine), 1) << r.what;
    road_expect_same(interp, body, r.what);
    EXPECT_EQ(body.ram[0x180F0], r.kind == 3 ? 3 : 0) << r.what << ": random bytes drawn";
    EXPECT_EQ(body.db, 0x0C) << r.what << ": the byte pulled";
    EXPECT_EQ(body.s, RoadFixture::kEntryS + 2) << r.what;
    EXPECT_EQ(body.flags[7], 1) << r.what << ": X 8-bit";
    for (uint32_t i = 0; i < 0x1000; ++i) {
      const uint8_t was = interp.ram[0x14000 + i];
      if ((int)i == r.marked) {
        EXPECT_EQ(body.ram[0x14000 + i], r.marker) << r.what;
      } else {
        ASSERT_NE(was, 0x8B) << r.what << " cell " << i;
        ASSERT_NE(was, 0x8C) << r.what << " cell " << i;
      }
    }
   }
  }
}
}  // namespace

namespace {
// Reached by a jump (entry hrv 0) with no frame of the routine's start below it, as when the
// expansion's jump comes from a caller that did not enter through $81:A0F4: the RTL finds no
// frame to return to, and the entry table's jump takes S as it stands after the DB pull and
// the three return bytes, the caller's S before its JSL (not one byte below it).
TEST_F(CourseLoad, AJumpInWithoutItsStartGoesOnWithSAfterThePull) {
  for (const auto& [body, bank] : {std::pair{&bank_81_A18B_M1X0, 0x81u}, std::pair{&CourseLoadPost_M1X0, 0x01u}}) {
    console = console ? console : snes_create(g_ram);
    ASSERT_TRUE(snes_load(console, rom.data(), rom.size()));
    native_runtime_reset();
    bus_attach_console(console);
    cpu_state_init(&g_cpu, g_ram);
    bind_tree();
    g_ram[0x76] = 2;
    // The JSL's return bytes ($81:811F: the target $81:8120 is no entry of the table), then
    // the DB byte the jumper stacked.
    g_ram[0x1E80] = 0x81;
    g_ram[0x1E7F] = 0x81;
    g_ram[0x1E7E] = 0x1F;
    g_ram[0x1E7D] = 0x80;
    g_cpu.S = 0x1E7C;
    g_cpu.M = 1;
    g_cpu.Xf = 0;
    g_cpu.DB = 0x7F;
    g_cpu.PB = (uint8_t)bank;
    g_cpu.host_return_valid = 0;
    const uint32_t r = (*body)(&g_cpu);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(g_cpu.S, 0x1E80) << "S after the pull and the RTL";
    EXPECT_EQ(g_cpu.DB, 0x80);
    EXPECT_TRUE(jumped(0x818120, bank << 16 | 0xA1C7));
  }
}
}  // namespace
