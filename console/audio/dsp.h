// The S-DSP: eight BRR sample voices with pitch, pitch modulation, ADSR and GAIN envelopes,
// noise, main and echo volumes and an echo unit with an 8-tap FIR filter, all working on the
// sound unit's RAM. It produces one stereo frame every 32 ticks into an 8,192-frame output ring
// that the host's audio path drains. Two engines: the per-clock engine (default) follows the
// hardware's 32-clock schedule one clock per tick; the per-sample engine
// (QUARTZLINE_DSP_PER_CLOCK=0) computes a whole frame every 32 ticks.
#pragma once
#include <cstddef>
#include <cstdint>

struct StateStream;

// Per-clock engine, one voice (44 bytes; the buffer position sits at byte 19).
struct DspClockVoice {
  uint16_t interp_pos;
  uint16_t brr_addr;
  int16_t hidden_env;
  int16_t env;
  uint8_t brr_offset;
  uint8_t kon_delay;
  uint8_t env_mode;
  uint8_t envx_out;
  uint8_t spare[7];
  uint8_t buf_pos;  // 0, 4 or 8: where the next four decoded samples go
  int16_t buf[12];  // decoded samples, stored doubled
};
static_assert(sizeof(DspClockVoice) == 44, "per-clock voice layout");

// Per-clock engine: the 588-byte block the state stream's dry-run reader checks.
struct DspClockEngine {
  uint8_t regs[128];  // latched register copy
  uint8_t clock;      // 0-31
  uint8_t every_other_sample;
  uint8_t kon;
  uint8_t new_kon;
  uint8_t endx_buf, envx_buf, outx_buf;
  uint8_t t_pmon, t_non, t_eon, t_dir, t_koff;
  uint8_t t_srcn, t_adsr0, t_brr_header, t_brr_byte, t_esa, t_echo_enabled, t_looped, kon_check;
  uint16_t t_brr_next_addr, t_dir_addr, t_pitch, t_echo_ptr, echo_offset, echo_length;
  int32_t t_output;
  int32_t t_main_out[2];
  int32_t t_echo_out[2];
  int32_t t_echo_in[2];
  int32_t counter;
  uint16_t noise;
  uint8_t spare1[2];
  int16_t echo_hist[8][2];
  uint8_t spare2[2];
  uint8_t echo_hist_pos;  // 0-7
  uint8_t spare3[5];
  DspClockVoice voices[8];
};
static_assert(sizeof(DspClockEngine) == 588, "per-clock engine block size");
static_assert(offsetof(DspClockEngine, clock) == 128, "clock index at byte 128");
static_assert(offsetof(DspClockEngine, echo_hist_pos) == 230, "echo history position at byte 230");
static_assert(offsetof(DspClockEngine, voices) + offsetof(DspClockVoice, buf_pos) == 255,
              "voice 0 buffer position at byte 255");

// Per-sample engine, one voice.
struct DspVoice {
  uint16_t pitch;
  uint16_t position;  // 4,096 per sample, 16 samples per block
  int16_t buf[19];    // the last 3 samples of the previous block, then the 16 of this one
  uint16_t brr_addr;  // header of the current block
  int16_t prev1, prev2;
  uint8_t attack_rate, decay_rate, sustain_rate, gain_rate;  // indices into the rate table
  uint16_t rate_counter;  // local rate count (global counter off)
  uint16_t sustain_boundary;
  int16_t gain_level;
  int16_t env;  // 0-2047
  uint8_t env_state;
  uint8_t header;
  uint8_t end_pending;
  uint8_t noise, echo, pmon, kon_pending, kof;
  uint8_t adsr_on, gain_mode, gain_direct, srcn;
  int8_t vol_l, vol_r;
  int16_t output;
};

struct DspSampleEngine {
  DspVoice voices[8];
  uint16_t directory;
  uint8_t every_other_sample;
  uint8_t mute, reset, echo_write;
  int8_t mvol_l, mvol_r;
  uint16_t noise;
  uint8_t noise_rate;
  uint8_t spare0;
  uint16_t noise_counter;
  uint16_t echo_start;
  uint16_t echo_length;
  uint16_t echo_pos;
  uint16_t echo_countdown;
  int8_t fir[8];
  int8_t evol_l, evol_r;
  int8_t efb;
  uint8_t echo_hist_pos;
  int16_t echo_hist[8][2];
  // Added after the first layout, in its former padding (older states load them as 0).
  int16_t hidden_env[8];  // each voice's unclamped envelope result (the bent GAIN line reads it)
  uint8_t pad[760 - 8 * sizeof(DspVoice) - 66 - 16];
};
static_assert(sizeof(DspSampleEngine) == 760, "per-sample engine size");

