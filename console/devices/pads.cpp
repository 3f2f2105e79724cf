/*
 * Emulates the two controller ports over the global g_input and the console's latch and serial
 * fields. The host fills seat words, and a latch copies them into latched words and clears the
 * shift counters; with no multitap, seats 0 and 1 come straight from the console's pad words.
 * Serial reads of $4016/$4017 then shift one bit per data line, and the automatic read latches and
 * stores bit-reversed words for $4218-$421F. Multitap settings survive input_reset.
 */
#include "console/devices/pads.h"

#include <cstring>

#include "common/state_stream.h"
#include "console/devices/snes_console.h"

InputPorts g_input;

namespace {

bool any_multitap() { return g_input.multitap[0] || g_input.multitap[1]; }

// Swaps neighbouring bits, then pairs, nibbles and bytes, so the B button in bit 0 lands in bit
// 15: 0x0001 becomes 0x8000.
uint16_t reverse16(uint16_t v) {
  v = (uint16_t)((v & 0x5555) << 1 | (v >> 1 & 0x5555));
  v = (uint16_t)((v & 0x3333) << 2 | (v >> 2 & 0x3333));
  v = (uint16_t)((v & 0x0F0F) << 4 | (v >> 4 & 0x0F0F));
  return (uint16_t)(v << 8 | v >> 8);
}

// The counter a read of this port shifts: line 1's, or line 2's while a multitap on the port
// has its I/O line low (the second pair of seats).
int counter_index(int port) {
  return port * 2 + ((g_input.multitap[port] && !g_input.io_line[port]) ? 1 : 0);
}

void set_present_flags() {
  int n = input_seat_count();
  for (int i = 0; i < 8; i++) g_input.present[i] = i < n ? 1 : 0;
}

// Each latch also restarts every line's counter and mirrors seats 0 and 1 into the console's
// serial fields.
void latch(SnesConsole* c) {
  if (!any_multitap()) {
    g_input.seat_word[0] = c->pad_word[0] & 0xFFF;
    g_input.seat_word[1] = c->pad_word[1] & 0xFFF;
  }
  memcpy(g_input.latched, g_input.seat_word, sizeof g_input.latched);
  memset(g_input.counter, 0, sizeof g_input.counter);
  c->serial_words[0] = g_input.seat_word[0];
  c->serial_words[1] = g_input.seat_word[1];
  c->serial_bits[0] = c->serial_bits[1] = 0;
}

// Seat word while the latch is held: without any multitap seats 0 and 1 follow the console's
// pad words directly.
uint16_t live_word(const SnesConsole* c, int seat) {
  if (!any_multitap() && seat < 2) return c->pad_word[seat] & 0xFFF;
  return g_input.seat_word[seat];
}

}  // namespace

int input_line_seat(int port, int line) {
  if (g_input.multitap[port]) {
    int base = port == 0 ? 0 : (g_input.multitap[0] ? 4 : 1);
    return base + (g_input.io_line[port] ? 0 : 2) + line;
  }
  if (line != 0) return -1;
  if (port == 1 && g_input.multitap[0]) return 4;
  return port;
}

void input_set_pad(int seat, uint16_t word) {
  if (seat >= 0 && seat < 8) g_input.seat_word[seat] = word & 0xFFF;
}

void input_set_multitap(int port, bool on) {
  if (port < 0 || port > 1) return;
  uint8_t v = on ? 1 : 0;
  if (g_input.multitap[port] == v) return;
  g_input.multitap[port] = v;
  set_present_flags();
}

bool input_multitap_enabled(int port) { return port >= 0 && port <= 1 && g_input.multitap[port]; }

int input_seat_count() { return 2 + (g_input.multitap[0] ? 3 : 0) + (g_input.multitap[1] ? 3 : 0); }

void input_set_iobits(uint8_t value) {
  g_input.io_line[0] = value >> 6 & 1;
  g_input.io_line[1] = value >> 7 & 1;
}

uint8_t input_rdio() { return (uint8_t)(g_input.io_line[1] << 7 | g_input.io_line[0] << 6); }

void input_latch_write(SnesConsole* c, uint8_t value) {
  // A strobe latches on its rising edge and again when it falls.
  if ((value & 1) || c->joypad_latch) latch(c);
  // Stored after the check, so a write of 0 that follows a high strobe still latches once, while 0
  // after 0 changes nothing.
  c->joypad_latch = value & 1;
}

