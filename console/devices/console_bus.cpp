// The console's own bus (interpreter, DMA, frame driver) and the CPU I/O registers.
#include <cstdio>

#include "common/emulator_lock.h"
#include "common/env.h"
#include "console/coprocessors/sdd1.h"
#include "console/devices/cartridge.h"
#include "console/devices/device_links.h"
#include "console/devices/snes_console.h"
#include "console/video/ppu.h"

// Reads the switch once and caches it in a function static, so changing the variable after the
// first call has no effect.
bool reg_trace_enabled() {
  static const bool on = env_switch_on("QUARTZLINE_REG_TRACE");
  return on;
}

namespace {

// Forwards each work-RAM store to the global hook when one is installed; the tag names the path
// that made the store.
void wram_hook(uint32_t offset, uint8_t value, const char* tag) {
  if (g_snes_globals.wram_write_hook) g_snes_globals.wram_write_hook(offset, value, tag);
}

// Reads the byte under the port address, then advances the address, wrapping it inside work RAM
// with the size mask.
uint8_t wmdata_read(SnesConsole* c) {
  uint8_t v = c->wram[c->wram_port_address];
  c->wram_port_address = (c->wram_port_address + 1) & (kWorkRamSize - 1);
  return v;
}

// $80 stores through the port and advances it. $81, $82 and $83 set bits 0-7, 8-15 and 16 of the
// address: writing $34, $12, $01 gives $11234. Other registers are ignored.
void wram_port_write(SnesConsole* c, uint8_t b, uint8_t value) {
  switch (b) {
    case 0x80: {
      uint32_t at = c->wram_port_address;
      c->wram[at] = value;
      wram_hook(at, value, "wmdata");
      c->wram_port_address = (at + 1) & (kWorkRamSize - 1);
      break;
    }
    case 0x81: c->wram_port_address = (c->wram_port_address & 0x1FF00) | value; break;
    case 0x82: c->wram_port_address = (c->wram_port_address & 0x100FF) | (uint32_t)value << 8; break;
    case 0x83: c->wram_port_address = (c->wram_port_address & 0x0FFFF) | (uint32_t)(value & 1) << 16; break;
    default: break;
  }
}

// Prefers the CPU link's master clock, which can run ahead of the console clock; otherwise uses
// the console clock.
uint64_t cpu_master_clock(const SnesConsole* c) {
  const SnesCpuLink* l = snes_cpu_link();
  return l->master_clock ? *l->master_clock : c->clock;
}

// An environment value turns exact mode on unless it starts with '0'. Without one, the link's
// sound-sync predicate decides, and a missing predicate means off.
bool hblank_exact() {
  static const char* v = env_get("QUARTZLINE_HBLANK_EXACT");
  if (v) return v[0] != '0';
  const SnesCpuLink* l = snes_cpu_link();
  return l->master_clock_sound_sync && l->master_clock_sound_sync();
}

// A native poll of $4212 stands for the time its loop takes: the line position moves on by
// 64 master cycles without the console clock, with the line events but no HDMA and no IRQ.
void poll_step(SnesConsole* c, uint32_t cycles) {
  // Each pass advances at most to the end of the current line, so the line events below happen
  // exactly at the boundary.
  while (cycles) {
    // An auto joypad read starts at the first cycle of the vblank line when it is enabled, arming
    // the busy counter.
    if (c->line == kVblankLine && c->position == 0 && c->auto_joypad_enable) {
      c->auto_joypad_busy = kAutoJoypadBusyCycles;
      devices_input_auto_read(c);
    }
    uint32_t step = kMasterCyclesPerLine - c->position;
    if (step > cycles) step = cycles;
    // The busy counter counts down with the time stepped and stops at 0.
    c->auto_joypad_busy = c->auto_joypad_busy > step ? (uint16_t)(c->auto_joypad_busy - step) : 0;
    c->position = (uint16_t)(c->position + step);
    cycles -= step;
    if (c->position >= kMasterCyclesPerLine) {
      c->position = 0;
      if (++c->line == kVblankLine) {
        c->nmi_flag = 1;
        devices_ppu_journal_flip(c);
      } else if (c->line == kLinesPerFrame) {
        c->line = 0;
        c->nmi_flag = 0;
        c->irq_raised_this_frame = 0;
      }
    }
  }
  c->vblank = c->line >= kVblankLine;
}

// Builds $4212: bit 0 while auto joypad is busy, bit 7 in vblank, bit 6 in hblank. A native poll
// first advances 64 cycles.
uint8_t read_hvbjoy(SnesConsole* c, bool native_poll) {
  const SnesCpuLink* l = snes_cpu_link();
  if (native_poll) poll_step(c, 64);
  uint8_t v = c->auto_joypad_busy ? 1 : 0;
  if (c->vblank || c->line >= kVblankLine) v |= 0x80;
  bool hblank;
  if (hblank_exact()) {
    int off = l->access_offset ? l->access_offset(0x4212) : -1;
    if (off < 0) off = 20;
    // Projects the access time as the CPU clock plus the link's offset for $4212, or 20 when there
    // is none. The lead over the console clock is added to the line position modulo the line
    // length.
    uint64_t at = cpu_master_clock(c) + (uint64_t)off;
    uint32_t h = at > c->clock ? (uint32_t)((c->position + (at - c->clock)) % kMasterCyclesPerLine) : c->position;
    // The unsigned subtraction makes h below 4 wrap to a large value. So h=2 and h=1097 are
    // hblank, while h=4 and h=1096 are not.
    hblank = (uint32_t)(h - 4) > 1092;
  } else {
    hblank = c->position >= 1024;
  }
  if (hblank) v |= 0x40;
  return v;
}

uint8_t cpu_io_read(SnesConsole* c, uint16_t addr, bool native) {
  switch (addr) {
    case 0x4016: return devices_input_serial_read(c, 0);
    case 0x4017: return devices_input_serial_read(c, 1);
    case 0x4210: {
      // Reading $4210 acknowledges the NMI: $82 when one is pending or running, $02 otherwise, and
      // both flags are cleared.
      uint8_t v = (c->nmi_flag || c->in_nmi) ? 0x82 : 0x02;
      c->nmi_flag = 0;
      c->in_nmi = 0;
      return v;
    }
    case 0x4211: {
      // The IRQ flag comes back in bit 7 and is cleared by the read.
      uint8_t v = (uint8_t)(c->irq_line << 7);
      c->irq_line = 0;
      return v;
    }
    case 0x4212: {
      const SnesCpuLink* l = snes_cpu_link();
      // Time steps only for native polls; while the interpreter runs, its own clock already covers
      // the loop.
      bool interpreting = l->interpreting && l->interpreting();
      return read_hvbjoy(c, native && !interpreting);
    }
    case 0x4213: return devices_input_rdio(c);
    case 0x4214: return c->rddiv & 0xFF;
    case 0x4215: return c->rddiv >> 8;
    case 0x4216: return c->rdmpy & 0xFF;
    case 0x4217: return c->rdmpy >> 8;
    default:
      // $4218-$421F are the auto joypad result registers; any other address reads 0.
      if (addr >= 0x4218 && addr <= 0x421F) return devices_input_auto_register(c, addr);
      return 0;
  }
}

void mdmaen_write(SnesConsole* c, uint8_t value) {
  static uint32_t trace_count = 0;
  // Alignment is on unless the variable starts with '0'.
  static const bool align = [] {
    const char* v = env_get("QUARTZLINE_DMA_ALIGN");
    return !(v && v[0] == '0');
  }();
  static const int64_t lead = env_int("QUARTZLINE_DMA_LEAD", 30);
  static const int64_t end_speed = env_int("QUARTZLINE_DMA_END_SPEED", 6);
  static const bool dma_log = env_decimal("QUARTZLINE_DMA_LOG", 0) != 0;

  int64_t body = 0;
  for (int ch = 0; ch < 8; ch++) {
    if (!(value >> ch & 1)) continue;
    uint32_t size = devices_dma_channel_size(c, ch);
    uint16_t base = (uint16_t)(0x4300 | ch << 4);
    uint8_t b_reg = devices_dma_read_register(c, base | 1);
    uint8_t bank = devices_dma_read_register(c, base | 4);
    uint16_t address = (uint16_t)(devices_dma_read_register(c, base | 2) | devices_dma_read_register(c, base | 3) << 8);
    if (reg_trace_enabled() && trace_count < 30)
      fprintf(stderr, "[DMA_TRIG] ch%d bAdr=$%02X src=%02X:%04X size=$%04X\n", ch, b_reg, bank, address, size);
    if (g_snes_globals.dma_journal_hook)
      g_snes_globals.dma_journal_hook(ch, (devices_dma_read_register(c, base) & 0x80) != 0, bank, address, b_reg,
                                      (uint16_t)size);
    // A size of 0 stands for $10000 bytes; each byte costs 8 cycles. Channels of $200 and 0 give
    // 4096 + 524288, plus the 8 below.
    body += (int64_t)(size ? size : 0x10000) * 8;
  }
  if (reg_trace_enabled() && value) trace_count++;
  body += 8;

  int64_t charge;
  if (!align) {
    charge = body + 12;
  } else if (value == 0) {
    charge = 0;  // no channel starts: the CPU does not stop for it
  } else {
    int64_t now = (int64_t)cpu_master_clock(c) + lead;
    int64_t ref = 0;
    int64_t line_start = (int64_t)c->clock - c->position;
    if (c->line == 0) ref = line_start;
    else if (c->line == kLinesPerFrame - 1) ref = line_start + kMasterCyclesPerLine;
    if (ref != 0) {
      int64_t t = ref + (ref % 8) + 12;
      if (now - 18 < t && t <= now - 6) now += 6;
      else if (now - 6 < t && t <= now) now += 12;
    }
    // For example, body 4104 with now%8 = 3 gives 4117. With end_speed 6, 4117%6 = 1, so 5 is
    // added for 4122. A charge already a multiple still gains a full end_speed.
    charge = body - (now % 8) + 16;
    if (end_speed > 0) charge += end_speed - (charge % end_speed);
  }
  if (charge < 0) charge = 0;
  if (dma_log)
    fprintf(stderr, "[dma] now=%llu ch=%02X body=%llu charge=%llu\n", (unsigned long long)cpu_master_clock(c), value,
            (unsigned long long)body, (unsigned long long)charge);
  g_snes_globals.dma_cycle_total += (uint64_t)charge;

  // Without a hook, the console runs the charge itself in pieces of at most 32 bits, subtracting
  // whatever snes_run_cycles reports as run.
  if (g_snes_globals.dma_charge_hook) {
    g_snes_globals.dma_charge_hook(c, (uint64_t)charge);
  } else {
    uint64_t left = (uint64_t)charge;
    while (left) {
      uint32_t piece = left > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)left;
      left -= snes_run_cycles(c, piece);
    }
  }
  // The transfers happen only after the stall is charged. The PPU write source is set to 1 for
  // their duration and then restored.
  devices_dma_start(c, value, false);
  uint8_t prev = devices_ppu_write_source(1);
  devices_dma_run(c);
  devices_ppu_write_source(prev);
}

}  // namespace

