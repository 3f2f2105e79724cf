// A stand-in for a hand-written routine, for tests that point a routine's slot at it
// (*native_routine_slot(0x81A304) = routine_standin<0x81A304, 2>): it logs its address, S and the
// three bytes above S, then pulls the caller's 2 (RTS) or 3 (RTL) return bytes.
#pragma once
#include <cstdint>
#include <vector>

#include "game/native/native_helpers.h"
#include "port/native/native_routines.h"
#include "runtime/cpu_state.h"

struct RoutineStandinCall {
  uint32_t addr;
  uint16_t s;
  uint8_t stacked[3];
};
inline std::vector<RoutineStandinCall> g_standin_calls;

template <uint32_t Addr, int Pull>
uint32_t routine_standin() {
  const uint16_t s = NativeRegs.S;
  g_standin_calls.push_back({Addr, s, {g_ram[(uint16_t)(s + 1)], g_ram[(uint16_t)(s + 2)], g_ram[(uint16_t)(s + 3)]}});
  return Pull == 3 ? native_rtl() : native_rts();
}

// The screen loader's decompression and palette steps and the main loop's rider refreshes, which
// the native flow tests' screens do not depend on: stand-ins in their slots.
inline void install_loader_standins() {
  *native_routine_slot(0x82811D) = routine_standin<0x82811D, 3>;
  *native_routine_slot(0x828701) = routine_standin<0x828701, 3>;
  *native_routine_slot(0x828525) = routine_standin<0x828525, 3>;
  *native_routine_slot(0x828BFE) = routine_standin<0x828BFE, 2>;
  *native_routine_slot(0x828BD8) = routine_standin<0x828BD8, 2>;
  *native_routine_slot(0x80B178) = routine_standin<0x80B178, 2>;
  *native_routine_slot(0x80B208) = routine_standin<0x80B208, 2>;
}
