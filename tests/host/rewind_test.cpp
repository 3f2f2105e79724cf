// Rewind through the frame entry: the ring's size from the settings and the environment, captures
// every interval frames, a commit that resumes exactly where the snapshot was taken and drops the
// newer ones, the filmstrip picture (tiles, frame, time text) and the filmstrip's pad rule.
#include "host/play/rewind.h"
#include "host/play/overlay_draw.h"
#include "host/play/savestate.h"
#include "host/loop/overlay_sessions.h"
#include "host/startup/runtime_link.h"

#include "common/hash.h"
#include "runtime/cpu_state.h"
#include "runtime/frame_driver.h"
#include "runtime/startup.h"
#include "support/runtime_reset.h"
#include "support/test_paths.h"
#include "tools/headless/generic_title.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

class Rewind : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"QUARTZLINE_REWIND", "QUARTZLINE_REWIND_DEPTH", "QUARTZLINE_REWIND_INTERVAL"}) unsetenv(v);
    rewind_reset();
    rewind_configure(true, 60, 6);
  }
  void TearDown() override {
    rewind_reset();
    SetUp();
    runtime_set_game_info(generic_title_info());
  }
  void start() {
    frame_runtime_reset();
    ASSERT_TRUE(host_runtime_start(generic_title_info(), nullptr, 0, ""));
    rom_ = test_read_file(test_cart_path("desk_input"));
    ASSERT_FALSE(rom_.empty());
    ASSERT_NE(SnesInit(rom_.data(), rom_.size()), nullptr);
  }
  // One guest frame as the main loop runs it: the frame, its picture, the thumbnail, the capture.
  std::string frame(uint32_t input) {
    run_frame(input);
    beam_render_lines();
    std::vector<uint32_t> picture(256 * 224, 0xFF000000u | (g_frame_counter * 0x010203u));
    rewind_thumb_from_picture(picture.data(), 256, 224);
    rewind_capture();
    char line[96];
    snprintf(line, sizeof line, "%08x %04x %04x %04x %04x %02x", crc32_compute(g_ram, kRamSize), g_cpu.A, g_cpu.X,
             g_cpu.Y, g_cpu.S, cpu_state_pack_p(&g_cpu));
    return line;
  }
  static uint32_t input_of(int f) { return (f / 4) % 3 == 1 ? 0x100 : 0; }
  std::vector<uint8_t> rom_;
};

TEST_F(Rewind, RingSizeFromTheSettingsAndTheEnvironment) {
  struct Row {
    const char* depth;
    const char* interval;
    int config_depth, config_interval;
    const char* printed;
  } const rows[] = {
      {nullptr, nullptr, 60, 6, "[snes_rewind] 60 snapshots every 6 frames (6.0s of history)\n"},
      {"2", "0", 60, 6, "[snes_rewind] 4 snapshots every 1 frames (0.1s of history)\n"},
      {"500", "61", 60, 6, "[snes_rewind] 240 snapshots every 60 frames (240.0s of history)\n"},
      {"", "", 120, 3, "[snes_rewind] 120 snapshots every 3 frames (6.0s of history)\n"},
  };
  for (const Row& r : rows) {
    rewind_reset();
    rewind_configure(true, r.config_depth, r.config_interval);
    if (r.depth) setenv("QUARTZLINE_REWIND_DEPTH", r.depth, 1);
    if (r.interval) setenv("QUARTZLINE_REWIND_INTERVAL", r.interval, 1);
    testing::internal::CaptureStderr();
    rewind_init();
    rewind_init();  // once per ring
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.printed);
    EXPECT_TRUE(rewind_status().enabled);
    unsetenv("QUARTZLINE_REWIND_DEPTH");
    unsetenv("QUARTZLINE_REWIND_INTERVAL");
  }
  // Off by the environment or by the setting: nothing printed, nothing captured.
  for (int by_env = 0; by_env < 2; ++by_env) {
    rewind_reset();
    rewind_configure(by_env != 0, 60, 6);
    if (by_env) setenv("QUARTZLINE_REWIND", "0", 1);
    testing::internal::CaptureStderr();
    rewind_init();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(rewind_status().enabled);
    EXPECT_FALSE(rewind_browse_open());
    unsetenv("QUARTZLINE_REWIND");
  }
}