// External reads pass native=true, so a $4212 poll from native code advances line time; reads
// through snes_read do not.
uint8_t snes_read_cpu_io(SnesConsole* c, uint16_t addr) { return cpu_io_read(c, addr, true); }

void snes_write_cpu_io(SnesConsole* c, uint16_t addr, uint8_t value) {
  static uint32_t nmitimen_traces = 0;
  switch (addr) {
    case 0x4016:
      devices_input_latch_write(c, value);  // keeps the latch bit itself: it needs the old one
      break;
    case 0x4200:
      // $4200 uses bit 0 for auto joypad, bit 4 for H IRQ, bit 5 for V IRQ and bit 7 for NMI.
      // Disabling auto joypad ends a busy period, and disabling both IRQs drops the IRQ line.
      c->auto_joypad_enable = value & 1;
      if (!c->auto_joypad_enable) c->auto_joypad_busy = 0;
      c->h_irq_enable = value >> 4 & 1;
      c->v_irq_enable = value >> 5 & 1;
      c->nmi_enable = value >> 7 & 1;
      if (!c->h_irq_enable && !c->v_irq_enable) c->irq_line = 0;
      if (reg_trace_enabled() && nmitimen_traces < 20) {
        nmitimen_traces++;
        fprintf(stderr, "[CPU_W] $4200=$%02X (NMI=%d IRQ_h=%d IRQ_v=%d AJR=%d)\n", value, c->nmi_enable,
                c->h_irq_enable, c->v_irq_enable, c->auto_joypad_enable);
      }
      break;
    case 0x4201: {
      uint8_t bit7 = value >> 7 & 1;
      // A falling edge of bit 7 latches the picture processor's counters.
      if (c->wrio_bit7 && !bit7) devices_ppu_read(c, 0x37);
      c->wrio_bit7 = bit7;
      devices_input_wrio_write(c, value);
      break;
    }
    case 0x4202: c->wrmpya = value; break;
    case 0x4203: c->rdmpy = (uint16_t)(c->wrmpya * value); break;
    case 0x4204: c->wrdiv = (uint16_t)((c->wrdiv & 0xFF00) | value); break;
    case 0x4205: c->wrdiv = (uint16_t)((c->wrdiv & 0x00FF) | value << 8); break;
    case 0x4206:
      // The quotient goes to rddiv and the remainder to rdmpy, so 1000/7 gives 142 rem 6. A zero
      // divisor yields $FFFF with the dividend as remainder.
      if (value) {
        c->rddiv = (uint16_t)(c->wrdiv / value);
        c->rdmpy = (uint16_t)(c->wrdiv % value);
      } else {
        c->rddiv = 0xFFFF;
        c->rdmpy = c->wrdiv;
      }
      break;
    case 0x4207: c->htime = (uint16_t)((c->htime & 0x100) | value); break;
    case 0x4208: c->htime = (uint16_t)((c->htime & 0xFF) | (value & 1) << 8); break;
    case 0x4209: {
      c->vtime = (uint16_t)((c->vtime & 0x100) | value);
      // A V-IRQ target written below the current visible line has already passed. Such writes are
      // only counted and recorded, and the IRQ logic is left alone.
      if (c->v_irq_enable && c->line < kVblankLine && c->vtime < c->line) {
        c->late_vtime_writes++;
        c->late_vtime = c->vtime;
        c->late_vtime_line = c->line;
      }
      break;
    }
    case 0x420A: c->vtime = (uint16_t)((c->vtime & 0xFF) | (value & 1) << 8); break;
    case 0x420B: mdmaen_write(c, value); break;
    case 0x420C:
      // $420C keeps a shadow copy, is logged and journalled against the current line, then arms
      // the HDMA channels.
      g_snes_globals.hdma_enable_shadow = value;
      ppu_write_log_append(0x420C, value);
      devices_ppu_journal_record(c, 0x420C, c->line, value);
      devices_dma_start(c, value, true);
      break;
    default: break;  // $420D (MEMSEL) matters only to the native bus's access timing
  }
}