uint8_t input_serial_read(SnesConsole* c, int port) {
  if (port < 0 || port > 1) return 1;
  const int ci = counter_index(port);
  const uint8_t counter = g_input.counter[ci];
  const bool tap = g_input.multitap[port];
  uint8_t result = 0;
  for (int line = 0; line < 2; line++) {
    int seat = input_line_seat(port, line);
    uint8_t bit;
    if (seat < 0) {
      bit = 0;  // nothing is wired to this line
    } else if (c->joypad_latch) {
      // While the strobe is high, a multitap answers with the line number, so the byte reads 2. A
      // plain pad answers with its live B button.
      bit = tap ? (uint8_t)line : (uint8_t)(live_word(c, seat) & 1);
    } else if (counter > 15) {
      // On bit 16 a multitap reports whether the seat is present. Every later read, and any read
      // past bit 15 on a plain port, gives 1.
      bit = (tap && counter == 16) ? g_input.present[seat] : 1;
    } else {
      bit = (uint8_t)(g_input.latched[seat] >> counter & 1);
    }
    result |= (uint8_t)(bit << line);
  }
  if (!c->joypad_latch) {
    if (g_input.counter[ci] < 255) g_input.counter[ci]++;
    if (!tap && c->serial_bits[port] < 16) c->serial_bits[port]++;
  }
  return result;
}

void input_auto_read(SnesConsole* c) {
  latch(c);
  for (int p = 0; p < 2; p++) {
    int s0 = input_line_seat(p, 0);
    g_input.joy[p] = s0 >= 0 ? reverse16(g_input.latched[s0]) : 0;
    int s1 = g_input.multitap[p] ? input_line_seat(p, 1) : -1;
    g_input.joy[p + 2] = s1 >= 0 ? reverse16(g_input.latched[s1]) : 0;
    // With the counter at 16, serial reads after the automatic read act as if all sixteen bits
    // were shifted out. Only the selected line pair's counter changes.
    g_input.counter[counter_index(p)] = 16;
  }
  c->serial_bits[0] = c->serial_bits[1] = 16;
  g_input.joy_valid = 1;
}

uint8_t input_auto_register(SnesConsole* c, uint16_t addr) {
  int off = addr - 0x4218;
  if (off < 0 || off > 7) return 0;
  int index = off / 2;
  uint16_t word = 0;
  // Without a multitap, JOY1 and JOY2 are rebuilt from the pad words on every read and JOY3/JOY4
  // read 0. With one, the stored words appear once an automatic read has run. Example: $421B is
  // offset 3, the high byte of JOY2.
  if (!any_multitap()) {
    if (index < 2) word = reverse16(c->pad_word[index] & 0xFFF);
  } else if (g_input.joy_valid) {
    word = g_input.joy[index];
  }
  return (off & 1) ? (uint8_t)(word >> 8) : (uint8_t)word;
}

void input_reset() {
  uint8_t tap0 = g_input.multitap[0], tap1 = g_input.multitap[1];
  memset(&g_input, 0, sizeof g_input);
  g_input.multitap[0] = tap0;
  g_input.multitap[1] = tap1;
  // WRIO is $FF after reset, so both I/O lines are high until the program writes $4201: a
  // multitap serves its first pair of seats.
  g_input.io_line[0] = g_input.io_line[1] = 1;
  set_present_flags();
}

void input_state(StateStream* s) {
  uint8_t b[kInputRecordSize] = {};
  if (state_stream_writing(s)) {
    for (int i = 0; i < 8; i++) {
      b[2 * i] = (uint8_t)g_input.seat_word[i];
      b[2 * i + 1] = (uint8_t)(g_input.seat_word[i] >> 8);
      b[16 + i] = g_input.present[i];
      b[28 + 2 * i] = (uint8_t)g_input.latched[i];
      b[29 + 2 * i] = (uint8_t)(g_input.latched[i] >> 8);
    }
    b[24] = g_input.multitap[0];
    b[25] = g_input.multitap[1];
    b[26] = g_input.io_line[0];
    b[27] = g_input.io_line[1];
    for (int i = 0; i < 4; i++) {
      b[44 + i] = g_input.counter[i];
      b[48 + 2 * i] = (uint8_t)g_input.joy[i];
      b[49 + 2 * i] = (uint8_t)(g_input.joy[i] >> 8);
    }
    b[56] = g_input.joy_valid;
    s->transfer(s, b, sizeof b);
    return;
  }
  s->transfer(s, b, sizeof b);
  // Every flag byte is checked before any field is written, so a rejected record leaves g_input as
  // it was. Seat words are cut to 12 bits on load.
  if (s->failed || s->kind == kStateStreamDry) return;
  for (int i = 16; i <= 27; i++) {
    if (b[i] > 1) {
      state_stream_fail(s);
      return;
    }
  }
  if (b[56] > 1) {
    state_stream_fail(s);
    return;
  }
  for (int i = 0; i < 8; i++) {
    g_input.seat_word[i] = (uint16_t)((b[2 * i] | b[2 * i + 1] << 8) & 0xFFF);
    g_input.present[i] = b[16 + i];
    g_input.latched[i] = (uint16_t)(b[28 + 2 * i] | b[29 + 2 * i] << 8);
  }
  g_input.multitap[0] = b[24];
  g_input.multitap[1] = b[25];
  g_input.io_line[0] = b[26];
  g_input.io_line[1] = b[27];
  for (int i = 0; i < 4; i++) {
    g_input.counter[i] = b[44 + i];
    g_input.joy[i] = (uint16_t)(b[48 + 2 * i] | b[49 + 2 * i] << 8);
  }
  g_input.joy_valid = b[56];
}
