// The rider select screen end to end in both forms of the native engine on a synthetic image:
// after the reset, game mode $01's script sets the screen up (its init step runs the handler
// once and starts the countdown), the fade-in ends, and scripted pads turn the wheel, which comes
// to rest with the next rider in front; A chooses him (his sound set reaches the sound unit), the
// portrait rises, B takes the choice back and it sinks again. With the expanded roster the wheel
// has six portraits and the added rider's sound set comes from the roster's own address.
// Then every bridged routine of the screen and of the schedule waits runs once natively and once
// from an entry wrapper through its bridge, from one saved state.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "bridge_wrapper_check.h"
#include "common/env.h"
#include "console/audio/apu.h"
#include "console/devices/pads.h"
#include "game/native/frame/kernel.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "native_screens_select_fixture.h"
#include "port/data_files.h"
#include "port/game_hooks.h"
#include "port/roster.h"
#include "port/settings.h"
#include "routine_standin.h"

namespace {
using namespace select_screen_image;

// The bridged routines of the select screen and the schedule waits, then the mode switches their
// computed jumps reach through the runtime.
constexpr uint32_t kBridged[] = {0x8089D7, 0x808B26, 0x808B75, 0x808BAE, 0x808D28, 0x808D38,
                                 0x808D6C, 0x808DBA, 0x80B5F8, 0x80B736, 0x80B7A0};
constexpr uint32_t kCallees[] = {0x808F15, 0x808F17};

GameInfo flow_info(void (*init)()) {
  GameInfo info{};
  info.title_id = "native-screens-select-flow-test";
  info.init_fn = init;
  info.frame_fn = native_run_frame;
  return info;
}
const GameInfo kFiveRiders = flow_info(nullptr);
const GameInfo kSixRiders = flow_info(port_roster_expand);

uint16_t w16(uint32_t off) { return (uint16_t)(g_ram[off] | g_ram[off + 1] << 8); }

// A byte that names its offset.
uint8_t named(uint32_t o) { return (uint8_t)(o ^ o >> 8 ^ o >> 16); }
void put_block(std::vector<uint8_t>& b, uint32_t& at, uint16_t address, const std::vector<uint8_t>& data) {
  const uint16_t len = (uint16_t)data.size();
  b[at] = (uint8_t)len, b[at + 1] = (uint8_t)(len >> 8), b[at + 2] = (uint8_t)address, b[at + 3] = (uint8_t)(address >> 8);
  std::copy(data.begin(), data.end(), b.begin() + at + 4);
  at += 4 + len;
}

constexpr uint16_t kAngle = 0x1554, kSpeed = 0x1559, kFront = 0x1579, kPlayerRider = 0x154F;
constexpr uint16_t kConfirmed = 0x198B, kSliding = 0x198D, kPortraitY = 0x198E, kDelay = 0x198F;
// Joypad 1 bits as the pads hold them.
constexpr uint16_t kRight = 0x0100, kA = 0x0080, kB = 0x8000;

struct NativeScreensSelectFlow : NativePortFixture {
  std::string dir = test_temp_dir("native_screens_select_flow");
  std::string log;