void snes_vram_word_write(SnesConsole* c, uint16_t word) { devices_ppu_vram_word(c, word); }

// The port is synced to the audio side before reading, under the emulator lock. addr & 3 picks one
// of the four ports, mirrored across $2140-$217F.
uint8_t apu_port_read(SnesConsole* c, uint16_t addr) {
  emulator_lock();
  devices_apu_sync_port(c, addr);
  uint8_t v = devices_apu_read_port(c, addr & 3);
  emulator_unlock();
  return v;
}

void apu_port_write(SnesConsole* c, uint16_t addr, uint8_t value) {
  emulator_lock();
  devices_apu_write_port(c, addr & 3, value);
  emulator_unlock();
}

// The B bus sends $00-$3F to the PPU, $40-$7F to the APU ports and $80 to WMDATA; everything else
// reads 0.
uint8_t snes_read_b_bus(SnesConsole* c, uint8_t b) {
  if (b < 0x40) return devices_ppu_read(c, b);
  if (b < 0x80) return apu_port_read(c, (uint16_t)(0x2100 | b));
  if (b == 0x80) return wmdata_read(c);
  return 0;
}

void snes_write_b_bus(SnesConsole* c, uint8_t b, uint8_t value) {
  if (b < 0x40) devices_ppu_write(c, b, value);
  else if (b < 0x80) apu_port_write(c, (uint16_t)(0x2100 | b), value);
  else wram_port_write(c, b, value);
}

