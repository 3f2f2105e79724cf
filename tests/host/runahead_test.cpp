// Run-ahead through the frame entry: the game's course (work RAM, registers, the frame counter,
// state_epoch and every frame's S-DSP samples) is the same with 1 to 4 look-ahead frames as
// without; the hook sees each frame run once, the shown one last; the frame count follows the
// setting and the environment; run-ahead switches itself off in its three cases.
#include "host/play/runahead.h"
#include "host/play/savestate.h"
#include "host/play/saves.h"
#include "host/startup/runtime_link.h"

#include "common/hash.h"
#include "console/audio/apu.h"
#include "console/audio/dsp.h"
#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "runtime/cpu_state.h"
#include "runtime/frame_driver.h"
#include "runtime/startup.h"
#include "support/runtime_reset.h"
#include "support/test_paths.h"
#include "tools/headless/generic_title.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<int> g_phases;
std::vector<int16_t> g_heard;  // what the audio device took from the S-DSP ring

// Takes every waiting sample, as the audio thread does at any time, look-ahead frames included.
void drain() {
  SnesConsole* con = runtime_console();
  if (!con) return;
  DspState* dsp = con->apu->sound_generator;
  uint32_t n = dsp_samples_available(dsp);
  for (uint32_t i = 0; i < n; ++i) {
    int16_t l, r;
    dsp_peek_sample(dsp, i, &l, &r);
    g_heard.push_back(l);
    g_heard.push_back(r);
  }
  dsp_consume_samples(dsp, n);
}

// The device takes the real frame's sound while the look-ahead frames run, after the snapshot
// that still holds it waiting: a rollback must not hand it out again.
void render_hook(void*, int phase) {
  g_phases.push_back(phase);
  beam_render_lines();
  if (phase == 1) drain();
}

class Runahead : public testing::Test {
 protected:
  void start(const char* cart, const GameInfo* info = generic_title_info()) {
    runahead_reset_for_tests();
    frame_runtime_reset();
    ASSERT_TRUE(host_runtime_start(info, nullptr, 0, ""));
    rom_ = test_read_file(test_cart_path(cart));
    ASSERT_FALSE(rom_.empty());
    ASSERT_NE(SnesInit(rom_.data(), rom_.size()), nullptr);
  }
  void TearDown() override {
    runahead_reset_for_tests();
    runtime_set_game_info(generic_title_info());
    unsetenv("QUARTZLINE_RUNAHEAD");
  }
  std::vector<uint8_t> rom_;
};

// Each frame's input: buttons that change every few frames, so the game's course depends on them.
uint32_t input_of(int frame) {
  static const uint32_t kWords[] = {0, 0x100, 0x100, 0x80, 0, 0x8, 0x900, 0x1000, 0x10};
  return kWords[(frame / 3) % 9];
}

// One line a frame: work-RAM CRC, registers, frame counter, state_epoch, and the count and CRC of
// the samples heard so far.
std::string frame_line() {
  drain();
  char line[200];
  snprintf(line, sizeof line, "%08x %04x %04x %04x %04x %02x %02x frame=%u epoch=%llu samples=%zu/%08x",
           crc32_compute(g_ram, kRamSize), g_cpu.A, g_cpu.X, g_cpu.Y, g_cpu.S, g_cpu.DB, cpu_state_pack_p(&g_cpu),
           g_frame_counter, (unsigned long long)state_epoch(), g_heard.size() / 2,
           crc32_compute(g_heard.data(), g_heard.size() * 2));
  return line;
}

std::vector<std::string> run(int frames, int ahead) {
  runahead_set_capture_hook(render_hook, nullptr);
  runahead_set_frames(ahead);
  std::vector<std::string> lines;
  g_heard.clear();
  for (int f = 0; f < frames; ++f) {
    if (!runahead_frame(input_of(f))) {
      run_frame(input_of(f));
      beam_render_lines();
    }
    lines.push_back(frame_line());
  }
  return lines;
}

