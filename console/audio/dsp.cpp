/*
 * Runs the S-DSP's per-sample engine and the parts both engines share: creation, reset, register
 * writes, the output ring and state saving. dsp_write keeps the raw register file, decodes each
 * write into the per-sample engine's fields, and passes it to the per-clock engine when that one
 * is on. dsp_sample_step makes one stereo frame: noise, then the eight voices through
 * voice_sample, which decodes BRR blocks and steps envelopes, then main volume, the shadow-mixer
 * hook, echo and mute, and finally pushes the frame into the ring. The ring uses free-running
 * written/read counters, and dsp_consume_samples drains it.
 */
#include "console/audio/dsp.h"

#include <cstdlib>
#include <cstring>

#include "common/env.h"
#include "common/state_stream.h"
#include "console/audio/apu.h"
#include "console/audio/dsp_internal.h"

namespace {

// Short local names for the envelope states that dsp_envelope_next also uses, so both engines
// agree on their values.
enum : uint8_t { kEnvRelease = kDspEnvRelease, kEnvAttack = kDspEnvAttack };

inline int clamp16(int v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : v; }

// Addresses are masked to 64 KiB, so ram16 at $FFFF reads its high byte from $0000.
inline uint8_t ram8(const DspState* d, uint32_t a) { return d->ram[a & 0xFFFF]; }
inline uint16_t ram16(const DspState* d, uint32_t a) {
  return (uint16_t)(ram8(d, a) | (ram8(d, a + 1) << 8));
}

// Rate firing for the per-sample engine: the shared counter with its offsets, or a local count
// per voice (and one for noise) when the shared counter is switched off.
inline bool rate_fires(DspState* d, uint16_t* local, int rate) {
  // With the shared counter, firing depends only on the counter value plus the per-rate offset,
  // and the local count is left untouched. Otherwise the local count climbs to the period; for a
  // period of 3 it fires on every third call. A period of 0 never fires.
  if (d->global_counter) return dsp_rate_fires(d->global_counter_value, rate);
  uint16_t period = dsp_rate_period(rate);
  if (!period) return false;
  if (++*local >= period) {
    *local = 0;
    return true;
  }
  return false;
}

}  // namespace

void dsp_brr_decode_block(DspState* d, int vi, bool first) {
  DspSampleEngine& se = d->se;
  DspVoice& v = se.voices[vi];
  // The last three samples of the previous block move to buf[0..2], so the four-tap interpolation
  // at index 15 can reach buf[18] across the block boundary.
  v.buf[0] = v.buf[16];
  v.buf[1] = v.buf[17];
  v.buf[2] = v.buf[18];
  // For a first block, the block at brr_addr is decoded as it stands. Otherwise an end block jumps
  // to its loop address, the second word of the directory entry, and an end block without the loop
  // bit also releases the voice at level 0. A plain block advances 9 bytes: one header byte and
  // eight data bytes.
  if (!first) {
    if (v.header & 1) {
      v.brr_addr = ram16(d, se.directory + v.srcn * 4u + 2);
      // This sets ENDX only when endx_at is negative; otherwise voice_sample sets it earlier, from
      // the play position.
      if (d->endx_at < 0) d->regs[0x7C] |= (uint8_t)(1 << vi);
      if (!(v.header & 2)) {
        v.env_state = kEnvRelease;
        v.env = 0;
      }
    } else {
      v.brr_addr = (uint16_t)(v.brr_addr + 9);
    }
  }
  uint8_t header = ram8(d, v.brr_addr);
  v.header = header & 3;
  v.end_pending = header & 1;
  // The header's high nibble is the shift, bits 2-3 pick the filter, and the low two bits are the
  // end and loop flags.
  int shift = header >> 4;
  int filter = (header >> 2) & 3;
  int p1 = v.prev1, p2 = v.prev2;
  for (int i = 0; i < 16; i++) {
    uint8_t byte = ram8(d, v.brr_addr + 1u + (unsigned)(i >> 1));
    // The high nibble comes first. A nibble of 9 sign-extends to -7, and with shift 4 it gives
    // (-7<<4)>>1 = -56. Shifts of 13-15 give -2048 for negative nibbles and 0 otherwise.
    int s = (i & 1) ? (byte & 15) : (byte >> 4);
    if (s >= 8) s -= 16;
    if (shift <= 12) s = (s << shift) >> 1;
    else s = s < 0 ? -2048 : 0;
    // The filters work on the two previous outputs, which carry over between blocks through prev1
    // and prev2.
    switch (filter) {
      case 1: s += p1 + ((-p1) >> 4); break;
      case 2: s += p1 * 2 + ((-p1 * 3) >> 5) - p2 + (p2 >> 4); break;
      case 3: s += p1 * 2 + ((-p1 * 13) >> 6) - p2 + ((p2 * 3) >> 4); break;
      default: break;
    }
    s = clamp16(s);
    s = (int16_t)(s << 1) >> 1;  // the hardware keeps 15 bits
    v.buf[3 + i] = (int16_t)s;
    p2 = p1;
    p1 = s;
  }
  v.prev1 = (int16_t)p1;
  v.prev2 = (int16_t)p2;
}