// Finds a run of bytes that a block copy may touch directly. p is the start and n is how many
// bytes it can step from addr within one linearly mapped block: up to hi for step>0, down to lo
// for step<0, unbounded for 0. False means the caller must go byte by byte.
bool snes_plain_run(SnesConsole* c, uint8_t bank, uint16_t addr, int step, bool write, SnesPlainRun* out) {
  uint32_t lo, hi;
  uint8_t* base;
  out->wram = false;
  out->tag = nullptr;
  if (bank == 0x7E || bank == 0x7F || (!(bank & 0x40) && addr < 0x2000)) {
    // snes_write also offers work-RAM writes to the cartridge: only the SA-1 takes them.
    if (write && c->cart && c->cart->sa1) return false;
    const bool high = bank == 0x7E || bank == 0x7F;
    lo = 0;
    hi = high ? 0xFFFF : 0x1FFF;
    base = c->wram + (high ? (uint32_t)(bank & 1) << 16 : 0);
    out->wram = true;
    out->tag = high ? "snes_write" : "snes_write_mirror";
  } else {
    Cartridge* k = c->cart;
    // Only plain LoROM and HiROM boards with ROM are mapped here; coprocessor boards always use
    // the dispatcher.
    if (!k || !k->rom || (k->type != kCartLoRom && k->type != kCartHiRom)) return false;
    const bool system = !(bank & 0x40);
    bool ram = false;
    uint32_t block;  // a power of two: the mapping is linear over aligned blocks of this size
    if (k->type == kCartLoRom) {
      if (system && addr < 0x8000) return false;
      // LoROM SRAM sits below $8000 in banks $70-$7D and $F0-$FF, in blocks of min(SRAM, 32 KiB).
      if (addr < 0x8000 && k->sram_size && ((bank >= 0x70 && bank <= 0x7D) || bank >= 0xF0)) {
        ram = true;
        block = k->sram_size < 0x8000 ? k->sram_size : 0x8000;
      } else {
        block = 0x8000;
      }
    } else if (system && addr < 0x8000) {
      // HiROM SRAM sits at $6000-$7FFF of system banks, in blocks of min(SRAM, 8 KiB).
      if (addr < 0x6000 || !k->sram_size) return false;
      ram = true;
      block = k->sram_size < 0x2000 ? k->sram_size : 0x2000;
    } else {
      block = k->rom_size < 0x10000 ? k->rom_size : 0x10000;
    }
    if (write && !ram) return false;
    lo = addr & ~(block - 1);
    // System-bank ROM starts at $8000. For HiROM bank $00, addr $9000 with a $10000 block, lo
    // becomes $8000 and hi $FFFF.
    if (system && !ram && lo < 0x8000) lo = 0x8000;
    hi = (addr & ~(block - 1)) + block - 1;
    if (ram) {
      // The SRAM offset masked by size-1 mirrors small SRAM. For LoROM bank $71 at lo 0 with 8
      // KiB, $8000 & $1FFF = 0.
      const uint32_t off = k->type == kCartLoRom ? ((uint32_t)(bank & 0x0F) << 15 | lo)
                                                 : ((uint32_t)(bank & 0x3F) << 13 | (lo & 0x1FFF));
      base = k->sram + (off & (k->sram_size - 1));
    } else {
      base = const_cast<uint8_t*>(cart_rom_pointer(k, bank, (uint16_t)lo));
      if (!base) return false;
    }
  }
  out->p = base + (addr - lo);
  out->n = step > 0 ? hi - addr + 1 : step < 0 ? addr - lo + 1 : 0xFFFFFFFFu;
  return true;
}

