// The console record's part of the state stream. Each block is encoded into a little-endian
// byte image field by field (reserved bytes zero), so the layout does not depend on how the
// compiler lays out SnesConsole. A read goes into the byte image first and is applied only when
// the transfer succeeded and the values are in range.
#include <cstring>

#include "common/state_stream.h"
#include "console/devices/cartridge.h"
#include "console/devices/device_links.h"
#include "console/devices/dma.h"
#include "console/devices/pads.h"
#include "console/devices/snes_console.h"

namespace {

struct Le {
  uint8_t* p;
  void u8(size_t at, uint8_t v) { p[at] = v; }
  void u16(size_t at, uint16_t v) { p[at] = v & 0xFF; p[at + 1] = v >> 8; }
  // Each value is written lowest byte first, so the image is the same on any host. For example,
  // u16(20, 0x1234) stores 0x34 at b[20] and 0x12 at b[21]. f64 copies the double's bit pattern
  // through memcpy and then stores it as a u64.
  void u32(size_t at, uint32_t v) { for (int i = 0; i < 4; i++) p[at + i] = (uint8_t)(v >> (8 * i)); }
  void u64(size_t at, uint64_t v) { for (int i = 0; i < 8; i++) p[at + i] = (uint8_t)(v >> (8 * i)); }
  void f64(size_t at, double v) { uint64_t b; memcpy(&b, &v, 8); u64(at, b); }
};

// This reads back what Le wrote, putting bytes together lowest first. Nothing is bounds-checked,
// so every offset plus its width must stay inside the image.
struct LeIn {
  const uint8_t* p;
  uint8_t u8(size_t at) const { return p[at]; }
  uint16_t u16(size_t at) const { return (uint16_t)(p[at] | p[at + 1] << 8); }
  uint32_t u32(size_t at) const { uint32_t v = 0; for (int i = 0; i < 4; i++) v |= (uint32_t)p[at + i] << (8 * i); return v; }
  uint64_t u64(size_t at) const { uint64_t v = 0; for (int i = 0; i < 8; i++) v |= (uint64_t)p[at + i] << (8 * i); return v; }
  double f64(size_t at) const { uint64_t b = u64(at); double v; memcpy(&v, &b, 8); return v; }
};

// The dry-run reader moves its position without copying: nothing to decode then.
bool read_applies(const StateStream* s) { return !s->failed && s->kind != kStateStreamDry; }

}  // namespace

namespace {
void apply_block(SnesConsole* c, const uint8_t* b, StateStream* s);
}

// On a write, each field is encoded at its fixed offset and the whole image is transferred. On a
// read, the same number of bytes is transferred into the image. It is decoded only when the stream
// has not failed and is not a dry run. The gaps between fields (4-7, 19, 26-27, 60-79, 83) carry
// zeros.
void snes_console_block_state(SnesConsole* c, StateStream* s) {
  uint8_t b[kConsoleBlockSize] = {};
  if (state_stream_writing(s)) {
    Le o{b};
    o.u16(0, c->position);
    o.u16(2, c->line);
    o.f64(8, c->sound_budget);
    o.u8(16, c->h_irq_enable);
    o.u8(17, c->v_irq_enable);
    o.u8(18, c->nmi_enable);
    o.u16(20, c->htime);
    o.u16(22, c->vtime);
    o.u8(24, c->in_nmi);
    o.u8(25, c->irq_line);
    o.u32(28, c->irq_count);
    o.u32(32, c->silent_frames);
    o.u16(36, c->silent_vtime);
    o.u8(38, c->irq_raised_this_frame);
    o.u32(40, c->missed_irqs);
    o.u32(44, c->last_missed_key);
    o.u16(48, c->missed_line);
    o.u16(50, c->missed_by);
    o.u32(52, c->late_vtime_writes);
    o.u16(56, c->late_vtime);
    o.u16(58, c->late_vtime_line);
    o.u8(80, c->vblank);
    o.u8(81, c->console_hdma_off);
    o.u8(82, c->auto_joypad_enable);
    o.u16(84, c->auto_joypad_busy);
    o.u8(86, c->wrio_bit7);
    o.u8(87, c->wrmpya);
    o.u16(88, c->rdmpy);
    o.u16(90, c->wrdiv);
    o.u16(92, c->rddiv);
    // The write path returns right after its transfer, so nothing below is run and the console is
    // left untouched.
    s->transfer(s, b, sizeof b);
    return;
  }
  s->transfer(s, b, sizeof b);
  if (!read_applies(s)) return;
  apply_block(c, b, s);
}