namespace {

// The hardware's envelope step (shared with the per-clock engine), on the per-sample engine's
// rate counters. The register file holds ADSR1, ADSR2 and GAIN as written.
void envelope_step(DspState* d, int vi) {
  DspVoice& v = d->se.voices[vi];
  // Release ignores the rates and drops the level by 8 each sample, stopping at 0, so a full level
  // of 2047 falls silent after 256 samples.
  if (v.env_state == kEnvRelease) {
    int env = v.env - 8;
    v.env = (int16_t)(env < 0 ? 0 : env);
    return;
  }
  // r[5..7] are this voice's ADSR1, ADSR2 and GAIN. The new level is applied only on a sample
  // where its rate fires, but the state and hidden level update every time.
  const uint8_t* r = &d->regs[vi * 16];
  DspEnvelopeStep st = dsp_envelope_next(v.env, &d->se.hidden_env[vi], &v.env_state, r[5], r[6], r[7]);
  if (rate_fires(d, &v.rate_counter, st.rate)) v.env = (int16_t)st.level;
}

// One voice for one sample, in the hardware's order: the output is formed with the envelope
// level of the sample before, then key-off and key-on are looked at, then the envelope steps for
// the next sample.
int voice_sample(DspState* d, int vi, int prev_output) {
  DspSampleEngine& se = d->se;
  DspVoice& v = se.voices[vi];
  // While the key-on delay counts down, the voice plays 0 and ENVX/OUTX read 0. On the last count
  // it decodes its first block and steps the envelope once.
  if (d->kon_delay[vi]) {
    v.output = 0;
    v.env = 0;
    se.hidden_env[vi] = 0;
    d->regs[vi * 16 + 8] = 0;
    d->regs[vi * 16 + 9] = 0;
    if (--d->kon_delay[vi] == 0) {
      v.position = 0;
      dsp_brr_decode_block(d, vi, true);
      envelope_step(d, vi);  // the level the first audible sample plays at
    }
    return 0;
  }
  int step = v.pitch;
  // Voice 0 is never modulated. Otherwise the previous voice's output scales the step: an output
  // of 0 keeps the pitch, and 16384 doubles it to ((1024+1024)*pitch)>>10. The result is clamped
  // to 0-$3FFF.
  if (vi > 0 && v.pmon) {
    step = (((prev_output >> 4) + 1024) * (int)v.pitch) >> 10;
    if (step > 0x3FFF) step = 0x3FFF;
    if (step < 0) step = 0;
  }
  // One block spans 16 samples at 4,096 each, which is 65,536. Since a step is at most $3FFF, at
  // most one new block is decoded per sample.
  if (v.position + step > 65535) dsp_brr_decode_block(d, vi, false);
  v.position = (uint16_t)(v.position + step);
  // With endx_at set (4 by default), ENDX rises once the play position within an end block reaches
  // that sample index.
  if (d->endx_at >= 0 && (v.header & 1) && (v.position >> 12) >= d->endx_at) d->regs[0x7C] |= (uint8_t)(1 << vi);

  int sample;
  if (v.noise) {
    sample = (int16_t)(se.noise << 1) >> 1;
  } else {
    // idx (0-15) picks four consecutive buffered samples, and p, the 8-bit fraction, picks the
    // Gaussian coefficients for them.
    int idx = v.position >> 12;
    int p = (v.position >> 4) & 0xFF;
    const int16_t* g = kDspGauss;
    const int16_t* in = &v.buf[idx];
    // The samples are kept at 15 bits, so each product >> 10 is the hardware's 16-bit product
    // >> 11; the three oldest wrap at 16 bits as the hardware's adder does.
    int out = (g[255 - p] * in[0]) >> 10;
    out += (g[511 - p] * in[1]) >> 10;
    out += (g[256 + p] * in[2]) >> 10;
    out = (int16_t)out;
    out += (g[p] * in[3]) >> 10;
    sample = clamp16(out) >> 1;
  }
  // The envelope (0-2047) scales the sample by env/2048. ENVX (reg +8) shows env>>4, which is
  // 0-127.
  int out = (sample * v.env) >> 11;
  v.output = (int16_t)out;
  d->regs[vi * 16 + 8] = (uint8_t)(v.env >> 4);
  d->regs[vi * 16 + 9] = (uint8_t)((sample * v.env) >> 18);

  // Key-off and key-on are looked at only on every other sample, as the flag toggles at the end of
  // dsp_sample_step. Key-off wins, and a pending key-on waits until key-off clears.
  if (se.every_other_sample) {
    if (v.kof) {
      v.env_state = kEnvRelease;
    } else if (v.kon_pending) {
      v.kon_pending = 0;
      v.header = 0;
      v.end_pending = 0;
      memset(v.buf, 0, sizeof(v.buf));
      v.prev1 = v.prev2 = 0;
      // Key-on starts from the first word of the voice's directory entry, at directory + srcn*4.
      v.brr_addr = ram16(d, se.directory + v.srcn * 4u);
      v.env = 0;
      se.hidden_env[vi] = 0;
      v.env_state = kEnvAttack;
      v.rate_counter = 0;
      // With a delay, ENDX is cleared and the sample returns before the envelope step; the delay
      // branch above does the first decode.
      if (d->kon_delay_setting > 0) {
        d->kon_delay[vi] = d->kon_delay_setting;
        d->regs[0x7C] &= (uint8_t)~(1 << vi);
        return out;
      }
      v.position = 0;
      dsp_brr_decode_block(d, vi, true);
    }
  }
  // The FLG reset bit, set by dsp_reset, holds every voice released at level 0.
  if (se.reset) {
    v.env_state = kEnvRelease;
    v.env = 0;
  }
  envelope_step(d, vi);
  return out;
}

}  // namespace

