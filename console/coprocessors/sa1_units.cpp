// The SA-1's units: DMA, character conversion (types 1 and 2), the arithmetic unit, the
// variable-length bit reader and the H/V timer.
#include <cstring>

#include "console/coprocessors/sa1_internal.h"

namespace {

uint8_t dma_source_byte(Sa1State* s, uint32_t at) {
  switch (s->r.dma_source) {
    case 0: return sa1_rom_read(s, (uint8_t)(at >> 16), (uint16_t)at);
    case 1: return s->bwram_size ? s->bwram[at % s->bwram_size] : s->open_bus;
    case 2: return s->iram[at & 0x7FF];
    default: return s->open_bus;
  }
}

// One row of 8 pixels of b bits each (pixel 0 leftmost) into b bit-plane bytes.
void row_to_planes(const uint8_t pixels[8], uint32_t bits, uint8_t planes[8]) {
  for (uint32_t k = 0; k < bits; k++) {
    uint8_t plane = 0;
    for (int p = 0; p < 8; p++) plane |= (uint8_t)(((pixels[p] >> k) & 1) << (7 - p));
    planes[k] = plane;
  }
}

}  // namespace

void sa1_write_dma_reg(Sa1State* s, uint16_t addr, uint8_t v) {
  Sa1Regs& r = s->r;
  switch (addr) {
    case 0x2231: {
      const uint8_t depth = v & 3, exponent = (v >> 2) & 7;
      r.cdma_depth = depth > 2 ? 2 : depth;
      r.cdma_exponent = exponent > 5 ? 5 : exponent;
      r.cdma_end = v >> 7;
      if (v & 0x80) s->char1_active = 0;
      break;
    }
    case 0x2232: r.sda = (r.sda & 0xFFFF00) | v; break;
    case 0x2233: r.sda = (r.sda & 0xFF00FF) | (uint32_t)v << 8; break;
    case 0x2234: r.sda = (r.sda & 0x00FFFF) | (uint32_t)v << 16; break;
    case 0x2235: r.dda = (r.dda & 0xFFFF00) | v; break;
    case 0x2236:
      r.dda = (r.dda & 0xFF00FF) | (uint32_t)v << 8;
      if (r.dma_enable) {
        if (r.dma_char && r.dma_type1) {
          s->char1_active = 1;
          r.char_irq_to_cpu = 1;
        } else if (!r.dma_char && !r.dma_to_bwram) {
          sa1_dma_run(s);
        }
      }
      break;
    case 0x2237:
      r.dda = (r.dda & 0x00FFFF) | (uint32_t)v << 16;
      if (r.dma_enable && !r.dma_char && r.dma_to_bwram) sa1_dma_run(s);
      break;
    default: break;
  }
}

void sa1_dma_run(Sa1State* s) {
  Sa1Regs& r = s->r;
  const uint32_t count = r.dtc ? r.dtc : 65536;
  const uint32_t per_byte = (r.dma_source == 0 && !r.dma_to_bwram) ? 1 : 2;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t v = dma_source_byte(s, r.sda & 0xFFFFFF);
    r.sda = (r.sda + 1) & 0xFFFFFF;
    if (r.dma_to_bwram) {
      if (s->bwram_size && !sa1_write_refused(s, r.dda)) s->bwram[r.dda % s->bwram_size] = v;
    } else {
      s->iram[r.dda & 0x7FF] = v;
    }
    r.dda = (r.dda + 1) & 0xFFFFFF;
    s->wait += per_byte;
  }
  r.dtc = 0;
  r.dma_irq = 1;
}

uint8_t sa1_char_convert_read(Sa1State* s, uint32_t linear) {
  Sa1Regs& r = s->r;
  const uint32_t size = s->bwram_size;
  const uint32_t depth = r.cdma_depth > 2 ? 2 : r.cdma_depth;
  const uint32_t b = 8u >> depth;  // bits per pixel, bytes per tile row, bit planes
  const uint32_t tile = 8 * b;
  const uint32_t c = r.cdma_exponent > 5 ? 5 : r.cdma_exponent;
  if (size) {
    const uint32_t o = (uint32_t)(((uint64_t)linear + size - (r.sda % size)) % size);
    if (o % tile == 0) {
      const uint32_t t = o / tile;
      const uint32_t column = t & ((1u << c) - 1), line = t >> c;
      const uint32_t stride = b << c;  // bytes per pixel row across the line of characters
      for (uint32_t row = 0; row < 8; row++) {
        const uint64_t start = (uint64_t)r.sda + (uint64_t)line * stride * 8 + column * b + row * stride;
        uint64_t value = 0;
        for (uint32_t i = 0; i < b; i++) value |= (uint64_t)s->bwram[(start + i) % size] << (8 * i);
        uint8_t pixels[8], planes[8];
        for (int p = 0; p < 8; p++) pixels[p] = (uint8_t)((value >> (p * b)) & ((1u << b) - 1));
        row_to_planes(pixels, b, planes);
        for (uint32_t k = 0; k < b; k++) s->iram[(r.dda + (k & 1) + (k >> 1) * 16 + row * 2) & 0x7FF] = planes[k];
      }
    }
  }
  return s->iram[(r.dda + linear % tile) & 0x7FF];
}