struct DspClockAux {
  uint8_t spare[8];
};

constexpr uint32_t kDspRingFrames = 8192;

struct DspState {
  uint8_t* ram;
  uint8_t output_suppressed;
  // Settings chosen when the unit is created (not saved).
  uint8_t per_clock;
  uint8_t global_counter;  // per-sample engine: the shared rate counter (else local counts)
  uint8_t kon_delay_setting;
  int32_t endx_at;
  void* shadow_mixer;
  uint8_t kon_delay[8];
  int32_t global_counter_value;
  DspClockAux clock_aux;
  DspClockEngine clock;
  // From here to the end is saved as one block.
  uint8_t regs[128];
  DspSampleEngine se;
  int16_t ring[kDspRingFrames][2];
  uint32_t written, read;
};
static_assert(sizeof(DspState) - offsetof(DspState, regs) == 33664, "saved S-DSP record size");

// The shadow mixer lives apart from the S-DSP: when it is built in, it installs these hooks.
// `create` makes a mixer record for a new S-DSP (null when not armed); `step` receives the
// per-sample engine's main pair after main volume and before echo, and may replace it.
struct DspShadowHooks {
  void* (*create)();
  void (*destroy)(void* mixer);
  void (*step)(void* mixer, DspState* dsp, int* left, int* right);
};
void dsp_set_shadow_hooks(const DspShadowHooks* hooks);

DspState* dsp_create(uint8_t* ram);
void dsp_destroy(DspState* dsp);
void dsp_reset(DspState* dsp);
inline uint8_t dsp_read(const DspState* dsp, int reg) { return dsp->regs[reg & 0x7F]; }
void dsp_write(DspState* dsp, int reg, uint8_t value);
void dsp_sample_step(DspState* dsp);
void dsp_clock(DspState* dsp);
// n clocks of the per-clock engine in a row.
void dsp_clocks(DspState* dsp, uint32_t n);
// Whole samples with every voice silent (released at level 0, nothing keyed) skip the voices'
// output and envelope work, whose results are then known; on by default. Off, every sample runs
// in full (the reference the differential tests compare with). Process-wide.
void dsp_set_silent_skip(bool on);
// Samples run in the silent form so far, process-wide.
uint64_t dsp_silent_samples();
// Of a run of silent samples in which no voice moves its pitch counter (pitch 0), all but the
// first and the last work only the echo unit, the shared counter and noise and the output ring,
// whose results are then the same; on by default (it takes effect only with the silent form on).
// Off, each such sample runs in the silent form. Process-wide.
void dsp_set_steady_skip(bool on);
// Samples run in the steady form so far, process-wide.
uint64_t dsp_steady_samples();
bool dsp_per_clock_enabled();

// Output ring.
uint32_t dsp_samples_available(const DspState* dsp);
void dsp_consume_samples(DspState* dsp, uint32_t n);
void dsp_peek_sample(const DspState* dsp, uint32_t offset, int16_t* left, int16_t* right);
uint32_t dsp_write_count(const DspState* dsp);
void dsp_set_write_count(DspState* dsp, uint32_t n);
constexpr size_t kDspOutputCopySize = kDspRingFrames * 4 + 8;
void dsp_capture_output(const DspState* dsp, uint8_t* copy);
void dsp_restore_output(DspState* dsp, const uint8_t* copy);

void dsp_state(DspState* dsp, StateStream* s);

// Per-sample engine: decodes the voice's next BRR block (the first after a key-on when `first`),
// following the end and loop flags of the block before.
void dsp_brr_decode_block(DspState* dsp, int voice, bool first);

// Published tables.
extern const int16_t* const kDspGauss;  // 512 entries
extern const uint16_t* const kDspRateOffset;
extern const uint64_t* const kDspRateMagic;
// Whether an envelope or noise rate fires at this value of the counter (rate 0 never does).
inline bool dsp_rate_fires(int32_t counter, int rate) {
  rate &= 31;
  if (rate == 0) return false;
  uint64_t m = kDspRateMagic[rate];
  return (uint64_t)(uint32_t)(counter + kDspRateOffset[rate]) * m <= m - 1;
}