void dsp_ring_put(DspState* d, int left, int right) {
  // While suppressed, nothing is stored and nothing is reported to the statistics.
  if (d->output_suppressed) return;
  uint32_t waiting = d->written - d->read;
  // written - read counts the frames waiting, even after the counters wrap. A full ring drops the
  // new frame rather than overwrite an unread one; the statistics still see it, flagged as
  // dropped.
  bool dropped = waiting >= kDspRingFrames;
  if (!dropped) {
    int16_t* slot = d->ring[d->written & (kDspRingFrames - 1)];
    slot[0] = (int16_t)left;
    slot[1] = (int16_t)right;
    d->written++;
    waiting++;
  }
  if (g_apu_hooks.stats_produce) g_apu_hooks.stats_produce((int16_t)left, (int16_t)right, dropped, waiting);
}

namespace {
DspShadowHooks g_shadow_hooks;
}

void dsp_set_shadow_hooks(const DspShadowHooks* hooks) {
  // A null pointer clears all the hooks.
  if (hooks) g_shadow_hooks = *hooks;
  else memset(&g_shadow_hooks, 0, sizeof(g_shadow_hooks));
}

bool dsp_per_clock_enabled() {
  const char* v = env_get("QUARTZLINE_DSP_PER_CLOCK");
  // On unless the variable begins with '0'.
  return !(v && v[0] == '0');
}

DspState* dsp_create(uint8_t* ram) {
  DspState* d = (DspState*)calloc(1, sizeof(DspState));
  d->ram = ram;
  d->per_clock = dsp_per_clock_enabled() ? 1 : 0;
  const char* gc = env_get("QUARTZLINE_DSP_GLOBAL_COUNTER");
  d->global_counter = (gc && gc[0] == '0') ? 0 : 1;
  d->endx_at = (int32_t)env_int("QUARTZLINE_DSP_ENDX_AT", 4);
  long long kd = env_int("QUARTZLINE_DSP_KON_DELAY", 5);
  // The delay is clamped to 0-255, so -3 becomes 0 and 300 becomes 255.
  d->kon_delay_setting = (uint8_t)(kd < 0 ? 0 : kd > 255 ? 255 : kd);
  state_stream_register_dsp_block(&d->clock);
  // The shadow mixer is made before dsp_reset and survives it, as do the settings read above.
  if (g_shadow_hooks.create) d->shadow_mixer = g_shadow_hooks.create();
  dsp_reset(d);
  return d;
}

