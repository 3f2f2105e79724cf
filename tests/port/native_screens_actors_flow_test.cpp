// Game mode 4's scene in both forms of the native engine on a synthetic image: after the reset,
// the mode's handler runs the actor loop once a frame. The walking figure walks left to its stop
// line, picks its performance by the rider in first place, performs and releases a swinging
// type-8 actor, then walks back; the rising type-9 actor slows to rest and frees its slot after
// its end animation; the start state of a waiting figure holds until its delay is out; the
// swinging actor rises to line 72, parks, frees the type-0 figure and launches a new type-9
// actor, which rises and frees its slot too. Start (pad 1, with the skip switch on) ends the
// mode. Then every bridged actor routine runs from one saved state natively and from an entry
// wrapper through its bridge.
#include <algorithm>
#include <string>

#include "background_actors_fixture.h"
#include "bridge_wrapper_check.h"
#include "console/devices/pads.h"
#include "game/native/frame/kernel.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"

namespace {
using namespace actors_fixture;

// The actor routines with bridges: each entered through an entry wrapper of the generated shape
// that hands it to its bridge; the slot offset each runs for in the saved scene.
constexpr std::pair<uint32_t, uint8_t> kBridged[] = {
    {0x81A053, 0}, {0x81A065, 0},  {0x81B8F4, 8},  {0x81B929, 8},  {0x81B96C, 6},  {0x81BAC3, 12}, {0x81BB23, 12},
    {0x81BC60, 12}, {0x81BD38, 12}, {0x81BD92, 12}, {0x81BED8, 10}, {0x81BFB0, 10}, {0x81C011, 14}, {0x81C0F6, 14}};
// The stood-in routines the actor routines call, reached in the recompiled engine through their
// own bridges (which run the stand-ins).
constexpr uint32_t kCallees[] = {0x819829, 0x81A025};

GameInfo flow_info() {
  GameInfo info{};
  info.title_id = "native-screens-actors-flow-test";
  info.frame_fn = native_run_frame;
  return info;
}
const GameInfo kInfo = flow_info();

struct NativeScreensActorsFlow : NativePortFixture {
  void SetUp() override {
    NativePortFixture::SetUp();
    native_routines_install();
    native_kernel_reset_for_tests();
    put_program(0, 0x81E000, 0x0300);
    put_program(2, 0x81E800, 0x0600);
    image.put16(0x80B4F9 + 2 * 0x0D, 0xB55D);  // the reset's mode: one step, then nothing
    image.put16(0x80B52B + 2 * 0x0D, 0xC010);
    image.put(0x80C010, {0xE1, 0x86});
    // Mode 4: the segment results' handler; its set-up is taken as done.
    image.put16(0x80B4F9 + 2 * 0x04, 0x95A2);
    image.put16(0x80B52B + 2 * 0x04, 0xC010);
    image.put8(0x81800E, 1);  // Start skips
    put_actor_tables(image);
    // The type-0 figure's path: one waypoint far off, then the end mark.
    image.put16(0x819C3F, 0x0010), image.put16(0x819C41, 0x0030), image.put16(0x819C43, 0x8000);
    image.put(0x819DE0, {0, 2, 6, 4});
  }
  void TearDown() override {
    input_reset();
    native_kernel_reset_for_tests();
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  std::string log;
  uint16_t pad = 0;
  void frame() {
    g_input.joy_valid = 1, g_input.joy[0] = pad;
    testing::internal::CaptureStderr();
    run_frame(0);
    const std::string err = testing::internal::GetCapturedStderr();
    if (!err.empty()) log += err;
  }
  uint8_t f(uint16_t field, uint8_t s) const { return g_ram[field + s]; }

  // The scene: the walking figure (slot offset 14) at x 152; a type-4 figure in slot 5 waiting
  // in its start state; a type-1 figure (12) waiting in its start state; a type-9 actor (8)
  // rising from y 208 at speed $B6; the type-0 figure (0) on its path. Rider 2 plays; race slot
  // 5 is in first place (rider 2's byte for it: state 2).
  void put_scene() {
    memset(g_ram + 0x027F, 0, 0x130);
    put_actor(14, 7, 3, 0x0098, 0x0080);
    put_actor(10, 4, 4, 0x0030, 0x0090);
    g_ram[kDelay + 10] = 0x20;
    put_actor(12, 1, 2, 0x0050, 0x0090);
    g_ram[kDelay + 12] = 0x10;
    put_actor(8, 9, 0, 0x0090, 0x00D0);
    g_ram[kVy + 8] = 0xB6;
    put_actor(0, 0, 0, 0x0060, 0x0050);
    for (uint8_t s = 2; s <= 6; s += 2) g_ram[kType + s] = 5;  // free slots of no searched type
    g_ram[0x154F] = 2;
    for (int s = 0; s < 8; s++) g_ram[0x086E + 2 * s] = (uint8_t)(s == 5 ? 1 : (s == 0 ? 2 : s + 2));
    g_ram[0x7D] = 1;           // the scene half of the mode
    set_word(0x008A, 0x0300);  // mode_timer_b, below the rows' frames; even page while launching
  }

  // From the reset to mode 4's handler with the scene in place.
  void start_scene(int form) {
    boot(&kInfo);
    EngineMode = form;
    install_actor_standins(false);
    *native_routine_slot(0x8198A0) = recorder<0x8198A0, 2>;  // the type-0 figure's next state
    input_set_multitap(0, true);
    g_ram[0x1FFE1] = 0x77;
    for (int k = 0; k < 20 && !(g_ram[0x76] == 0x0D && g_ram[0x190E] == 0x81 && g_ram[0x817] == 0); k++) frame();
    ASSERT_EQ(g_ram[0x76], 0x0D);
    g_ram[0x76] = 0x04, g_ram[0x75] = 1, g_ram[0x77] = 0;
    put_scene();
  }

  void run_scene(int form) {
    start_scene(form);
    ASSERT_FALSE(HasFailure());
    const uint16_t idle_s = NativeRegs.S;
    // Pass p of the actor loop is frame p from here.
    int walk_stop = -1, perform_end = -1, back_at_rest = -1, rest9 = -1, freed9 = -1, spawn8 = -1, park8 = -1;
    int launch9 = -1, launch_freed = -1, start12 = -1;
    uint8_t perform_frames[8] = {};
    int launched_slot = -1;
    for (int p = 1; p <= 900 && launch_freed < 0; p++) {
      const uint8_t state14 = f(kState, 14), active8 = f(kActive, 8), active6 = f(kActive, 6), state6 = f(kState, 6);
      const uint8_t step14 = f(kStep, 14);
      frame();
      if (state14 == 3 && f(kState, 14) != 3) walk_stop = p;
      if (state14 == 2 && f(kStep, 14) != step14 && f(kStep, 14) < 8) perform_frames[f(kStep, 14)] = f(kFrame, 14);
      if (state14 == 2 && f(kState, 14) == 4) perform_end = p;
      if (state14 == 4 && f(kState, 14) == 0) back_at_rest = p;
      if (f(kState, 8) == 1 && rest9 < 0 && f(kType, 8) == 9) rest9 = p;
      if (active8 && !f(kActive, 8) && freed9 < 0) freed9 = p;
      if (!active6 && f(kActive, 6) && spawn8 < 0) {
        spawn8 = p;
        EXPECT_EQ(f(kType, 6), 8);
        EXPECT_EQ(word(kX + 6), 148 - 22);
        EXPECT_LE(0x80 - 24 - word(kY + 6), 1);  // at most one move in its first pass
      }
      if (spawn8 > 0 && state6 == 0 && f(kState, 6) == 1) {
        park8 = p;
        EXPECT_EQ(word(kX + 6), 0xF0);
        EXPECT_EQ(word(kY + 6), 0xF0);
        EXPECT_EQ(f(kActive, 0), 0);  // the type-0 figure freed
      }
      if (f(kState, 12) == 3 && start12 < 0) start12 = p;
      if (park8 > 0 && launch9 < 0)
        for (uint8_t s = 0; s < 16; s += 2)
          if (f(kActive, s) && f(kType, s) == 9) launch9 = p, launched_slot = s;
      if (launch9 > 0 && launch_freed < 0 && !f(kActive, (uint8_t)launched_slot)) launch_freed = p;
    }
    // The walk: x 151, 150, 149 and 148 on passes 1, 9, 17 and 25 (the stop line 149: slot 5
    // holds a type-4 figure); race slot 5's byte of rider 2 picks state 2.
    EXPECT_EQ(walk_stop, 25);
    // The performance from step 0 after the timer $40: steps 1-5 every 3 passes from pass 89,
    // the type-8 actor released at step 3 (pass 95) at (148 - 22, $80 - 24), the end at step 6.
    EXPECT_EQ(spawn8, 95);
    EXPECT_EQ(perform_end, 104);
    EXPECT_EQ(std::vector<uint8_t>(perform_frames + 1, perform_frames + 6),
              (std::vector<uint8_t>{0x31, 0x32, 0x33, 0x34, 0x35}));
    // The walk back to x $A0: 12 steps of 4 passes from timer 8.
    EXPECT_EQ(back_at_rest, 104 + 8 + 11 * 4);
    EXPECT_EQ(f(kFrame, 14), 0);
    // The type-1 figure's delay of $10 runs out on pass 16.
    EXPECT_EQ(start12, 16);
    // The rising actor: at rest on pass 74; its timer 4 and steps 1-7 take 4 + 1 + ... + 7 = 32
  // passes more.
    EXPECT_EQ(rest9, 74);
    EXPECT_EQ(freed9, 106);
    // The swinging actor: from y $68, 33 moves of one line (every fourth frame) to $47.
    ASSERT_GT(park8, 0);
    EXPECT_GE(park8 - spawn8, 32 * 4);
    EXPECT_LE(park8 - spawn8, 33 * 4);
    // A new type-9 actor launched from the bottom, which rises, rests and frees its slot.
    ASSERT_GT(launch9, park8);
    EXPECT_GT(launch_freed, launch9 + 31);
    EXPECT_EQ(g_ram[0x76], 0x04);

    // Start ends the mode: the next segment's warm-up.
    pad = 0x1000;
    frame();
    pad = 0;
    EXPECT_EQ(g_ram[0x76], 0x18);

    EXPECT_EQ(NativeRegs.S, idle_s);
    EXPECT_EQ(native_unbuilt_count, 0u);
    EXPECT_EQ(log.find("missing routine"), std::string::npos) << log;
    EXPECT_EQ(log.find("no hand-written routine"), std::string::npos) << log;
  }
};

TEST_F(NativeScreensActorsFlow, HostThreadForm) { run_scene(1); }
TEST_F(NativeScreensActorsFlow, FiberForm) { run_scene(2); }

// From the scene 100 passes in (the figure performing, the swinging actor just released, the
// type-9 actor in its end animation), each bridged actor routine runs once natively through the
// routine table and once in the recompiled engine from an entry wrapper through its bridge: work
// RAM and the registers end the same.
TEST_F(NativeScreensActorsFlow, BridgedRoutinesFromWrappersEndAsNatively) {
  start_scene(1);
  for (int p = 1; p <= 100; p++) frame();
  ASSERT_EQ(f(kType, 6), 8);
  ASSERT_EQ(f(kState, 8), 1);
  native_kernel_reset_for_tests();
  // Targets for the speed vector.
  set_word(kTargetX, 0x0020);
  set_word(kTargetY, 0x0010);
  const std::vector<uint8_t> saved(g_ram, g_ram + 0x20000);
  bridge_wrapper_check::WrapperTable table;
  table.bind(bridge_wrapper_check::rows_of(kBridged, kCallees));
  ASSERT_FALSE(HasFatalFailure());
  for (const auto& [entry, slot] : kBridged) {
    using namespace bridge_wrapper_check;
    SCOPED_TRACE(testing::Message() << std::hex << "$" << entry);
    // The actor's slot in both the slot byte and X; the overflow flag is not compared.
    Check check;
    check.saved = &saved;
    check.after_load = [slot = slot] { g_ram[kActorSlot] = slot; };
    check.start.a = 0x0118, check.start.x = slot, check.start.y = 0x0C;
    check.start.db = 0x81, check.start.pb = 0x81;
    check.native_s = entry == 0x81A053 || entry == 0x81A065 ? kLongReturnS : kShortReturnS;
    check.open.overflow = true;
    check_entry(table, entry, check);
    ASSERT_FALSE(HasFatalFailure());
  }
}

}  // namespace
