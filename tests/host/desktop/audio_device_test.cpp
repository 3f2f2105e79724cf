// The host audio device: its block callback over a scripted sound source (priming, blocks served
// across requests, volume), and the program's sound arriving in SDL's disk audio driver's file.
#include "desk_run.h"
#include "host/audio/audio_device.h"
#include "host/config/config_ini.h"
#include "console/audio/dsp.h"
#include "runtime/audio_output.h"
#include "runtime/host_glue.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

uint32_t g_queued;
int16_t g_next;

uint32_t queued() { return g_queued; }
// A counting source: each rendered frame is (n, -n) and takes one frame from the "ring".
void render(int16_t* block, int frames, int channels) {
  for (int i = 0; i < frames; ++i) {
    ++g_next;
    block[i * channels] = g_next;
    block[i * channels + 1] = (int16_t)-g_next;
    if (g_queued) --g_queued;
  }
}

TEST(AudioDevice, SettingsClampsAndBlockSize) {
  struct {
    int32_t freq, channels, samples;
    int32_t want_freq, want_channels, want_samples;
  } const cases[] = {
      {96000, 0, 1000, 44100, 2, 2048}, {32000, 1, 512, 32000, 1, 512}, {11024, 3, 0, 44100, 2, 2048},
      {48000, 2, 4096, 48000, 2, 4096}, {44100, -1, -512, 44100, 2, 2048},
  };
  for (const auto& c : cases) {
    int32_t f = c.freq, ch = c.channels, s = c.samples;
    audio_settings_clamp(&f, &ch, &s);
    EXPECT_EQ(f, c.want_freq);
    EXPECT_EQ(ch, c.want_channels);
    EXPECT_EQ(s, c.want_samples);
  }
  EXPECT_EQ(audio_block_frames(32000), 533);
  EXPECT_EQ(audio_block_frames(44100), 735);
  EXPECT_EQ(audio_block_frames(48000), 800);
}

TEST(AudioDevice, VolumeClampsAndScales) {
  config_reset_defaults();
  struct {
    int volume, scale;
  } const cases[] = {{150, 128}, {100, 128}, {50, 64}, {1, 1}, {0, 0}, {-5, 0}};
  for (const auto& c : cases) {
    g_config.volume = c.volume;
    volume_init();
    EXPECT_EQ(volume_scale(), c.scale) << c.volume;
  }
  g_config.volume = 3;
  volume_step(-1);
  EXPECT_EQ(g_config.volume, 0);
  g_config.volume = 98;
  volume_step(1);
  EXPECT_EQ(g_config.volume, 100);
  EXPECT_EQ(volume_scale(), 128);
}

TEST(AudioDevice, PrimesThenServesBlocksAcrossRequestsWithoutAGap) {
  config_reset_defaults();
  g_config.volume = 100;
  volume_init();
  audio_device_set_source_for_tests(render, queued);
  ASSERT_TRUE(audio_device_prepare_for_tests(32000));  // 533-frame blocks
  g_next = 0;
  g_queued = 2000;  // below the refill mark: silence, nothing consumed
  std::vector<int16_t> out(1000 * 2);
  audio_device_pull_for_tests(out.data(), (int)out.size() * 2);
  for (int16_t v : out) ASSERT_EQ(v, 0);
  EXPECT_EQ(g_queued, 2000u);
  // The rest of the silent block is played out first, then rendering starts.
  g_queued = 5000;
  std::vector<int16_t> more(600 * 2);
  audio_device_pull_for_tests(more.data(), (int)more.size() * 2);
  // 1,000 of the first silent 1,066-frame pair of blocks were used; 66 silent frames remain.
  for (int i = 0; i < 66; ++i) ASSERT_EQ(more[2 * i], 0) << i;
  for (int i = 66; i < 600; ++i) ASSERT_EQ(more[2 * i], (int16_t)(i - 65)) << i;
  // A request larger than a block is served across blocks, continuing the count exactly.
  std::vector<int16_t> big(1500 * 2);
  audio_device_pull_for_tests(big.data(), (int)big.size() * 2);
  for (int i = 0; i < 1500; ++i) {
    ASSERT_EQ(big[2 * i], (int16_t)(535 + i)) << i;
    ASSERT_EQ(big[2 * i + 1], (int16_t)-(535 + i)) << i;
  }
  // Below four queued frames after a block the callback waits for a refill again.
  g_queued = 3;
  std::vector<int16_t> tail(2000 * 2);
  audio_device_pull_for_tests(tail.data(), (int)tail.size() * 2);
  int zeros = 0;
  for (int i = 0; i < 2000; ++i) zeros += tail[2 * i] == 0;
  EXPECT_GT(zeros, 1000);
  // Half volume: each sample of the known source at half, truncated toward zero the way the mixer
  // scales a signed sample by 64/128.
  g_config.volume = 50;
  volume_init();
  ASSERT_TRUE(audio_device_prepare_for_tests(32000));
  g_next = 0;
  g_queued = 5000;
  audio_device_pull_for_tests(tail.data(), 2000 * 4);
  for (int i = 0; i < 2000; ++i) {
    int source = i + 1;
    ASSERT_EQ(tail[2 * i], (int16_t)(source / 2)) << i;
    ASSERT_EQ(tail[2 * i + 1], (int16_t)(-source / 2)) << i;
  }
  audio_device_set_source_for_tests(nullptr, nullptr);
  audio_device_close();
}

