// The riders' course events of this share, the slope step and the shadows, through the routine
// table and their bridges from one state, with the results worked by hand from their
// descriptions. Callees of other shares are recorders.
#include <algorithm>

#include "race_course_fixture.h"

namespace {

// A = $40 + X: the ground line's stand-in.
void line_effect() { native_access::set_a_low((uint8_t)(0x40 + NativeRegs.X)); }

struct NativeRaceCourseEvents : RaceCourseFixture {
  void put_tables() override {
    for (int l = 0; l < 6; l++) {
      image.put8(0x80F6C0 + l, (uint8_t)(0x09D3 + 64 * l));
      image.put8(0x80F6C6 + l, (uint8_t)((0x09D3 + 64 * l) >> 8));
    }
    image.put(0x80FA39, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5});
    image.put(0x80FB1E, {0, 1, 1, 0, 1, 1});
    image.put(0x80F6CC, {0xC0, 0xC1, 0xC2, 0xC3});
    // The event dispatcher's handler addresses by type.
    const uint16_t handlers[27] = {0xFC53, 0xFB53, 0xF95B, 0xF969, 0xF940, 0xF952, 0xFC03, 0xF90C, 0xFDDE,
                                   0xF9A5, 0xF9D0, 0xFB9A, 0xFBAE, 0xFC35, 0xF9F5, 0xF9FE, 0xFBA9, 0xFA0E,
                                   0xFB25, 0xFB58, 0xFBA4, 0xFC41, 0xFB60, 0xFA40, 0xFAB7, 0xF940, 0xF97A};
    for (int t = 0; t < 27; t++) image.put16(0x80F6DF + 2 * t, handlers[t]);
  }
  void install_standins() override {
    *native_routine_slot(0x82862C) = rider_recorder<0x82862C, 3>;
    *native_routine_slot(0x829159) = rider_recorder<0x829159, 3>;
    *native_routine_slot(0x80C0E3) = rider_recorder<0x80C0E3, 2>;
    *native_routine_slot(0x80CC18) = rider_recorder<0x80CC18, 2>;
    *native_routine_slot(0x80C049) = rider_recorder<0x80C049, 2, line_effect>;
    *native_routine_slot(0x8193FE) = rider_recorder<0x8193FE, 3>;
    *native_routine_slot(0x80C173) = rider_recorder<0x80C173, 2, arc_advance_effect>;
  }
  // One handler from the routine table and its bridge; the calls of the routine table's run.
  std::vector<RiderCall> event(uint32_t entry, uint8_t a, uint8_t x, const std::string& what) {
    g_rider_calls.clear();
    check_native(entry, a, x, 0x22, what);
    const size_t half = g_rider_calls.size() / 2;
    return std::vector<RiderCall>(g_rider_calls.begin(), g_rider_calls.begin() + (long)half);
  }
  // One event as the course step raises it: the dispatcher with A = the type, through the
  // routine table. Leaves the end in WRAM.
  End dispatch(uint8_t type, uint8_t x, const std::string& what) {
    SCOPED_TRACE(what);
    g_rider_calls.clear();
    save();
    const End n = native_end(0x80F850, type, x, 0);
    EXPECT_EQ(n.regs.s, (uint16_t)(entry_s + pull));
    std::copy(n.wram.begin(), n.wram.end(), g_ram);
    return n;
  }
  static std::vector<uint32_t> targets(const std::vector<RiderCall>& calls) {
    std::vector<uint32_t> t;
    for (const RiderCall& c : calls) t.push_back(c.addr);
    return t;
  }
};

TEST_F(NativeRaceCourseEvents, TumbleCheck) {
  struct Row {
    uint8_t air, angle, hi, lo, tumble;
  } rows[] = {{0, 6, 2, 0x80, 0xFF}, {0, 6, 2, 0x7F, 0}, {0, 7, 3, 0, 0},       {1, 0, 3, 0, 0},
              {0, 0, 3, 0, 0xFF},    {0, 0, 1, 0xFF, 0},  {0, 0x90, 2, 0x80, 0xFF}, {0, 15, 7, 0, 0}};
  for (uint8_t x : {0, 5}) {
    for (const Row& r : rows) {
      memset(g_ram, 0, 0x2000);
      g_ram[0x01EE + x] = r.air;
      g_ram[0x01E6 + x] = r.angle;
      g_ram[0x01C6 + x] = r.hi;
      g_ram[0x01BE + x] = r.lo;
      event(0x80F90C, 0, x, "angle " + std::to_string(r.angle) + " speed " + std::to_string(r.hi * 256 + r.lo));
      EXPECT_EQ(g_ram[0x01CE + x], r.tumble) << (int)r.angle << " " << (int)r.hi << " " << (int)r.lo;
    }
  }
}

