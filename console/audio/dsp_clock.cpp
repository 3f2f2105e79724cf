// The per-clock S-DSP engine: the hardware's 32-clock schedule, one clock per sound-unit tick.
// Each voice's work for one sample is spread over nine steps at fixed clocks, so register and
// RAM changes made by the SPC700 take effect exactly when the hardware would see them.
#include <cstring>

#include "console/audio/dsp.h"
#include "console/audio/dsp_internal.h"

namespace {

enum : uint8_t { kEnvRelease = kDspEnvRelease, kEnvAttack = kDspEnvAttack };

enum : int {
  kRegFlg = 0x6C, kRegEndx = 0x7C, kRegKon = 0x4C, kRegKof = 0x5C, kRegPmon = 0x2D, kRegNon = 0x3D,
  kRegEon = 0x4D, kRegDir = 0x5D, kRegEsa = 0x6D, kRegEdl = 0x7D, kRegEfb = 0x0D, kRegMvolL = 0x0C,
  kRegEvolL = 0x2C, kRegFir = 0x0F,
};

inline int clamp16(int v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : v; }

struct Ctx {
  DspState* d;
  DspClockEngine* m;
  uint8_t* ram;
};

inline uint8_t* vreg(DspClockEngine* m, int v) { return &m->regs[v * 16]; }

inline bool counter_fires(DspClockEngine* m, int rate) { return dsp_rate_fires(m->counter, rate); }

// Publishes an engine-written register into the file the SPC700 reads.
inline void publish(Ctx& c, int reg, uint8_t value) {
  c.m->regs[reg] = value;
  c.d->regs[reg] = value;
}

__attribute__((noinline)) void decode_brr(Ctx c, DspClockVoice* v) {
  DspClockEngine* m = c.m;
  int nybbles = m->t_brr_byte * 0x100 + c.ram[(uint16_t)(v->brr_addr + v->brr_offset + 1)];
  int header = m->t_brr_header;
  int pos = v->buf_pos;
  v->buf_pos = (uint8_t)(pos + 4 >= 12 ? 0 : pos + 4);
  int shift = header >> 4;
  int filter = header & 0x0C;
  for (int k = 0; k < 4; k++, nybbles <<= 4) {
    int s = (int16_t)nybbles >> 12;
    s = (s << shift) >> 1;
    if (shift >= 0xD) s = s < 0 ? -0x800 : 0;
    int i1 = pos + k - 1;
    if (i1 < 0) i1 += 12;
    int i2 = pos + k - 2;
    if (i2 < 0) i2 += 12;
    int p1 = v->buf[i1];
    int p2 = v->buf[i2] >> 1;
    if (filter >= 8) {
      s += p1;
      s -= p2;
      if (filter == 8) {
        s += p2 >> 4;
        s += (p1 * -3) >> 6;
      } else {
        s += (p1 * -13) >> 7;
        s += (p2 * 3) >> 4;
      }
    } else if (filter) {
      s += p1 >> 1;
      s += (-p1) >> 5;
    }
    s = clamp16(s);
    v->buf[pos + k] = (int16_t)(s * 2);
  }
}

struct InterpRing {
  uint8_t at[24][4];
  constexpr InterpRing() : at() {
    for (int b = 0; b < 24; b++)
      for (int k = 0; k < 4; k++) at[b][k] = (uint8_t)((b + k) % 12);
  }
};
constexpr InterpRing kInterpRingTable;
constexpr const uint8_t (&kInterpRing)[24][4] = kInterpRingTable.at;

__attribute__((always_inline)) inline int interpolate(const DspClockVoice* v) {
  int offset = (v->interp_pos >> 4) & 0xFF;
  const int16_t* g = kDspGauss;
  int base = (v->interp_pos >> 12) + v->buf_pos;
  // The four ring positions from base, wrapped at 12 (base + 3 stays below 24).
  const uint8_t* at = kInterpRing[base];
  int out = (g[255 - offset] * v->buf[at[0]]) >> 11;
  out += (g[511 - offset] * v->buf[at[1]]) >> 11;
  out += (g[256 + offset] * v->buf[at[2]]) >> 11;
  out = (int16_t)out;
  out += (g[offset] * v->buf[at[3]]) >> 11;
  return clamp16(out) & ~1;
}

__attribute__((always_inline)) inline void run_envelope(Ctx& c, DspClockVoice* v, int vi) {
  DspClockEngine* m = c.m;
  if (v->env_mode == kEnvRelease) {
    int env = v->env - 8;
    v->env = (int16_t)(env < 0 ? 0 : env);
    return;
  }
  // ADSR1 as latched at step 2; ADSR2 and GAIN as they stand now.
  DspEnvelopeStep st = dsp_envelope_next(v->env, &v->hidden_env, &v->env_mode, m->t_adsr0, vreg(m, vi)[6], vreg(m, vi)[7]);
  if (counter_fires(m, st.rate)) v->env = (int16_t)st.level;
}

inline void voice_output(Ctx& c, DspClockVoice* v, int vi, int ch) {
  DspClockEngine* m = c.m;
  int amp = (m->t_output * (int8_t)vreg(m, vi)[ch]) >> 7;
  m->t_main_out[ch] = clamp16(m->t_main_out[ch] + amp);
  if (m->t_eon & (1 << vi)) m->t_echo_out[ch] = clamp16(m->t_echo_out[ch] + amp);
  (void)v;
}

inline void v1(Ctx& c, int vi) {
  DspClockEngine* m = c.m;
  m->t_dir_addr = (uint16_t)(m->t_dir * 0x100 + m->t_srcn * 4);
  m->t_srcn = vreg(m, vi)[4];
}
inline void v2(Ctx& c, int vi) {
  DspClockEngine* m = c.m;
  DspClockVoice* v = &m->voices[vi];
  uint16_t entry = m->t_dir_addr;
  if (!v->kon_delay) entry = (uint16_t)(entry + 2);
  m->t_brr_next_addr = (uint16_t)(c.ram[entry] | (c.ram[(uint16_t)(entry + 1)] << 8));
  m->t_adsr0 = vreg(m, vi)[5];
  m->t_pitch = vreg(m, vi)[2];
}
inline void v3a(Ctx& c, int vi) {
  DspClockEngine* m = c.m;
  m->t_pitch = (uint16_t)(m->t_pitch + ((vreg(m, vi)[3] & 0x3F) << 8));
}
inline void v3b(Ctx& c, int vi) {
  DspClockEngine* m = c.m;
  DspClockVoice* v = &m->voices[vi];
  m->t_brr_byte = c.ram[(uint16_t)(v->brr_addr + v->brr_offset)];
  m->t_brr_header = c.ram[v->brr_addr];
}
// Silent: the sample (or the rest of it) runs with every voice released at level 0, not keyed
// and not keying (see sample_is_silent). Then the output and envelope steps are known without
// working them: the level stays 0, so the voice's output, its envelope read-out and everything it
// adds to the mix are 0, and pitch modulation adds 0. BRR decoding and the pitch counter go on as
// always.
template <bool Silent>
__attribute__((always_inline)) inline void v3c(Ctx& c, int vi) {
  DspClockEngine* m = c.m;
  DspClockVoice* v = &m->voices[vi];
  if constexpr (Silent) {
    m->t_output = 0;
    v->envx_out = 0;
    return;
  }
  uint8_t bit = (uint8_t)(1 << vi);
  if (m->t_pmon & bit) m->t_pitch = (uint16_t)(m->t_pitch + (((m->t_output >> 5) * m->t_pitch) >> 10));
  if (v->kon_delay) {
    if (v->kon_delay == 5) {
      v->brr_addr = m->t_brr_next_addr;
      v->brr_offset = 1;
      v->buf_pos = 0;
      m->t_brr_header = 0;
      m->kon_check = 1;
    }
    v->env = 0;
    v->hidden_env = 0;
    v->interp_pos = 0;
    if (--v->kon_delay & 3) v->interp_pos = 0x4000;
    m->t_pitch = 0;
  }
  int output = interpolate(v);
  if (m->t_non & bit) output = (int16_t)(m->noise * 2);
  m->t_output = ((output * v->env) >> 11) & ~1;
  v->envx_out = (uint8_t)(v->env >> 4);
  if ((m->regs[kRegFlg] & 0x80) || (m->t_brr_header & 3) == 1) {
    v->env_mode = kEnvRelease;
    v->env = 0;
  }
  if (m->every_other_sample) {
    if (m->t_koff & bit) v->env_mode = kEnvRelease;
    if (m->kon & bit) {
      v->kon_delay = 5;
      v->env_mode = kEnvAttack;
    }
  }
  if (!v->kon_delay) run_envelope(c, v, vi);
}
template <bool Silent>
__attribute__((always_inline)) inline void v3(Ctx& c, int vi) {
  v3a(c, vi);
  v3b(c, vi);
  v3c<Silent>(c, vi);
}
template <bool Silent>
__attribute__((always_inline)) inline void v4(Ctx& c, int vi) {
  DspClockEngine* m = c.m;
  DspClockVoice* v = &m->voices[vi];
  m->t_looped = 0;
  if (v->interp_pos >= 0x4000) {
    decode_brr(c, v);
    v->brr_offset = (uint8_t)(v->brr_offset + 2);
    if (v->brr_offset >= 9) {
      v->brr_addr = (uint16_t)(v->brr_addr + 9);
      if (m->t_brr_header & 1) {
        v->brr_addr = m->t_brr_next_addr;
        m->t_looped = (uint8_t)(1 << vi);
      }
      v->brr_offset = 1;
    }
  }
  int pos = (v->interp_pos & 0x3FFF) + m->t_pitch;
  v->interp_pos = (uint16_t)(pos > 0x7FFF ? 0x7FFF : pos);
  if constexpr (!Silent) voice_output(c, v, vi, 0);
}
template <bool Silent>
inline void v5(Ctx& c, int vi) {
  DspClockEngine* m = c.m;
  DspClockVoice* v = &m->voices[vi];
  if constexpr (!Silent) voice_output(c, v, vi, 1);
  int endx = m->regs[kRegEndx] | m->t_looped;
  if (v->kon_delay == 5) endx &= ~(1 << vi);
  m->endx_buf = (uint8_t)endx;
}
inline void v6(Ctx& c, int) { c.m->outx_buf = (uint8_t)(c.m->t_output >> 8); }
inline void v7(Ctx& c, int vi) {
  DspClockEngine* m = c.m;
  publish(c, kRegEndx, m->endx_buf);
  m->envx_buf = m->voices[vi].envx_out;
}
inline void v8(Ctx& c, int vi) { publish(c, vi * 16 + 9, c.m->outx_buf); }
inline void v9(Ctx& c, int vi) { publish(c, vi * 16 + 8, c.m->envx_buf); }

inline int calc_fir(DspClockEngine* m, int i, int ch) {
  int h = m->echo_hist[(m->echo_hist_pos + i + 1) & 7][ch];
  return (h * (int8_t)m->regs[kRegFir + i * 0x10]) >> 6;
}

inline void echo_read(Ctx& c, int ch) {
  DspClockEngine* m = c.m;
  uint16_t a = (uint16_t)(m->t_echo_ptr + ch * 2);
  int s = (int16_t)(c.ram[a] | (c.ram[(uint16_t)(a + 1)] << 8));
  m->echo_hist[m->echo_hist_pos][ch] = (int16_t)(s >> 1);
}

inline void echo_write(Ctx& c, int ch) {
  DspClockEngine* m = c.m;
  if (!(m->t_echo_enabled & 0x20)) {
    uint16_t a = (uint16_t)(m->t_echo_ptr + ch * 2);
    c.ram[a] = (uint8_t)m->t_echo_out[ch];
    c.ram[(uint16_t)(a + 1)] = (uint8_t)(m->t_echo_out[ch] >> 8);
  }
  m->t_echo_out[ch] = 0;
}

inline int echo_output(DspClockEngine* m, int ch) {
  int out = (int16_t)((m->t_main_out[ch] * (int8_t)m->regs[kRegMvolL + ch * 0x10]) >> 7) +
            (int16_t)((m->t_echo_in[ch] * (int8_t)m->regs[kRegEvolL + ch * 0x10]) >> 7);
  return clamp16(out);
}

// The history moves on by one entry and takes the left sample at the echo position.
__attribute__((always_inline)) inline void echo_next_entry(Ctx& c) {
  DspClockEngine* m = c.m;
  m->echo_hist_pos = (uint8_t)((m->echo_hist_pos + 1) & 7);
  m->t_echo_ptr = (uint16_t)(m->t_esa * 0x100 + m->echo_offset);
  echo_read(c, 0);
}
__attribute__((always_inline)) inline void echo_22(Ctx& c) {
  DspClockEngine* m = c.m;
  echo_next_entry(c);
  // The newest entry is both tap 7 and, through the ring, the one after tap 6.
  m->t_echo_in[0] = calc_fir(m, 0, 0);
  m->t_echo_in[1] = calc_fir(m, 0, 1);
}
__attribute__((always_inline)) inline void echo_23(Ctx& c) {
  DspClockEngine* m = c.m;
  int l = calc_fir(m, 1, 0) + calc_fir(m, 2, 0);
  int r = calc_fir(m, 1, 1) + calc_fir(m, 2, 1);
  m->t_echo_in[0] += l;
  m->t_echo_in[1] += r;
  echo_read(c, 1);
}
__attribute__((always_inline)) inline void echo_24(Ctx& c) {
  DspClockEngine* m = c.m;
  m->t_echo_in[0] += calc_fir(m, 3, 0) + calc_fir(m, 4, 0) + calc_fir(m, 5, 0);
  m->t_echo_in[1] += calc_fir(m, 3, 1) + calc_fir(m, 4, 1) + calc_fir(m, 5, 1);
}
__attribute__((always_inline)) inline void echo_25(Ctx& c) {
  DspClockEngine* m = c.m;
  int l = (int16_t)(m->t_echo_in[0] + calc_fir(m, 6, 0));
  int r = (int16_t)(m->t_echo_in[1] + calc_fir(m, 6, 1));
  l += (int16_t)calc_fir(m, 7, 0);
  r += (int16_t)calc_fir(m, 7, 1);
  m->t_echo_in[0] = clamp16(l) & ~1;
  m->t_echo_in[1] = clamp16(r) & ~1;
}
__attribute__((always_inline)) inline void echo_26(Ctx& c) {
  DspClockEngine* m = c.m;
  m->t_main_out[0] = echo_output(m, 0);
  int l = m->t_echo_out[0] + (int16_t)((m->t_echo_in[0] * (int8_t)m->regs[kRegEfb]) >> 7);
  int r = m->t_echo_out[1] + (int16_t)((m->t_echo_in[1] * (int8_t)m->regs[kRegEfb]) >> 7);
  m->t_echo_out[0] = clamp16(l) & ~1;
  m->t_echo_out[1] = clamp16(r) & ~1;
}
__attribute__((always_inline)) inline void echo_27(Ctx& c) {
  DspClockEngine* m = c.m;
  int l = m->t_main_out[0];
  int r = echo_output(m, 1);
  m->t_main_out[0] = 0;
  m->t_main_out[1] = 0;
  if (m->regs[kRegFlg] & 0x40) l = r = 0;
  dsp_ring_put(c.d, l, r);
}
// The echo start is latched for the next sample and the position moves on; the length is
// taken when a pass begins at position 0.
__attribute__((always_inline)) inline void echo_next_position(Ctx& c) {
  DspClockEngine* m = c.m;
  m->t_esa = m->regs[kRegEsa];
  if (!m->echo_offset) m->echo_length = (uint16_t)((m->regs[kRegEdl] & 0x0F) * 0x800);
  m->echo_offset = (uint16_t)(m->echo_offset + 4);
  if (m->echo_offset >= m->echo_length) m->echo_offset = 0;
}
// The left echo write takes FLG's echo-write bit as clock 28 read it; FLG is read again here for
// the right one at clock 30.
__attribute__((always_inline)) inline void echo_29(Ctx& c) {
  echo_next_position(c);
  echo_write(c, 0);
  c.m->t_echo_enabled = c.m->regs[kRegFlg];
}

__attribute__((always_inline)) inline void misc_27(Ctx& c) { c.m->t_pmon = c.m->regs[kRegPmon] & 0xFE; }
__attribute__((always_inline)) inline void misc_28(Ctx& c) {
  DspClockEngine* m = c.m;
  m->t_non = m->regs[kRegNon];
  m->t_eon = m->regs[kRegEon];
  m->t_dir = m->regs[kRegDir];
  m->t_echo_enabled = m->regs[kRegFlg];
}
__attribute__((always_inline)) inline void misc_29(Ctx& c) {
  DspClockEngine* m = c.m;
  m->every_other_sample ^= 1;
  if (m->every_other_sample) m->new_kon &= (uint8_t)~m->kon;
}
__attribute__((always_inline)) inline void misc_30(Ctx& c) {
  DspClockEngine* m = c.m;
  if (m->every_other_sample) {
    m->kon = m->new_kon;
    m->t_koff = m->regs[kRegKof];
  }
  if (--m->counter < 0) m->counter = 30719;
  if (counter_fires(m, m->regs[kRegFlg] & 0x1F)) {
    int feedback = (m->noise << 13) ^ (m->noise << 14);
    m->noise = (uint16_t)((feedback & 0x4000) ^ (m->noise >> 1));
  }
}

}  // namespace