// A starved ring through the device's callback and the resampler: the test is the clock, handing
// the ring its frames between the device's requests. The ring holds one steady level (16,000 left,
// -16,000 right), so every change in the output is the path's own: the fade-in after priming, the
// fade-out of an underrun and the silence of the refill. A 64-frame fade moves at most
// 16,000 / 64 = 250 a frame; a larger step between two frames is a click. After the underrun the
// level falls to 0, stays there while the ring refills, and rises once to 16,000 again.
DspState* g_ring;
uint32_t ring_queued_for_test() { return dsp_samples_available(g_ring); }
void render_from_ring(int16_t* block, int frames, int) { audio_resample(g_ring, block, frames); }

void fill_ring(uint32_t frames) {
  for (uint32_t i = 0; i < frames; i++) {
    int16_t* slot = g_ring->ring[(g_ring->written + i) & (kDspRingFrames - 1)];
    slot[0] = 16000;
    slot[1] = -16000;
  }
  g_ring->written += frames;
}

TEST(AudioDevice, AnUnderrunFadesOutOnceAndInOnce) {
  config_reset_defaults();
  g_config.volume = 100;
  volume_init();
  audio_output_rate_set(32040.0);
  g_ring = (DspState*)calloc(1, sizeof(DspState));
  audio_device_set_source_for_tests(render_from_ring, ring_queued_for_test);
  // Starting fills across one block's length: the underrun lands at every point of a block, also
  // where fewer than 64 frames of it are left for the fade.
  for (uint32_t start = 2136; start < 2136 + 534; start += 7) {
    SCOPED_TRACE(start);
    memset(g_ring, 0, sizeof(DspState));
    g_resampler = ResamplerState{1, -1.0, 0.0, 1, 0, 0, 0, 0};  // priming, nothing played yet
    ASSERT_TRUE(audio_device_prepare_for_tests(32040));  // 534-frame blocks
    std::vector<int16_t> out;
    std::vector<int16_t> request(256 * 2);
    auto pull = [&](int requests) {
      for (int i = 0; i < requests; i++) {
        audio_device_pull_for_tests(request.data(), (int)request.size() * 2);
        out.insert(out.end(), request.begin(), request.end());
      }
    };
    fill_ring(start);
    pull(30);  // the ring runs dry and stays dry for a while
    const size_t refilled_at = out.size() / 2;
    fill_ring(4000);
    pull(12);
    ASSERT_GE(ring_queued_for_test(), 4u);  // the second fill has not run out
    // Steady, fall, silence, rise, steady: never a step above a fade's, and one fall and one rise
    // after the first sound.
    int phase = 0;  // 0 before any sound, 1 rising, 2 steady, 3 falling, 4 silent, 5 rising again, 6 steady
    int worst_step = 0;
    for (size_t i = 0; i < out.size() / 2; i++) {
      const int left = out[2 * i], right = out[2 * i + 1];
      ASSERT_EQ(right, -left) << i;
      if (i > 0) worst_step = std::max(worst_step, std::abs(left - out[2 * (i - 1)]));
      const int before = i > 0 ? out[2 * (i - 1)] : 0;
      if (left > before) {
        if (phase == 0) phase = 1;
        else if (phase == 4) phase = 5;
        else ASSERT_TRUE(phase == 1 || phase == 5) << "a rise in phase " << phase << " at " << i;
      } else if (left < before) {
        if (phase == 1 || phase == 2) phase = 3;
        else ASSERT_EQ(phase, 3) << "a fall at " << i;
      } else if (left == 16000) {
        if (phase == 1) phase = 2;
        if (phase == 5) phase = 6;
      } else if (left == 0 && phase == 3) {
        phase = 4;
      }
    }
    EXPECT_EQ(phase, 6);
    EXPECT_LE(worst_step, 16000 / 64 + 1);
    // The silence lasts until the refill at least.
    ASSERT_LT(refilled_at, out.size() / 2);
    EXPECT_EQ(out[2 * (refilled_at - 1)], 0);
  }
  audio_device_set_source_for_tests(nullptr, nullptr);
  audio_device_close();
  free(g_ring);
}