namespace {

// The range check comes before any field is stored. A rejected image marks the stream failed and
// leaves the console exactly as it was. The flag bytes are copied as they are, not reduced to 0 or
// 1.
void apply_block(SnesConsole* c, const uint8_t* b, StateStream* s) {
  LeIn in{b};
  // A position or line outside the frame would make the clock step backwards: refuse it.
  if (in.u16(0) >= kMasterCyclesPerLine || in.u16(2) >= kLinesPerFrame) {
    state_stream_fail(s);
    return;
  }
  c->position = in.u16(0);
  c->line = in.u16(2);
  c->sound_budget = in.f64(8);
  c->h_irq_enable = in.u8(16);
  c->v_irq_enable = in.u8(17);
  c->nmi_enable = in.u8(18);
  c->htime = in.u16(20);
  c->vtime = in.u16(22);
  c->in_nmi = in.u8(24);
  c->irq_line = in.u8(25);
  c->irq_count = in.u32(28);
  c->silent_frames = in.u32(32);
  c->silent_vtime = in.u16(36);
  c->irq_raised_this_frame = in.u8(38);
  c->missed_irqs = in.u32(40);
  c->last_missed_key = in.u32(44);
  c->missed_line = in.u16(48);
  c->missed_by = in.u16(50);
  c->late_vtime_writes = in.u32(52);
  c->late_vtime = in.u16(56);
  c->late_vtime_line = in.u16(58);
  c->vblank = in.u8(80);
  c->console_hdma_off = in.u8(81);
  c->auto_joypad_enable = in.u8(82);
  c->auto_joypad_busy = in.u16(84);
  c->wrio_bit7 = in.u8(86);
  c->wrmpya = in.u8(87);
  c->rdmpy = in.u16(88);
  c->wrdiv = in.u16(90);
  c->rddiv = in.u16(92);
}

// The 40-byte block of states written before the record grew its diagnostic fields: the first
// 26 bytes match; the rest moves to its place in the current block and every field it lacks is 0.
void old_block_read(SnesConsole* c, StateStream* s) {
  // The old block maps into the current one like this. Bytes 0-25 are copied unchanged. Byte 26
  // goes to 80 and byte 27 goes to 82. Bytes 28-29 go to 84-85, which is both halves of
  // auto_joypad_busy. Bytes 32-37 go to 88-93, which are rdmpy, wrdiv and rddiv. Old bytes 30-31
  // are dropped. Fields at 28-79, 81, 86 and 87 arrive as 0, and the result still passes through
  // apply_block's range check.
  uint8_t o[40] = {};
  s->transfer(s, o, sizeof o);
  if (!read_applies(s)) return;
  uint8_t b[kConsoleBlockSize] = {};
  memcpy(b, o, 26);
  b[80] = o[26];
  b[82] = o[27];
  b[84] = o[28];
  b[85] = o[29];
  memcpy(b + 88, o + 32, 6);
  apply_block(c, b, s);
}

// This is the version assumed when reading. A write always uses kStateVersion whatever this holds.
uint32_t g_state_version = kStateVersion;

}  // namespace

uint32_t snes_state_version() { return g_state_version; }
// Passing 0 restores the current version.
void snes_set_state_version(uint32_t version) { g_state_version = version ? version : kStateVersion; }

