// The race's effect objects: the slot loop and the velocity step against 65816 code for them at
// the game's addresses and through their bridges; the item sequence, the sparkle pair and their
// steps worked by hand from their descriptions.
#include <array>
#include <random>

#include "race_course_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The state handlers' stand-in, as the cartridge's: n into $7F:F020 + Y, the return bytes into
// $7F:F030 + Y, X = Y, A = the high return byte.
template <uint8_t N>
uint32_t state_standin() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t y = (uint8_t)r.Y;
  g_ram[0x1F020 + y] = N;
  g_ram[0x1F030 + y] = g_ram[(uint16_t)(r.S + 1)];
  g_ram[0x1F031 + y] = g_ram[(uint16_t)(r.S + 2)];
  r.X = y;
  native_access::lda_imm(g_ram[0x1F031 + y]);
  return native_rts();
}

struct NativeRaceEffects : RaceCourseFixture {
  void put_tables() override {
    image.put(0x81966F, {0x60, 0x62, 0x64, 0x66});
    image.put(0x819673, {0x21, 0x23, 0x25, 0x27});
    image.put(0x8196BF, {0x70, 0x72, 0x74});
  }
};

TEST_F(NativeRaceEffects, SlotLoopCallsEachStatesHandler) {
  pull = 3;
  *native_routine_slot(0x819555) = state_standin<1>;
  *native_routine_slot(0x819592) = state_standin<2>;
  *native_routine_slot(0x8195F4) = state_standin<3>;
  for (const std::array<uint8_t, 4> states :
       {std::array<uint8_t, 4>{0, 1, 2, 3}, {3, 3, 0, 0}, {2, 0, 1, 0}, {0, 0, 0, 0}}) {
    memset(g_ram, 0, 0x2000);
    memset(g_ram + 0x1F020, 0, 0x20);
    for (int k = 0; k < 4; k++) g_ram[0x0116 + 2 * k] = states[k];
    const End e = check(0x819538, 0x11, 0x5A, 0x33, "states");
    for (int k = 0; k < 4; k++) {
      EXPECT_EQ(g_ram[0x1F020 + 2 * k], states[k]) << k;
      if (states[k]) {
        EXPECT_EQ(g_ram[0x1F030 + 2 * k] | g_ram[0x1F031 + 2 * k] << 8, 0x9544) << k;
      }
    }
    EXPECT_EQ(e.regs.x, 0x5A);
  }
}

// The velocity step: the whole part sign-extended from 4 bits, the sixteenths into the fraction,
// its carry into the 16-bit position and the result; $F8 moves -1 then 0.
TEST_F(NativeRaceEffects, VelocityStepOfEitherAxis) {
  pull = 3;
  std::mt19937 rng(127);
  struct Row {
    uint8_t v, frac;
    uint16_t pos;
  };
  std::vector<Row> rows = {{0xF8, 0x00, 0x0100}, {0xF8, 0x80, 0x0100}, {0x18, 0xF0, 0x00FF},
                           {0x80, 0x00, 0x0005}, {0x7F, 0xFF, 0xFFFF}, {0x00, 0x10, 0x1234}};
  for (int i = 0; i < 24; i++) rows.push_back({(uint8_t)rng(), (uint8_t)rng(), (uint16_t)rng()});
  for (const Row& r : rows) {
    for (uint8_t slot : {0, 6}) {
      for (uint32_t entry : {0x819744u, 0x81973Fu}) {
        memset(g_ram, 0, 0x2000);
        const uint8_t axis = entry == 0x81973F ? 8 : 0;
        g_ram[0x013E + slot + axis] = r.v;
        g_ram[0x014E + slot + axis] = r.frac;
        g_ram[0x0106 + slot + axis] = (uint8_t)r.pos;
        g_ram[0x0107 + slot + axis] = (uint8_t)(r.pos >> 8);
        const std::string what = "v " + std::to_string(r.v) + " frac " + std::to_string(r.frac);
        const End e = check(entry, 0x44, slot, 0x55, what);
        const int whole = (r.v >> 4) >= 8 ? (r.v >> 4) - 16 : (r.v >> 4);
        const int sum = r.frac + ((r.v << 4) & 0xFF), c = sum >> 8;
        EXPECT_EQ(g_ram[0x014E + slot + axis], (uint8_t)sum) << what;
        EXPECT_EQ(g_ram[0x0106 + slot + axis] | g_ram[0x0107 + slot + axis] << 8, (uint16_t)(r.pos + whole + c)) << what;
        EXPECT_EQ((uint8_t)e.regs.a, (uint8_t)(whole + c)) << what;
        EXPECT_EQ(e.regs.x, slot + axis) << what;
      }
    }
  }
  // Half a pixel a frame to the left: -1, then 0.
  memset(g_ram, 0, 0x2000);
  g_ram[0x013E] = 0xF8;
  g_ram[0x0106] = 0x50;
  EXPECT_EQ((uint8_t)check(0x819744, 0, 0, 0, "first").regs.a, 0xFF);
  EXPECT_EQ((uint8_t)check(0x819744, 0, 0, 0, "second").regs.a, 0x00);
  EXPECT_EQ(g_ram[0x0106], 0x4F);
}

