// The end screen and the closing credits on a synthetic image holding the ROM tables their
// routines read, entered through the routine table with the stack check on. The image gives
// what the game fixes (the state table at $80:98C8, the cursor steps at $80:9C10, the Stadium's
// one-tile mark at $80:9CCF) and chooses the rest: the time rows' VRAM words at $80:993F, the
// backdrop colours at $9C:D000, the brightness profile at $80:9E5E and sound program 6, a small
// loop at $0300 of the sound unit.
#pragma once
#include <cstring>
#include <vector>

#include "console/audio/apu.h"
#include "console/devices/cartridge.h"
#include "native_riders_fixture.h"

// A callee's call as the end screen makes it: the return bytes and the direct-page arguments the
// drawing and queueing routines read.
struct ScreenCall {
  uint32_t addr;
  uint16_t ret;
  uint16_t dp00, dp02;
  uint8_t dp04;
  uint16_t dp10, dp18;
  uint8_t dp1a, dp0f, a;
};
inline std::vector<ScreenCall> g_screen_calls;

template <uint32_t Addr, int Pull>
uint32_t screen_recorder() {
  auto b = [](uint16_t a) { return g_ram[(uint16_t)(NativeRegs.D + a)]; };
  auto w = [&](uint16_t a) { return (uint16_t)(b(a) | b((uint16_t)(a + 1)) << 8); };
  const uint16_t s = NativeRegs.S;
  g_screen_calls.push_back({Addr, (uint16_t)(g_ram[(uint16_t)(s + 1)] | g_ram[(uint16_t)(s + 2)] << 8), w(0x00), w(0x02),
                            b(0x04), w(0x10), w(0x18), b(0x1A), b(0x0F), (uint8_t)NativeRegs.A});
  return Pull == 3 ? native_rtl() : native_rts();
}

// The end screen's and the credits' tables on an image of 1 MiB (shared with the joined
// scenario): the game's state table, cursor steps and Stadium mark, the chosen time rows, backdrop
// colours, brightness profile and sound program 6.
inline void put_end_credits_tables(SynthImage& image, uint8_t stadium) {
  const uint16_t kTimeRows[5] = {0x0A01, 0x0A41, 0x0A81, 0x0AC1, 0x0B01};
  auto backdrop = [](uint8_t index) { return (uint16_t)(0x0100 + index / 2); };
  const uint16_t states[11] = {0x98DE, 0x9949, 0x997E, 0x99F0, 0x9A43, 0x9ABF, 0x9B0D, 0x9C14, 0x9C79, 0x9CD1, 0x9D0E};
  for (int k = 0; k < 11; k++) image.put16(0x8098C8 + 2 * k, states[k]);
  image.put(0x809C10, {0x00, 0x01, 0xFF, 0x00});
  image.put(0x809CCF, {0x11, 0x9A});
  for (int k = 0; k < 5; k++) image.put16(0x80993F + 2 * k, kTimeRows[k]);
  for (int k = 0; k < 128; k++) image.put16(0x9CD000 + 2 * k, backdrop((uint8_t)(2 * k)));
  std::vector<uint8_t> profile(65);
  for (int k = 0; k < 65; k++) profile[k] = (uint8_t)(0xC0 + k);
  image.put(0x809E5E, profile);
  image.put(0x81800C, {stadium, 0x00});
  // Sound program 6: two bytes at $0300 (BRA to itself), then the end block starting there.
  image.put8(0x82857E + 6, 0x00);
  image.put8(0x828585 + 6, 0xA0);
  image.put8(0x82858C + 6, 0x81);
  image.put(0x81A000, {0x02, 0x00, 0x00, 0x03, 0x2F, 0xFE, 0x00, 0x00, 0x00, 0x03});
}

struct EndCreditsFixture : NativeRidersFixture {
  static constexpr uint16_t kTimeRows[5] = {0x0A01, 0x0A41, 0x0A81, 0x0AC1, 0x0B01};
  // The two-byte colours of the backdrop cycle: colour k is $0100 + k.
  static uint16_t backdrop(uint8_t index) { return (uint16_t)(0x0100 + index / 2); }
  uint8_t stadium = 1;
  // 1 MiB, so that bank $9C (the backdrop colours) is in the image.
  EndCreditsFixture() { image = SynthImage::make(SynthImage::kLoRom, 1024 * 1024, 0x00, true); }

  void more_tables() override { put_end_credits_tables(image, stadium); }
  // Recorders in place of the drawing, queueing and result-code routines the end screen calls.
  void record_callees() {
    *native_routine_slot(0x80B435) = screen_recorder<0x80B435, 2>;
    *native_routine_slot(0x80B2DE) = screen_recorder<0x80B2DE, 2>;
    *native_routine_slot(0x809FF3) = screen_recorder<0x809FF3, 3>;
    *native_routine_slot(0x828259) = screen_recorder<0x828259, 3>;
    *native_routine_slot(0x8283A1) = screen_recorder<0x8283A1, 3>;
    *native_routine_slot(0x8282EA) = screen_recorder<0x8282EA, 3>;
    *native_routine_slot(0x828424) = screen_recorder<0x828424, 3>;
    *native_routine_slot(0x82846B) = screen_recorder<0x82846B, 3>;
    *native_routine_slot(0x828F6F) = screen_recorder<0x828F6F, 3>;
    *native_routine_slot(0x809FE1) = screen_recorder<0x809FE1, 2>;
    *native_routine_slot(0x82862C) = screen_recorder<0x82862C, 3>;
    g_screen_calls.clear();
  }
  std::vector<ScreenCall> screen_calls_to(uint32_t addr) const {
    std::vector<ScreenCall> out;
    for (const ScreenCall& c : g_screen_calls)
      if (c.addr == addr) out.push_back(c);
    return out;
  }
  std::vector<uint8_t> sounds() const {
    std::vector<uint8_t> out;
    for (const ScreenCall& c : g_screen_calls)
      if (c.addr == 0x82862C) out.push_back(c.a);
    return out;
  }
  // The strips shown (their sources in bank $7E) at VRAM $0300, 32 x 2.
  std::vector<uint16_t> strips() const {
    std::vector<uint16_t> out;
    for (const ScreenCall& c : g_screen_calls)
      if (c.addr == 0x80B435 && c.dp00 == 0x0300 && c.dp04 == 0x7E && c.dp10 == 0x0220) out.push_back(c.dp02);
    return out;
  }
  uint16_t word(uint32_t a) const { return (uint16_t)(g_ram[a] | g_ram[a + 1] << 8); }
  void word_set(uint32_t a, uint16_t v) {
    g_ram[a] = (uint8_t)v;
    g_ram[a + 1] = (uint8_t)(v >> 8);
  }
};
