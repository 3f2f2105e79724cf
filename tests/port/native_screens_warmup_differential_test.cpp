// The warm-up run's set-up and frame routine and the scene actors' search by type and position
// step against 65816 code for them assembled at the game's addresses (the set-up from the same
// source the game-shaped images use) and run in the interpreter, both from one saved state:
// work RAM, A X Y S D DB and the flags must end the same, and the routines they call are reached
// with the same return bytes.
#include <cstring>
#include <string>

#include "native_routine_decls.h"
#include "rider_differential_fixture.h"

namespace {

// The image's flow byte and Stadium word, chosen per fixture before the boot.
template <uint8_t Flow, uint16_t Stadium>
struct WarmupDifferential : RiderDifferentialFixture {
  const char* cart() const override { return "warmup_scene"; }
  void put_tables() override {
    image.bytes[0x800C] = (uint8_t)Stadium;
    image.bytes[0x800D] = (uint8_t)(Stadium >> 8);
    image.bytes[0x800E] = Flow;
  }
  void install_standins() override {
    g_rider_calls.clear();
    *native_routine_slot(0x80B387) = rider_recorder<0x80B387, 3>;
    *native_routine_slot(0x82899B) = rider_recorder<0x82899B, 3>;
    *native_routine_slot(0x81A0F4) = rider_recorder<0x81A0F4, 3>;
    *native_routine_slot(0x81C2D9) = rider_recorder<0x81C2D9, 2>;
    *native_routine_slot(0x81C331) = rider_recorder<0x81C331, 2>;
    *native_routine_slot(0x81C393) = rider_recorder<0x81C393, 2>;
    *native_routine_slot(0x81C3A5) = rider_recorder<0x81C3A5, 2>;
    *native_routine_slot(0x81C3B1) = rider_recorder<0x81C3B1, 2>;
    *native_routine_slot(0x81C6B4) = rider_recorder<0x81C6B4, 2>;
  }
  // The calls the native run made, as (address, return bytes).
  std::vector<std::pair<uint32_t, uint16_t>> calls() const {
    std::vector<std::pair<uint32_t, uint16_t>> out;
    for (const RiderCall& c : g_rider_calls) out.push_back({c.addr, c.ret});
    return out;
  }
};
using WarmupPlain = WarmupDifferential<0, 0>;
using WarmupStadiumFlow = WarmupDifferential<1, 0x0103>;

using Calls = std::vector<std::pair<uint32_t, uint16_t>>;

// Each course segment, over cleared and filled work RAM, with either Stadium word in the image.
template <class F>
void setup_cases(F& f) {
  for (uint8_t segment : {0, 1, 2, 3}) {
    for (uint8_t fill : {0x00, 0xA5}) {
      memset(g_ram, fill, 0x2000);
      g_ram[0x7C] = segment;
      g_ram[0x1915] = 0x7F;
      g_rider_calls.clear();
      f.entry_s = 0x1FF0;
      f.pull = 3;
      g_ram[0x1FF3] = 0x80;
      f.compare(0x81C1AE, [] { native_81_C1AE(); }, 0x12, 0x34, 0x56,
                "segment " + std::to_string(segment) + " fill " + std::to_string(fill));
      EXPECT_EQ(f.calls(), (Calls{{0x80B387, 0xC278}, {0x82899B, 0xC294}, {0x81A0F4, 0xC298}}));
      // The course picture: tiles c, c+1, c+$10, c+$11, ... with c = segment x 2 OR $C0.
      const uint8_t c = (uint8_t)(segment * 2 | 0xC0);
      EXPECT_EQ(g_ram[0x03CF], 0x42);
      EXPECT_EQ(g_ram[0x03D0], c);
      EXPECT_EQ(g_ram[0x03DE], (uint8_t)(c + 0x31));
      EXPECT_EQ(g_ram[0x1915], 0x80);
    }
  }
}

TEST_F(WarmupPlain, SetUpOfEachSegment) { setup_cases(*this); }
TEST_F(WarmupStadiumFlow, SetUpOfEachSegmentWithTheStadiumWordSet) { setup_cases(*this); }

// The frame routine: each state through the table, Start with the flow byte clear and set.
template <class F>
void frame_cases(F& f, bool flow) {
  for (uint8_t state : {0, 1, 2, 3}) {
    for (uint8_t pad : {0x00, 0x10, 0xEF}) {
      for (uint16_t timer : {0x0000, 0x00FF, 0xFFFF}) {
        memset(g_ram, 0, 0x2000);
        g_ram[0x197F] = state;
        g_ram[0x21] = pad;
        g_ram[0x88] = (uint8_t)timer;
        g_ram[0x89] = (uint8_t)(timer >> 8);
        g_rider_calls.clear();
        f.entry_s = 0x1FF0;
        f.pull = 3;
        g_ram[0x1FF3] = 0x80;
        f.compare(0x81C29A, [] { native_81_C29A(); }, 0x77, 0x05, 0x09,
                  "state " + std::to_string(state) + " pad " + std::to_string(pad) + " timer " + std::to_string(timer));
        const uint32_t states[4] = {0x81C2D9, 0x81C331, 0x81C393, 0x81C3A5};
        if (flow && (pad & 0x10))
          EXPECT_EQ(f.calls(), (Calls{{0x81C3B1, 0xC2A8}}));
        else
          EXPECT_EQ(f.calls(), (Calls{{states[state], 0xC2BB}, {0x81C6B4, 0xC2BE}}));
      }
    }
  }
}

TEST_F(WarmupPlain, FrameRoutineRunsTheStateAndStartDoesNothing) { frame_cases(*this, false); }
TEST_F(WarmupStadiumFlow, FrameRoutineLeavesForTheRaceOnStartWithTheFlowByte) { frame_cases(*this, true); }

// Find by type over eight slots: a missing type, the type in slots 2 and 6 (the higher found),
// in slot 0 only, and in every slot.
TEST_F(WarmupPlain, FindByType) {
  struct Case {
    uint8_t types[8];
    uint8_t want;
  };
  for (const Case& c : {Case{{1, 2, 3, 4, 5, 6, 7, 8}, 9}, Case{{0, 0, 9, 0, 0, 0, 9, 0}, 9}, Case{{4, 1, 1, 1, 1, 1, 1, 1}, 4},
                        Case{{5, 5, 5, 5, 5, 5, 5, 5}, 5}}) {
    memset(g_ram, 0, 0x2000);
    for (int s = 0; s < 8; s++) g_ram[0x02FF + 2 * s] = c.types[s], g_ram[0x0300 + 2 * s] = 0xEE;
    pull = 3;
    g_ram[0x1FF3] = 0x81;
    compare(0x819829, [] { native_81_9829(); }, c.want, 0x22, 0x33, "type " + std::to_string(c.want));
  }
  // By hand: the missing type gives $FE with N set, slots 2 and 6 give 12.
  memset(g_ram, 0, 0x2000);
  for (int s = 0; s < 8; s++) g_ram[0x02FF + 2 * s] = (uint8_t)(s == 2 || s == 6 ? 9 : 1);
  g_ram[0x1FF3] = 0x81;
  save();
  Regs r = run_native([] { native_81_9829(); }, 9, 0, 0);
  EXPECT_EQ(r.y, 12);
  EXPECT_EQ(r.z, 1);
  r = run_native([] { native_81_9829(); }, 7, 0, 0);
  EXPECT_EQ(r.y, 0xFE);
  EXPECT_EQ(r.z, 0);
  EXPECT_EQ(r.n, 1);
}

// The position steps over frames, the horizontal one and its vertical twin: speed $18 moves 1 and
// 2 pixels in turn from a zero fraction, $E8 moves back 2 and 1; the page carries and borrows.
TEST_F(WarmupPlain, PositionStepOverFrames) {
  struct Axis {
    uint32_t entry;
    void (*run)();
    uint16_t speed, position;
  };
  struct Case {
    uint8_t speed;
    uint16_t start;
    uint16_t after[4];
  };
  const Axis axes[] = {{0x819FF7, [] { native_81_9FF7(); }, 0x029F, 0x027F},
                       {0x81A025, [] { native_81_A025(); }, 0x02AF, 0x028F}};
  for (const Axis& a : axes)
    for (const Case& c : {Case{0x18, 0x0000, {1, 3, 4, 6}}, Case{0xE8, 0x0001, {0xFFFF, 0xFFFE, 0xFFFC, 0xFFFB}},
                          Case{0x18, 0x00FE, {0x00FF, 0x0101, 0x0102, 0x0104}},
                          Case{0x7F, 0x7FF0, {0x7FF7, 0x7FFF, 0x8007, 0x800F}}}) {
      memset(g_ram, 0, 0x2000);
      const uint8_t x = 6;
      g_ram[a.speed + x] = c.speed;
      g_ram[a.position + x] = (uint8_t)c.start;
      g_ram[a.position + 1 + x] = (uint8_t)(c.start >> 8);
      for (int frame = 0; frame < 4; frame++) {
        pull = 3;
        g_ram[0x1FF3] = 0x81;
        compare(a.entry, a.run, 0x00, x, 0x44,
                "entry " + std::to_string(a.entry) + " speed " + std::to_string(c.speed) + " frame " + std::to_string(frame));
        EXPECT_EQ(g_ram[a.position + x] | g_ram[a.position + 1 + x] << 8, c.after[frame]);
        EXPECT_EQ(NativeRegs.Y, (c.speed & 0x80) ? 0xFF : 0x00);
      }
    }
}

}  // namespace