  void SetUp() override {
    NativePortFixture::SetUp();
    native_routines_install();
    native_kernel_reset_for_tests();
    image = SynthImage::make(SynthImage::kLoRom, 1024 * 1024, 0x00, true);
    put_tables(image);
    image.put16(0x80B4F9 + 2 * 0x0D, 0xB55D);  // the reset's mode: one step, then nothing
    image.put16(0x80B52B + 2 * 0x0D, 0xC010);
    image.put(0x80C010, {0xE1, 0x86});
    // Mode $01: the select screen's init step, then its handler.
    image.put16(0x80B4F9 + 2 * 0x01, 0x89D7);
    image.put16(0x80B52B + 2 * 0x01, 0xC020);
    image.put(0x80C020, {0x26, 0x8F});
    // The image's own sound blocks at $9D:8000, which the added rider's sound set begins with.
    uint32_t at = 0xE8000;
    put_block(image.bytes, at, 0x0200, {1, 2, 3});
    put_block(image.bytes, at, 0, {});
    // The port's settings and data folder: the companion set s3 with the added rider's sample, a
    // $5F00 block at its $9E:8000.
    std::filesystem::create_directories(dir + "/data");
    std::ofstream(dir + "/vortle.ini") << "";
    setenv("VORTLE_SETTINGS", (dir + "/vortle.ini").c_str(), 1);
    setenv("VORTLE_DATA", (dir + "/data").c_str(), 1);
    env_cache_clear_for_tests();
    std::vector<uint8_t> s3(1024 * 1024, 0x33);
    std::vector<uint8_t> sample(18522);
    for (uint32_t k = 0; k < sample.size(); k++) sample[k] = named(k);
    at = 0xF0000;
    put_block(s3, at, 0x5F00, sample);
    put_block(s3, at, 0, {});
    std::ofstream(dir + "/data/s3.sfc", std::ios::binary).write((const char*)s3.data(), (std::streamsize)s3.size());
    port_settings_reset_for_tests();
    port_data_folder_reset_for_tests();
    port_roster_reset_for_tests();
  }
  void TearDown() override {
    input_reset();
    native_kernel_reset_for_tests();
    native_routines_reset_for_tests();
    for (const char* v : {"VORTLE_SETTINGS", "VORTLE_DATA"}) unsetenv(v);
    env_cache_clear_for_tests();
    port_settings_reset_for_tests();
    port_data_folder_reset_for_tests();
    port_roster_reset_for_tests();
    NativePortFixture::TearDown();
  }
  void frame(uint16_t pad) {
    g_ram[0x1FFFF] = 3;  // the receiver's minute, far from the screen's deadline
    g_input.joy_valid = 1, g_input.joy[0] = pad;
    testing::internal::CaptureStderr();
    run_frame(0);
    const std::string err = testing::internal::GetCapturedStderr();
    if (!err.empty()) log += err;
  }
  uint16_t idle_s = 0;
  void start(int form, const GameInfo* info) {
    boot(info);
    EngineMode = form;
    install_loader_standins();
    input_set_multitap(0, true);
    g_input.joy_valid = 1;
    g_ram[0x1FFE1] = 0x77;  // no receiver
    for (int k = 0; k < 20 && !(g_ram[0x76] == 0x0D && g_ram[0x190E] == 0x81 && g_ram[0x817] == 0); k++) frame(0);
    ASSERT_EQ(g_ram[0x76], 0x0D);
    idle_s = NativeRegs.S;
    // Mode $01 from its first step, through the fade-in.
    // The countdown as the reset leaves it: the init step's own handler run takes it to $FFFF.
    g_ram[0x88] = 0, g_ram[0x89] = 0;
    g_ram[0x76] = 0x01, g_ram[0x75] = 0, g_ram[0x77] = 0;
    int frames = 0;
    while ((g_ram[0x75] == 0 || g_ram[0x1923] != 0) && frames < 40) frame(0), frames++;
    ASSERT_EQ(g_ram[0x75], 1);
    EXPECT_EQ(g_ram[0x1923], 0);
    for (int s = 0; s < 5; s++) EXPECT_EQ(g_ram[kAngle + s], kRest[s]) << s;
    EXPECT_EQ(g_ram[kPortraitY], kPortraitRest);
    EXPECT_EQ(g_ram[kConfirmed], 0);
    // The countdown started at 1800 after the init step's own handler run; the fade-in's frames
    // ran no handler.
    EXPECT_EQ(w16(0x88), 1800);
  }
  // Right held for one frame: the wheel turns 2 a frame until slot 0 rests at `stop`, where the
  // name of the slot in front shows.
  void turn_to(uint8_t stop) {
    frame(kRight);
    EXPECT_EQ(g_ram[kSpeed], 2);
    int frames = 1;
    std::vector<uint8_t> angles;
    while (g_ram[kSpeed] && frames < 200) frame(0), frames++, angles.push_back(g_ram[kAngle]);
    EXPECT_EQ(frames, stop / 2);
    EXPECT_EQ(g_ram[kAngle], stop);
    for (size_t k = 1; k < angles.size(); k++) EXPECT_EQ(angles[k], (uint8_t)(angles[k - 1] + 2));
    frame(0);
    EXPECT_EQ(g_ram[kAngle], stop);  // at rest
    EXPECT_EQ(g_ram[0x1701], 0x84);   // the name drawn this frame
  }
  // A: the rider in front chosen; the portrait rises 16 lines, then the 30-frame pause; B takes
  // the choice back and it sinks to its resting line. Frames are counted by the main loop's frame
  // counter: in the fiber form the upload's handshake can outlast a frame, whose main-loop pass
  // then waits for it.
  void choose_and_take_back(int last_portrait_sprite) {
    const uint16_t t0 = w16(0x88);
    frame(kA);
    EXPECT_EQ(g_ram[kConfirmed], 1);
    EXPECT_EQ(g_ram[0x1905], 0x15);
    uint8_t start = g_ram[0x63];
    int frames = 0;
    while ((g_ram[kSliding] || g_ram[kDelay]) && frames < 100) frame(0), frames++;
    EXPECT_EQ((uint8_t)(g_ram[0x63] - start), 16 + 30);
    EXPECT_EQ(g_ram[kPortraitY], kPortraitRaised);
    EXPECT_EQ(w16(0x88), t0 - 1 - 48 - 30);
    // Waiting with the chosen rider: only the front portrait shows, raised; every other portrait
    // sprite (up to the last slot's) hidden.
    frame(0);
    EXPECT_EQ(g_ram[0x1601], kPortraitRaised);
    EXPECT_EQ(g_ram[0x1600 + 4 * 9 + 1], 0xF0);
    EXPECT_EQ(g_ram[0x1600 + 4 * last_portrait_sprite + 1], 0xF0);
    frame(kB);
    EXPECT_EQ(g_ram[kConfirmed], 0);
    start = g_ram[0x63];
    frames = 0;
    while ((g_ram[kSliding] || g_ram[kDelay]) && frames < 100) frame(0), frames++;
    EXPECT_EQ((uint8_t)(g_ram[0x63] - start), 16 + 30);
    EXPECT_EQ(g_ram[kPortraitY], kPortraitRest);
    EXPECT_EQ(g_ram[0x1905], 0x17);
    EXPECT_EQ(g_ram[0x76], 0x01);
  }
  void finish() {
    EXPECT_EQ(NativeRegs.S, idle_s);
    EXPECT_EQ(native_unbuilt_count, 0u);
    EXPECT_EQ(log.find("missing routine"), std::string::npos) << log;
    EXPECT_EQ(log.find("no hand-written routine"), std::string::npos) << log;
  }