void dsp_destroy(DspState* dsp) {
  if (!dsp) return;
  if (dsp->shadow_mixer && g_shadow_hooks.destroy) g_shadow_hooks.destroy(dsp->shadow_mixer);
  free(dsp);
}

// Both engines start with FLG reset and mute on, echo writes off (per-clock FLG $E0) and the noise
// seed at $4000. The per-sample engine starts with ENDX at $FF, the per-clock engine with 0.
void dsp_reset(DspState* d) {
  d->output_suppressed = 0;
  memset(d->regs, 0, sizeof(d->regs));
  memset(&d->se, 0, sizeof(d->se));
  memset(d->kon_delay, 0, sizeof(d->kon_delay));
  d->global_counter_value = 0;
  DspSampleEngine& se = d->se;
  se.every_other_sample = 1;
  se.reset = 1;
  se.mute = 1;
  se.echo_write = 0;
  se.noise = 0x4000;
  se.echo_length = 1;
  se.echo_countdown = 1;
  memset(d->ring, 0, sizeof(d->ring));
  d->written = d->read = 0;
  memset(&d->clock_aux, 0, sizeof(d->clock_aux));
  memset(&d->clock, 0, sizeof(d->clock));
  d->clock.regs[0x6C] = 0xE0;
  d->clock.every_other_sample = 1;
  d->clock.noise = 0x4000;
  d->regs[0x7C] = d->per_clock ? 0 : 0xFF;
}

// reg&15 selects the voice field and reg>>4 the voice; columns C, D and F hold the global
// registers, indexed by the high nibble. The raw value is stored first, so dsp_read returns what
// was written, except for ENDX.
void dsp_write(DspState* d, int reg, uint8_t value) {
  reg &= 0x7F;
  if (g_apu_hooks.dsp_write) g_apu_hooks.dsp_write(reg, value);
  d->regs[reg] = value;
  DspSampleEngine& se = d->se;
  int vi = reg >> 4;
  DspVoice& v = se.voices[vi];
  switch (reg & 15) {
    case 0: v.vol_l = (int8_t)value; break;
    case 1: v.vol_r = (int8_t)value; break;
    case 2: v.pitch = (uint16_t)((v.pitch & 0x3F00) | value); break;
    // Pitch keeps 14 bits: writing $FF to the high byte sets $3F00.
    case 3: v.pitch = (uint16_t)((v.pitch & 0xFF) | ((value & 0x3F) << 8)); break;
    case 4: v.srcn = value; break;
    case 5:
      // A rate index of (value&15)*2+1 makes $0F give attack rate 31. A sustain field of 7 gives
      // the boundary 2048.
      v.attack_rate = (uint8_t)((value & 15) * 2 + 1);
      v.decay_rate = (uint8_t)(((value >> 4) & 7) * 2 + 16);
      v.adsr_on = value >> 7;
      break;
    case 6:
      v.sustain_rate = value & 31;
      v.sustain_boundary = (uint16_t)(((value >> 5) + 1) * 256);
      break;
    case 7:
      if (value & 0x80) {
        v.gain_direct = 0;
        v.gain_mode = (value >> 5) & 3;
        v.gain_rate = value & 31;
      } else {
        v.gain_direct = 1;
        // Direct GAIN: $7F gives level 2032.
        v.gain_level = (int16_t)((value & 0x7F) * 16);
      }
      break;
    case 0xC:
      switch (vi) {
        case 0: se.mvol_l = (int8_t)value; break;
        case 1: se.mvol_r = (int8_t)value; break;
        case 2: se.evol_l = (int8_t)value; break;
        case 3: se.evol_r = (int8_t)value; break;
        case 4:
          for (int i = 0; i < 8; i++)
            if (value & (1 << i)) se.voices[i].kon_pending = 1;
          break;
        case 5:
          for (int i = 0; i < 8; i++) se.voices[i].kof = (value >> i) & 1;
          break;
        case 6:
          se.reset = value >> 7;
          se.mute = (value >> 6) & 1;
          se.echo_write = !(value & 0x20);
          se.noise_rate = value & 31;
          break;
        // Any write to ENDX clears it, whatever the value.
        case 7: d->regs[0x7C] = 0; break;
      }
      break;
    case 0xD:
      switch (vi) {
        case 0: se.efb = (int8_t)value; break;
        case 2:
          for (int i = 0; i < 8; i++) se.voices[i].pmon = (value >> i) & 1;
          break;
        case 3:
          for (int i = 0; i < 8; i++) se.voices[i].noise = (value >> i) & 1;
          break;
        case 4:
          for (int i = 0; i < 8; i++) se.voices[i].echo = (value >> i) & 1;
          break;
        case 5: se.directory = (uint16_t)(value << 8); break;
        case 6: se.echo_start = (uint16_t)(value << 8); break;
        // Each EDL unit is 512 four-byte positions (2 KiB); 0 gives a single position.
        case 7: se.echo_length = (uint16_t)((value & 15) ? (value & 15) * 512 : 1); break;
      }
      break;
    case 0xF: se.fir[vi] = (int8_t)value; break;
    default: break;
  }
  if (d->per_clock) dsp_clock_register_written(d, reg, value);
}

