// The DSP-1's state chunk: 716 bytes written field by field in little-endian order, so a state
// moves between hosts. A load parses the whole chunk into a scratch copy and applies nothing
// unless every field is one the chip can hold.
#include <cstring>
#include <initializer_list>

#include "common/state_stream.h"
#include "console/coprocessors/dsp1.h"

namespace {

struct Cursor {
  uint8_t* p;
  bool out;
  void u8(uint8_t& v) {
    if (out) *p = v;
    else v = *p;
    p++;
  }
  void u16(uint16_t& v) {
    if (out) {
      p[0] = (uint8_t)v;
      p[1] = (uint8_t)(v >> 8);
    } else {
      v = (uint16_t)(p[0] | p[1] << 8);
    }
    p += 2;
  }
  void u32(uint32_t& v) {
    uint16_t lo = (uint16_t)v, hi = (uint16_t)(v >> 16);
    u16(lo);
    u16(hi);
    v = lo | (uint32_t)hi << 16;
  }
  void u64(uint64_t& v) {
    uint32_t lo = (uint32_t)v, hi = (uint32_t)(v >> 32);
    u32(lo);
    u32(hi);
    v = lo | (uint64_t)hi << 32;
  }
  void flags(Dsp1Flags& f) {
    u8(f.ov0);
    u8(f.ov1);
    u8(f.z);
    u8(f.c);
    u8(f.s0);
    u8(f.s1);
  }
};

// The one field list: packs the record into the chunk or the chunk into the record.
void walk(Dsp1State* d, uint8_t* chunk, bool out) {
  Cursor c{chunk, out};
  for (uint16_t& w : d->ram) c.u16(w);
  for (uint16_t& w : d->stack) c.u16(w);
  c.u16(d->pc);
  c.u16(d->rp);
  c.u16(d->dp);
  c.u8(d->sp);
  uint8_t pad = 0;
  c.u8(pad);
  for (uint16_t* r : {&d->si, &d->so, &d->k, &d->l, &d->m, &d->n, &d->a, &d->b, &d->tr, &d->trb, &d->dr}) c.u16(*r);
  for (uint8_t& bit : d->sr) c.u8(bit);
  c.u8(d->si_ack);
  c.u8(d->so_ack);
  pad = 0;
  c.u8(pad);
  c.flags(d->fa);
  c.flags(d->fb);
  uint64_t budget = (uint64_t)d->budget;
  c.u64(budget);
  d->budget = (int64_t)budget;
  c.u32(d->remainder);
  for (uint8_t& b : d->reserved) c.u8(b);
}

bool flags_valid(const Dsp1Flags& f) { return (f.ov0 | f.ov1 | f.z | f.c | f.s0 | f.s1) <= 1; }

// Between catch-ups the budget is spent to zero; a saved one above a second of work, a
// remainder beyond the divisor or a register beyond its width comes from a damaged file.
bool chunk_valid(const Dsp1State& t) {
  if (t.pc > 0x7FF || t.rp > 0x3FF || t.dp > 0xFF || t.sp > 15) return false;
  for (uint8_t bit : t.sr)
    if (bit > 1) return false;
  if (t.si_ack > 1 || t.so_ack > 1 || !flags_valid(t.fa) || !flags_valid(t.fb)) return false;
  if (t.budget < 0 || t.budget > (int64_t)kDsp1Hz || t.remainder >= kDsp1MasterHz) return false;
  return true;
}

}  // namespace

void dsp1_state(Dsp1State* d, StateStream* s) {
  if (!d || !s) return;
  uint8_t chunk[kDsp1StateSize];
  static_assert(512 + 76 + 12 + 12 + 104 == kDsp1StateSize, "chunk layout");
  if (state_stream_writing(s)) {
    walk(d, chunk, true);
    s->transfer(s, chunk, sizeof chunk);
    return;
  }
  // A dry pass moves nothing into the buffer: look at the bytes ahead so the check still runs.
  const bool dry = s->kind == kStateStreamDry;
  const bool seen = !dry || (s->peek && s->peek(s, 0, chunk, sizeof chunk));
  s->transfer(s, chunk, sizeof chunk);
  if (s->failed || !seen) return;
  // The scratch copy holds only the chunk's fields; the big ROM arrays are not copied.
  Dsp1State* scratch = dsp1_create();
  if (!scratch) {
    state_stream_fail(s);
    return;
  }
  walk(scratch, chunk, false);
  if (!chunk_valid(*scratch)) {
    dsp1_free(scratch);
    state_stream_fail(s);
    return;
  }
  if (!dry) {
    walk(d, chunk, false);
    // The built-in arithmetic mode does not exist in this build: its block stays zero.
    memset(d->reserved, 0, sizeof d->reserved);
  }
  dsp1_free(scratch);
}

void dsp1_state_clock(Dsp1State* d, StateStream* s) {
  if (!d || !s) return;
  uint8_t b[8];
  for (int i = 0; i < 8; i++) b[i] = (uint8_t)(d->clock >> (8 * i));
  s->transfer(s, b, 8);
  if (state_stream_reading(s) && !s->failed && s->kind != kStateStreamDry) {
    uint64_t v = 0;
    for (int i = 0; i < 8; i++) v |= (uint64_t)b[i] << (8 * i);
    d->clock = v;
  }
}
