// Calls into bank $00 bodies from interpreted bank $00 code, both sides of a comparison, the
// deadline sweep, and the log the image's logging stand-ins keep (tests/roms/vortle_shape.s).
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "road_fixture.h"

void w16(uint32_t a, uint16_t v);
uint16_t r16(const RoadEnd& e, uint32_t a);

// The stand-ins' log in work RAM at $7F:8000: the next entry's offset, the width switch at +2,
// the drop count at +3, the carry at +6, entries of 32 bytes from +$10, a ring of 64.
constexpr uint32_t kLog = 0x18000;
struct LogEntry {
  uint16_t routine, s;
  uint8_t stacked[3];
  uint8_t dp[5];    // D + $00 ... $04
  uint8_t dp0e[4];  // D + $0E ... $11
  uint16_t x, y, a;
};
LogEntry log_entry(const RoadEnd& e, int i);
int log_count(const RoadEnd& e);

// A call from interpreted code at $00:1F00: JSL (long) or JSR, then WAI.
std::vector<uint8_t> call_bytes(uint32_t routine, bool jsl);
// A call one level further in: $1F00 calls $1F10 with a JSR, which calls the routine and returns;
// a callee that drops the bytes of both calls returns straight to $1F00's WAI.
std::vector<uint8_t> nested_call(uint32_t routine, bool jsl);

struct Call {
  std::string what;
  uint32_t routine;
  bool jsl;
  uint8_t m, x;
  uint16_t a = 0, xr = 0, y = 0, d = 0;
  uint8_t db = 0x00;
  std::function<void()> setup = {};
  bool decimal = false;
  std::vector<uint8_t> caller = {};  // empty: call_bytes
  uint16_t s = 0;                    // S at the call (0: the fixture's)
  bool carry = false;                // C at the call
};

RoadEntry entry(const Call& c);
// Runs both sides and compares them; checks the body (or none) that dispatch found for the
// routine's key. Gives the body's end.
RoadEnd both(RoadFixture* fx, const Call& c, RecompFunc want);
// Sweeps the deadline over [from, to) of a run's master clock (to = 0: the whole run): every
// yield finishes in the interpreter as the straight run does. Gives the yield places.
std::set<uint32_t> sweep(RoadFixture* fx, const Call& c, uint64_t step, uint64_t from = 1, uint64_t to = 0);

// A responder in the sound unit's place for the sound program upload: the ready signature until
// the first kick ($CC), then port 0 echoing what the CPU last wrote there, every wait answered
// at its first read, so that both sides of a comparison wait alike whatever their timing. Install
// makes the fixture's console with a first run; each run's setup calls rig_responder_restart.
void rig_responder_install(RoadFixture* fx);
void rig_responder_restart();
void rig_responder_remove();
