#include "service_rig.h"

#include "console/audio/apu.h"
#include "console/audio/apu_sync.h"

void w16(uint32_t a, uint16_t v) {
  g_ram[a] = (uint8_t)v;
  g_ram[a + 1] = (uint8_t)(v >> 8);
}
uint16_t r16(const RoadEnd& e, uint32_t a) { return (uint16_t)(e.ram[a] | e.ram[a + 1] << 8); }

LogEntry log_entry(const RoadEnd& e, int i) {
  const uint32_t a = kLog + 0x10 + 32u * (uint32_t)i;
  LogEntry l{r16(e, a), r16(e, a + 2), {e.ram[a + 4], e.ram[a + 5], e.ram[a + 6]}, {}, {},
             r16(e, a + 16), r16(e, a + 18), r16(e, a + 20)};
  for (int k = 0; k < 5; ++k) l.dp[k] = e.ram[a + 7 + k];
  for (int k = 0; k < 4; ++k) l.dp0e[k] = e.ram[a + 12 + k];
  return l;
}
int log_count(const RoadEnd& e) { return r16(e, kLog) / 32; }

// A call from interpreted code at $00:1F00: JSL (long) or JSR, then WAI.
std::vector<uint8_t> call_bytes(uint32_t routine, bool jsl) {
  if (jsl) return {0x22, (uint8_t)routine, (uint8_t)(routine >> 8), (uint8_t)(routine >> 16), 0xCB};
  return {0x20, (uint8_t)routine, (uint8_t)(routine >> 8), 0xCB};
}

// A call one level further in: $1F00 calls $1F10 with a JSR, which calls the routine and returns;
// a callee that drops the bytes of both calls returns straight to $1F00's WAI.
std::vector<uint8_t> nested_call(uint32_t routine, bool jsl) {
  std::vector<uint8_t> c = {0x20, 0x10, 0x1F, 0xCB};
  c.resize(0x10, 0xEA);
  std::vector<uint8_t> inner = call_bytes(routine, jsl);
  inner.back() = 0x60;  // RTS
  c.insert(c.end(), inner.begin(), inner.end());
  return c;
}

RoadEntry entry(const Call& c) {
  RoadEntry k{c.what, c.routine, c.m, c.x, c.a, c.xr, c.y, c.d, c.db, (uint8_t)(c.carry ? 1 : 0),
              [c](SnesConsole*) {
                // The log empty, the stand-ins plain.
                for (uint32_t a = kLog; a < kLog + 0x810; ++a) g_ram[a] = 0;
                if (c.setup) c.setup();
                g_cpu.Df = c.decimal ? 1 : 0;
              }};
  k.caller = c.caller.empty() ? call_bytes(c.routine, c.jsl) : c.caller;
  k.s = c.s;
  return k;
}

// Runs both sides; the body (or none) that dispatch found for the routine's key.
RoadEnd both(RoadFixture* fx, const Call& c, RecompFunc want) {
  const RoadEntry k = entry(c);
  const RoadEnd interp = fx->run(k, false);
  const RoadEnd body = fx->run(k, true);
  EXPECT_TRUE(road_body_run(c.routine) == want) << c.what << (want ? ": the body did not run" : ": a body ran");
  road_expect_same(interp, body, c.what);
  return body;
}

// Sweeps the deadline over [from, to) of a run's master clock (to = 0: the whole run): every
// yield finishes in the interpreter as the straight run does. Gives the yield places.
std::set<uint32_t> sweep(RoadFixture* fx, const Call& c, uint64_t step, uint64_t from, uint64_t to) {
  const RoadEntry k = entry(c);
  const RoadEnd straight = fx->run(k, false);
  fx->run(k, true);
  if (!to) to = fx->end_clock;
  std::set<uint32_t> seen;
  for (uint64_t deadline = from; deadline < to; deadline += step) {
    const RoadEnd e = fx->run(k, true, deadline);
    for (uint32_t y : fx->yields) seen.insert(y);
    road_expect_same(straight, e, c.what + " deadline " + std::to_string(deadline));
    if (::testing::Test::HasFailure()) break;
  }
  return seen;
}

namespace {
SnesConsole* g_resp_console = nullptr;
bool g_resp_kicked = false;  // the first kick ($CC) has come: the ready signature is over
uint8_t respond(uint16_t address, uint8_t) {
  const uint8_t w0 = g_resp_console->apu->cpu_to_apu[0];
  if (w0 == 0xCC) g_resp_kicked = true;
  if ((address & 3) == 1) return 0xBB;
  if ((address & 3) != 0) return 0;
  return g_resp_kicked ? w0 : 0xAA;
}
}  // namespace

void rig_responder_install(RoadFixture* fx) {
  g_apu_port_read_hook = nullptr;
  Call c{"the console", 0x009DDA, false, 1, 1};
  c.caller = {0xCB};  // WAI at once
  fx->run(entry(c), false);
  g_resp_console = fx->console;
  g_resp_kicked = false;
  g_apu_port_read_hook = respond;
}
void rig_responder_restart() { g_resp_kicked = false; }
void rig_responder_remove() {
  g_apu_port_read_hook = nullptr;
  g_resp_console = nullptr;
}