void sa1_char_convert_row(Sa1State* s) {
  Sa1Regs& r = s->r;
  const uint32_t depth = r.cdma_depth > 2 ? 2 : r.cdma_depth;
  const uint32_t b = 8u >> depth;
  const uint32_t row = s->char2_row & 15;
  const uint32_t base = r.dda & ~((1u << (7 - depth)) - 1);
  uint8_t planes[8];
  row_to_planes(r.brf + ((row & 1) ? 8 : 0), b, planes);
  for (uint32_t k = 0; k < b; k++)
    s->iram[(base + (row & 7) * 2 + (row & 8) * b + (k & 1) + (k & 6) * 8) & 0x7FF] = planes[k];
  s->char2_row = (uint8_t)((row + 1) & 15);
}

void sa1_arithmetic(Sa1State* s) {
  Sa1Regs& r = s->r;
  const int32_t ma = r.ma, mb = r.mb;
  if (r.mcnt_sum) {
    const uint64_t sum = r.mr + (uint64_t)(int64_t)(ma * mb);
    r.of = (sum >> 40) != 0;
    r.mr = sum & 0xFFFFFFFFFFull;
    r.mb = 0;
  } else if (r.mcnt_div) {
    const int32_t divisor = (uint16_t)r.mb;
    if (divisor == 0) {
      r.mr = 0;
    } else {
      int32_t rem = ma % divisor;
      if (rem < 0) rem += divisor;
      const int32_t q = (ma - rem) / divisor;
      r.mr = (uint64_t)(uint32_t)rem << 16 | (uint16_t)q;
    }
    r.ma = 0;
    r.mb = 0;
  } else {
    r.mr = (uint32_t)(ma * mb);
    r.mb = 0;
  }
}

uint8_t sa1_varlen_read(Sa1State* s, bool high) {
  const uint32_t at = s->r.vda & 0xFFFFFF;
  const uint32_t data = sa1_peek(s, at) | sa1_peek(s, (at + 1) & 0xFFFFFF) << 8 |
                        (uint32_t)sa1_peek(s, (at + 2) & 0xFFFFFF) << 16;
  const uint32_t value = data >> (s->r.vbd_position & 7);
  return (uint8_t)(high ? value >> 8 : value);
}

void sa1_varlen_advance(Sa1State* s) {
  Sa1Regs& r = s->r;
  const uint32_t step = (r.vbd_position & 7) + r.vbd_length;
  r.vda = (r.vda + (step >> 3)) & 0xFFFFFF;
  r.vbd_position = step & 7;
}

// One step per master cycle, taken in runs: between wraps of H the only event is H passing the
// match value, so a run checks its range once.
void sa1_advance_timers(Sa1State* s, uint64_t n) {
  Sa1Regs& r = s->r;
  const uint32_t limit = r.tmc_linear ? 2048 : 1364;  // H counts 0 .. limit - 1
  // The counters repeat after one whole period: a long advance (a held SA-1 catching up after
  // a console reset) runs one period, which meets every match there is, and skips the rest.
  const uint64_t period = r.tmc_linear ? 2048ull * 512 : 1364ull * 262;
  if (n >= 2 * period) {
    const uint64_t rest = (n - period) % period;
    sa1_advance_timers(s, period);
    n = rest;
  }
  while (n) {
    if (s->h >= limit) s->h = limit - 1;  // a mode switch mid-line: wrap at the next step
    const uint32_t room = limit - 1 - s->h;
    const uint32_t run = n < room ? (uint32_t)n : room;
    if (run) {
      if (r.tmc_h) {
        const uint32_t target = (uint32_t)r.hcnt * 4;
        if (target > s->h && target <= s->h + run && (!r.tmc_v || s->v == r.vcnt)) r.timer_irq = 1;
      }
      s->h += run;
      n -= run;
      if (!n) break;
    }
    // The wrap step.
    s->h = 0;
    if (r.tmc_linear) s->v = (uint16_t)((s->v + 1) & 0x1FF);
    else s->v = (uint16_t)(s->v >= 261 ? 0 : s->v + 1);
    n--;
    if (r.tmc_h) {
      if (r.hcnt == 0 && (!r.tmc_v || s->v == r.vcnt)) r.timer_irq = 1;
    } else if (r.tmc_v && s->v == r.vcnt) {
      r.timer_irq = 1;
    }
  }
}
