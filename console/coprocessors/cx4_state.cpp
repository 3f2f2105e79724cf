// The CX4's state chunk: 4,337 bytes written field by field in little-endian order. A load
// parses the chunk into a scratch record and applies it only when every field fits the chip.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "common/state_stream.h"
#include "console/coprocessors/cx4.h"

namespace {

// Cursor serves both directions. With out set, it copies record fields into the chunk; otherwise
// it copies chunk bytes into the fields. p advances by the field width either way, so a save and a
// load visit the same offsets.
struct Cursor {
  uint8_t* p;
  bool out;
  void raw(void* v, size_t n) {
    // Only the direction of the copy depends on out. The caller must make sure the chunk has n
    // bytes left, because raw does no bounds check.
    if (out) memcpy(p, v, n);
    else memcpy(v, p, n);
    p += n;
  }
  void u8(uint8_t& v) { raw(&v, 1); }
  // Padding writes zero bytes on a save. On a load, the pad bytes are read into a local and
  // dropped, so their content is never checked.
  void pad(int n) {
    for (int i = 0; i < n; i++) {
      uint8_t z = 0;
      u8(z);
    }
  }
  void u16(uint16_t& v) {
    // The value is split low byte first before raw. On a save, raw copies b out and the line below
    // rebuilds the same v. On a load, raw overwrites b and v is rebuilt from the chunk. For
    // example, 0x1234 is stored as 34 12 on any host.
    uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
    raw(b, 2);
    v = (uint16_t)(b[0] | b[1] << 8);
  }
  void u32(uint32_t& v) {
    uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    raw(b, 4);
    v = b[0] | b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  }
  // A 64-bit value travels as two 32-bit halves, low half first.
  void u64(uint64_t& v) {
    uint32_t lo = (uint32_t)v, hi = (uint32_t)(v >> 32);
    u32(lo);
    u32(hi);
    v = lo | (uint64_t)hi << 32;
  }
};

// The order of calls here is the chunk layout, and both save and load run through it. The field
// widths walked must add up to kCx4StateSize, since that is the size of the buffer walked over.
void walk(Cx4State* c, uint8_t* chunk, bool out) {
  Cursor k{chunk, out};
  for (auto& page : c->cache)
    for (uint16_t& w : page) k.u16(w);
  k.raw(c->ram, sizeof c->ram);
  k.u16(c->pb);
  k.u8(c->pc);
  // The five flags are stored one byte each, in this order.
  for (uint8_t* f : {&c->n, &c->z, &c->c, &c->v, &c->i}) k.u8(*f);
  k.u32(c->a);
  k.u16(c->p);
  k.pad(2);
  k.u64(c->mul);
  for (uint32_t* r : {&c->bus_data, &c->rom_data, &c->ram_data, &c->bus_address, &c->ram_address}) k.u32(*r);
  for (uint32_t& r : c->r) k.u32(r);
  k.pad(4);
  for (uint8_t* f : {&c->lock, &c->halt, &c->irq_mask, &c->rom_flag}) k.u8(*f);
  k.raw(c->vectors, sizeof c->vectors);
  for (uint8_t* f : {&c->rom_wait, &c->ram_wait, &c->suspend_enable, &c->suspend_duration, &c->cache_request, &c->page,
                     &c->page_lock[0], &c->page_lock[1]})
    k.u8(*f);
  k.u32(c->page_address[0]);
  k.u32(c->page_address[1]);
  k.u32(c->cache_base);
  k.u16(c->start_pb);
  k.u8(c->start_pc);
  k.pad(1);
  k.u8(c->dma_request);
  k.pad(3);
  k.u32(c->dma_source);
  k.u32(c->dma_target);
  k.u16(c->dma_length);
  k.pad(2);
  for (uint8_t* f : {&c->bus_active, &c->bus_reading, &c->bus_writing, &c->bus_cycles}) k.u8(*f);
  k.u32(c->bus_pending_address);
  for (uint32_t& e : c->stack) k.u32(e);
  k.u8(c->irq_line);
  // budget is signed, so it passes through an unsigned copy. That stores its two's-complement
  // bits, and a negative value comes back unchanged: -3 is stored as FD followed by seven FF
  // bytes.
  uint64_t budget = (uint64_t)c->budget;
  k.u64(budget);
  c->budget = (int64_t)budget;
  k.u32(c->remainder);
}

// A flag byte counts as valid only when it is 0 or 1.
bool bit(uint8_t v) { return v <= 1; }

// Between catch-ups the budget is at most a few cycles past zero; fields beyond their widths
// come from a damaged file.
bool valid(const Cx4State& t) {
  for (uint8_t f : {t.n, t.z, t.c, t.v, t.i, t.lock, t.halt, t.irq_mask, t.rom_flag, t.suspend_enable,
                    t.cache_request, t.page, t.page_lock[0], t.page_lock[1], t.dma_request, t.bus_active, t.bus_reading,
                    t.bus_writing, t.irq_line})
    if (!bit(f)) return false;
  // pb, p and start_pb must fit in 15 bits, and both wait counts must lie in 0..7.
  if (t.pb > 0x7FFF || t.p > 0x7FFF || t.start_pb > 0x7FFF || t.rom_wait > 7 || t.ram_wait > 7) return false;
  // Any bit of mul at position 48 or above rejects the chunk. For example, 0x1000000000000 fails.
  if (t.mul >> 48 || t.bus_cycles > 8) return false;
  for (uint32_t page : t.page_address)
    if (page > kCx4NoPage) return false;
  // The budget must lie within plus or minus kCx4Hz, and the remainder must be below the divisor
  // kCx4MasterHz.
  if (t.budget > (int64_t)kCx4Hz || t.budget < -(int64_t)kCx4Hz || t.remainder >= kCx4MasterHz) return false;
  return true;
}

}  // namespace

