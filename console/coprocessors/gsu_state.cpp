// The GSU's stored form: its 696-byte register block, little-endian. A load parses into a scratch
// copy and applies nothing unless the whole block arrived and every field is within its width.
#include <cstring>

#include "common/state_stream.h"
#include "console/coprocessors/gsu.h"
#include "console/coprocessors/gsu_internal.h"

namespace {

bool valid(const GsuRegs& g) {
  for (const GsuReg& r : g.r)
    if (r.written > 1) return false;
  if (g.pbr > 0x7F || g.rombr > 0x7F || g.rambr > 1 || (g.cbr & 15)) return false;
  if (g.scmr > 0x3F || g.por > 0x1F || g.bramr > 1 || (g.cfgr & ~0xA0) || g.clsr > 1) return false;
  if (g.sreg > 15 || g.dreg > 15 || g.irq > 1) return false;
  // A buffer never counts down from more than one access.
  if (g.rom_countdown > 6 || g.ram_countdown > 6 || g.romdr > 0xFF) return false;
  for (uint8_t v : g.cache_valid)
    if (v > 1) return false;
  for (const GsuPixelCache& p : g.pixel)
    if (p.offset != 0xFFFF && p.offset >= 256 * 32) return false;
  return true;
}

}  // namespace

void gsu_state(GsuState* s, StateStream* stream) {
  if (!s || !stream) return;
  static_assert(sizeof(GsuRegs) == 696);
  if (state_stream_writing(stream)) {
    GsuRegs out = s->g;
    stream->transfer(stream, &out, sizeof out);
    return;
  }
  GsuRegs in;
  const bool dry = stream->kind == kStateStreamDry;
  const bool seen = !dry || (stream->peek && stream->peek(stream, 0, &in, sizeof in));
  stream->transfer(stream, &in, sizeof in);
  if (stream->failed || !seen) return;
  if (!valid(in)) {
    state_stream_fail(stream);
    return;
  }
  if (dry) return;
  s->g = in;
  gsu_log_state_loaded(s);
}