TEST_F(Rewind, ACommitResumesFromTheSnapshotAndDropsTheNewerOnes) {
  setenv("QUARTZLINE_REWIND_DEPTH", "10", 1);
  setenv("QUARTZLINE_REWIND_INTERVAL", "2", 1);
  start();
  testing::internal::CaptureStderr();
  rewind_init();
  // Frames 1..30 straight; the ring holds the captures after frames 12, 14, ..., 30 (10 slots).
  std::vector<std::string> straight;
  for (int f = 0; f < 30; ++f) {
    straight.push_back(frame(input_of(f)));
    if (f == 0) {
      EXPECT_FALSE(rewind_browse_open()) << "one snapshot is not enough";
    }
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[snes_rewind] snapshot is "), std::string::npos) << err;
  ASSERT_EQ(rewind_status().count, 10);
  uint64_t epoch = state_epoch();
  ASSERT_TRUE(rewind_browse_open());
  for (int i = 0; i < 3; ++i) rewind_browse_step(-1);
  rewind_browse_step(1);
  rewind_browse_step(-1);
  EXPECT_EQ(rewind_status().position, 3);
  ASSERT_TRUE(rewind_browse_commit());
  EXPECT_FALSE(rewind_browsing());
  RewindStatus st = rewind_status();
  EXPECT_EQ(st.count, 7);
  EXPECT_EQ(st.position, 0);
  EXPECT_EQ(state_epoch(), epoch + 1);
  // Position 3 is the capture after frame 24: the game goes on from there as it did.
  EXPECT_EQ(g_frame_counter, 24u);
  std::vector<std::string> again;
  for (int f = 24; f < 30; ++f) again.push_back(frame(input_of(f)));
  EXPECT_EQ(again, std::vector<std::string>(straight.begin() + 24, straight.end()));
  // The committed snapshot stayed as the newest: the captures since came after it.
  EXPECT_EQ(rewind_status().count, 10);
  // Browsing again and stepping all the way back stops at the oldest; a cancel changes nothing.
  ASSERT_TRUE(rewind_browse_open());
  for (int i = 0; i < 20; ++i) rewind_browse_step(-1);
  EXPECT_EQ(rewind_status().position, 9);
  rewind_browse_cancel();
  EXPECT_FALSE(rewind_browse_commit());
  EXPECT_EQ(g_frame_counter, 30u);
}

// Each snapshot loads as the very state written when it was taken, after the ring went round
// twice (pages a newer snapshot wrote alike are held once, and those of the snapshots written
// over are let go); a snapshot of memory left alone holds nothing of its own.
TEST_F(Rewind, ASnapshotLoadsAsTheStateItWasTakenAndHoldsOnlyWhatChanged) {
  setenv("QUARTZLINE_REWIND_DEPTH", "4", 1);
  setenv("QUARTZLINE_REWIND_INTERVAL", "1", 1);
  start();
  rewind_init();
  auto state_now = [] {
    std::vector<uint8_t> bytes((size_t)savestate_write_memory(nullptr, 0));
    EXPECT_EQ(savestate_write_memory(bytes.data(), bytes.size()), bytes.size());
    return bytes;
  };
  std::vector<std::vector<uint8_t>> taken;
  for (int f = 0; f < 9; ++f) {
    frame(input_of(f));
    taken.push_back(state_now());
  }
  const RewindStatus before = rewind_status();
  ASSERT_EQ(before.count, 4);
  ASSERT_GT(before.snapshot_size, 0u);
  // Four snapshots of a running game: far less than four copies, at least one.
  EXPECT_GE(before.held_bytes, before.snapshot_size);
  EXPECT_LT(before.held_bytes, 2 * before.snapshot_size);
  // The same state again (no frame between): not one page more (the oldest snapshot, written
  // over, lets go of those only it held).
  rewind_capture();
  EXPECT_LE(rewind_status().held_bytes, before.held_bytes);
  taken.push_back(taken.back());
  // The oldest of the four (taken after the seventh frame) ...
  ASSERT_TRUE(rewind_browse_open());
  for (int i = 0; i < 3; ++i) rewind_browse_step(-1);
  ASSERT_TRUE(rewind_browse_commit());
  EXPECT_TRUE(state_now() == taken[6]);
  // ... and one taken after it, into a slot whose pages were let go.
  frame(input_of(9));
  const std::vector<uint8_t> newest = state_now();
  frame(input_of(10));
  ASSERT_TRUE(rewind_browse_open());
  rewind_browse_step(-1);
  ASSERT_TRUE(rewind_browse_commit());
  EXPECT_TRUE(state_now() == newest);
}

TEST_F(Rewind, TimeText) {
  struct Row {
    int interval, position;
    const char* text;
  } const rows[] = {{6, 0, "-0.0S"}, {6, 9, "-0.9S"}, {6, 10, "-1.0S"}, {6, 59, "-5.9S"}, {1, 57, "-1.0S"},
                    {60, 239, "-239.0S"}};
  for (const Row& r : rows) {
    char text[32];
    rewind_time_text(r.interval, r.position, text, sizeof text);
    EXPECT_STREQ(text, r.text) << r.interval << " " << r.position;
  }
}

// The filmstrip with four snapshots: only the four right-hand tiles, the newest at the far right
// framed 2 pixels wide in white; one step older moves the frame one tile left.
TEST_F(Rewind, FilmstripShowsTheSnapshotsOldestLeft) {
  setenv("QUARTZLINE_REWIND_INTERVAL", "1", 1);
  start();
  rewind_init();
  for (int f = 0; f < 4; ++f) frame(0);
  ASSERT_EQ(rewind_status().count, 4);
  EXPECT_FALSE(rewind_browse_picture(nullptr, nullptr, nullptr));
  ASSERT_TRUE(rewind_browse_open());
  const uint32_t* p = nullptr;
  int w = 0, h = 0;
  ASSERT_TRUE(rewind_browse_picture(&p, &w, &h));
  ASSERT_EQ(w, 512);
  ASSERT_EQ(h, 176);
  auto at = [&](int x, int y) { return p[y * 512 + x]; };
  for (int j = 0; j < 2; ++j) EXPECT_EQ(at(12 + 78 * j + 30, 70), 0xE0101014u) << j;
  // Tile j shows position 5 - j - 2 ...: the thumbnails were taken after frames 1 to 4 (the
  // colour is the frame counter times 0x010203), so tile 2 shows frame 1 and tile 5 frame 4.
  for (int j = 2; j < 6; ++j) EXPECT_EQ(at(12 + 78 * j + 30, 70), 0xFF000000u | ((uint32_t)(j - 1) * 0x010203u)) << j;
  EXPECT_EQ(at(11 + 78 * 5, 41), 0xFFFFFFFFu);
  EXPECT_EQ(at(12 + 78 * 5, 42), 0xFFFFFFFFu);  // 2 pixels wide
  EXPECT_EQ(at(11 + 78 * 4, 41), 0xFF404048u);
  EXPECT_EQ(at(12 + 78 * 4, 42), 0xFF000000u | 3u * 0x010203u);  // 1 pixel wide
  // The position bar is full at the newest snapshot, 2/3 of 488 one step older.
  EXPECT_EQ(at(499, 31), 0xFFE0E0E0u);
  rewind_browse_step(-1);
  ASSERT_TRUE(rewind_browse_picture(&p, &w, &h));
  EXPECT_EQ(at(11 + 78 * 4, 41), 0xFFFFFFFFu);
  EXPECT_EQ(at(11 + 78 * 5, 41), 0xFF404048u);
  EXPECT_EQ(at(12 + 326 - 1, 31), 0xFFE0E0E0u);  // 488 - 488 / 3
  EXPECT_EQ(at(12 + 326, 31), 0xFF303030u);
  // The whole picture, looked at once (REWIND and -0.0S in yellow and grey, the bar two thirds
  // full, four dark tiles, the A SELECT and B BACK badges), pinned as a hash.
  EXPECT_EQ(crc32_compute(p, 512 * 176 * 4), 0xADECBBB4u) << "golden";
  if (const char* dump = getenv("REWIND_TEST_DUMP")) {
    std::ofstream f(dump, std::ios::binary);
    f << "P6\n512 176\n255\n";
    for (int i = 0; i < 512 * 176; ++i) f << (char)(p[i] >> 16) << (char)(p[i] >> 8) << (char)p[i];
  }
  rewind_browse_cancel();
}

// Snapshots taken after frames whose picture was not drawn (turbo's) show the last picture handed
// over, and one handed over between snapshots is shown by the next: pictures after frames 1 and 3
// only, a snapshot after every frame.
TEST_F(Rewind, SnapshotsWithoutANewPictureShowTheLastOneHandedOver) {
  setenv("QUARTZLINE_REWIND_INTERVAL", "1", 1);
  start();
  rewind_init();
  std::vector<uint32_t> pictures[2] = {std::vector<uint32_t>(256 * 224, 0xFF102030u),
                                       std::vector<uint32_t>(256 * 224, 0x00405060u)};
  for (int f = 1; f <= 4; ++f) {
    run_frame(0);
    beam_render_lines();
    if (f == 1 || f == 3) rewind_thumb_from_picture(pictures[f / 2].data(), 256, 224);
    rewind_capture();
  }
  ASSERT_EQ(rewind_status().count, 4);
  ASSERT_TRUE(rewind_browse_open());
  const uint32_t* p = nullptr;
  int w = 0, h = 0;
  ASSERT_TRUE(rewind_browse_picture(&p, &w, &h));
  // Tiles 2-5 show the snapshots after frames 1-4.
  const uint32_t expected[4] = {0xFF102030u, 0xFF102030u, 0xFF405060u, 0xFF405060u};
  for (int j = 2; j < 6; ++j) EXPECT_EQ(p[70 * 512 + 12 + 78 * j + 30], expected[j - 2]) << "tile " << j;
  rewind_browse_cancel();
}

TEST(FilmstripPad, StepsAtOnceThenAfter350AndEvery90Milliseconds) {
  rewind_reset();  // no ring: the steps themselves do nothing here; the rule's clock is checked
  FilmstripPad s{};
  EXPECT_EQ(filmstrip_pad(&s, 0x100, 0), kFilmstripCommit);
  EXPECT_EQ(filmstrip_pad(&s, 0x100, 10), kFilmstripNone);  // still held: not again
  EXPECT_EQ(filmstrip_pad(&s, 0x001, 20), kFilmstripClose);
  s = FilmstripPad{};
  struct Step {
    uint16_t pad;
    uint64_t now;
    int direction;
    uint64_t next;
  } const steps[] = {
      {0x80, 1000, 1, 1350}, {0x80, 1349, 1, 1350}, {0x80, 1350, 1, 1440}, {0x80, 1439, 1, 1440},
      {0x80, 1440, 1, 1530}, {0xC0, 1500, 0, 1530},  // both: no direction
      {0x40, 1510, -1, 1860},                         // a new direction moves at once
  };
  for (const Step& st : steps) {
    filmstrip_pad(&s, st.pad, st.now);
    EXPECT_EQ(s.direction, st.direction) << st.now;
    EXPECT_EQ(s.next_repeat, st.next) << st.now;
  }
}

TEST(OverlayFont, LettersAndUnknownCharacters) {
  EXPECT_EQ(overlay_font_a_glyph('a'), overlay_font_a_glyph('A'));
  EXPECT_EQ(overlay_font_a_glyph('~'), overlay_font_a_glyph('?'));
  EXPECT_EQ(overlay_font_a_glyph('\x01'), overlay_font_a_glyph('?'));
  EXPECT_NE(overlay_font_a_glyph('O'), overlay_font_a_glyph('0'));
  // Text and badges clip at every edge (the sanitizers watch the writes).
  std::vector<uint32_t> pic(20 * 10, 0);
  overlay_text(pic.data(), 20, 10, -3, -2, "II", 0xFF00FF00u, 2);
  overlay_badge(pic.data(), 20, 10, 10, 5, 'A', 0xFF0000FFu);
  const uint8_t* i = overlay_font_a_glyph('I');
  int set = 0;
  for (int row = 0; row < 8; ++row)
    for (int bit = 0; bit < 8; ++bit) set += i[row] >> bit & 1;
  EXPECT_GT(set, 0);
}

}  // namespace
