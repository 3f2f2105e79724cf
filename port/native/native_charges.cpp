// The computed cycle charges of the bridges: each estimates, from the registers just loaded and
// work-RAM bytes, how many CPU cycles the game's own code for its entry would have taken. Bytes
// are read from work RAM directly, so estimating costs no time and touches no I/O; the one ROM
// byte a charge needs is read through the bus. Every function is named by the routine data.
#include "native_routine_decls.h"
#include "port/native/native_layer.h"
#include "runtime/cpu_state.h"

namespace {
// $7E:0000-$7F:FFFF as 17-bit offsets: $7E:xxxx is xxxx, $7F:FFFF is $1FFFF.
uint8_t b(uint32_t offset) { return g_ram[offset & 0x1FFFF]; }
// Little-endian; the high byte at offset+1 goes through b's mask, so the word at $7F:FFFF takes
// its high byte from $7E:0000.
uint16_t w(uint32_t offset) { return (uint16_t)(b(offset) | b(offset + 1) << 8); }
// Only the low byte is used, so with a 16-bit register its high byte never affects a charge.
uint32_t a_low() { return NativeRegs.A & 0xFF; }
uint32_t x_low() { return NativeRegs.X & 0xFF; }
uint32_t y_low() { return NativeRegs.Y & 0xFF; }
// Byte conditions count as true when nonzero; the first charge is the one for a true condition.
uint32_t pick(bool c, uint32_t yes, uint32_t no) { return c ? yes : no; }

// Counts the nonzero bytes among COUNT bytes STEP apart: first $1530, count 4, step 2 reads $1530,
// $1532, $1534 and $1536.
uint32_t nonzero_bytes(uint32_t first, uint32_t count, uint32_t step = 1) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; i++) n += b(first + i * step) != 0;
  return n;
}

// The game's frequent tests.
uint8_t frame_counter() { return b(0x0063); }
bool mode_timer_one() { return b(0x0088) == 1; }
bool pad_new_any() { return b(0x0021) || b(0x0026); }
bool result_timer_one() { return b(0x008C) == 1; }
bool column_caught_up() { return b(0x0279) == b(0x0266); }
bool odd_frame_or_not_racing() { return (frame_counter() & 1) || b(0x0076) != 3; }
bool no_rider_alongside_this_frame() { return b(0x092D) == 0 || (b(0x007F) & 1); }

// The slot walk over the rider slots from X low down to 0, through the slot list at $0950.
uint32_t slot_walk() {
  // Starts at 20 and, only when X low is below 8, walks slots X down to 0 inclusive. Each slot's
  // byte in the list at $0950 indexes $01DE; a nonzero result adds 300, zero adds 45. With X = 2
  // and one nonzero result, the charge is 20+300+45+45 = 410; with X = 8 or more it is 20.
  uint32_t c = 20;
  const uint32_t x = x_low();
  if (x < 8)
    for (uint32_t i = x + 1; i-- > 0;) c += b(0x01DE + b(0x0950 + i)) ? 300 : 45;
  return c;
}

// charge_81_A065 with A low 4 gives 4*25+120 = 220; with A low 0 it gives 15.
uint32_t linear(uint32_t n, uint32_t zero, uint32_t base) { return n == 0 ? zero : n * 25 + base; }

// The base is BASE_ON only when $0088 is 0 or 1 and bit 7 of $0026 is set, and $0088 = 1 adds 680.
// attract_input(920) then gives 1600.
uint32_t attract_input(uint32_t base_on) {
  const uint8_t a = b(0x0088);
  const uint32_t base = ((a == 0 || a == 1) && (b(0x0026) & 0x80)) ? base_on : 20;
  return base + (a == 1 ? 680 : 0);
}

// When the counter's low three bits are zero, $00B9 halved times 40 plus BASE: $00B9 = 10 and base
// 100 give 300.
uint32_t every_eighth_frame(uint32_t other, uint32_t base) {
  return (frame_counter() & 7) ? other : (uint32_t)(b(0x00B9) >> 1) * 40 + base;
}
}  // namespace