TEST_F(NativeRaceCourseEvents, FinishLine) {
  // Not counted: a CPU rider, an armed line, a race over.
  for (auto [x, armed, over] : {std::tuple<uint8_t, uint8_t, uint8_t>{3, 0, 0}, {0, 1, 0}, {0, 0, 1}}) {
    memset(g_ram, 0, 0x2000);
    g_ram[0x093F] = 2;
    g_ram[0x03AC] = armed;
    g_ram[0x0084] = over;
    EXPECT_TRUE(event(0x80FDDE, 0, x, "ignored").empty());
    EXPECT_EQ(g_ram[0x00AC], 0);
    EXPECT_EQ(g_ram[0x03AC], armed);
  }
  // The goal: the race ends with three sounds and no points.
  memset(g_ram, 0, 0x2000);
  auto calls = event(0x80FDDE, 0, 0, "goal");
  EXPECT_EQ(g_ram[0x0084], 1);
  EXPECT_EQ(g_ram[0x03AC], 1);
  EXPECT_EQ(g_ram[0x00AC], 0x1D);
  EXPECT_EQ(g_ram[0x005E], 0);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].a, 0x2B);
  EXPECT_EQ(calls[1].a, 0x2D);
  EXPECT_EQ(calls[2].a, 0x80);
  // Laps left 1 and 2, first and second half, with and without overheat.
  struct Row {
    uint8_t left, half, heat, sound, tally, flash;
  } rows[] = {{1, 0, 0, 0x4A, 1, 0x1D}, {2, 1, 0, 0x28, 0, 0x1D}, {3, 0, 1, 0x28, 1, 0}};
  for (const Row& r : rows) {
    memset(g_ram, 0, 0x2000);
    g_ram[0x093F] = r.left;
    g_ram[0x007D] = r.half;
    g_ram[0x0060] = r.heat;
    calls = event(0x80FDDE, 0, 0, "laps left " + std::to_string(r.left));
    EXPECT_EQ(targets(calls), (std::vector<uint32_t>{0x82862C, 0x829159}));
    EXPECT_EQ(calls[0].a, r.sound);
    EXPECT_EQ(g_ram[0x0084], 0);
    EXPECT_EQ(g_ram[0x00D4], 0x80);
    EXPECT_EQ(g_ram[0x1E87], r.tally);
    EXPECT_EQ(g_ram[0x005E], r.flash);
    EXPECT_EQ(g_ram[0x00AC], 0x1D);
  }
}