TEST(AudioDevice, CartridgeSoundReachesTheDiskDriverAtTheConfiguredRate) {
  std::string dir = test_temp_dir("desk_audio");
  std::ofstream(dir + "/config.ini") << "[Sound]\nEnableAudio = 1\nAudioFreq = 48000\nVolume = 100\n";
  std::ofstream(dir + "/t.txt") << "wait 180\nquit\n";
  std::string raw = dir + "/out.raw";
  // The disk driver takes its buffers more slowly than real time, so a slow (sanitised, loaded)
  // machine still produces sound faster than it is consumed: the run never starves after priming.
  DeskRun r = desk_run({"--no-launcher", "--config", dir + "/config.ini", "--script", dir + "/t.txt", "--rom",
                        test_cart_path("desk_sound")},
                       {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw,
                        "SDL_DISKAUDIODELAY=50"},
                       dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_NE(r.output.find("audio device opened: freq=48000 (want 48000) ch=2"), std::string::npos) << r.output;
  std::vector<uint8_t> bytes = test_read_file(raw);
  size_t frames = bytes.size() / 4;
  ASSERT_GT(frames, 48000u) << r.output;
  auto left = [&](size_t i) { return (int16_t)(bytes[4 * i] | bytes[4 * i + 1] << 8); };
  auto right = [&](size_t i) { return (int16_t)(bytes[4 * i + 2] | bytes[4 * i + 3] << 8); };
  size_t first = 0;
  while (first < frames && left(first) == 0 && right(first) == 0) ++first;
  ASSERT_GT(first, 0u) << "the first callbacks prime with silence";
  ASSERT_LT(first + 48000, frames) << "at least a second of sound";
  // No gap after priming (the last few device buffers may hold the shut-down's fade).
  size_t end = frames - 2048, run = 0, longest = 0, where = 0;
  for (size_t i = first; i < end; ++i) {
    run = (left(i) == 0 && right(i) == 0) ? run + 1 : 0;
    if (run > longest) {
      longest = run;
      where = i;
    }
  }
  EXPECT_LT(longest, 4u) << "silent run ending at frame " << where;
  // The tone: 16-sample BRR period at the sound unit's 32,040 Hz, resampled to 48,000 Hz:
  // about 24 device frames a period.
  size_t crossings = 0, first_cross = 0, last_cross = 0;
  for (size_t i = first + 1; i < end; ++i)
    if ((left(i - 1) < 0) != (left(i) < 0)) {
      if (!crossings) first_cross = i;
      last_cross = i;
      ++crossings;
    }
  ASSERT_GT(crossings, 100u);
  double period = 2.0 * (double)(last_cross - first_cross) / (double)(crossings - 1);
  EXPECT_NEAR(period, 48000.0 / (32040.0 / 16.0), 0.5);
}

// Without a usable sound device the program warns once, naming the setting that starts it silent,
// and plays on without sound.
TEST(AudioDevice, NoDeviceNamesTheSettingThatStartsSilent) {
  std::string dir = test_temp_dir("desk_no_audio");
  std::string config = dir + "/config.ini";
  std::ofstream(config) << "[Sound]\nEnableAudio = 1\n";
  std::ofstream(dir + "/t.txt") << "wait 5\nquit\n";
  std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk",
                                  "SDL_DISKAUDIOFILE=" + dir + "/no/such/folder/out.raw"};
  std::vector<std::string> args = {"--no-launcher", "--config", config, "--script", dir + "/t.txt", "--rom",
                                   test_cart_path("desk_sound")};
  DeskRun r = desk_run(args, env, dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("exit: script quit after 5 frames"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("set EnableAudio = 0 under [Sound] in " + config + "."), std::string::npos) << r.output;
  size_t first = r.output.find("Warning: no sound device could be opened");
  ASSERT_NE(first, std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Warning: no sound device could be opened", first + 1), std::string::npos) << r.output;
  // With the setting it starts silent on purpose.
  std::ofstream(config) << "[Sound]\nEnableAudio = 0\n";
  DeskRun silent = desk_run(args, env, dir);
  EXPECT_EQ(silent.exit_code, 0) << silent.output;
  EXPECT_NE(silent.output.find("audio disabled in config"), std::string::npos) << silent.output;
}

// The warning gives the sound system's own reason, not an error another part (the window, the
// renderer) left behind after it: here an audio driver that does not exist, under a window that
// cannot have OpenGL.
TEST(AudioDevice, NoDeviceWarningGivesTheSoundSystemsReason) {
  std::string dir = test_temp_dir("desk_no_driver");
  std::string config = dir + "/config.ini";
  std::ofstream(config) << "[Graphics]\nOutputMethod = OpenGL\n[Sound]\nEnableAudio = 1\n";
  std::ofstream(dir + "/t.txt") << "wait 2\nquit\n";
  DeskRun r = desk_run({"--no-launcher", "--config", config, "--script", dir + "/t.txt", "--rom",
                        test_cart_path("desk_sound")},
                       {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=nosuch"}, dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("Warning: no sound device could be opened (Audio target 'nosuch' not available); "
                          "playing without sound."),
            std::string::npos)
      << r.output;
}

// A console reset starts a new timeline: the loop sees the new state epoch, drops the sound queued
// for the old one, and the cartridge's tone plays on after it.
TEST(AudioDevice, SoundContinuesAfterAConsoleReset) {
  std::string dir = test_temp_dir("desk_audio_reset");
  std::ofstream(dir + "/config.ini") << "[Sound]\nEnableAudio = 1\nAudioFreq = 48000\nVolume = 100\n";
  std::ofstream(dir + "/t.txt") << "wait 60\nreset\nwait 150\nquit\n";
  std::string raw = dir + "/out.raw";
  DeskRun r = desk_run({"--no-launcher", "--config", dir + "/config.ini", "--script", dir + "/t.txt", "--rom",
                        test_cart_path("desk_sound")},
                       {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw,
                        "SDL_DISKAUDIODELAY=50"},
                       dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  size_t reset_at = r.output.find("console reset");
  ASSERT_NE(reset_at, std::string::npos) << r.output;
  size_t epoch_at = r.output.find("state epoch 1: sound resynchronised");
  ASSERT_NE(epoch_at, std::string::npos) << r.output;
  EXPECT_GT(epoch_at, reset_at);
  EXPECT_EQ(r.output.find("state epoch 2"), std::string::npos) << r.output;
  // The last half second before the shut-down's fade holds the tone again: about 24 device
  // frames a period, without a silent stretch.
  std::vector<uint8_t> bytes = test_read_file(raw);
  size_t frames = bytes.size() / 4;
  ASSERT_GT(frames, 48000u);
  auto left = [&](size_t i) { return (int16_t)(bytes[4 * i] | bytes[4 * i + 1] << 8); };
  size_t end = frames - 2048, begin = end - 24000, crossings = 0, run = 0, longest = 0;
  for (size_t i = begin + 1; i < end; ++i) {
    if ((left(i - 1) < 0) != (left(i) < 0)) ++crossings;
    run = left(i) == 0 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_LT(longest, 4u);
  EXPECT_NEAR((double)crossings, 2.0 * 24000.0 / (48000.0 / (32040.0 / 16.0)), 40.0);
}

}  // namespace