// Linear in one value.
uint32_t charge_81_A065() { return linear(a_low(), 15, 120); }
uint32_t charge_81_A053() { return linear(a_low(), 45, 150); }
uint32_t charge_81_9F3A() { return linear(a_low(), 220, 330); }
uint32_t charge_82_83E2() { return y_low() * 20 + 620; }
// The count byte at $0390 indexed by $03A3; 0 counts as 256, giving 256*55+60 = 14140.
uint32_t charge_81_9E9F() {
  const uint32_t n = b(0x0390 + b(0x03A3));
  return (n ? n : 256) * 55 + 60;
}

// Loop-count estimates.
uint32_t charge_80_A62E() { return native_delay_loop_cycles() + 15; }
uint32_t charge_80_B387() { return native_delay_loop_cycles() + 15; }
uint32_t charge_80_B38B() { return native_delay_loop_cycles(); }
// n = 3 with $0011 = 2 gives (66+60)*2+30 = 282; $0011 = 0 multiplies by 256, while n = 0 still
// costs 60 per pass.
uint32_t charge_80_B435() {
  const uint32_t n = b(0x0010), m = b(0x0011) ? b(0x0011) : 256;
  return (n * 22 + 60) * m + 30;
}

// One condition, two charges.
uint32_t charge_80_DE5E() { return pick(mode_timer_one(), 2600, 10); }
uint32_t charge_80_9949() { return pick(mode_timer_one(), 820, 15); }
uint32_t charge_80_98DE() { return pick(mode_timer_one(), 1050, 12); }
uint32_t charge_80_9D0E() { return pick(mode_timer_one(), 1000, 15); }
uint32_t charge_80_9D74() { return pick(mode_timer_one() && b(0x0089) == 0, 45, 20); }
uint32_t charge_80_9A43() { return pick(mode_timer_one() || (b(0x0026) & 0x80), 1000, 15); }
uint32_t charge_80_9C14() { return pick((b(0x0021) | b(0x0026)) & 0x80, 1000, 15); }
uint32_t charge_80_E6D2() { return pick(pad_new_any(), 4120, 130); }
uint32_t charge_81_C956() { return pick(pad_new_any(), 4000, 10); }
// A 16-bit comparison of $00A2-$00A3.
uint32_t charge_80_9ABF() { return pick(w(0x00A2) >= 318, 1000, 20); }
uint32_t charge_80_F097() { return pick(b(0x0097), 700, 10); }
uint32_t charge_80_AE93() { return pick(x_low() == b(0x007F), 45, 8); }
uint32_t charge_80_ED1D() { return pick(column_caught_up(), 900, 40); }
uint32_t charge_80_DA77() { return pick(column_caught_up(), 900, 33); }
uint32_t charge_81_8A4D() { return pick(column_caught_up(), 1050, 38); }
uint32_t charge_80_FAB7() { return pick(x_low() || b(0x01EE), 15, 330); }
uint32_t charge_80_FA40() { return pick(x_low() || b(0x01EE), 175, 465); }
uint32_t charge_80_FA0E() { return pick(x_low() || b(0x01EE) || b(0x0084), 10, 110); }
uint32_t charge_80_FDDE() { return pick(x_low() || b(0x03AC) || b(0x0084), 10, 450); }
uint32_t charge_80_BF5C() { return pick(b(0x01EE + x_low()), 90, 8); }
uint32_t charge_80_C1F3() { return pick((frame_counter() & 3) == b(0x0998), 700, 15); }
uint32_t charge_81_B96C() { return pick(frame_counter() & 3, 20, 80); }
uint32_t charge_81_9A27() { return pick(frame_counter() & 7, 15, 195); }
uint32_t charge_81_98B6() { return pick(frame_counter() & 7, 55, 235); }
uint32_t charge_82_8CF0() { return pick(frame_counter() & 1, 900, 8); }
uint32_t charge_80_D21C() { return pick(odd_frame_or_not_racing(), 75, 1360); }
uint32_t charge_80_9004() { return pick(odd_frame_or_not_racing(), 15, 1300); }
uint32_t charge_80_B208() { return pick(b(0x0CD7) || b(0x1923) || b(0x0076) >= 9, 1130, 2690); }
uint32_t charge_80_91F4() { return pick(b(0x0CD7), 4610, 7610); }
uint32_t charge_80_C391() { return pick(no_rider_alongside_this_frame(), 15, 260); }
uint32_t charge_80_BF03() { return pick(b(0x092C), 500, 8); }
// Reads the last byte of $7F, offset $1FFFF.
uint32_t charge_80_F3DD() { return pick(b(0x1FFFF) < 6, 215, 1650); }
uint32_t charge_80_F4C8() { return pick(b(0x1FFFF) < 6, 15, 1450); }
uint32_t charge_80_A76C() { return pick(b(0x00B7), 2600, 15); }
uint32_t charge_80_A66F() { return pick(b(0x00B2), 2700, 15); }
uint32_t charge_80_E998() { return pick(result_timer_one(), 3300, 360); }
uint32_t charge_80_E93C() { return pick(result_timer_one(), 3400, 360); }
uint32_t charge_80_E8E5() { return pick(b(0x00CF) == 1 && b(0x00CE) >= 3, 660, 360); }
uint32_t charge_80_DBFC() { return pick(b(0x01CE), 120, 8); }
uint32_t charge_80_EEBB() { return pick(b(0x01CE), 120, 8); }
uint32_t charge_80_CF8B() { return pick(b(0x086E), 1400, 10); }
uint32_t charge_80_BCBD() { return pick(b(0x0092), 2500, 8); }
uint32_t charge_80_C3E1() { return pick(b(0x0092), 1500, 8); }
uint32_t charge_80_924C() { return pick(b(0x007D), 9000, 2500); }
uint32_t charge_80_A457() { return pick(b(0x084C), 1700, 15); }
uint32_t charge_80_865A() { return pick(b(0x008A), 40, 1500); }
// The one read that goes through native_read8, so in the native engine it runs the timing hook and
// advances the clock.
uint32_t charge_80_9C79() { return pick(native_read8(0x81800C), 10300, 9700); }