TEST_F(NativeRaceCourseEvents, SideTracksRampTopsTakeOffsAndTheElementEnd) {
  for (uint8_t shift : {1, 3, 2, 4}) {
    memset(g_ram, 0, 0x2000);
    g_ram[0x020E + 2] = shift;
    g_ram[0x0206 + 2] = 0x55;
    g_ram[0x01FE + 2] = 0x66;
    g_ram[0x09C4] = g_ram[0x09C7] = 0x77;
    const auto calls = event(0x80FC35, 0x99, 2, "side track " + std::to_string(shift));
    EXPECT_EQ(targets(calls), shift == 1 ? std::vector<uint32_t>{0x80C0E3} : std::vector<uint32_t>{});
    if (shift == 1) {
      EXPECT_EQ(calls[0].ret, 0x1234);  // a jump: the caller's own return
    }
    EXPECT_EQ(g_ram[0x01FE + 2], shift == 1 ? 0 : 0x66);
    EXPECT_EQ(g_ram[0x09C7], shift == 1 ? 0 : 0x77);
    EXPECT_EQ(g_ram[0x020E + 2], shift == 3 ? 0 : shift);
    EXPECT_EQ(g_ram[0x0206 + 2], shift == 3 ? 0 : 0x55);
  }
  memset(g_ram, 0, 0x2000);
  g_ram[0x020E + 4] = g_ram[0x0206 + 4] = 9;
  event(0x80F9F5, 0, 4, "side track reset");
  EXPECT_EQ(g_ram[0x020E + 4], 0);
  EXPECT_EQ(g_ram[0x0206 + 4], 0);
  for (auto [entry, h] : {std::pair<uint32_t, uint8_t>{0x80FBA9, 0x10}, {0x80FBA4, 0x30}}) {
    memset(g_ram, 0, 0x2000);
    event(entry, 0, 6, "ramp top");
    EXPECT_EQ(g_ram[0x01FE + 6], h);
    EXPECT_EQ(g_ram[0x026E + 6], h);
  }
  memset(g_ram, 0, 0x2000);
  g_ram[0x09C4] = g_ram[0x09C7] = 0x77;
  EXPECT_EQ(targets(event(0x80FC41, 0, 1, "take-off")), std::vector<uint32_t>{0x80C0E3});
  EXPECT_EQ(g_ram[0x09C4], 0);
  EXPECT_EQ(g_ram[0x09C7], 0);
  memset(g_ram, 0, 0x2000);
  g_ram[0x0226 + 7] = g_ram[0x01A6 + 7] = g_ram[0x0981 + 7] = 5;
  g_ram[0x0226 + 6] = 5;
  event(0x80FC53, 0, 7, "element end");
  EXPECT_EQ(g_ram[0x0226 + 7] | g_ram[0x01A6 + 7] | g_ram[0x0981 + 7], 0);
  EXPECT_EQ(g_ram[0x0226 + 6], 5);
  // The slope step: a drop of 5 below ramp top $20, and a drop past 0 wrapping.
  for (auto [top, d, want] : {std::tuple<uint8_t, uint8_t, uint8_t>{0x20, 5, 0x1B}, {0x02, 5, 0xFD}}) {
    memset(g_ram, 0, 0x2000);
    g_ram[0x026E + 3] = top;
    event(0x80F96E, d, 3, "slope");
    EXPECT_EQ(g_ram[0x01FE + 3], want);
    EXPECT_EQ(g_ram[0x00], d);
  }
}

// The boost raises slot 0's speed by $0180 ($01FF in mode $14), never past $0730, and the rider
// that crossed it takes off.
TEST_F(NativeRaceCourseEvents, BoostJump) {
  struct Row {
    uint8_t mode, x;
    uint16_t from, to;
  } rows[] = {{3, 0, 0x0200, 0x0380}, {0x14, 0, 0x0200, 0x03FF}, {3, 0, 0x0600, 0x0730}, {3, 0, 0x05B0, 0x0730},
              {3, 0, 0x05AF, 0x072F}, {3, 4, 0x0100, 0x0280},   {0x14, 2, 0x0631, 0x0730}};
  for (const Row& r : rows) {
    memset(g_ram, 0, 0x2000);
    g_ram[0x76] = r.mode;
    g_ram[0x01BE] = (uint8_t)r.from;
    g_ram[0x01C6] = (uint8_t)(r.from >> 8);
    g_ram[0x01BE + 5] = 0x11;
    const auto calls = event(0x80FB60, 0, r.x, "boost from " + std::to_string(r.from));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().addr, 0x80C173u);  // the first flight step
    EXPECT_EQ(g_ram[0x01BE] | g_ram[0x01C6] << 8, r.to) << r.from;
    EXPECT_NE(g_ram[0x01EE + r.x], 0) << "takes off";
    if (r.x) {
      EXPECT_EQ(g_ram[0x01BE + r.x], 0);
    }
  }
  // In the air: nothing.
  memset(g_ram, 0, 0x2000);
  g_ram[0x01EE + 1] = 2;
  g_ram[0x01C6] = 2;
  event(0x80FB60, 0, 1, "boost in the air");
  EXPECT_EQ(g_ram[0x01C6], 2);
}