// Block transfers qualify when all four ports are WMDATA, or when every port is a PPU data port
// (or $38-$3B when reading from the B bus). Without a PPU, only the WMDATA pattern passes.
bool snes_b_bus_block_ports(const SnesConsole* c, const uint8_t regs[4], bool from_b) {
  if (regs[0] == 0x80) return regs[1] == 0x80 && regs[2] == 0x80 && regs[3] == 0x80;
  if (!c->ppu) return false;
  for (int u = 0; u < 4; u++) {
    if (from_b ? (regs[u] < 0x38 || regs[u] > 0x3B) : !ppu_data_port(regs[u])) return false;
  }
  return true;
}

void snes_b_bus_write_run(SnesConsole* c, const uint8_t regs[4], unsigned unit, const uint8_t* src, int step,
                          uint32_t n) {
  if (regs[0] != 0x80) {
    ppu_write_data_run(c->ppu, regs, unit, src, step, n);
    return;
  }
  // A WMDATA run stores each source byte through the port, so the port address advances and the
  // hook sees each byte. step may be 0 or negative.
  for (uint32_t k = 0; k < n; k++, src += step) wram_port_write(c, 0x80, *src);
}

void snes_b_bus_read_run(SnesConsole* c, const uint8_t regs[4], unsigned unit, const SnesPlainRun& dst, int step,
                         uint32_t n) {
  uint8_t* p = dst.p;
  for (uint32_t k = 0; k < n; k++, p += step) {
    // unit picks the starting port, and the pattern repeats every four bytes.
    const uint8_t v = snes_read_b_bus(c, regs[(unit + k) & 3]);
    *p = v;
    if (dst.wram) wram_hook((uint32_t)(p - c->wram), v, dst.tag);
  }
}