// Several outcomes.
uint32_t charge_80_DDEF() { return pad_new_any() ? 3900 : mode_timer_one() ? 1350 : 12; }
// 0 gives 8; n with n-1 a multiple of 16 (1, 17, 33 and so on) gives 900; any other value gives
// 20.
uint32_t charge_82_8DC7() {
  const uint8_t n = b(0x00CB);
  return n == 0 ? 8 : ((n - 1) & 15) == 0 ? 900 : 20;
}
uint32_t charge_82_9028() {
  const uint8_t v = b(0x00D4);
  return v == 1 ? 1250 : v == 0x7F ? 1400 : 15;
}
// A nonzero $0088 decides first, so $00BA is tested only when $0088 is zero.
uint32_t charge_81_9926() { return b(0x0088) ? 15 : b(0x00BA) ? 2400 : 200; }
uint32_t charge_80_99F0() { return attract_input(920); }
uint32_t charge_80_997E() { return attract_input(1620); }
uint32_t charge_81_98FF() { return every_eighth_frame(60, 100); }
uint32_t charge_81_9A9B() { return every_eighth_frame(20, 60); }
// Two independent picks added: an odd frame with $00C7 = 2 gives 900+1280 = 2180.
uint32_t charge_80_E85B() { return pick(frame_counter() & 1, 900, 8) + pick(b(0x00C7) == 2, 1280, 1100); }
// Each set byte adds its share: both set give 60+1300+14000 = 15360.
uint32_t charge_80_B88F() { return 60 + pick(b(0x0095), 1300, 0) + pick(b(0x0096), 14000, 0); }
// Sampled after the routine ran.
uint32_t charge_80_AB46() {
  // Even frames give 60, and odd frames with bit 1 set give 10. Only counters like 5 (odd, bit 1
  // clear) reach the last test.
  const uint8_t f = frame_counter();
  if (!(f & 1)) return 60;
  if (f & 2) return 10;
  return pick(no_rider_alongside_this_frame(), 175, 420);
}