void dsp_clock_register_written(DspState* d, int reg, uint8_t value) {
  DspClockEngine* m = &d->clock;
  m->regs[reg] = value;
  switch (reg & 0x0F) {
    case 8: m->envx_buf = value; break;
    case 9: m->outx_buf = value; break;
    case 0x0C:
      if (reg == kRegKon) m->new_kon = value;
      if (reg == kRegEndx) {
        m->endx_buf = 0;
        m->regs[kRegEndx] = 0;
      }
      break;
    default: break;
  }
}

namespace {

// Runs n clocks from the engine's clock index. Consecutive clocks fall through from one case to
// the next, so a run of clocks costs one dispatch rather than one per clock. The unchecked form
// runs exactly one whole sample from clock 0, with no count to test between clocks.
#define QL_DSP_CLOCK_DONE(next)       \
  if (Checked && --n == 0) {          \
    m->clock = (next);                \
    return;                           \
  }
template <bool Checked, bool Silent = false>
__attribute__((noinline)) void run_clocks(Ctx& c, uint32_t n) {
  DspClockEngine* m = c.m;
  if (Checked && !n) return;
  for (;;) {
    switch (Checked ? (m->clock & 31) : 0) {
      case 0:
        v5<Silent>(c, 0); v2(c, 1);
        QL_DSP_CLOCK_DONE(1);
        [[fallthrough]];
      case 1:
        v6(c, 0); v3<Silent>(c, 1);
        QL_DSP_CLOCK_DONE(2);
        [[fallthrough]];
      case 2:
        v7(c, 0); v4<Silent>(c, 1); v1(c, 3);
        QL_DSP_CLOCK_DONE(3);
        [[fallthrough]];
      case 3:
        v8(c, 0); v5<Silent>(c, 1); v2(c, 2);
        QL_DSP_CLOCK_DONE(4);
        [[fallthrough]];
      case 4:
        v9(c, 0); v6(c, 1); v3<Silent>(c, 2);
        QL_DSP_CLOCK_DONE(5);
        [[fallthrough]];
      case 5:
        v7(c, 1); v4<Silent>(c, 2); v1(c, 4);
        QL_DSP_CLOCK_DONE(6);
        [[fallthrough]];
      case 6:
        v8(c, 1); v5<Silent>(c, 2); v2(c, 3);
        QL_DSP_CLOCK_DONE(7);
        [[fallthrough]];
      case 7:
        v9(c, 1); v6(c, 2); v3<Silent>(c, 3);
        QL_DSP_CLOCK_DONE(8);
        [[fallthrough]];
      case 8:
        v7(c, 2); v4<Silent>(c, 3); v1(c, 5);
        QL_DSP_CLOCK_DONE(9);
        [[fallthrough]];
      case 9:
        v8(c, 2); v5<Silent>(c, 3); v2(c, 4);
        QL_DSP_CLOCK_DONE(10);
        [[fallthrough]];
      case 10:
        v9(c, 2); v6(c, 3); v3<Silent>(c, 4);
        QL_DSP_CLOCK_DONE(11);
        [[fallthrough]];
      case 11:
        v7(c, 3); v4<Silent>(c, 4); v1(c, 6);
        QL_DSP_CLOCK_DONE(12);
        [[fallthrough]];
      case 12:
        v8(c, 3); v5<Silent>(c, 4); v2(c, 5);
        QL_DSP_CLOCK_DONE(13);
        [[fallthrough]];
      case 13:
        v9(c, 3); v6(c, 4); v3<Silent>(c, 5);
        QL_DSP_CLOCK_DONE(14);
        [[fallthrough]];
      case 14:
        v7(c, 4); v4<Silent>(c, 5); v1(c, 7);
        QL_DSP_CLOCK_DONE(15);
        [[fallthrough]];
      case 15:
        v8(c, 4); v5<Silent>(c, 5); v2(c, 6);
        QL_DSP_CLOCK_DONE(16);
        [[fallthrough]];
      case 16:
        v9(c, 4); v6(c, 5); v3<Silent>(c, 6);
        QL_DSP_CLOCK_DONE(17);
        [[fallthrough]];
      case 17:
        v1(c, 0); v7(c, 5); v4<Silent>(c, 6);
        QL_DSP_CLOCK_DONE(18);
        [[fallthrough]];
      case 18:
        v8(c, 5); v5<Silent>(c, 6); v2(c, 7);
        QL_DSP_CLOCK_DONE(19);
        [[fallthrough]];
      case 19:
        v9(c, 5); v6(c, 6); v3<Silent>(c, 7);
        QL_DSP_CLOCK_DONE(20);
        [[fallthrough]];
      case 20:
        v1(c, 1); v7(c, 6); v4<Silent>(c, 7);
        QL_DSP_CLOCK_DONE(21);
        [[fallthrough]];
      case 21:
        v8(c, 6); v5<Silent>(c, 7); v2(c, 0);
        QL_DSP_CLOCK_DONE(22);
        [[fallthrough]];
      case 22:
        v3a(c, 0); v9(c, 6); v6(c, 7); echo_22(c);
        QL_DSP_CLOCK_DONE(23);
        [[fallthrough]];
      case 23:
        v7(c, 7); echo_23(c);
        QL_DSP_CLOCK_DONE(24);
        [[fallthrough]];
      case 24:
        v8(c, 7); echo_24(c);
        QL_DSP_CLOCK_DONE(25);
        [[fallthrough]];
      case 25:
        v3b(c, 0); v9(c, 7); echo_25(c);
        QL_DSP_CLOCK_DONE(26);
        [[fallthrough]];
      case 26:
        echo_26(c);
        QL_DSP_CLOCK_DONE(27);
        [[fallthrough]];
      case 27:
        misc_27(c);
        echo_27(c);
        QL_DSP_CLOCK_DONE(28);
        [[fallthrough]];
      case 28:
        misc_28(c);
        QL_DSP_CLOCK_DONE(29);
        [[fallthrough]];
      case 29:
        misc_29(c);
        echo_29(c);
        QL_DSP_CLOCK_DONE(30);
        [[fallthrough]];
      case 30:
        misc_30(c);
        v3c<Silent>(c, 0);
        echo_write(c, 1);
        QL_DSP_CLOCK_DONE(31);
        [[fallthrough]];
      case 31:
        v4<Silent>(c, 0); v1(c, 2);
        QL_DSP_CLOCK_DONE(0);
    }
    m->clock = 0;
    if (!Checked) return;
  }
}
#undef QL_DSP_CLOCK_DONE

bool g_silent_skip = true;
uint64_t g_silent_samples = 0;
bool g_steady_skip = true;
uint64_t g_steady_samples = 0;

inline bool in_range16(int32_t v) { return v >= -32768 && v <= 32767; }

// Whether the sample about to start (clock 0), or the rest of the one under way, can run in its
// silent form: every voice released at level 0 and past any key-on, no key-on waiting (so none
// can start before the sample ends), the last voice output 0 (the next voices' pitch modulation
// and OUTX read it), and the mixing sums in range (adding a 0 then leaves them as they are; a
// loaded state could hold anything).
inline bool sample_is_silent(const DspClockEngine* m) {
  if (!g_silent_skip || m->kon || m->new_kon || m->t_output) return false;
  if (!in_range16(m->t_main_out[0]) || !in_range16(m->t_main_out[1]) || !in_range16(m->t_echo_out[0]) ||
      !in_range16(m->t_echo_out[1]))
    return false;
  int busy = 0;
  for (const DspClockVoice& v : m->voices) busy |= v.env | v.env_mode | v.kon_delay;
  return busy == 0;
}

// Whether the samples from this boundary on, while no register is written, change nothing in
// the voices: a silent sample has just run (so every voice has published ENDX, OUTX 0 and ENVX 0,
// its read-out is 0 and the mixing sums are back to 0), and no voice moves its pitch counter
// (pitch 0 and below $4000, so no BRR block is decoded, no loop is taken and ENDX gains nothing;
// the sample just run with the same registers has left it so, and voice 0's loop flag, which
// reaches ENDX at the next clock 0, clear). Each such sample then leaves the voices, and every
// register the engine publishes, as they are: only the echo unit, the shared counter and noise,
// the even/odd sample toggle and the output ring move on.
inline bool sample_is_steady(const DspClockEngine* m) {
  if (!g_steady_skip || m->t_looped || m->t_main_out[0] || m->t_main_out[1] || m->t_echo_out[0] ||
      m->t_echo_out[1] || !sample_is_silent(m))
    return false;
  int moving = 0;
  for (int vi = 0; vi < 8; vi++) {
    const uint8_t* r = &m->regs[vi * 16];
    moving |= (m->voices[vi].interp_pos & 0xC000) | r[2] | (r[3] & 0x3F);
  }
  return moving == 0;
}

// The echo, counter and toggle work of one steady sample, in the order the schedule runs it
// (clocks 22 to 30), with the voices' steps left out: in a steady sample they change only the
// engine's scratch values, which the sample that follows the run works out afresh before it
// reads them.
__attribute__((always_inline)) inline void steady_sample_echo(Ctx& c) {
  echo_22(c);
  echo_23(c);
  echo_24(c);
  echo_25(c);
  echo_26(c);
  misc_27(c);
  echo_27(c);
  misc_28(c);
  misc_29(c);
  echo_29(c);
  misc_30(c);
  echo_write(c, 1);
}

// The same sample when the echo can neither write sound RAM (FLG bit 5) nor reach the output
// (muted, both echo volumes 0, or every filter tap 0): the filter's sums then feed nothing that
// outlives the sample, so only the history reads, the echo position and the silent frame remain.
// The register latches of clocks 27 and 28 already hold what they would take: the first sample
// of the run took them from the same registers. Without `Read` the history entry is not read:
// for a sample whose entry a later one of the run overwrites (the history keeps eight).
template <bool Read>
__attribute__((always_inline)) inline void steady_sample_quiet(Ctx& c) {
  if constexpr (Read) {
    echo_next_entry(c);
    echo_read(c, 1);
  } else {
    c.m->echo_hist_pos = (uint8_t)((c.m->echo_hist_pos + 1) & 7);
  }
  dsp_ring_put(c.d, 0, 0);
  misc_29(c);
  echo_next_position(c);
  misc_30(c);
}

// Runs a piece of a sample (it ends at the sample's end at the latest). The silent test holds as
// well at any clock inside a sample: with no key-on waiting, every voice idle and the last voice's
// output 0, each voice step left in this sample is one of the silent form.
void run_piece(Ctx& c, uint32_t k) {
  if (sample_is_silent(c.m)) run_clocks<true, true>(c, k);
  else run_clocks<true>(c, k);
}

// Runs k steady samples (sample_is_steady held at the first; nothing written since).
void run_steady_samples(Ctx& c, uint32_t k) {
  DspClockEngine* m = c.m;
  const uint8_t* r = m->regs;
  bool fir_zero = true;
  for (int i = 0; i < 8; i++) fir_zero &= r[kRegFir + i * 0x10] == 0;
  const bool echo_unheard = (r[kRegFlg] & 0x40) || fir_zero || (!r[kRegEvolL] && !r[kRegEvolL + 0x10]);
  const bool quiet = (r[kRegFlg] & 0x20) && echo_unheard;
  if (quiet) {
    uint32_t i = 0;
    for (; i + 8 < k; i++) steady_sample_quiet<false>(c);
    for (; i < k; i++) steady_sample_quiet<true>(c);
  } else {
    for (uint32_t i = 0; i < k; i++) steady_sample_echo(c);
  }
  g_steady_samples += k;
}

// Runs n clocks: up to the next sample boundary with the count checked, then whole samples
// straight through (silent ones in their silent form; of a run of steady ones all but the first,
// which publishes the voices' registers and takes the register latches, and the last, which
// leaves the engine's scratch values as the schedule does, in the steady form), then the checked
// remainder (silent pieces in the silent form too).
void run_clocks_n(Ctx& c, uint32_t n) {
  DspClockEngine* m = c.m;
  uint32_t head = (32u - (m->clock & 31u)) & 31u;
  if (head) {
    uint32_t k = n < head ? n : head;
    run_piece(c, k);
    n -= k;
  }
  for (; n >= 32; n -= 32) {
    if (sample_is_silent(m)) {
      g_silent_samples++;
      run_clocks<false, true>(c, 32);
      if (n >= 32 * 3 && sample_is_steady(m)) {
        uint32_t k = n / 32 - 2;
        run_steady_samples(c, k);
        n -= 32 * k;
      }
    } else {
      run_clocks<false>(c, 32);
    }
  }
  if (n) run_piece(c, n);
}

}  // namespace

void dsp_set_silent_skip(bool on) { g_silent_skip = on; }
uint64_t dsp_silent_samples() { return g_silent_samples; }
void dsp_set_steady_skip(bool on) { g_steady_skip = on; }
uint64_t dsp_steady_samples() { return g_steady_samples; }

void dsp_clock(DspState* d) {
  Ctx c{d, &d->clock, d->ram};
  run_piece(c, 1);
}

void dsp_clocks(DspState* d, uint32_t n) {
  Ctx c{d, &d->clock, d->ram};
  run_clocks_n(c, n);
}