// The item sequence from its start, frame by frame through the slot loop: rise 48 frames, hang
// 32, flash 12, rising tile 64, then the slot is free.
TEST_F(NativeRaceEffects, ItemSequenceOverItsLife) {
  pull = 3;
  memset(g_ram, 0, 0x2000);
  g_ram[0x0196] = 0x70;
  g_ram[0x01B6] = 0x90;
  g_ram[0x0116] = 1;  // a puff in slot 0 gives way
  g_ram[0x0107] = 0x00;
  check_native(0x8193FE, 0x12, 0x34, 0x56, "start");
  EXPECT_EQ(NativeRegs.X, 0x34);
  EXPECT_EQ(NativeRegs.DB, 0x80);
  EXPECT_EQ(g_ram[0x0106], 0x70);
  EXPECT_EQ(g_ram[0x010E], 0x90);
  EXPECT_EQ(g_ram[0x0116], 3);
  EXPECT_EQ(g_ram[0x013E], 0xF8);
  EXPECT_EQ(g_ram[0x0146], 0xD0);
  EXPECT_EQ(g_ram[0x0126], 3);
  EXPECT_EQ(g_ram[0x012E], 0);
  EXPECT_EQ(g_ram[0x09AD], 1);
  int frame = 0;
  auto run = [&] {
    save();
    saved[0x1FF3] = 0x80;
    native_end(0x819538, 0, 0, 0);
    frame++;
  };
  // Rise: the vertical velocity from $D0 up to 0 takes 48 frames; the spin frame shows from
  // $D0 to $EF and frame 0 from $F0.
  for (int i = 0; i < 48; i++) {
    const uint8_t vy = g_ram[0x0146];
    run();
    EXPECT_EQ(g_ram[0x1612], 0x60 + 2 * (vy >= 0xF0 ? 0 : g_ram[0x011E])) << i;
    EXPECT_EQ(g_ram[0x1610], g_ram[0x0106]);
    EXPECT_EQ(g_ram[0x1611], g_ram[0x010E]);
    EXPECT_EQ(g_ram[0x1824], 2);
    EXPECT_EQ(g_ram[0x012E], i < 47 ? 0 : 3) << i;
  }
  // Three pixels a frame less the gravity: the rise sums the whole moves of vy $D0..$FF.
  EXPECT_EQ(g_ram[0x0146], 0);
  EXPECT_EQ(g_ram[0x0126], 0x20);
  for (int i = 0; i < 32; i++) {
    run();
    EXPECT_EQ(g_ram[0x1612], 0x60);
    EXPECT_EQ(g_ram[0x012E], i < 31 ? 3 : 1) << i;
  }
  for (int i = 0; i < 12; i++) {
    run();
    EXPECT_EQ(g_ram[0x1612], 0x70 + 2 * (i / 4)) << i;
    EXPECT_EQ(g_ram[0x1613], 0x2B);
  }
  EXPECT_EQ(g_ram[0x012E], 2);
  EXPECT_EQ(g_ram[0x0126], 0x40);
  const uint8_t y0 = g_ram[0x010E];
  for (int i = 0; i < 64; i++) {
    run();
    EXPECT_EQ(g_ram[0x1612], 0x8E);
    EXPECT_EQ(g_ram[0x1613], 0x2D);
    EXPECT_EQ(g_ram[0x0116], i < 63 ? 3 : 0) << i;
  }
  EXPECT_EQ(g_ram[0x010E], (uint8_t)(y0 - 32));
  g_ram[0x1610] = 0xEE;
  run();
  EXPECT_EQ(g_ram[0x1610], 0xEE);  // free: nothing drawn
}

