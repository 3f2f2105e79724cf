// The S-DSP's published tables: the 512-entry Gaussian interpolation table and the envelope and
// noise rate table with its counter offsets.
#include <cmath>

#include "console/audio/dsp.h"

namespace {

// The interpolation table is a Blackman-windowed sinc sampled at 512 points, each phase's four
// taps scaled to sum to 2,048 and rounded. Phases p and 255 - p share the same four entries
// (p, 255 - p, 256 + p and 511 - p), so the per-phase scaling is consistent.
struct GaussTable {
  int16_t v[512];
  GaussTable() {
    const double pi = 3.14159265358979323846;
    double raw[512];
    for (int n = 0; n < 512; n++) {
      double k = 0.5 + n;
      double s = std::sin(pi * k * 1.280 / 1024);
      double window = 0.42 + 0.5 * std::cos(pi * k * 2.0 / 1023) + 0.08 * std::cos(pi * k * 4.0 / 1023);
      raw[511 - n] = s * window / k;
    }
    for (int p = 0; p < 128; p++) {
      int idx[4] = {p, p + 256, 511 - p, 255 - p};
      double sum = 0;
      for (int i : idx) sum += raw[i];
      double scale = 2048.0 / sum;
      for (int i : idx) v[i] = (int16_t)std::floor(raw[i] * scale + 0.5);
    }
  }
};

const GaussTable g_gauss;

constexpr uint16_t kRatePeriod[32] = {0,   2048, 1536, 1280, 1024, 768, 640, 512, 384, 320, 256,
                                      192, 160,  128,  96,   80,   64,  48,  40,  32,  24,  20,
                                      16,  12,   10,   8,    6,    5,   4,   3,   2,   1};
constexpr uint16_t kRateOffset[32] = {0,   0, 1040, 536, 0, 1040, 536, 0, 1040, 536, 0,
                                      1040, 536, 0, 1040, 536, 0, 1040, 536, 0, 1040, 536,
                                      0,   1040, 536, 0, 1040, 536, 0, 1040, 0, 0};

// For each rate, ceil(2^64 / period): (counter + offset) is a multiple of the period exactly
// when its product with this constant wraps to at most the constant - 1. A multiply instead of
// a division on the envelope's per-sample path.
struct RateMagic {
  uint64_t m[32];
  RateMagic() {
    m[0] = 0;
    for (int r = 1; r < 32; r++) m[r] = UINT64_MAX / kRatePeriod[r] + 1;
  }
};
const RateMagic g_rate_magic;

}  // namespace

const int16_t* const kDspGauss = g_gauss.v;
const uint16_t* const kDspRateOffset = kRateOffset;
const uint64_t* const kDspRateMagic = g_rate_magic.m;

uint16_t dsp_rate_period(int rate) { return kRatePeriod[rate & 31]; }