void dsp_sample_step(DspState* d) {
  DspSampleEngine& se = d->se;
  // Noise steps before the voices run, on the counter value the previous sample left.
  if (rate_fires(d, &se.noise_counter, se.noise_rate)) {
    int bit = (se.noise ^ (se.noise >> 1)) & 1;  // 15-bit register: new bit 14 = bit 0 XOR bit 1
    se.noise = (uint16_t)((se.noise >> 1) | (bit << 14));
  }
  int main_l = 0, main_r = 0, echo_l = 0, echo_r = 0;
  int prev = 0;
  for (int vi = 0; vi < 8; vi++) {
    // Each voice's output is passed on as the next voice's pitch-modulation source.
    int out = voice_sample(d, vi, prev);
    prev = out;
    DspVoice& v = se.voices[vi];
    int l = (out * v.vol_l) >> 6, r = (out * v.vol_r) >> 6;
    main_l = clamp16(main_l + l);
    main_r = clamp16(main_r + r);
    if (v.echo) {
      echo_l = clamp16(echo_l + l);
      echo_r = clamp16(echo_r + r);
    }
  }
  // The hardware keeps 16 bits of each volume product (it wraps rather than clamps), and clamps
  // only the sum of the main and echo parts.
  main_l = (int16_t)((main_l * se.mvol_l) >> 7);
  main_r = (int16_t)((main_r * se.mvol_r) >> 7);
  if (d->shadow_mixer && g_shadow_hooks.step) g_shadow_hooks.step(d->shadow_mixer, d, &main_l, &main_r);

  // Echo: read the buffer into the history, filter it, mix it in, write the feedback back.
  // As in the hardware, the echo length is taken when a pass begins at position 0.
  if (se.echo_pos == 0) se.echo_countdown = se.echo_length;
  uint32_t addr = se.echo_start + se.echo_pos * 4u;
  se.echo_hist_pos = (uint8_t)((se.echo_hist_pos + 1) & 7);
  se.echo_hist[se.echo_hist_pos][0] = (int16_t)((int16_t)ram16(d, addr) >> 1);
  se.echo_hist[se.echo_hist_pos][1] = (int16_t)((int16_t)ram16(d, addr + 2) >> 1);
  int fir[2];
  for (int ch = 0; ch < 2; ch++) {
    int sum = 0;
    for (int t = 0; t < 7; t++) sum += (se.echo_hist[(se.echo_hist_pos + 1 + t) & 7][ch] * se.fir[t]) >> 6;
    sum = (int16_t)sum;
    sum += (se.echo_hist[se.echo_hist_pos][ch] * se.fir[7]) >> 6;
    fir[ch] = clamp16(sum) & ~1;
  }
  main_l = clamp16(main_l + (int16_t)((fir[0] * se.evol_l) >> 7));
  main_r = clamp16(main_r + (int16_t)((fir[1] * se.evol_r) >> 7));
  // Feedback is the voices' echo sum plus the filtered echo times EFB, stored little-endian at the
  // same address just read.
  int fb_l = clamp16(echo_l + (int16_t)((fir[0] * se.efb) >> 7)) & ~1;
  int fb_r = clamp16(echo_r + (int16_t)((fir[1] * se.efb) >> 7)) & ~1;
  if (se.echo_write) {
    d->ram[addr & 0xFFFF] = (uint8_t)fb_l;
    d->ram[(addr + 1) & 0xFFFF] = (uint8_t)(fb_l >> 8);
    d->ram[(addr + 2) & 0xFFFF] = (uint8_t)fb_r;
    d->ram[(addr + 3) & 0xFFFF] = (uint8_t)(fb_r >> 8);
  }
  se.echo_pos++;
  // After echo_length positions the pass restarts at 0, where the length is taken again.
  if (--se.echo_countdown == 0) se.echo_pos = 0;

  // Mute comes after the echo write, so the echo buffer keeps updating while muted.
  if (se.mute) main_l = main_r = 0;
  // The counter moves on after the voices; the next sample steps the noise on its new value
  // before its voices run, as the hardware does a few clocks before its first voice.
  if (--d->global_counter_value < 0) d->global_counter_value = 30719;
  dsp_ring_put(d, main_l, main_r);
  se.every_other_sample ^= 1;
}

