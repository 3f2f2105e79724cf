// The MSU-1 over a pack written by the test: registers, data file, tracks with and without the
// header, looping, a missing track, volume 0, and the ways the pack base is found.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/env.h"
#include "console/audio/msu1.h"
#include "support/test_paths.h"

namespace {

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// Frames with left = first + i, right = -(first + i).
std::vector<uint8_t> pcm(int frames, int first, bool header, uint32_t loop = 0) {
  std::vector<uint8_t> b;
  if (header) {
    b = {'M', 'S', 'U', '1', (uint8_t)loop, (uint8_t)(loop >> 8), (uint8_t)(loop >> 16), (uint8_t)(loop >> 24)};
  }
  for (int i = 0; i < frames; i++) {
    int16_t l = (int16_t)(first + i), r = (int16_t)-(first + i);
    b.push_back((uint8_t)l);
    b.push_back((uint8_t)((uint16_t)l >> 8));
    b.push_back((uint8_t)r);
    b.push_back((uint8_t)((uint16_t)r >> 8));
  }
  return b;
}

void init_with(const char* value) {
  if (value) setenv("QUARTZLINE_MSU1", value, 1);
  else unsetenv("QUARTZLINE_MSU1");
  env_cache_clear_for_tests();
  msu1_init();
}

void play_track(uint16_t track, uint8_t control) {
  msu1_write(0x2004, (uint8_t)track);
  msu1_write(0x2005, (uint8_t)(track >> 8));
  msu1_write(0x2007, control);
}

// At 44,100 Hz the mix copies source frames one for one.
std::vector<int16_t> mix(int frames) {
  std::vector<int16_t> block(2 * frames, 0);
  msu1_mix(block.data(), frames, 44100.0);
  return block;
}

struct Msu1 : ::testing::Test {
  std::string dir, base;
  void SetUp() override {
    dir = test_temp_dir("msu1");
    base = dir + "/pack";
    write_file(base + ".msu", {10, 20, 30, 40, 50});
    write_file(base + "-1.pcm", pcm(100, 1000, true, 50));  // loops to frame 50
    write_file(base + "-2.pcm", pcm(10, 7, false));          // no header: from byte 0, loop 0
    write_file(base + "-3.pcm", pcm(20, 1, true, 18));       // a 2-frame loop region
    init_with(base.c_str());
  }
  void TearDown() override { init_with(nullptr); }
};

TEST_F(Msu1, RegistersAndDataFile) {
  ASSERT_TRUE(msu1_active());
  const char* id = "S-MSU1";
  for (int r = 2; r <= 7; r++) EXPECT_EQ(msu1_read((uint16_t)(0x2000 + r)), (uint8_t)id[r - 2]);
  EXPECT_EQ(msu1_read(0x2000), 0x01);
  EXPECT_EQ(msu1_read(0x2001), 10);
  EXPECT_EQ(msu1_read(0x2001), 20);
  msu1_write(0x2000, 4);  // seek to byte 4
  msu1_write(0x2001, 0);
  msu1_write(0x2002, 0);
  msu1_write(0x2003, 0);
  EXPECT_EQ(msu1_read(0x2001), 50);
  EXPECT_EQ(msu1_read(0x2001), 0);  // past the end
}

TEST_F(Msu1, PlayBeforeAnyTrackStaysOffAndAMissingTrackIsFlagged) {
  msu1_write(0x2007, 1);
  EXPECT_EQ(msu1_read(0x2000) & 0x10, 0);
  play_track(9, 3);
  EXPECT_EQ(msu1_read(0x2000), 0x01 | 0x08 | 0x20);  // missing, repeat, not playing
  EXPECT_EQ(mix(4), std::vector<int16_t>(8, 0));
}

TEST_F(Msu1, HeaderTrackLoopsToItsLoopPoint) {
  play_track(1, 3);
  EXPECT_EQ(msu1_read(0x2000), 0x01 | 0x10 | 0x20);
  std::vector<int16_t> a = mix(95);
  EXPECT_EQ(a[0], 1000);
  EXPECT_EQ(a[1], -1000);
  EXPECT_EQ(a[2 * 94], 1094);
  std::vector<int16_t> b = mix(20);
  // Frames 95..99 (the first carried over), then frame 50 onwards again.
  EXPECT_EQ(b[0], 1095);
  EXPECT_EQ(b[2 * 4], 1099);
  EXPECT_EQ(b[2 * 5], 1050);
  EXPECT_TRUE(msu1_read(0x2000) & 0x10);
}

TEST_F(Msu1, HeaderlessTrackPlaysFromByteZeroAndLoopsToFrameZero) {
  play_track(2, 3);
  std::vector<int16_t> a = mix(12);
  EXPECT_EQ(a[0], 7);
  EXPECT_EQ(a[2 * 9], 16);
  EXPECT_EQ(a[2 * 10], 7);
}

TEST_F(Msu1, WithoutRepeatPlaybackStopsAtTheEnd) {
  play_track(2, 1);
  std::vector<int16_t> a = mix(16);
  EXPECT_EQ(a[2 * 9], 16);
  EXPECT_EQ(a[2 * 12], 0);
  EXPECT_EQ(msu1_read(0x2000) & 0x10, 0);
}

TEST_F(Msu1, ALoopShorterThanABlockStopsAtTheSecondShortRead) {
  play_track(3, 3);
  mix(16);
  EXPECT_TRUE(msu1_read(0x2000) & 0x10);
  mix(16);  // needs more than the 2-frame loop gives in one rewind
  EXPECT_EQ(msu1_read(0x2000) & 0x10, 0);
}

TEST_F(Msu1, VolumeZeroMixesNothingButTheTrackAdvances) {
  play_track(1, 1);
  msu1_write(0x2006, 0);
  EXPECT_EQ(mix(30), std::vector<int16_t>(60, 0));
  EXPECT_EQ(g_msu1.frames_consumed, 30u);
  msu1_write(0x2006, 255);
  EXPECT_EQ(mix(1)[0], 1030);
}

TEST_F(Msu1, MixingAddsAndClamps) {
  play_track(1, 1);
  std::vector<int16_t> block = {32000, -32000};
  msu1_mix(block.data(), 1, 44100.0);
  EXPECT_EQ(block[0], 32767);
  EXPECT_EQ(block[1], -32768);
}

// At output rates other than the tracks' 44,100 Hz every output frame k sits at source position
// k x 44,100 / rate and is the straight line between the two source frames around it. Worked
// here in exact fractions over a track with large, uneven steps, mixed in blocks that do not
// divide the rate, so the position carried from block to block is checked too. A unit of
// rounding is allowed where the exact value is an integer.
TEST_F(Msu1, MixingAtOtherRatesInterpolatesBetweenSourceFrames) {
  const int frames = 3000;
  auto left = [](int i) { return (int)((i * 997L) % 20000) - 10000; };
  auto right = [](int i) { return -(int)(((long)i * i) % 15000); };
  std::vector<uint8_t> track = {'M', 'S', 'U', '1', 0, 0, 0, 0};
  for (int i = 0; i < frames; i++) {
    for (int v : {left(i), right(i)}) {
      track.push_back((uint8_t)v);
      track.push_back((uint8_t)((uint16_t)v >> 8));
    }
  }
  write_file(base + "-4.pcm", track);
  for (int rate : {32040, 48000}) {
    SCOPED_TRACE(rate);
    play_track(4, 1);
    msu1_write(0x2006, 255);
    const int block = 97, blocks = 20;
    int k = 0, bad = 0, between = 0;
    for (int b = 0; b < blocks; b++) {
      std::vector<int16_t> out(2 * block, 0);
      msu1_mix(out.data(), block, (double)rate);
      for (int i = 0; i < block; i++, k++) {
        long num = (long)k * 44100;  // position = num / rate
        int h = (int)(num / rate);
        long rem = num % rate;
        between += rem != 0;
        for (int ch = 0; ch < 2; ch++) {
          int a = ch ? right(h) : left(h), c = ch ? right(h + 1) : left(h + 1);
          long x = (long)a * rate + (long)(c - a) * rem;
          int want = (int)(x / rate);  // toward zero, as the mix truncates
          int got = out[2 * i + ch];
          if (std::abs(got - want) > 1 && bad++ < 5)
            ADD_FAILURE() << "output frame " << k << " channel " << ch << ": " << got << ", want " << want;
        }
      }
    }
    EXPECT_GT(between, blocks * block / 2);  // most frames fall between two source frames
  }
}

TEST(Msu1Base, AutoTakesTheRomPathAndAFolderPicksItsLargestPack) {
  std::string dir = test_temp_dir("msu1auto");
  for (const char* name : {"a-1.pcm", "b-1.pcm", "b-2.pcm", "b-10.PCM", "c-x.pcm", "noprefix1.pcm"})
    write_file(dir + "/" + name, pcm(1, 0, false));
  init_with("AUTO");
  EXPECT_FALSE(msu1_active());
  msu1_set_rom_path("/games/my.game/Title.sfc");
  EXPECT_STREQ(g_msu1.base, "/games/my.game/Title");
  EXPECT_TRUE(msu1_active());
  init_with("auto");
  msu1_set_rom_path("/games/my.game/Title");  // the dot before the last slash is not cut
  EXPECT_STREQ(g_msu1.base, "/games/my.game/Title");
  init_with((dir + "/").c_str());
  EXPECT_EQ(std::string(g_msu1.base), dir + "/b");
  init_with("0");  // any other value is a base, even "0"
  EXPECT_TRUE(msu1_active());
  init_with("");
  EXPECT_FALSE(g_msu1.enabled);
  init_with(nullptr);
}

}  // namespace