TEST_F(Runahead, TheGameRunsTheSameWithOneToFourLookAheadFrames) {
  for (const char* cart : {"desk_input", "desk_sound"}) {
    SCOPED_TRACE(cart);
    start(cart);
    std::vector<std::string> straight = run(90, 0);
    // About 534 stereo frames of sound a frame, and a note that is not silence.
    if (std::string(cart) == "desk_sound") {
      EXPECT_GT(g_heard.size() / 2, 80u * 530u);
      EXPECT_NE(std::count(g_heard.begin(), g_heard.end(), 0), (long)g_heard.size());
    }
    for (int ahead = 1; ahead <= 4; ++ahead) {
      SCOPED_TRACE(ahead);
      start(cart);
      testing::internal::CaptureStderr();
      std::vector<std::string> lines = run(90, ahead);
      std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(err.find("[runahead] snapshot buffer is "), std::string::npos) << err;
      EXPECT_EQ(runahead_frames(), ahead) << err;
      ASSERT_EQ(lines.size(), straight.size());
      for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], straight[i]) << "frame " << i;
    }
  }
}

TEST_F(Runahead, EveryFrameIsRenderedOnceAndTheLastLookAheadFrameIsShown) {
  start("desk_input");
  for (int ahead : {1, 3}) {
    runahead_set_capture_hook(render_hook, nullptr);
    runahead_set_frames(ahead);
    g_phases.clear();
    ASSERT_TRUE(runahead_frame(0));
    std::vector<int> want(1 + ahead, 2);  // the hidden look-ahead frames
    want.front() = 0;                      // the real frame
    want.back() = 1;                       // the one shown
    EXPECT_EQ(g_phases, want) << ahead;
  }
  // Off: the caller runs the frame.
  runahead_set_frames(0);
  g_phases.clear();
  EXPECT_FALSE(runahead_frame(0));
  EXPECT_TRUE(g_phases.empty());
}

// Run-ahead's rollbacks put back, every frame, the play that frame just made: they are not a
// player's load, and write or keep nothing. A player's load writes the battery RAM it replaces
// first. desk_sram_b counts its frames in its battery RAM, so every frame changes it.
TEST_F(Runahead, RollbacksWriteNothingWhereAPlayersLoadWritesTheBatteryRam) {
  const std::string dir = test_temp_dir("runahead_battery");
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  start("desk_sram_b");
  save_dirs_create();
  sram_load();  // the battery file is chosen (none there yet)
  run(30, 2);
  EXPECT_FALSE(std::filesystem::exists("saves/save.srm"));
  EXPECT_FALSE(std::filesystem::exists("saves/kept"));
  std::vector<uint8_t> state(savestate_write_memory(nullptr, 0));
  ASSERT_EQ(savestate_write_memory(state.data(), state.size()), state.size());
  run(5, 0);
  const Cartridge* cart = runtime_console()->cart;
  const std::string ram(cart->sram, cart->sram + cart->sram_size);
  ASSERT_TRUE(savestate_load_memory(state.data(), state.size()));
  std::ifstream in("saves/save.srm", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), ram);
  // A cartridge without battery RAM leaves no battery file chosen for the tests after this one.
  start("desk_input");
  sram_load();
  sram_release_folder();
  std::filesystem::current_path(was);
}

TEST_F(Runahead, FrameCountFromTheSettingAndTheEnvironment) {
  start("desk_input");
  struct Row {
    int config;
    const char* env;
    int want;
    const char* printed;
  } const rows[] = {
      {2, nullptr, 2, "[runahead] 2 frame(s)\n"},
      {2, "9", 4, "[runahead] 2 frame(s)\n[runahead] 4 frame(s)\n"},
      {3, "-1", 0, "[runahead] 3 frame(s)\n[runahead] 0 frame(s) (off)\n"},
      {1, "", 1, "[runahead] 1 frame(s)\n"},
      {0, "0", 0, ""},  // already 0: nothing to say
      {7, "4", 4, "[runahead] 4 frame(s)\n"},
  };
  for (const Row& r : rows) {
    runahead_set_frames(0);
    if (r.env)
      setenv("QUARTZLINE_RUNAHEAD", r.env, 1);
    else
      unsetenv("QUARTZLINE_RUNAHEAD");
    testing::internal::CaptureStderr();
    runahead_configure(r.config);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.printed) << r.config << " " << (r.env ? r.env : "-");
    EXPECT_EQ(runahead_frames(), r.want);
    EXPECT_EQ(runahead_active(), r.want > 0);
  }
  testing::internal::CaptureStderr();
  runahead_set_frames(4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // the same value again
}