TEST_F(NativeRaceCourseEvents, PickUpOfTheFirstKind) {
  struct Row {
    uint8_t x, air, over;
    bool takes;
  } rows[] = {{0, 0, 0, true}, {1, 0, 0, false}, {0, 1, 0, false}, {0, 0, 1, false}};
  for (const Row& r : rows) {
    memset(g_ram, 0, 0x2000);
    g_ram[0x08A4] = 2;
    g_ram[0x0266] = 0x10;
    g_ram[0x01EE + r.x] = r.air;
    g_ram[0x0084] = r.over;
    g_ram[0x09D3 + 128 + 0x180 + 0x10] = 0x16;
    const End e = check_native(0x80FA0E, 0, r.x, 0, "pick-up 1");
    EXPECT_EQ(g_ram[0x09D3 + 128 + 0x180 + 0x10], r.takes ? 0x1F : 0x16);
    EXPECT_EQ(g_ram[0x00B2], r.takes ? 0xA2 : 0);
    EXPECT_EQ(e.regs.x, r.x);
  }
}

// The second kind: the effect object and the segment's mark always (on the ground, slot 0); the
// sound for the lanes that count; over item $16 the ring and the course cell of the column 42
// columns back (from the column log, a lap back when the log has just started again).
TEST_F(NativeRaceCourseEvents, PickUpOfTheSecondKind) {
  struct Row {
    uint8_t lane, item;
    uint16_t log_index;
    bool same_as_before;
    uint16_t cell;  // the course cell marked free, or $FFFF
  } rows[] = {
      {1, 0x16, 0x0060, true, 0x0123},  {1, 0x16, 0x0060, false, 0x0122}, {2, 0x15, 0x0060, true, 0xFFFF},
      {3, 0x16, 0x0060, true, 0xFFFF},  {4, 0x16, 0x0010, true, 0x0123},
  };
  for (const Row& r : rows) {
    memset(g_ram, 0, 0x2000);
    memset(g_ram + 0x14000, 0x33, 0x1000);
    g_ram[0x08A4] = r.lane;
    g_ram[0x0266] = 0x21;
    g_ram[0x7C] = 2;
    g_ram[0x09D3 + 64 * r.lane + 0x180 + 0x21] = r.item;
    g_ram[0xAE] = (uint8_t)r.log_index;
    g_ram[0xB0] = 0x80;  // a lap of 64 columns
    const uint16_t i = (uint16_t)(r.log_index >= 0x54 ? r.log_index - 0x54 : r.log_index + 0x80 - 0x54);
    g_ram[0x16000 + i] = 0x23, g_ram[0x16000 + i + 1] = 0x01;
    const uint16_t before = r.same_as_before ? 0x0123 : 0x0120;
    g_ram[0x16000 + i - 2] = (uint8_t)before, g_ram[0x16000 + i - 1] = (uint8_t)(before >> 8);
    const auto calls = event(0x80FAB7, 0, 0, "lane " + std::to_string(r.lane) + " item " + std::to_string(r.item));
    const bool counts = r.lane != 3;
    const std::vector<uint32_t> want =
        counts ? std::vector<uint32_t>{0x8193FE, 0x82862C} : std::vector<uint32_t>{0x8193FE};
    EXPECT_EQ(targets(calls), want);
    if (counts) {
      EXPECT_EQ(calls[1].a, 0x47);
    }
    EXPECT_EQ(g_ram[0x1E8D + 2], 1);
    const bool taken = counts && r.item == 0x16;
    EXPECT_EQ(g_ram[0x09D3 + 64 * r.lane + 0x180 + 0x21], taken ? 0x1F : r.item);
    for (uint16_t c = 0; c < 0x1000; c++)
      ASSERT_EQ(g_ram[0x14000 + c], c == r.cell ? 0x80 : 0x33) << c;
  }
  // In the air, or a CPU rider: nothing.
  for (auto [x, air] : {std::pair<uint8_t, uint8_t>{0, 1}, {2, 0}}) {
    memset(g_ram, 0, 0x2000);
    g_ram[0x01EE + x] = air;
    EXPECT_TRUE(event(0x80FAB7, 0, x, "not taken").empty());
    EXPECT_EQ(g_ram[0x1E8D], 0);
  }
}