// Nothing happens if either pointer is null. The chunk buffer is heap-allocated, and an allocation
// failure marks the stream failed.
void cx4_state(Cx4State* c, StateStream* s) {
  if (!c || !s) return;
  uint8_t* chunk = (uint8_t*)malloc(kCx4StateSize);
  if (!chunk) {
    state_stream_fail(s);
    return;
  }
  if (state_stream_writing(s)) {
    walk(c, chunk, true);
    s->transfer(s, chunk, kCx4StateSize);
    free(chunk);
    return;
  }
  // On a dry pass the bytes are peeked so the check can still run. If the stream has no peek, or
  // the peek fails, seen is false and the chunk is skipped without being checked or failing the
  // stream.
  const bool dry = s->kind == kStateStreamDry;
  const bool seen = !dry || (s->peek && s->peek(s, 0, chunk, kCx4StateSize));
  s->transfer(s, chunk, kCx4StateSize);
  if (!s->failed && seen) {
    // The chunk is parsed into a zeroed scratch record first, so a rejected chunk leaves c
    // untouched. A dry pass validates the chunk but never applies it.
    Cx4State* scratch = (Cx4State*)calloc(1, sizeof(Cx4State));
    if (!scratch) {
      state_stream_fail(s);
    } else {
      walk(scratch, chunk, false);
      if (!valid(*scratch)) state_stream_fail(s);
      else if (!dry) walk(c, chunk, false);
      free(scratch);
    }
  }
  free(chunk);
}

// The clock travels as 8 little-endian bytes in its own transfer. On a load, it is applied only
// when the stream has not failed and is not dry.
void cx4_state_clock(Cx4State* c, StateStream* s) {
  if (!c || !s) return;
  uint8_t b[8];
  for (int i = 0; i < 8; i++) b[i] = (uint8_t)(c->clock >> (8 * i));
  s->transfer(s, b, 8);
  if (state_stream_reading(s) && !s->failed && s->kind != kStateStreamDry) {
    uint64_t v = 0;
    for (int i = 0; i < 8; i++) v |= (uint64_t)b[i] << (8 * i);
    c->clock = v;
  }
}