uint32_t dsp_samples_available(const DspState* d) { return d->written - d->read; }

void dsp_consume_samples(DspState* d, uint32_t n) {
  uint32_t waiting = d->written - d->read;
  // Taking more than is waiting takes only what is there, and the statistics hear only of a
  // nonzero take.
  uint32_t take = n < waiting ? n : waiting;
  d->read += take;
  if (take && g_apu_hooks.stats_consume) g_apu_hooks.stats_consume(take, waiting - take);
}

void dsp_peek_sample(const DspState* d, uint32_t offset, int16_t* left, int16_t* right) {
  // offset counts from the oldest unread frame.
  const int16_t* slot = d->ring[(d->read + offset) & (kDspRingFrames - 1)];
  *left = slot[0];
  *right = slot[1];
}

uint32_t dsp_write_count(const DspState* d) { return d ? d->written : 0; }

void dsp_set_write_count(DspState* d, uint32_t n) {
  if (!d) return;
  // The signed difference treats an n behind read as empty. With read=100, n=90 gives 100, and
  // n=9300 is cut to 8292.
  d->written = (int32_t)(n - d->read) < 0 ? d->read : n;
  // Never leave more frames waiting than the ring holds.
  if (d->written - d->read > kDspRingFrames) d->written = d->read + kDspRingFrames;
}

void dsp_capture_output(const DspState* d, uint8_t* copy) {
  if (!d || !copy) return;
  // The layout is the ring, then written, then read, 4 bytes each, which is kDspOutputCopySize.
  memcpy(copy, d->ring, sizeof(d->ring));
  memcpy(copy + sizeof(d->ring), &d->written, 4);
  memcpy(copy + sizeof(d->ring) + 4, &d->read, 4);
}

void dsp_restore_output(DspState* d, const uint8_t* copy) {
  if (!d || !copy) return;
  memcpy(d->ring, copy, sizeof(d->ring));
  memcpy(&d->written, copy + sizeof(d->ring), 4);
  memcpy(&d->read, copy + sizeof(d->ring) + 4, 4);
}

void dsp_state(DspState* d, StateStream* s) {
  // This block runs from regs to the end of DspState (register file, per-sample engine, ring,
  // counters). The transfers must keep this order for saving and loading to agree.
  s->transfer(s, d->regs, sizeof(DspState) - offsetof(DspState, regs));
  s->transfer(s, d->kon_delay, sizeof(d->kon_delay));
  s->transfer(s, &d->global_counter_value, 4);
  s->transfer(s, &d->clock_aux, sizeof(d->clock_aux));
  s->transfer(s, &d->clock, sizeof(d->clock));
  if (state_stream_reading(s) && s->kind != kStateStreamDry) {
    // Indices the engines use to address their arrays stay in range whatever was loaded.
    d->clock.clock &= 31;
    d->clock.echo_hist_pos &= 7;
    for (auto& v : d->clock.voices) {
      if (v.buf_pos != 0 && v.buf_pos != 4 && v.buf_pos != 8) v.buf_pos = 0;
      v.interp_pos &= 0x7FFF;  // the engine never lets it pass $7FFF
    }
    d->se.echo_hist_pos &= 7;
    if (d->written - d->read > kDspRingFrames) d->written = d->read + kDspRingFrames;
  }
}
