// The game-shaped images' logging stand-in (tests/roms/standin.inc) as a routine slot, so that a
// differential run logs the same calls on both sides: the cartridge's stand-in in the
// interpreter, this one natively. Registers and flags are left alone; the carry comes from the
// log's switch byte when asked.
#pragma once
#include <cstdint>
#include <vector>

#include "game/native/native_helpers.h"
#include "runtime/cpu_state.h"

// $7F:8000: the stand-ins' log (next offset, carry switch at +6, 32-byte entries from +$10).
constexpr uint32_t kLog = 0x18000;

inline void log_put16(uint32_t at, uint16_t v) {
  g_ram[at] = (uint8_t)v;
  g_ram[at + 1] = (uint8_t)(v >> 8);
}

// `Addr` may be the routine's 24-bit address; the log keeps its low 16 bits, as the cartridge's.
template <uint32_t Addr, int Pull, bool Carry = false>
uint32_t logging_standin() {
  NativeRegisterFile& r = NativeRegs;
  const uint16_t off = (uint16_t)((g_ram[kLog] | g_ram[kLog + 1] << 8) & 0x07E0);
  const uint32_t e = kLog + 0x10 + off;
  log_put16(e, (uint16_t)Addr);
  log_put16(e + 2, r.S);
  for (int k = 0; k < 3; k++) g_ram[e + 4 + k] = native_read8((uint16_t)(r.S + 1 + k));
  for (int k = 0; k < 5; k++) g_ram[e + 7 + k] = native_read8((uint16_t)(r.D + k));
  for (int k = 0; k < 4; k++) g_ram[e + 0x0C + k] = native_read8((uint16_t)(r.D + 0x0E + k));
  log_put16(e + 0x10, r.X);
  log_put16(e + 0x12, r.Y);
  log_put16(e + 0x14, r.A);
  log_put16(kLog, (uint16_t)(off + 32));
  if (Carry) r.fc = g_ram[kLog + 6] & 1;
  return Pull == 3 ? native_rtl() : native_rts();
}

struct LoggedCall {
  uint16_t routine;
  uint16_t ret;
  uint8_t x;
};
inline std::vector<LoggedCall> logged(const std::vector<uint8_t>& wram) {
  std::vector<LoggedCall> calls;
  const int n = (wram[kLog] | wram[kLog + 1] << 8) / 32;
  for (int i = 0; i < n; i++) {
    const uint32_t e = kLog + 0x10 + 32 * (uint32_t)i;
    calls.push_back({(uint16_t)(wram[e] | wram[e + 1] << 8), (uint16_t)(wram[e + 4] | wram[e + 5] << 8), wram[e + 0x10]});
  }
  return calls;
}
