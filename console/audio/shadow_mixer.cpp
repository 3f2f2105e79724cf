/*
 * Builds a parallel floating-point mix of the S-DSP's eight voices each sample and decides, window
 * by window, whether it may replace the emulated mix. shadow_mixer_step feeds both pairs to
 * shadow_mixer_analyse. That function smooths their absolute levels, stores every 64th value in a
 * 1024-entry history, and judges each full history by level ratio and lagged correlation.
 * shadow_mixer_judge first calibrates the gain from three consistent ratios, then grants trust
 * after enough good windows and withdraws it after repeated bad ones. While trusted, the step
 * overwrites the caller's pair with the clamped shadow values.
 */
#include "console/audio/shadow_mixer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/env.h"
#include "console/audio/dsp.h"

namespace {

// These adapt the typed functions to the void-pointer signatures of DspShadowHooks.
void* hook_create() { return shadow_mixer_create(); }
void hook_destroy(void* m) { shadow_mixer_destroy((ShadowMixer*)m); }
void hook_step(void* m, DspState* d, int* l, int* r) { shadow_mixer_step((ShadowMixer*)m, d, l, r); }

double mean(const float* v, int from, int to) {
  double s = 0;
  for (int i = from; i < to; i++) s += v[i];
  return s / (to - from);
}

double variance(const float* v, int from, int to) {
  double m = mean(v, from, to), s = 0;
  for (int i = from; i < to; i++) s += (v[i] - m) * (v[i] - m);
  return s / (to - from);
}

// Pearson correlation of a[from..to) with b shifted back by lag; false when either side is flat.
bool pearson(const float* a, const float* b, int from, int to, int lag, double* out) {
  int n = to - from;
  double ma = 0, mb = 0;
  for (int i = from; i < to; i++) {
    ma += a[i];
    mb += b[i - lag];
  }
  ma /= n;
  mb /= n;
  double sab = 0, saa = 0, sbb = 0;
  for (int i = from; i < to; i++) {
    double x = a[i] - ma, y = b[i - lag] - mb;
    sab += x * y;
    saa += x * x;
    sbb += y * y;
  }
  if (saa / n <= 1e-12 || sbb / n <= 1e-12) return false;
  *out = sab / std::sqrt(saa * sbb);
  return true;
}

void judge_window(ShadowMixer* m) {
  double emu = (mean(m->history[0], 0, kShadowHistory) + mean(m->history[1], 0, kShadowHistory)) / 2;
  double sh = (mean(m->history[2], 0, kShadowHistory) + mean(m->history[3], 0, kShadowHistory)) / 2;
  // A near-silent window is skipped: the trust and calibration counters stay as they are.
  if (emu < 0.002) return;  // silence says nothing
  double e = sh / emu;
  double f;
  // When both emulated channels are flat, pearson could not answer, so the correlation is taken as
  // 1.
  if (variance(m->history[0], 0, kShadowHistory) <= 1e-10 && variance(m->history[1], 0, kShadowHistory) <= 1e-10) {
    f = 1.0;
  } else {
    f = 0.0;
    bool any = false;
    // The best channel-averaged correlation over even lags 0 to 56 is kept; if every lag is flat
    // on both sides, f stays 0.
    for (int lag = 0; lag <= 56; lag += 2) {
      double sum = 0;
      int used = 0;
      for (int ch = 0; ch < 2; ch++) {
        double c;
        if (pearson(m->history[ch], m->history[2 + ch], 56, kShadowHistory, lag, &c)) {
          sum += c;
          used++;
        }
      }
      if (!used) continue;
      double avg = sum / used;
      if (!any || avg > f) f = avg;
      any = true;
    }
  }
  shadow_mixer_judge(m, f, e);
}

}  // namespace

void shadow_mixer_install() {
  // The hooks are static so the pointer handed to the S-DSP stays valid.
  static const DspShadowHooks hooks = {hook_create, hook_destroy, hook_step};
  dsp_set_shadow_hooks(&hooks);
}

void shadow_mixer_reset(ShadowMixer* m) {
  memset(m, 0, sizeof *m);
  m->gain = 1.0;
  // A required_good of 1 means the first good window grants trust.
  m->required_good = 1;
}

ShadowMixer* shadow_mixer_create() {
  const char* v = env_get("QUARTZLINE_AUDIO_SHADOW");
  // A null mixer is ignored by shadow_mixer_step, so unarmed S-DSPs run unchanged.
  if (!v || strcmp(v, "0") == 0) return nullptr;
  ShadowMixer* m = (ShadowMixer*)malloc(sizeof(ShadowMixer));
  if (!m) return nullptr;
  shadow_mixer_reset(m);
  m->enabled = 1;
  fprintf(stderr,
          "[audio] SNES S-DSP shadow mixer ARMED (verified-enhancement; reverts to hardware mix on divergence)\n");
  return m;
}

void shadow_mixer_destroy(ShadowMixer* m) { free(m); }