// Shadows for airborne riders from screen position $00F6 to $01F3, and the trail puffs of every
// rider from 7 down to 0.
TEST_F(NativeRaceCourseEvents, ShadowsAndTrailPuffs) {
  const uint16_t pos[8] = {0x00F5, 0x00F6, 0x01F3, 0x01F4, 0x0150, 0x0150, 0x0000, 0x0280};
  memset(g_ram, 0, 0x2000);
  for (int x = 0; x < 8; x++) {
    g_ram[0x0196 + x] = (uint8_t)pos[x];
    g_ram[0x019E + x] = (uint8_t)(pos[x] >> 8);
    g_ram[0x01EE + x] = x == 5 ? 0 : 2;
    g_ram[0x0981 + x] = (uint8_t)(x & 3);
  }
  memset(g_ram + 0x16A0, 0xEE, 32);
  const auto calls = event(0x80FD7E, 0, 0, "shadows");
  std::vector<uint32_t> want;
  for (int x = 7; x >= 0; x--) {
    const bool shadow = (x == 1 || x == 2 || x == 4);
    if (shadow) want.push_back(0x80C049);
    want.push_back(0x80CC18);
    const uint8_t* e = &g_ram[0x16A0 + 4 * x];
    if (shadow) {
      EXPECT_EQ(e[0], (uint8_t)(pos[x] + 0x0A)) << x;
      EXPECT_EQ(e[1], 0x40 + x) << x;
      EXPECT_EQ(e[2], 0xC0 + (x & 3)) << x;
      EXPECT_EQ(e[3], 0x2F) << x;
      EXPECT_EQ(g_ram[0x1820 + 40 + x], 2) << x;
    } else {
      EXPECT_EQ(e[0] & e[1] & e[2] & e[3], 0xEE) << x;
      EXPECT_EQ(g_ram[0x1820 + 40 + x], 0) << x;
    }
  }
  EXPECT_EQ(targets(calls), want);
  int puff = 7;
  for (const RiderCall& c : calls) {
    if (c.addr != 0x80CC18) continue;
    EXPECT_EQ(c.x, puff);
    EXPECT_EQ(c.y, 4 * puff);
    puff--;
  }
}

}  // namespace

namespace {

// The tumble threshold, a CPU rider's finish line and the boost's ceiling as the course step
// reaches them: through the event dispatcher and its handler table (types $07, $08 and $16).
TEST_F(NativeRaceCourseEvents, EdgesThroughTheEventDispatcher) {
  for (auto [speed, tumble] : {std::pair<uint16_t, uint8_t>{0x0280, 0xFF}, {0x027F, 0x00}}) {
    for (uint8_t x : {0, 6}) {
      memset(g_ram, 0, 0x2000);
      g_ram[0x01E6 + x] = 6;
      g_ram[0x01BE + x] = (uint8_t)speed;
      g_ram[0x01C6 + x] = (uint8_t)(speed >> 8);
      dispatch(0x07, x, "speed " + std::to_string(speed));
      EXPECT_EQ(g_ram[0x01CE + x], tumble) << speed << " rider " << (int)x;
    }
  }
  // Line armed to count, race running, laps left: only the player's crossing counts.
  for (uint8_t x = 1; x < 8; x++) {
    memset(g_ram, 0, 0x2000);
    g_ram[0x093F] = 2;
    const std::vector<uint8_t> before(g_ram, g_ram + 0x2000);
    dispatch(0x08, x, "finish line of rider " + std::to_string(x));
    EXPECT_TRUE(g_rider_calls.empty());
    for (uint32_t at = 0x02; at < 0x1F00; at++) ASSERT_EQ(g_ram[at], before[at]) << std::hex << at;
  }
  // Every player speed up to $0730 from either slot: $0180 higher, at most $0730.
  for (uint8_t x : {0, 3}) {
    for (uint32_t from = 0; from <= 0x0730; from += 0x2B) {
      memset(g_ram, 0, 0x2000);
      g_ram[0x76] = 3;
      g_ram[0x01BE] = (uint8_t)from;
      g_ram[0x01C6] = (uint8_t)(from >> 8);
      dispatch(0x16, x, "boost from " + std::to_string(from));
      const uint32_t to = (uint32_t)(g_ram[0x01BE] | g_ram[0x01C6] << 8);
      EXPECT_EQ(to, std::min<uint32_t>(from + 0x0180, 0x0730)) << from << " rider " << (int)x;
      EXPECT_NE(g_ram[0x01EE + x], 0) << "takes off";
      if (HasFailure()) return;
    }
  }
}

}  // namespace
