// The shadow mixer's arming, its judging of windows, its calibration and demotion, and which
// S-DSP engine consults it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/env.h"
#include "console/audio/dsp.h"
#include "console/audio/shadow_mixer.h"

namespace {

void set_env(const char* name, const char* value) {
  if (value) setenv(name, value, 1);
  else unsetenv(name);
  env_cache_clear_for_tests();
}

// Resets a mixer held by value and switches it on directly, so judge and analyse act on it without
// shadow_mixer_create and its environment check.
ShadowMixer fresh() {
  ShadowMixer m;
  shadow_mixer_reset(&m);
  m.enabled = 1;
  return m;
}

// Only an unset variable or exactly "0" leaves it unarmed; "00" arms it, so the value is compared
// as text, not as a number.
TEST(ShadowMixer, ArmedByAnyValueButZero) {
  const struct {
    const char* value;
    bool armed;
  } cases[] = {{nullptr, false}, {"0", false}, {"00", true}, {"1", true}, {"yes", true}};
  for (const auto& c : cases) {
    set_env("QUARTZLINE_AUDIO_SHADOW", c.value);
    ShadowMixer* m = shadow_mixer_create();
    EXPECT_EQ(m != nullptr, c.armed) << (c.value ? c.value : "(unset)");
    if (m) {
      // A new mixer starts at unit gain, needs a single good window and is not yet promoted.
      EXPECT_EQ(m->gain, 1.0);
      EXPECT_EQ(m->required_good, 1);
      EXPECT_FALSE(m->trusted);
    }
    shadow_mixer_destroy(m);
  }
  // Unset so the tests that follow in the process get no armed mixer.
  set_env("QUARTZLINE_AUDIO_SHADOW", nullptr);
}

TEST(ShadowMixer, JudgingPromotesDemotesAndDoublesTheRequirement) {
  ShadowMixer m = fresh();
  // Marked calibrated by hand so these windows are judged instead of being used to settle the
  // gain.
  m.calibrated = 1;
  shadow_mixer_judge(&m, 0.4, 1.0);  // poor correlation: bad
  EXPECT_FALSE(m.trusted);
  shadow_mixer_judge(&m, 0.9, 1.0);  // one good window is enough at first
  EXPECT_TRUE(m.trusted);
  shadow_mixer_judge(&m, 0.9, 1.7);  // level ratio out of range: bad
  shadow_mixer_judge(&m, 0.9, 0.5);
  EXPECT_TRUE(m.trusted);
  EXPECT_EQ(m.mismatch, 2);
  shadow_mixer_judge(&m, 0.9, 1.0);  // a good window pays one back
  EXPECT_EQ(m.mismatch, 1);
  shadow_mixer_judge(&m, 0.1, 1.0);
  shadow_mixer_judge(&m, 0.1, 1.0);  // the count was above 1: demoted
  EXPECT_FALSE(m.trusted);
  EXPECT_EQ(m.demotions, 1);
  // Demotion doubled the requirement from 1 to 2, so promotion now takes two good windows in a
  // row.
  EXPECT_EQ(m.required_good, 2);
  EXPECT_STREQ(m.message, "shadow/canon correlation 0.10, level ratio 1.00 (driver variant or unsupported feature)");
  shadow_mixer_judge(&m, 0.9, 1.0);
  shadow_mixer_judge(&m, 0.1, 1.0);  // a bad window restarts the count
  shadow_mixer_judge(&m, 0.9, 1.0);
  EXPECT_FALSE(m.trusted);
  shadow_mixer_judge(&m, 0.9, 1.0);
  EXPECT_TRUE(m.trusted);
  for (int i = 0; i < 5; i++) {  // repeated demotions cap the requirement at 16
    m.trusted = 1;
    m.mismatch = 2;
    shadow_mixer_judge(&m, 0.0, 1.0);
  }
  // Starting from 2, the five demotions give 4, 8, 16, 16, 16.
  EXPECT_EQ(m.required_good, 16);
}

TEST(ShadowMixer, CalibrationSettlesTheGainOnce) {
  ShadowMixer m = fresh();
  shadow_mixer_judge(&m, 0.8, 2.0);
  shadow_mixer_judge(&m, 0.8, 2.1);
  EXPECT_FALSE(m.calibrated);
  EXPECT_FALSE(m.trusted);  // calibration windows are not judged
  shadow_mixer_judge(&m, 0.8, 1.9);
  EXPECT_TRUE(m.calibrated);
  // The ratios 2.0, 2.1 and 1.9 centre on 2.0, and the gain settles at its reciprocal.
  EXPECT_NEAR(m.gain, 0.5, 1e-9);
  ShadowMixer far = fresh();
  for (int i = 0; i < 3; i++) shadow_mixer_judge(&far, 0.8, 10.0);  // beyond 5: judged instead
  EXPECT_FALSE(far.calibrated);
  ShadowMixer clamp = fresh();
  for (int i = 0; i < 3; i++) shadow_mixer_judge(&clamp, 0.8, 0.21);
  // The reciprocal of 0.21, about 4.76, is held to 4.0.
  EXPECT_EQ(clamp.gain, 4.0);
}

TEST(ShadowMixer, SilenceNeverChangesTheState) {
  ShadowMixer m = fresh();
  m.calibrated = 1;
  // Two windows of 65,536 samples at a level of 0.001; good_windows staying at 0 shows they count
  // neither way.
  for (int i = 0; i < 65536 * 2; i++) shadow_mixer_analyse(&m, 0.001, 0.001, 0.5, 0.5);
  EXPECT_FALSE(m.trusted);
  EXPECT_EQ(m.good_windows, 0);
}

TEST(ShadowMixer, AMatchingSignalIsTrustedAfterOneWindow) {
  ShadowMixer m = fresh();
  m.calibrated = 1;
  for (int i = 0; i < 65536; i++) {
    double v = 0.3 * std::sin(i / 3000.0) * std::sin(i / 17.0);
    // Same shape, 5% louder in the shadow arguments, so correlation is high and the level differs
    // by 5%.
    shadow_mixer_analyse(&m, v, -v, v * 1.05, -v * 1.05);
  }
  EXPECT_TRUE(m.trusted);
  ShadowMixer other = fresh();
  other.calibrated = 1;
  for (int i = 0; i < 65536; i++) {
    double v = 0.3 * std::sin(i / 3000.0) * std::sin(i / 17.0);
    double w = 0.3 * std::cos(i / 2000.0 + 1) * std::sin(i / 17.0);  // unrelated envelope
    shadow_mixer_analyse(&other, v, v, w, w);
  }
  EXPECT_FALSE(other.trusted);
}

TEST(ShadowMixer, OnlyThePerSampleEngineConsultsIt) {
  shadow_mixer_install();
  set_env("QUARTZLINE_AUDIO_SHADOW", "1");
  std::vector<uint8_t> ram(65536, 0);
  for (const char* engine : {"1", "0"}) {
    set_env("QUARTZLINE_DSP_PER_CLOCK", engine);
    DspState* d = dsp_create(ram.data());
    ASSERT_NE(d->shadow_mixer, nullptr);
    ShadowMixer* m = (ShadowMixer*)d->shadow_mixer;
    if (d->per_clock) dsp_clocks(d, 32 * 100);
    else
      for (int i = 0; i < 100; i++) dsp_sample_step(d);
    // The expectation follows d->per_clock, so it holds whichever engine the variable selects; 100
    // per-sample steps leave the decimation counter at 100 mod 64, which is 36.
    EXPECT_EQ(m->decimation, d->per_clock ? 0 : 100 % 64) << engine;
    dsp_destroy(d);
  }
  // Hooks and variables are cleared so later DSPs are created without a shadow mixer.
  dsp_set_shadow_hooks(nullptr);
  set_env("QUARTZLINE_AUDIO_SHADOW", nullptr);
  set_env("QUARTZLINE_DSP_PER_CLOCK", nullptr);
}

}  // namespace