void shadow_mixer_mix(const ShadowMixer* m, const DspState* d, float* left, float* right) {
  const DspSampleEngine& se = d->se;
  float sum_l = 0, sum_r = 0;
  for (int vi = 0; vi < 8; vi++) {
    const DspVoice& v = se.voices[vi];
    float value;
    if (v.noise) {
      // The shift pair sign-extends the low 15 bits of the noise value.
      value = (float)((int16_t)(se.noise << 1) >> 1);
    } else {
      // The interpolation uses buf[idx+1..idx+3], with the fraction t taken from bits 4 to 11 of
      // position.
      int idx = v.position >> 12;
      float s0 = v.buf[idx + 1], s1 = v.buf[idx + 2], s2 = v.buf[idx + 3];
      float t = (float)((v.position >> 4) & 255) / 256.0f;
      value = 0.25f * (2 * s1 + (s2 - s0) * t + (2 * s0 - 5 * s1 + 3 * s2) * t * t + (3 * s1 - s0 - 2 * s2) * t * t * t);
    }
    value *= (float)v.env / 2048.0f;
    sum_l += value * (float)v.vol_l / 64.0f;
    sum_r += value * (float)v.vol_r / 64.0f;
  }
  *left = (float)se.mvol_l / 128.0f * (float)m->gain * sum_l;
  *right = (float)se.mvol_r / 128.0f * (float)m->gain * sum_r;
}

void shadow_mixer_analyse(ShadowMixer* m, double el, double er, double sl, double sr) {
  const double in[4] = {el, er, sl, sr};
  // This is a one-pole smoother with coefficient 0.0075; every 64 samples one entry is stored, so
  // a window spans 65,536 samples.
  for (int i = 0; i < 4; i++) m->levels[i] += (std::fabs(in[i]) - m->levels[i]) * 0.0075;
  if (++m->decimation < 64) return;
  m->decimation = 0;
  for (int i = 0; i < 4; i++) m->history[i][m->fill] = (float)m->levels[i];
  if (++m->fill < kShadowHistory) return;
  m->fill = 0;
  judge_window(m);
}

void shadow_mixer_judge(ShadowMixer* m, double f, double e) {
  // Calibration needs a strong correlation, a ratio more than 15% off but within 0.2 to 5, and no
  // more than six attempts. A calibrating window is never judged for trust.
  if (!m->calibrated && f >= 0.7 && (e < 0.85 || e > 1.15) && e >= 0.2 && e <= 5 && m->calibration_attempts < 6) {
    m->calibration_attempts++;
    m->calibration[m->calibration_count % 3] = e;
    m->calibration_count++;
    if (m->calibration_count >= 3) {
      double mean = (m->calibration[0] + m->calibration[1] + m->calibration[2]) / 3;
      bool close = true;
      for (double c : m->calibration) close = close && std::fabs(c - mean) <= 0.1 * mean;
      // The gain is divided by the mean ratio only when all three ratios lie within 10% of it. For
      // example, ratios of 1.3 give a gain of about 0.77, clamped to 0.25–4.
      if (close) {
        double g = m->gain / mean;
        m->gain = g < 0.25 ? 0.25 : g > 4 ? 4 : g;
        m->calibrated = 1;
        m->mismatch = 0;
      }
    }
    return;
  }
  bool good = f >= 0.5 && e >= 0.55 && e <= 1.6;
  if (m->trusted) {
    if (good) {
      // Good windows pay down earlier mismatches one at a time.
      if (m->mismatch) m->mismatch--;
      return;
    }
    int before = m->mismatch++;
    // Starting from 0, the third bad window not offset by good ones withdraws trust.
    if (before > 1 || before < -1) {
      snprintf(m->message, sizeof m->message,
               "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported feature)", f, e);
      m->trusted = 0;
      m->good_windows = 0;
      m->mismatch = 0;
      m->demotions++;
      // The good windows needed go 1, 2, 4, 8, then 16.
      m->required_good = m->required_good * 2 > 16 ? 16 : m->required_good * 2;
    }
    return;
  }
  if (good) {
    if (++m->good_windows >= m->required_good) {
      m->trusted = 1;
      m->mismatch = 0;
    }
  } else {
    // A bad window while untrusted restarts the streak.
    m->good_windows = 0;
  }
}

void shadow_mixer_step(ShadowMixer* m, DspState* d, int* left, int* right) {
  if (!m || !m->enabled) return;
  float sl, sr;
  shadow_mixer_mix(m, d, &sl, &sr);
  shadow_mixer_analyse(m, *left / 32768.0, *right / 32768.0, sl / 32768.0, sr / 32768.0);
  // The message is printed once, then cleared.
  if (m->message[0]) {
    fprintf(stderr, "[audio] SNES S-DSP shadow DEGRADED: %s\n", m->message);
    m->message[0] = 0;
  }
  if (m->trusted) {
    *left = sl > 32767 ? 32767 : sl < -32768 ? -32768 : (int)sl;
    *right = sr > 32767 ? 32767 : sr < -32768 ? -32768 : (int)sr;
  }
}
