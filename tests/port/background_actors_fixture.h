// Game mode 4's background actors on a synthetic image: the per-type tables the actor loop and
// the spawn read, the state tables of types 1-9 as the game lays them out, and small tables of
// the states' frames and timers chosen by the tests. The routines of the scene that other parts
// of the program hold (the drawers, the facing chooser, the search by type and the two position
// steps) are stood in for by recorders that do what the actors need of them.
#pragma once
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <vector>

#include "game/native/native_helpers.h"
#include "port/native/native_routines.h"
#include "runtime/cpu_state.h"
#include "support/synth_image.h"

namespace actors_fixture {

// A recorded call: the routine, A, X, Y and the two return bytes above S.
struct ActorCall {
  uint32_t addr;
  uint8_t a, x, y;
  uint16_t ret;
};
inline std::vector<ActorCall> g_actor_calls;
inline std::deque<uint8_t> g_actor_random;

inline void record(uint32_t addr) {
  const uint16_t s = NativeRegs.S;
  g_actor_calls.push_back({addr, (uint8_t)NativeRegs.A, (uint8_t)NativeRegs.X, (uint8_t)NativeRegs.Y,
                           (uint16_t)(g_ram[(uint16_t)(s + 1)] | g_ram[(uint16_t)(s + 2)] << 8)});
}
inline std::vector<ActorCall> actor_calls_to(uint32_t addr) {
  std::vector<ActorCall> out;
  for (const ActorCall& c : g_actor_calls)
    if (c.addr == addr) out.push_back(c);
  return out;
}

inline uint16_t word(uint16_t a) { return (uint16_t)(g_ram[a] | g_ram[(uint16_t)(a + 1)] << 8); }
inline void set_word(uint16_t a, uint16_t v) {
  g_ram[a] = (uint8_t)v;
  g_ram[(uint16_t)(a + 1)] = (uint8_t)(v >> 8);
}

// One position step of slot X, worked from the speed byte's nibbles: the low nibble x 16 into
// the fraction, the high nibble (8-15 standing for -8 to -1) plus the fraction's carry into the
// position word.
template <uint16_t Speed, uint16_t Frac, uint16_t Pos, uint32_t Addr>
uint32_t axis_step_standin() {
  record(Addr);
  const uint8_t x = (uint8_t)NativeRegs.X, v = g_ram[Speed + x];
  const unsigned f = g_ram[Frac + x] + ((v & 0x0F) << 4);
  g_ram[Frac + x] = (uint8_t)f;
  const int whole = (v >> 4) >= 8 ? (v >> 4) - 16 : (v >> 4);
  set_word((uint16_t)(Pos + x), (uint16_t)(word((uint16_t)(Pos + x)) + whole + (f >> 8)));
  NativeRegs.Y = whole < 0 ? 0xFF : 0x00;
  return native_rtl();
}

// The search by type: Y = the highest slot offset whose type is A, $FE (N set) when none.
inline uint32_t find_type_standin() {
  record(0x819829);
  int y = 14;
  while (y >= 0 && g_ram[0x02FF + y] != (uint8_t)NativeRegs.A) y -= 2;
  NativeRegs.Y = (uint8_t)y;
  NativeRegs.fz = y >= 0;
  NativeRegs.fn = y < 0;
  return native_rtl();
}

// The random routine: scripted bytes, then 0.
inline uint32_t random_standin() {
  record(0x81A304);
  const uint8_t v = g_actor_random.empty() ? 0 : g_actor_random.front();
  if (!g_actor_random.empty()) g_actor_random.pop_front();
  NativeRegs.A = (uint16_t)((NativeRegs.A & 0xFF00) | v);
  return native_rtl();
}

template <uint32_t Addr, int Pull>
uint32_t recorder() {
  record(Addr);
  return Pull == 3 ? native_rtl() : native_rts();
}

// The scene's routines held elsewhere in the program, as recorders; the random routine only
// when the test scripts it.
inline void install_actor_standins(bool scripted_random) {
  *native_routine_slot(0x819FF7) = axis_step_standin<0x029F, 0x02BF, 0x027F, 0x819FF7>;
  *native_routine_slot(0x81A025) = axis_step_standin<0x02AF, 0x02CF, 0x028F, 0x81A025>;
  *native_routine_slot(0x819829) = find_type_standin;
  *native_routine_slot(0x819FCE) = recorder<0x819FCE, 3>;
  *native_routine_slot(0x819DE4) = recorder<0x819DE4, 2>;
  *native_routine_slot(0x819E9F) = recorder<0x819E9F, 2>;
  *native_routine_slot(0x819A27) = recorder<0x819A27, 3>;
  if (scripted_random) *native_routine_slot(0x81A304) = random_standin;
  g_actor_calls.clear();
  g_actor_random.clear();
}

// The test's frames of the type-9 end animation (steps 1-7) and of the walking figure.
inline constexpr uint8_t kEndFrames[8] = {0, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
inline constexpr uint8_t kEndTimers[8] = {0, 1, 2, 3, 4, 5, 6, 7};
inline constexpr uint8_t kWalkFrames[2] = {0x40, 0x41};
inline const std::vector<uint8_t> kRider2Next = {2, 1, 1, 2, 1, 2, 1, 1};

// The tables: sprite bases, set-up routines (a bare RTS at $81:9828), state dispatchers and
// drawers by type; the state tables $81:B8EE-$81:C007; the states' own frames and timers.
inline void put_actor_tables(SynthImage& image) {
  const uint16_t dispatchers[10] = {0x9835, 0xBA4C, 0xBB80, 0xBCC1, 0xBDDC, 0xBF34, 0xBF34, 0xBFFC, 0xB95D, 0xB8E3};
  for (int t = 0; t < 10; t++) {
    image.put16(0x81AD67 + 2 * t, (uint16_t)(0x0100 + 0x10 * t));
    image.put16(0x81AD7B + 2 * t, 0x9828);
    image.put16(0x81AD8F + 2 * t, dispatchers[t]);
    image.put16(0x81ADA3 + 2 * t, t ? 0x9E9F : 0x9DE4);
  }
  image.put8(0x819828, 0x60);
  auto words = [&](uint32_t at, std::initializer_list<uint16_t> w) {
    int k = 0;
    for (uint16_t v : w) image.put16(at + 2 * k++, v);
  };
  words(0x819840, {0x984C, 0x98A0, 0x98B6, 0x98FF, 0x9926, 0x9A26});
  words(0x81B8EE, {0xB8F4, 0xB929, 0xB928});
  image.put8(0x81B928, 0x60);
  words(0x81B968, {0xB96C, 0xB9DB});
  words(0x81BA57, {0xBA63, 0xBA8A, 0xBAC3, 0xBAE0, 0xBB23, 0xBB40});
  words(0x81BB8B, {0xBB97, 0xBBBE, 0xBBF7, 0xBC20, 0xBC60, 0xBC7F});
  words(0x81BCCC, {0xBCD8, 0xBCFF, 0xBD38, 0xBD57, 0xBD92, 0xBDAF});
  words(0x81BDE7, {0xBDF3, 0xBE1A, 0xBE53, 0xBE8E, 0xBED8, 0xBEF5});
  words(0x81BF3F, {0xBF4B, 0xBF72, 0xBF4B, 0xBF72, 0xBFB0, 0xBFCD});
  words(0x81C007, {0xC011, 0xC018, 0xC085, 0xC0F6, 0xC178});
  image.put(0x81B94D, std::vector<uint8_t>(kEndFrames, kEndFrames + 8));
  image.put(0x81B955, std::vector<uint8_t>(kEndTimers, kEndTimers + 8));
  // The performances: frames, then timers (state 1: 4 entries, state 2: 6).
  image.put(0x81C07D, {0x20, 0x21, 0x22, 0x23, 0, 5, 6, 7});
  image.put(0x81C0EA, {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0, 3, 3, 3, 3, 3});
  image.put(0x81C156, {kWalkFrames[0], kWalkFrames[1]});
  // The next state after the walk by rider and race slot: riders 0 and 1 always 1, rider 3
  // always 2, rider 2 by slot.
  image.put(0x81C158, std::vector<uint8_t>(16, 1));
  image.put(0x81C158 + 16, kRider2Next);
  image.put(0x81C158 + 24, std::vector<uint8_t>(8, 2));
  // The return walk's frames, and the type-8 launches' set-up reads nothing more.
  image.put(0x81C1AA, {0, 6, 0, 6});
}

// Slot fields (offsets of the arrays; the slot offset 2 x slot is added).
inline constexpr uint16_t kX = 0x027F, kY = 0x028F, kVx = 0x029F, kVy = 0x02AF, kXFrac = 0x02BF, kYFrac = 0x02CF,
                          kActive = 0x02EF, kType = 0x02FF, kState = 0x030F, kStep = 0x031F, kCount = 0x032F,
                          kCount2 = 0x033F, kFrame = 0x034F, kTimer = 0x036F, kDelay = 0x037F;
inline constexpr uint16_t kActorSlot = 0x03A3, kTargetX = 0x039F, kTargetY = 0x03A1;

// An active actor of `type` and `state` in slot offset s at (x, y).
inline void put_actor(uint8_t s, uint8_t type, uint8_t state, uint16_t x, uint16_t y) {
  set_word((uint16_t)(kActive + s), 1);
  set_word((uint16_t)(kType + s), type);
  set_word((uint16_t)(kState + s), state);
  set_word((uint16_t)(kX + s), x);
  set_word((uint16_t)(kY + s), y);
}

}  // namespace actors_fixture