TEST_F(Runahead, WithoutAFrameHookItSwitchesOffOnce) {
  start("desk_input");
  runahead_set_frames(2);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(runahead_frame(0));
  runahead_set_frames(2);
  EXPECT_FALSE(runahead_frame(0));
  std::string err = testing::internal::GetCapturedStderr();
  const std::string line = "[runahead] host provided no frame capture; disabling run-ahead\n";
  EXPECT_NE(err.find(line), std::string::npos) << err;
  EXPECT_EQ(err.find(line), err.rfind(line)) << err;
  EXPECT_EQ(runahead_frames(), 0);
}

uint64_t g_part_size = 0;
bool g_part_load_ok = true;
uint64_t part_size() { return g_part_size; }
uint64_t part_save(uint8_t* d, uint64_t capacity) {
  if (capacity < 3) return 0;
  d[0] = 1, d[1] = 2, d[2] = 3;
  return 3;
}
bool part_load(const uint8_t* s, uint64_t n) { return g_part_load_ok && n == 3 && s[0] == 1 && s[2] == 3; }

GameInfo title_with_part() {
  GameInfo info = *generic_title_info();
  info.runahead_size_fn = part_size;
  info.runahead_save_fn = part_save;
  info.runahead_load_fn = part_load;
  return info;
}

TEST_F(Runahead, ATitleThatCannotSnapshotFor120FramesTurnsItOff) {
  static GameInfo info = title_with_part();
  start("desk_input", &info);
  runahead_set_capture_hook(render_hook, nullptr);
  runahead_set_frames(2);
  g_part_size = 0;
  g_phases.clear();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 119; ++i) ASSERT_TRUE(runahead_frame(0));
  EXPECT_EQ(runahead_frames(), 2);
  EXPECT_EQ(g_phases, std::vector<int>(119, 1));  // no look-ahead: the real frame is shown
  g_part_size = 16;  // one frame it can: the count starts again
  ASSERT_TRUE(runahead_frame(0));
  g_part_size = 0;
  for (int i = 0; i < 119; ++i) ASSERT_TRUE(runahead_frame(0));
  EXPECT_EQ(runahead_frames(), 2);
  ASSERT_TRUE(runahead_frame(0));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(runahead_frames(), 0);
  EXPECT_NE(err.find("[runahead] this build cannot rewind the game's execution position; disabling run-ahead\n"),
            std::string::npos)
      << err;
}

TEST_F(Runahead, ATitlePartTravelsWithTheSnapshotAndAFailedRollbackSwitchesOff) {
  static GameInfo info = title_with_part();
  start("desk_input", &info);
  g_part_size = 16;
  g_part_load_ok = true;
  runahead_set_capture_hook(render_hook, nullptr);
  runahead_set_frames(2);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(runahead_frame(0));
  EXPECT_EQ(runahead_frames(), 2);
  EXPECT_EQ(g_frame_counter, 5u);
  g_part_load_ok = false;
  ASSERT_TRUE(runahead_frame(0));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[runahead] rollback load FAILED; disabling run-ahead (the guest has advanced 2 extra frame(s))\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(runahead_frames(), 0);
  EXPECT_EQ(g_frame_counter, 6u);  // the counter goes on as without run-ahead
  g_part_load_ok = true;
}

TEST_F(Runahead, SnapshotsRefuseWhatIsNotTheirs) {
  start("desk_input");
  for (int i = 0; i < 5; ++i) run_frame(0);
  std::vector<uint8_t> buf((size_t)runahead_snapshot_size());
  EXPECT_EQ(runahead_snapshot_size(), 1067188u);
  uint64_t used = runahead_snapshot_save(buf.data(), buf.size());
  ASSERT_GT(used, 18612u);
  EXPECT_EQ(runahead_snapshot_save(buf.data(), used - 1), 0u);  // no room for the record
  used = runahead_snapshot_save(buf.data(), buf.size());
  uint64_t epoch = state_epoch();
  std::vector<uint8_t> bad(buf.begin(), buf.begin() + (long)used);
  bad[used - 18608] ^= 1;  // the record's tag "RBRS"
  EXPECT_FALSE(runahead_snapshot_load(bad.data(), bad.size()));
  EXPECT_FALSE(runahead_snapshot_load(buf.data(), 18612));
  bad.assign(buf.begin(), buf.begin() + (long)used);
  bad[used - 18612] = 0xFF;  // a title part larger than what is there
  EXPECT_FALSE(runahead_snapshot_load(bad.data(), bad.size()));
  run_frame(0);
  EXPECT_TRUE(runahead_snapshot_load(buf.data(), used));
  EXPECT_EQ(state_epoch(), epoch);  // a rollback is not a load
}

}  // namespace