// Sums over slots.
uint32_t charge_80_CA98() { return slot_walk(); }
uint32_t charge_80_CA89() { return slot_walk() + 15; }
uint32_t charge_81_C2D9() { return slot_walk() + 800; }
uint32_t charge_81_C483() { return slot_walk() + 520; }
uint32_t charge_81_C331() { return slot_walk() + 1050; }
uint32_t charge_80_EA01() { return slot_walk() + 4560; }
uint32_t charge_81_C7E0() { return slot_walk() + pick(result_timer_one(), 775, 30); }
uint32_t charge_80_E933() { return slot_walk() + pick(result_timer_one(), 785, 40); }
uint32_t charge_81_C84F() { return slot_walk() + pick(result_timer_one(), 1915, 25); }
uint32_t charge_80_E9FC() { return slot_walk() + pick(result_timer_one(), 1925, 35); }
// A zero $198A skips the walk entirely and gives 20.
uint32_t charge_81_C393() { return b(0x198A) == 0 ? 20 : slot_walk() + 535; }
uint32_t charge_80_F931() {
  uint32_t c = 5;
  // X low is clamped to 7, so at most 8 bytes are read and X = 0 still reads one.
  const uint32_t last = x_low() < 7 ? x_low() : 7;
  for (uint32_t i = 0; i <= last; i++) c += b(0x01EE + i) ? 9 : 32;
  return c;
}
uint32_t charge_80_ABCD() {
  uint32_t c = 25;
  const uint32_t last = x_low() < 7 ? x_low() : 7;
  // X low 1 with $01DE set and $01DF zero gives 25+165+10 = 200.
  for (uint32_t i = 0; i <= last; i++) c += b(0x01DE + i) ? 165 : 10;
  return c;
}
// Charges the zero bytes: all eight zero give 79+23*8 = 263, all nonzero give 79.
uint32_t charge_80_F92F() { return 79 + 23 * (8 - nonzero_bytes(0x01EE, 8)); }
uint32_t charge_80_FBF5() { return 80 + 45 * nonzero_bytes(0x0226, 8); }
// A zero $0092 skips the count and gives 20.
uint32_t charge_80_ABC7() { return b(0x0092) == 0 ? 20 : 105 + 155 * nonzero_bytes(0x01DE, 8); }
uint32_t charge_82_84EE() { return 30 + 650 * nonzero_bytes(0x1E8D, 4); }
uint32_t charge_80_D12B() { return pick(odd_frame_or_not_racing(), 35, 1320) + 280 * nonzero_bytes(0x1530, 4, 2); }
uint32_t charge_81_97E8() {
  uint32_t c = 30;
  // Eight bytes at every other address, $02EF to $02FD; all zero give 30+96 = 126.
  for (uint32_t k = 0; k < 8; k++) c += b(0x02EF + 2 * k) ? 350 : 12;
  return c;
}
uint32_t charge_80_95A2() {
  if (b(0x007D) == 0) return pick(mode_timer_one(), 1500, 30);
  const uint16_t t = w(0x008A);
  // Reuses charge_81_97E8's sum, adding 60 and an extra share only for the word values 1261 and
  // 1141.
  return charge_81_97E8() + 60 + (t == 1261 ? 2700 : t == 1141 ? 2400 : 0);
}
uint32_t charge_80_BB3A() {
  static const uint8_t kByState[6] = {5, 50, 30, 60, 25, 45};
  uint32_t c = 485;
  for (uint32_t k = 0; k < 8; k++) {
    const uint8_t v = b(0x01D6 + k);
    // States of 6 or more add nothing; eight bytes of 0 give 485+40 = 525.
    if (v < 6) c += kByState[v];
  }
  return c;
}
uint32_t charge_80_AF3F() {
  uint32_t c = 0;
  for (uint32_t k = 0; k < 7; k++) {
    uint32_t t;
    // A slot costs 20 when its $01DF byte is zero or any of its three other bytes is nonzero;
    // otherwise its $01EF byte picks 60 or 450.
    if (b(0x01DF + k) == 0 || b(0x01CF + k) || b(0x01D7 + k) || b(0x199F + k))
      t = 20;
    else
      t = b(0x01EF + k) ? 60 : 450;
    // Only the first of the seven slots adds 10, so the smallest total is 7*20+10 = 150.
    c += t + (k == 0 ? 10 : 0);
  }
  return c;
}