// Each step of the item sequence through its bridge and the routine table from one state, at
// the frame it hands over to the next step (slot 1).
TEST_F(NativeRaceEffects, ItemStepsThroughTheirBridges) {
  struct Row {
    uint32_t entry;
    uint8_t timer, tile, vy, next_substate;
  } rows[] = {{0x819604, 1, 3, 0xFF, 3}, {0x819604, 2, 1, 0xE0, 0}, {0x8196F7, 1, 0, 0x00, 1},
              {0x819677, 1, 2, 0x00, 2}, {0x819677, 1, 0, 0x00, 1}, {0x8196C2, 1, 0, 0x00, 2}};
  for (const Row& r : rows) {
    memset(g_ram, 0, 0x2000);
    g_ram[0x0116 + 2] = 3;
    g_ram[0x012E + 2] = r.entry == 0x819604 ? 0 : r.entry == 0x8196F7 ? 3 : r.entry == 0x819677 ? 1 : 2;
    g_ram[0x0126 + 2] = r.timer;
    g_ram[0x011E + 2] = r.tile;
    g_ram[0x0146 + 2] = r.vy;
    g_ram[0x013E + 2] = 0xF8;
    g_ram[0x0106 + 2] = 0x40;
    g_ram[0x010E + 2] = 0x50;
    check_native(r.entry, 0, 0x33, 2, "step " + std::to_string(r.entry & 0xFFFF));
    EXPECT_EQ(g_ram[0x012E + 2], r.next_substate) << std::hex << r.entry;
    EXPECT_EQ(g_ram[0x0116 + 2], r.entry == 0x8196C2 ? 0 : 3) << std::hex << r.entry;
    EXPECT_EQ(g_ram[0x1824 + 1], 2);
  }
}

// The sparkle pair moves with the course and ages every fourth frame; hidden while the player
// tumbles or after the race; free after the tile steps down to $AF.
TEST_F(NativeRaceEffects, SparklePair) {
  struct Row {
    uint8_t frame, tumble, over, tile;
    bool drawn, freed;
  } rows[] = {{4, 0, 0, 0xB2, true, false}, {5, 0, 0, 0xB2, true, false}, {8, 1, 0, 0xB2, false, false},
              {9, 0, 1, 0xB1, false, false}, {12, 0, 0, 0xB0, false, true}};
  for (const Row& r : rows) {
    memset(g_ram, 0, 0x2000);
    memset(g_ram + 0x1610, 0xEE, 16);
    memset(g_ram + 0x17E0, 0xEE, 16);
    g_ram[0x0116 + 4] = 2;
    g_ram[0x011E + 4] = r.tile;
    g_ram[0x0106 + 4] = 0x80;
    g_ram[0x010E + 4] = 0x60;
    g_ram[0x012E + 4] = 0x90;
    g_ram[0x0136 + 4] = 0x58;
    g_ram[0x0186] = 3;
    g_ram[0x63] = r.frame;
    g_ram[0x01CE] = r.tumble;
    g_ram[0x84] = r.over;
    check_native(0x819592, 0, 0x77, 4, "sparkles frame " + std::to_string(r.frame));
    const uint8_t tile = (r.frame & 3) == 0 ? (uint8_t)(r.tile - 1) : r.tile;
    EXPECT_EQ(g_ram[0x011E + 4], tile);
    EXPECT_EQ(g_ram[0x0106 + 4], 0x7D);
    EXPECT_EQ(g_ram[0x012E + 4], 0x8D);
    EXPECT_EQ(g_ram[0x0116 + 4], r.freed ? 0 : 2);
    if (r.drawn) {
      EXPECT_EQ(Bytes(g_ram + 0x1618, g_ram + 0x161C), (Bytes{0x7D, 0x60, tile, 0x2D}));
      EXPECT_EQ(Bytes(g_ram + 0x17E8, g_ram + 0x17EC), (Bytes{0x8D, 0x58, tile, 0x2D}));
    } else {
      EXPECT_EQ(g_ram[0x1618], 0xEE);
      EXPECT_EQ(g_ram[0x17E8], 0xEE);
    }
    EXPECT_EQ(g_ram[0x1824 + 2], 0);  // the size bytes stay
  }
}

}  // namespace
