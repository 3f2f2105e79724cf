// The SA-1's stored form: the CPU's register block, the 128-byte register block, I-RAM and the
// run state, little-endian. A load parses into scratch copies and applies nothing unless the
// whole chunk arrived and every field is within its width.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "common/state_stream.h"
#include "console/coprocessors/sa1.h"
#include "cpu/lle_cpu.h"

namespace {

// Cursor copies n bytes between a field and the buffer and then moves past them. With out set, the
// field goes into the buffer; with out clear, the buffer goes into the field.
struct Cursor {
  uint8_t* p;
  bool out;
  void raw(void* v, size_t n) {
    if (out) memcpy(p, v, n);
    else memcpy(v, p, n);
    p += n;
  }
  template <typename T>
  void num(T& v) {
    // The value is laid out little-endian in b. raw then either stores b or overwrites it from the
    // buffer, and v is rebuilt from b. So a write leaves v unchanged and a read takes the stored
    // bytes; for example, a uint16_t 0x1234 is stored as 34 12.
    uint8_t b[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); i++) b[i] = (uint8_t)((uint64_t)v >> (8 * i));
    raw(b, sizeof b);
    uint64_t x = 0;
    for (size_t i = 0; i < sizeof(T); i++) x |= (uint64_t)b[i] << (8 * i);
    v = (T)x;
  }
};

// Everything after the CPU block.
void walk(Sa1State* s, uint8_t* at, bool out) {
  // The order is fixed and must match kSa1StateSize: 128 + 2048 + 8 + 8 + 4 + 2 + 4 × 1 + 4 + 4 =
  // 2210 bytes after the 28-byte CPU block. The ROM, BW-RAM and CPU pointers are not part of it.
  Cursor k{at, out};
  static_assert(sizeof(Sa1Regs) == 128);
  k.raw(&s->r, sizeof s->r);  // its own little-endian stored form
  k.raw(s->iram, sizeof s->iram);
  k.num(s->clock);
  k.num(s->instructions);
  k.num(s->h);
  k.num(s->v);
  k.num(s->char2_row);
  k.num(s->char1_active);
  k.num(s->open_bus);
  k.num(s->in_service);
  k.num(s->wait);
  k.num(s->last_bus);
}

bool flag(uint8_t v) { return v <= 1; }

// A stored field outside the width the registers can hold rejects the whole load; for example, a
// bmap above 0x7F or a bank above 7.
bool valid(const Sa1State& t) {
  const Sa1Regs& r = t.r;
  for (uint8_t f : {r.ccnt_irq, r.ccnt_rdyb, r.ccnt_resb, r.ccnt_nmi, r.sie_irq, r.sie_char, r.scnt_irq, r.scnt_siv,
                    r.scnt_snv, r.cie_irq, r.cie_timer, r.cie_dma, r.cie_nmi, r.tmc_linear, r.tmc_v, r.tmc_h,
                    r.bank_lorom[0], r.bank_lorom[1], r.bank_lorom[2], r.bank_lorom[3], r.bmap_bitmap, r.sbwe, r.cbwe,
                    r.dma_enable, r.dma_priority, r.dma_char, r.dma_type1, r.dma_to_bwram, r.cdma_end, r.bbf,
                    r.mcnt_sum, r.mcnt_div, r.of, r.vbd_auto, r.irq_to_cpu, r.char_irq_to_cpu, r.irq_from_cpu,
                    r.timer_irq, r.dma_irq, r.nmi_to_sa1, t.char1_active})
    if (!flag(f)) return false;
  if (r.ccnt_message > 15 || r.scnt_message > 15 || r.bmaps > 0x1F || r.bmap > 0x7F || r.bwpa > 15) return false;
  for (uint8_t b : r.bank)
    if (b > 7) return false;
  if (r.dma_source > 3 || r.cdma_depth > 2 || r.cdma_exponent > 5) return false;
  // The 24-bit addresses must fit in 24 bits, and mr in 40 bits, the width the arithmetic unit
  // keeps.
  if (r.sda > 0xFFFFFF || r.dda > 0xFFFFFF || r.vda > 0xFFFFFF || (r.mr >> 40)) return false;
  if (r.vbd_length < 1 || r.vbd_length > 16 || r.vbd_position > 7) return false;
  // h must be below 2048, the line length in linear timer mode.
  if (t.h >= 2048 || t.v > 0x1FF || t.char2_row > 15 || t.in_service > 2 || t.last_bus > 0xFFFFFF) return false;
  return true;
}

}  // namespace

void sa1_state(Sa1State* s, StateStream* stream) {
  if (!s || !stream) return;
  uint8_t* chunk = (uint8_t*)malloc(kSa1StateSize);
  if (!chunk) {
    state_stream_fail(stream);
    return;
  }
  if (state_stream_writing(stream)) {
    // The CPU's block fills the first kLleStateBytes of the chunk, through a memory writer bounded
    // to that size.
    StateStream cpu = state_stream_memory_writer(chunk, kLleStateBytes);
    lle_cpu_state(s->cpu, &cpu);
    walk(s, chunk + kLleStateBytes, true);
    stream->transfer(stream, chunk, kSa1StateSize);
    free(chunk);
    return;
  }
  const bool dry = stream->kind == kStateStreamDry;
  // A non-dry read always goes on to parse. A dry stream only validates, and only when its peek
  // can supply the whole chunk.
  const bool seen = !dry || (stream->peek && stream->peek(stream, 0, chunk, kSa1StateSize));
  stream->transfer(stream, chunk, kSa1StateSize);
  if (!stream->failed && seen) {
    // Both scratch copies start from the live state, so pointers and every field the stored form
    // leaves out keep their live values.
    Sa1State* scratch = (Sa1State*)malloc(sizeof(Sa1State));
    LleCpu* cpu = (LleCpu*)malloc(sizeof(LleCpu));
    if (!scratch || !cpu) {
      state_stream_fail(stream);
    } else {
      *scratch = *s;
      *cpu = *s->cpu;
      StateStream in = state_stream_memory_reader(chunk, kLleStateBytes);
      lle_cpu_state(cpu, &in);
      walk(scratch, chunk + kLleStateBytes, false);
      // A failed CPU parse or any out-of-width field fails the stream, and nothing is applied.
      if (in.failed || !valid(*scratch)) {
        state_stream_fail(stream);
      } else if (!dry) {
        // The live CPU object keeps its address while its contents are replaced, and s->cpu is
        // pointed back at it after the whole-record copy.
        LleCpu* live = s->cpu;
        *live = *cpu;
        *s = *scratch;
        s->cpu = live;
      }
    }
    // The scratch copies and the chunk are freed on every path, including a failure.
    free(cpu);
    free(scratch);
  }
  free(chunk);
}