// The order of the calls below is the layout of the stream, so a reader must take the parts in the
// same order. The version then gates each optional part. The console block appears above version
// 5. Versions 7 and later use the ports block; earlier ones use a 4-byte WRAM port address. The
// input state appears from version 8, and the NMI flag from version 10.
void snes_state(SnesConsole* c, StateStream* s) {
  const uint32_t v = state_stream_writing(s) ? kStateVersion : g_state_version;
  // apply is true only for a real read, never for a write or a dry run.
  const bool apply = state_stream_reading(s) && s->kind != kStateStreamDry;
  cpu_stub_state(c->cpu_stub, s);
  devices_apu_state(c, s);
  dma_state(c->dma, s);
  // This must follow dma_state, since it reports what that very call detected.
  bool old_dma = state_stream_reading(s) && dma_state_was_old_layout();
  devices_ppu_state(c, s);
  cart_state(c->cart, s);
  // For version 5 and below, the console fields keep whatever values they already had.
  if (v > 5) {
    if (old_dma) old_block_read(c, s);
    else snes_console_block_state(c, s);
  }
  s->transfer(s, c->wram, kWorkRamSize);
  if (v >= 7) {
    snes_console_ports_state(c, s);
  } else {
    // In the older layout the port address is four little-endian bytes with the top byte zero. A
    // read also clears the joypad latch and serial state, which that layout lacks.
    uint8_t b[4] = {(uint8_t)c->wram_port_address, (uint8_t)(c->wram_port_address >> 8),
                    (uint8_t)(c->wram_port_address >> 16), 0};
    s->transfer(s, b, 4);
    if (apply && !s->failed) {
      c->wram_port_address = (b[0] | b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24) & (kWorkRamSize - 1);
      c->joypad_latch = 0;
      c->serial_bits[0] = c->serial_bits[1] = 0;
      c->serial_words[0] = c->serial_words[1] = 0;
    }
  }
  if (v >= 8) input_state(s);
  if (v >= 10) {
    // The flag is seeded from the console so that a write sends it. A read turns any nonzero byte
    // into 1, and versions before 10 clear it.
    uint8_t nmi = c->nmi_flag;
    s->transfer(s, &nmi, 1);
    if (apply && !s->failed) c->nmi_flag = nmi ? 1 : 0;
  } else if (apply && !s->failed) {
    c->nmi_flag = 0;
  }
  // This runs on every call, reading or writing, after all parts have been transferred.
  c->cpu_stub->bytes[22] = 0;
}

// The 11-byte image holds the address as a u32 at 0 and the latch at 4. The two serial bit
// counters sit at 5-6 and the two serial words at 7-10.
void snes_console_ports_state(SnesConsole* c, StateStream* s) {
  uint8_t b[11] = {};
  if (state_stream_writing(s)) {
    Le o{b};
    o.u32(0, c->wram_port_address);
    o.u8(4, c->joypad_latch);
    o.u8(5, c->serial_bits[0]);
    o.u8(6, c->serial_bits[1]);
    o.u16(7, c->serial_words[0]);
    o.u16(9, c->serial_words[1]);
    s->transfer(s, b, sizeof b);
    return;
  }
  s->transfer(s, b, sizeof b);
  if (!read_applies(s)) return;
  LeIn in{b};
  c->wram_port_address = in.u32(0) & (kWorkRamSize - 1);
  c->joypad_latch = in.u8(4);
  c->serial_bits[0] = in.u8(5);
  c->serial_bits[1] = in.u8(6);
  c->serial_words[0] = in.u16(7);
  c->serial_words[1] = in.u16(9);
}

// The image starts as the current bytes, so a write sends them unchanged. A read replaces them
// only when the read applies. A failed or dry read returns before byte 22 is cleared. On a write,
// byte 22 is cleared only after its old value has gone out.
void cpu_stub_state(CpuStub* stub, StateStream* s) {
  uint8_t b[sizeof stub->bytes];
  memcpy(b, stub->bytes, sizeof b);
  s->transfer(s, b, sizeof b);
  if (state_stream_reading(s) && !read_applies(s)) return;
  if (state_stream_reading(s)) memcpy(stub->bytes, b, sizeof b);
  stub->bytes[22] = 0;
}