// Banks $7E/$7F are work RAM and any bank with bit 6 set goes to the cartridge. System banks
// decode the low 8 KiB, $21xx, the I/O and the DMA registers, and leave the rest to the cartridge.
uint8_t snes_read(SnesConsole* c, uint32_t addr24) {
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t addr = (uint16_t)addr24;
  if (bank == 0x7E || bank == 0x7F) return c->wram[(uint32_t)(bank & 1) << 16 | addr];
  if (bank & 0x40) return cart_read(c->cart, bank, addr);
  if (addr < 0x2000) return c->wram[addr];
  if ((addr & 0xFF00) == 0x2100) return snes_read_b_bus(c, (uint8_t)addr);
  if (addr == 0x4016 || addr == 0x4017 || (addr >= 0x4200 && addr <= 0x421F)) return cpu_io_read(c, addr, false);
  if (addr >= 0x4300 && addr <= 0x437F) return devices_dma_read_register(c, addr);
  return cart_read(c->cart, bank, addr);
}

// Only $4016 is written among the joypad ports; $4017 writes fall through to the cartridge alone.
void snes_write(SnesConsole* c, uint32_t addr24, uint8_t value) {
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t addr = (uint16_t)addr24;
  if (bank == 0x7E || bank == 0x7F) {
    uint32_t at = (uint32_t)(bank & 1) << 16 | addr;
    c->wram[at] = value;
    wram_hook(at, value, "snes_write");
  } else if (!(bank & 0x40)) {
    if (addr < 0x2000) {
      c->wram[addr] = value;
      wram_hook(addr, value, "snes_write_mirror");
    } else if ((addr & 0xFF00) == 0x2100) {
      snes_write_b_bus(c, (uint8_t)addr, value);
    } else if (addr >= 0x4200 && addr <= 0x421F) {
      snes_write_cpu_io(c, addr, value);
    } else if (addr == 0x4016) {
      snes_write_cpu_io(c, addr, value);
    } else if (addr >= 0x4300 && addr <= 0x437F) {
      devices_dma_write_register(c, addr, value);
      if (c->cart && c->cart->sdd1) sdd1_note_dma_register(c->cart->sdd1, addr, value);
    }
  }
  // Every write, including work RAM and I/O, is also offered to the cartridge, which lets
  // coprocessor boards observe them.
  cart_write(c->cart, bank, addr, value);
}
