// The 65816 interpreter core: step order, addressing, instructions and cycle rules. Decoding
// data lives in decode.cpp, the arithmetic in alu65816.h.
#include "cpu/lle_cpu.h"

#include <array>
#include <chrono>
#include <utility>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/state_stream.h"
#include "cpu/alu65816.h"
#include "cpu/decode.h"

// The four request and state bytes are tested with one load on every step.
static_assert(offsetof(LleCpu, nmi_wanted) == offsetof(LleCpu, irq_wanted) + 1);
static_assert(offsetof(LleCpu, waiting) == offsetof(LleCpu, irq_wanted) + 2);
static_assert(offsetof(LleCpu, stopped) == offsetof(LleCpu, irq_wanted) + 3);

// The process-wide counters every compiled copy of the step shares.
namespace lle_detail {
uint64_t g_total_steps = 0;
uint64_t g_total_cycles = 0;
int g_brk_reports = 0;  // one counter for every record in the process
}  // namespace lle_detail

namespace lle_callbacks {
#define LLE_BUS_READ8(c, a) (c)->read8((c)->owner, (a))
#define LLE_BUS_WRITE8(c, a, v) (c)->write8((c)->owner, (a), (v))
#define LLE_BUS_READ16(c, lo, hi, out) ((c)->read16 && (c)->read16((c)->owner, (lo), (hi), (out)))
#define LLE_BUS_WRITE16(c, lo, hi, v, order) ((c)->write16 && (c)->write16((c)->owner, (lo), (hi), (v), (order)))
#include "cpu/lle_step.inc"
#undef LLE_BUS_READ8
#undef LLE_BUS_WRITE8
#undef LLE_BUS_READ16
#undef LLE_BUS_WRITE16
}  // namespace lle_callbacks

uint32_t runOpcode(LleCpu* c) { return lle_callbacks::lle_step(c); }

// ---- record, reset, state ----------------------------------------------------------------

LleCpu* lle_cpu_create(void* owner, LleRead8Fn read8, LleWrite8Fn write8) {
  LleCpu* c = static_cast<LleCpu*>(calloc(1, sizeof(LleCpu)));
  if (!c) {
    fprintf(stderr, "[lle] cannot allocate a 65816 core record (%zu bytes)\n", sizeof(LleCpu));
    return nullptr;
  }
  c->owner = owner;
  c->read8 = read8;
  c->write8 = write8;
  c->brk_report = 1;
  return c;
}

void lle_cpu_destroy(LleCpu* cpu) { free(cpu); }

void lle_cpu_reset(LleCpu* c) {
  c->a = c->x = c->y = c->dp = 0;
  c->pb = c->db = 0;
  c->sp = 0x0100;
  c->c = c->z = c->v = c->n = 0;
  c->i = 1;
  c->d = 0;
  c->xf = c->mf = c->e = 1;
  c->irq_wanted = c->nmi_wanted = c->waiting = c->stopped = 0;
  c->cycles = 0;
  const uint16_t lo = c->read8(c->owner, 0xFFFC);
  c->pc = uint16_t(lo | (c->read8(c->owner, 0xFFFD) << 8));
}

uint8_t lle_cpu_get_p(const LleCpu* cpu) { return lle_callbacks::get_p(cpu); }
void lle_cpu_set_p(LleCpu* cpu, uint8_t p) { lle_callbacks::set_p(cpu, p); }

void lle_cpu_state(LleCpu* c, StateStream* s) {
  uint8_t b[kLleStateBytes];
  const uint16_t words[6] = {c->a, c->x, c->y, c->sp, c->pc, c->dp};
  for (int k = 0; k < 6; k++) {
    b[2 * k] = uint8_t(words[k]);
    b[2 * k + 1] = uint8_t(words[k] >> 8);
  }
  const uint8_t bytes[16] = {c->pb, c->db, c->c, c->z, c->v, c->n, c->i, c->d,
                             c->xf, c->mf, c->e, c->irq_wanted, c->nmi_wanted, c->waiting, c->stopped,
                             c->brk_report};
  memcpy(b + 12, bytes, sizeof bytes);
  s->transfer(s, b, sizeof b);
  if (!state_stream_reading(s) || s->failed || s->kind == kStateStreamDry) return;

  // Apply only a block that arrived whole; flag bytes count as set when non-zero, and the mode
  // rules hold afterwards whatever the block said.
  uint16_t w[6];
  for (int k = 0; k < 6; k++) w[k] = uint16_t(b[2 * k] | (b[2 * k + 1] << 8));
  c->a = w[0];
  c->x = w[1];
  c->y = w[2];
  c->sp = w[3];
  c->pc = w[4];
  c->dp = w[5];
  const uint8_t* f = b + 12;
  c->pb = f[0];
  c->db = f[1];
  c->c = f[2] != 0;
  c->z = f[3] != 0;
  c->v = f[4] != 0;
  c->n = f[5] != 0;
  c->i = f[6] != 0;
  c->d = f[7] != 0;
  c->xf = f[8] != 0;
  c->mf = f[9] != 0;
  c->e = f[10] != 0;
  c->irq_wanted = f[11] != 0;
  c->nmi_wanted = f[12] != 0;
  c->waiting = f[13] != 0;
  c->stopped = f[14] != 0;
  c->brk_report = f[15] != 0;
  if (c->e) {
    c->mf = c->xf = 1;
    c->sp = uint16_t(0x100 | (c->sp & 0xFF));
  }
  if (c->xf) {
    c->x &= 0xFF;
    c->y &= 0xFF;
  }
}

void lle_cpu_set_brk_report(LleCpu* cpu, int on) {
  if (cpu) cpu->brk_report = on ? 1 : 0;
}

uint64_t lle_total_steps() { return lle_detail::g_total_steps; }
uint64_t lle_total_cycles() { return lle_detail::g_total_cycles; }

uint64_t monotonic_ns() {
  using clock = std::chrono::steady_clock;
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(clock::now().time_since_epoch()).count());
}