  void five_riders(int form) {
    start(form, &kFiveRiders);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(port_rider_count(), 5);
    // Slot 0 from 0 to the next resting angle 52: slot 4 comes to the front.
    turn_to(52);
    EXPECT_EQ(g_ram[kFront], 4);
    std::fill(con->apu->ram + 0x0500, con->apu->ram + 0x0540, 0);
    choose_and_take_back(44);
    // Rider 1 (slot 4's), whose sound set 2 (the fixture's program for $0500) went to the sound
    // unit through its boot program.
    EXPECT_EQ(g_ram[kPlayerRider], kSlotRider[4]);
    EXPECT_EQ(con->apu->ram[0x0500], 0xCD);
    EXPECT_EQ(con->apu->ram[0x0501], 0xFF);
    EXPECT_EQ(con->apu->ram[0x051C], 0xFF);
    EXPECT_EQ(g_ram[0x15FE], 0);
    finish();
  }

  void six_riders(int form) {
    start(form, &kSixRiders);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(port_rider_count(), 6);
    // Slot 0 from 0 to the six-rider wheel's next stop, 42: the added rider's slot 5 (at 214)
    // comes to the front, drawn from its angle on the ellipse.
    turn_to(42);
    EXPECT_EQ(g_ram[kFront], 5);
    // Its portrait nearest the front takes sprites 0-8: at angle 0 the ellipse's centre ($68,
    // $50), the roster's tile $60 and attributes 1 | 44, and its name from row 5.
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) {
        const int at = 0x1600 + 4 * (3 * r + c);
        EXPECT_EQ(g_ram[at], 0x68 + 16 * c);
        EXPECT_EQ(g_ram[at + 1], 0x40 + 16 * r);
        EXPECT_EQ(g_ram[at + 2], 0x60 + 2 * c + 0x20 * r);
        EXPECT_EQ(g_ram[at + 3], 1 | 44);
      }
    for (int i = 0; i < 6; i++) EXPECT_EQ(g_ram[0x1600 + 4 * (64 + i) + 2], 5 * 16 + 6 + i);
    std::fill(con->apu->ram + 0x0200, con->apu->ram + 0x0203, 0);
    std::fill(con->apu->ram + 0xC400, con->apu->ram + 0xC410, 0);
    choose_and_take_back(53);  // six portraits: sprites 9-53 hidden
    // Tasso: character 1 plays, the added rider recorded; his sound set from the roster's address
    // begins with the image's own block ($0200) and carries his sample to $C400.
    EXPECT_EQ(g_ram[kPlayerRider], 1);
    EXPECT_EQ(g_ram[0x15FE], 5);
    EXPECT_EQ(port_rider_sound_bank(5), 0xA18000u);
    EXPECT_EQ(std::vector<uint8_t>(con->apu->ram + 0x0200, con->apu->ram + 0x0203), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_NE(con->apu->ram[0xC400] | con->apu->ram[0xC401] | con->apu->ram[0xC402], 0);
    finish();
  }
};

TEST_F(NativeScreensSelectFlow, HostThreadForm) { five_riders(1); }
TEST_F(NativeScreensSelectFlow, FiberForm) { five_riders(2); }
TEST_F(NativeScreensSelectFlow, SixRidersHostThreadForm) { six_riders(1); }
TEST_F(NativeScreensSelectFlow, SixRidersFiberForm) { six_riders(2); }

// From the screen's state after the run above, and from the same state at the broadcast deadline
// with a chosen rider (the handler ends the screen through a mode switch), every bridged routine
// runs once natively through its slot and once in the recompiled engine from an entry wrapper
// through its bridge: work RAM and the registers end the same.
TEST_F(NativeScreensSelectFlow, BridgedRoutinesFromWrappersEndAsNatively) {
  five_riders(1);
  ASSERT_FALSE(HasFailure());
  native_kernel_reset_for_tests();
  const std::vector<uint8_t> browsing(g_ram, g_ram + 0x20000);
  std::vector<uint8_t> deadline = browsing;
  deadline[kConfirmed] = 1, deadline[0x88] = 1, deadline[0x89] = 0;
  deadline[0x1FFFF] = 6, deadline[0x1FFFA] = 0x08, deadline[0x1FFFB] = 0x07;
  deadline[0x1991] = 0, deadline[0x1992] = 0, deadline[0x7C] = 2;
  bridge_wrapper_check::WrapperTable table;
  table.bind(bridge_wrapper_check::rows_of(kBridged, kCallees));
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<uint8_t>* states[2] = {&browsing, &deadline};
  for (const std::vector<uint8_t>* saved : states) {
    for (const uint32_t entry : kBridged) {
      using namespace bridge_wrapper_check;
      SCOPED_TRACE(testing::Message() << std::hex << "$" << entry << (saved == &deadline ? " deadline" : ""));
      // The handler's random bit mixes in the beam position, which the two runs reach at
      // different cycle counts; the handler's frame ends on it (A and the flags of its sum),
      // unless it ended the screen.
      Check check;
      check.saved = saved;
      check.open.wram = {0x1E91};
      check.open.a_and_flags = entry == 0x8089D7 && saved == &browsing;
      check_entry(table, entry, check);
      ASSERT_FALSE(HasFatalFailure());
      // The deadline state ends the screen in both engines: the schedule's mode $18 for minute 6.
      if (entry == 0x8089D7 && saved == &deadline) {
        EXPECT_EQ(g_ram[0x76], 0x18);
      }
    }
  }
}

}  // namespace
