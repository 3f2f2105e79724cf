/*
 * Routes the CPU's byte and word accesses to work RAM, the cartridge's ROM and SRAM, coprocessor
 * windows and the console's I/O registers. bus_attach_console copies the cartridge's ROM and SRAM
 * pointers into globals and rebuilds bus_plain_rom_map, so it has to run before accesses reach a
 * new cartridge. Reads and writes test work RAM and its low mirror first, then plain ROM, before
 * falling to slower paths that check the I/O window, coprocessor windows, SRAM and finally ROM.
 * Every access leaves a byte in st->open_bus, which unmapped reads return. Word accesses place
 * each byte separately when the two straddle regions.
 */
#include "runtime/bus.h"
#include "runtime/bus_overlay.h"

#include <cstdio>

#include "common/emulator_lock.h"
#include "common/env.h"
#include "console/audio/msu1.h"
#include "console/coprocessors/cx4.h"
#include "console/devices/cart_records.h"
#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "runtime/call_stack.h"
#include "runtime/interp_bridge.h"
#include "runtime/write_log.h"

uint8_t fastrom_enabled = 0;
uint64_t io_access_count = 0;
uint64_t apu_touch_count = 0;
uint8_t* sram_data = nullptr;
uint32_t sram_size = 0;
const uint8_t* rom_image = nullptr;
uint32_t rom_image_size = 0;
SnesConsole* bus_attached = nullptr;
Cartridge* bus_cart = nullptr;
const CpuState* bus_last_state = nullptr;

namespace {

BusApuWriteFilterFn g_apu_filter = nullptr;
// What an unmapped ROM address reads while no image is loaded.
const uint8_t kNoRom[2] = {0, 0};

// Bit 6 clear selects the banks with the low mirror, the I/O window and the $6000-$7FFF windows:
// $3F and $80 pass, $40 and $C0 do not.
inline bool system_bank(uint8_t bank) { return (bank & 0x40) == 0; }  // $00-$3F and $80-$BF
inline bool is_io(uint8_t bank, uint16_t addr) { return system_bank(bank) && addr >= 0x2000 && addr < 0x6000; }
inline bool is_apu_port(uint16_t addr) { return addr >= 0x2140 && addr < 0x2180; }

inline void note(uint8_t bank, uint16_t addr) {
  if (bus_cart) cart_note_bus_address(bus_cart, bank, addr);
}

bool lorom_family() {
  return bus_cart && (bus_cart->type == kCartLoRom || bus_cart->type == kCartCx4 || bus_cart->type == kCartSdd1);
}

// Which coprocessor window, if any, takes this address (0 none). Equal ids mean the same window.
int coprocessor_window(uint8_t bank, uint16_t addr) {
  // SuperFX and SA-1 boards give 1 for every address, so once past the I/O window all their
  // accesses, SRAM and ROM included, go to cart_read and cart_write.
  if (!bus_cart) return 0;
  switch (bus_cart->type) {
    case kCartSuperFx:
    case kCartSa1: return 1;
    case kCartCx4: return system_bank(bank) && addr >= 0x6000 && addr < 0x8000 ? 2 : 0;
    case kCartDsp1:
    case kCartDsp1HiRom: return (bank & 0x7F) <= 0x1F && addr >= 0x6000 && addr < 0x8000 ? 3 : 0;
    // The S-DD1 may answer a read of its high banks from a decompression stream.
    case kCartSdd1: return bus_cart->sdd1 && bank >= 0xC0 && addr >= 0x8000 ? 4 : 0;
    default: return 0;
  }
}

// The counters step by 256 per access, not 1. A sound-port access raises both counters.
void count_io(uint16_t addr) {
  io_access_count += 256;
  if (is_apu_port(addr)) apu_touch_count += 256;
}

void coprocessor_catch_up(const CpuState* st) {
  if (bus_cart) cart_sync_coprocessors(bus_cart, st->master_clock);
}

// On LoROM-family boards, $6000-$7FFF of the system banks holds neither ROM nor SRAM, so it reads
// as the open-bus byte. bus_last_state records the CPU state for rom_pointer's one-time report.
uint8_t read_rom_or_open_bus(CpuState* st, uint8_t bank, uint16_t addr) {
  if (lorom_family() && system_bank(bank) && addr >= 0x6000 && addr < 0x8000) return st->open_bus;
  bus_last_state = st;
  return *rom_pointer((uint32_t)bank << 16 | addr);
}

const BusWindowDevice* g_window_device = nullptr;
inline bool window_device_at(uint16_t addr) { return g_window_device && addr >= 0x5000 && addr < 0x6000; }

// The records window of the attached cartridge's board at bank:addr of the I/O window, or null.
inline uint8_t* records_at(uint8_t bank, uint16_t addr) {
  if (!bus_cart || !bus_cart->records) return nullptr;
  const int32_t at = cart_records_offset(bus_cart, bank, addr);
  return at >= 0 ? bus_cart->records + at : nullptr;
}

// The order decides which device wins an address. Inside the I/O window, the installed device goes
// first, then the records window, then the registers. Outside it, a coprocessor window goes first,
// then SRAM, then ROM.
[[gnu::noinline]] uint8_t read_slow(CpuState* st, uint8_t bank, uint16_t addr) {
  if (is_io(bank, addr)) {
    count_io(addr);
    if (window_device_at(addr)) return g_window_device->read(g_window_device->ctx, bank, addr, st->open_bus);
    if (const uint8_t* r = records_at(bank, addr)) return *r;
    return io_read(st, addr, st->open_bus);
  }
  if (coprocessor_window(bank, addr)) return cart_read(bus_cart, bank, addr);
  int32_t off = sram_offset(bank, addr);
  if (off >= 0) return sram_data[off];
  return read_rom_or_open_bus(st, bank, addr);
}

[[gnu::noinline]] void write_slow(CpuState* st, uint8_t bank, uint16_t addr, uint8_t value) {
  if (is_io(bank, addr)) {
    count_io(addr);
    if (window_device_at(addr)) {
      g_window_device->write(g_window_device->ctx, bank, addr, value);
      return;
    }
    if (uint8_t* r = records_at(bank, addr)) {
      *r = value;
      return;
    }
    io_write8(st, addr, value);
    return;
  }
  if (coprocessor_window(bank, addr)) {
    cart_write(bus_cart, bank, addr, value);
    return;
  }
  int32_t off = sram_offset(bank, addr);
  if (off >= 0) sram_data[off] = value;
  // ROM: dropped.
}

}  // namespace

void bus_install_window_device(const BusWindowDevice* device) { g_window_device = device; }

void bus_attach_console(SnesConsole* console) {
  bus_attached = console;
  bus_cart = console ? console->cart : nullptr;
  sram_data = bus_cart ? bus_cart->sram : nullptr;
  sram_size = bus_cart ? bus_cart->sram_size : 0;
  rom_image = bus_cart ? bus_cart->rom : nullptr;
  rom_image_size = bus_cart ? bus_cart->rom_size : 0;
  bus_plain_rom_refresh();
}

BusPlainRom bus_plain_rom_map = {};

// Shape 1 covers LoROM, CX4 and DSP-1 boards, and shape 2 covers the HiROM boards. Any other type,
// no ROM or no cartridge leaves shape 0, so bus_plain_rom_mapped returns null.
void bus_plain_rom_refresh() {
  const Cartridge* c = bus_cart;
  BusPlainRom& m = bus_plain_rom_map;
  uint8_t shape = 0;
  if (c && c->rom) {
    switch (c->type) {
      case kCartLoRom:
      case kCartCx4:
      case kCartDsp1: shape = 1; break;
      case kCartHiRom:
      case kCartDsp1HiRom: shape = 2; break;
      default: break;
    }
  }
  if (!shape) {
    m.shape = 0;
    m.by_bank = false;
    m.rom = nullptr;
    m.mask = 0;
    return;
  }
  // Taken at the start of every interpreter run: the bank table is made again only for another
  // image.
  if (m.shape == shape && m.rom == c->rom && m.mask == c->rom_size - 1) return;
  m.shape = shape;
  m.rom = c->rom;
  m.mask = c->rom_size - 1;
  const uint32_t low = shape == 1 ? 0x7FFF : 0xFFFF;
  // by_bank holds when the size mask keeps every in-bank offset bit. A 1 MiB LoROM image (mask
  // 0xFFFFF) qualifies. A 16 KiB one (mask 0x3FFF) does not, and is masked at every access
  // instead.
  m.by_bank = (m.mask & low) == low;
  if (!m.by_bank) return;
  for (uint32_t bank = 0; bank < 256; bank++) {
    // LoROM bank $21 gives 0x21 << 15 = 0x108000, masked to 0x08000. HiROM starts at (bank & 0x3F)
    // << 16 | 0x8000, so adding addr & 0x7FFF lands in the bank's upper 32 KiB.
    const uint32_t at = shape == 1 ? (bank << 15 & 0x3FFFFF) : ((bank & 0x3F) << 16 | 0x8000);
    m.bank_base[bank] = m.rom + (at & m.mask);
  }
}

void bus_set_apu_write_filter(BusApuWriteFilterFn fn) { g_apu_filter = fn; }

// Offsets are masked with sram_size - 1, so a window larger than the SRAM repeats it. With no SRAM
// or no cartridge, every address gives -1.
int32_t sram_offset(uint8_t bank, uint16_t addr) {
  if (!sram_size || !bus_cart) return -1;
  uint32_t mask = sram_size - 1;
  // LoROM-family SRAM lies in banks $70-$7D and $F0-$FD below $8000, and the bank's low nibble
  // adds 32 KiB per step. For $71:0010 with 8 KiB of SRAM, 0x8010 & 0x1FFF = 0x0010.
  switch (bus_cart->type) {
    case kCartLoRom:
    case kCartCx4:
    case kCartSdd1:
      if (((bank >= 0x70 && bank <= 0x7D) || (bank >= 0xF0 && bank <= 0xFD)) && addr < 0x8000)
        return (int32_t)(((uint32_t)(bank & 0x0F) << 15 | addr) & mask);
      return -1;
    case kCartDsp1:
    case kCartDsp1HiRom:
      if ((bank & 0x7F) >= 0x20 && (bank & 0x7F) <= 0x3F && addr >= 0x6000 && addr < 0x8000)
        return (int32_t)((addr & 0x1FFFu) & mask);
      return -1;
    case kCartHiRom:
      // HiROM SRAM is $6000-$7FFF of the system banks, 8 KiB per bank; $21:6004 is 0x21 << 13 | 4
      // = 0x42004 before masking.
      if (system_bank(bank) && addr >= 0x6000 && addr < 0x8000)
        return (int32_t)(((uint32_t)(bank & 0x3F) << 13 | (addr & 0x1FFFu)) & mask);
      return -1;
    default: return -1;
  }
}

// CX4 data RAM wins over the ROM mapping in its window. A null from cx4_ram_pointer falls through
// to the cartridge's mapping.
const uint8_t* rom_pointer(uint32_t addr24) {
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t addr = (uint16_t)addr24;
  // A CX4 board's window gives direct pointers into the chip's data RAM.
  if (bus_cart && bus_cart->cx4 && !(bank & 0x40) && addr >= 0x6000 && addr < 0x8000) {
    const uint8_t* ram = cx4_ram_pointer(bus_cart->cx4, addr);
    if (ram) return ram;
  }
  const uint8_t* p = bus_cart ? cart_rom_pointer(bus_cart, bank, addr) : nullptr;
  if (p) return p;
  // The report prints at most once per process, and only while the environment switch is on. The
  // fallback is returned either way.
  static bool reported = false;
  if (!reported && env_switch_on("QUARTZLINE_OFFRAILS_STDERR")) {
    reported = true;
    const CpuState* st = bus_last_state;
    fprintf(stderr, "[off-rails-romptr] addr=$%06X PB=$%02X DB=$%02X S=$%04X func=%s interp=$%06X\n", addr24 & 0xFFFFFF,
            st ? st->PB : 0, st ? st->DB : 0, st ? st->S : 0, last_recomp_func ? last_recomp_func : "<none>",
            interp_ipc);
  }
  // The image's first byte, or a zero byte with no image, lets callers always dereference the
  // result.
  return rom_image ? rom_image : kNoRom;
}

uint8_t bus_read8(CpuState* st, uint8_t bank, uint16_t addr) {
  note(bank, addr);
  uint8_t v;
  // Banks $7E and $7F index the 128 KiB g_ram directly, and $0000-$1FFF of each system bank
  // mirrors its first 8 KiB.
  if (bank == 0x7E) v = g_ram[addr];
  else if (bank == 0x7F) v = g_ram[0x10000 + addr];
  else if (system_bank(bank) && addr < 0x2000) v = g_ram[addr];
  else if (const uint8_t* p = bus_plain_rom(bank, addr)) {
    bus_last_state = st;
    v = *p;
  } else {
    v = read_slow(st, bank, addr);
  }
  st->open_bus = v;
  return v;
}

namespace {
void write8(CpuState* st, uint8_t bank, uint16_t addr, uint8_t value) {
  note(bank, addr);
  st->open_bus = value;
  if (bank == 0x7E) g_ram[addr] = value;
  else if (bank == 0x7F) g_ram[0x10000 + addr] = value;
  else if (system_bank(bank) && addr < 0x2000) g_ram[addr] = value;
  else write_slow(st, bank, addr, value);
}
}  // namespace

void bus_write8(CpuState* st, uint8_t bank, uint16_t addr, uint8_t value) {
  // Logging comes before the write, so the log sees the byte even when the write is dropped.
  if (__builtin_expect(wlog_bus_armed, 0)) wlog_bus_write(bank, addr, value, 1);
  write8(st, bank, addr, value);
}

uint16_t bus_read16(CpuState* st, uint8_t bank, uint16_t addr) {
  note(bank, addr);
  // next wraps inside the bank: a word at $FFFF takes its high byte from $0000 of the same bank.
  uint16_t next = (uint16_t)(addr + 1);
  uint8_t lo, hi;
  // bank & 1 picks the 64 KiB half, and with next wrapped, $7E:FFFF reads its high byte from
  // $7E:0000, not $7F:0000.
  if (bank == 0x7E || bank == 0x7F) {
    uint32_t base = (uint32_t)(bank & 1) << 16;
    lo = g_ram[base + addr];
    hi = g_ram[base + next];
    st->open_bus = hi;
    return (uint16_t)(lo | hi << 8);
  }
  if (system_bank(bank) && addr < 0x2000) {
    lo = g_ram[addr];
    // A word at $1FFF crosses into the I/O window. open_bus first takes the low byte, so an
    // unmapped $2000 returns it as the high byte.
    if (next < 0x2000) {
      hi = g_ram[next];
      st->open_bus = hi;
    } else {
      st->open_bus = lo;
      hi = bus_read8(st, bank, next);
    }
    return (uint16_t)(lo | hi << 8);
  }
  if (is_io(bank, addr) && window_device_at(addr)) {
    lo = bus_read8(st, bank, addr);
    hi = bus_read8(st, bank, next);
    return (uint16_t)(lo | hi << 8);
  }
  // From here the word counts as one I/O access, though a high byte fetched through bus_read8
  // counts again.
  if (is_io(bank, addr)) {
    count_io(addr);
    if (const uint8_t* r = records_at(bank, addr)) {
      // One access however wide; a word at $5FFF takes its high byte from $6000.
      lo = *r;
      st->open_bus = lo;
      const uint8_t* r2 = records_at(bank, next);
      hi = r2 ? *r2 : bus_read8(st, bank, next);
      st->open_bus = hi;
      return (uint16_t)(lo | hi << 8);
    }
    // The four ports repeat through $2140-$217F, so the high port is 0x2140 | (next & 3): a word
    // at $2143 reads $2143 and then $2140, both under one lock.
    if (is_apu_port(addr) && bus_attached) {
      // One locked operation for both ports.
      emulator_lock();
      lo = apu_port_read(bus_attached, addr);
      hi = apu_port_read(bus_attached, (uint16_t)(0x2140 | (next & 3)));
      emulator_unlock();
    } else {
      lo = io_read(st, addr, st->open_bus);
      st->open_bus = lo;
      // The high register's read gets the low byte as its open-bus value. At $5FFF the high byte
      // is $6000, outside the window, so it takes the byte path.
      hi = next < 0x6000 ? io_read(st, next, lo) : bus_read8(st, bank, next);
    }
    st->open_bus = hi;
    return (uint16_t)(lo | hi << 8);
  }
  int window = coprocessor_window(bank, addr);
  if (window) {
    lo = cart_read(bus_cart, bank, addr);
    st->open_bus = lo;
    // The high byte stays in the window only when next has not wrapped to $0000 and lies in the
    // same window; otherwise it takes the general byte path.
    hi = (next != 0 && coprocessor_window(bank, next) == window) ? cart_read(bus_cart, bank, next) : bus_read8(st, bank, next);
    st->open_bus = hi;
    return (uint16_t)(lo | hi << 8);
  }
  int32_t off = sram_offset(bank, addr);
  if (off >= 0) {
    lo = sram_data[off];
    st->open_bus = lo;
    // A word at the SRAM window's last byte takes its high byte from whatever maps the next
    // address.
    int32_t off2 = sram_offset(bank, next);
    hi = off2 >= 0 ? sram_data[off2] : bus_read8(st, bank, next);
    st->open_bus = hi;
    return (uint16_t)(lo | hi << 8);
  }
  if (lorom_family() && system_bank(bank) && addr >= 0x6000 && addr < 0x8000) {
    lo = bus_read8(st, bank, addr);
    hi = bus_read8(st, bank, next);
    return (uint16_t)(lo | hi << 8);
  }
  // ROM: the image is contiguous, so both bytes come from the low byte's pointer; a low byte at
  // the image's last byte takes its high byte from the mapping of the next address instead of
  // reading past the buffer.
  bus_last_state = st;
  uint32_t a24 = (uint32_t)bank << 16 | addr;
  const uint8_t* p = rom_pointer(a24);
  lo = p[0];
  // p + 1 has to lie inside the image. A pointer into CX4 RAM or kNoRom fails the test, and the
  // high byte is then mapped separately.
  if (rom_image && p >= rom_image && p + 1 < rom_image + rom_image_size) hi = p[1];
  else hi = *rom_pointer((a24 + 1) & 0xFFFFFF);
  st->open_bus = hi;
  return (uint16_t)(lo | hi << 8);
}

void bus_write16(CpuState* st, uint8_t bank, uint16_t addr, uint16_t value) {
  if (__builtin_expect(wlog_bus_armed, 0)) wlog_bus_write(bank, addr, value, 2);
  note(bank, addr);
  uint8_t lo = (uint8_t)value, hi = (uint8_t)(value >> 8);
  uint16_t next = (uint16_t)(addr + 1);
  st->open_bus = lo;
  if (bank == 0x7E || bank == 0x7F) {
    uint32_t base = (uint32_t)(bank & 1) << 16;
    // At $FFFF both bytes go through write8, and the high byte lands at $0000 of the same bank.
    // open_bus is then set back to the low byte, which write8 replaced.
    if (next != 0) {
      g_ram[base + addr] = lo;
      g_ram[base + next] = hi;
    } else {
      write8(st, bank, addr, lo);
      write8(st, bank, next, hi);
      st->open_bus = lo;
    }
    return;
  }
  if (system_bank(bank) && addr < 0x2000) {
    if (next < 0x2000) {
      g_ram[addr] = lo;
      g_ram[next] = hi;
    } else {
      write8(st, bank, addr, lo);
      write8(st, bank, next, hi);
      st->open_bus = lo;
    }
    return;
  }
  if (is_io(bank, addr) && window_device_at(addr)) {
    write8(st, bank, addr, lo);
    write8(st, bank, next, hi);
    return;
  }
  if (is_io(bank, addr)) {
    count_io(addr);
    if (uint8_t* r = records_at(bank, addr)) {
      *r = lo;
      if (uint8_t* r2 = records_at(bank, next)) *r2 = hi;
      else write8(st, bank, next, hi), st->open_bus = lo;
      return;
    }
    io_write16(st, addr, value);
    return;
  }
  int window = coprocessor_window(bank, addr);
  if (window) {
    cart_write(bus_cart, bank, addr, lo);
    // As with reads, the high byte stays in the window only if next has not wrapped and lies in
    // the same window.
    if (next != 0 && coprocessor_window(bank, next) == window) cart_write(bus_cart, bank, next, hi);
    else write8(st, bank, next, hi), st->open_bus = lo;
    return;
  }
  int32_t off = sram_offset(bank, addr);
  if (off >= 0) {
    sram_data[off] = lo;
    int32_t off2 = sram_offset(bank, next);
    if (off2 >= 0) sram_data[off2] = hi;
    else write8(st, bank, next, hi), st->open_bus = lo;
    return;
  }
  // ROM: both bytes dropped.
}

BusReadOverlay g_read_overlay = nullptr;
void bus_install_read_overlay(BusReadOverlay overlay) { g_read_overlay = overlay; }
BusWriteObserver g_write_observer = nullptr;
void bus_install_write_observer(BusWriteObserver observer) { g_write_observer = observer; }

// The overlay answers first. SA-1 registers ($2200-$23FF, $3000-$37FF) are tested ahead of MSU-1
// and SuperFX, then come the CPU, PPU, sound, work-RAM and DMA registers. Anything unclaimed
// returns open_bus.
uint8_t io_read(CpuState* st, uint16_t addr, uint8_t open_bus) {
  static const bool ppu_read_log = env_present("QUARTZLINE_PPU_READ_LOG");
  // A non-negative overlay answer replaces the register's read, so no catch-up or read side effect
  // happens.
  if (__builtin_expect(g_read_overlay != nullptr, 0)) {
    const int held = g_read_overlay(addr);
    if (held >= 0) return (uint8_t)held;
  }
  SnesConsole* c = bus_attached;
  if (!c) return open_bus;
  if (bus_cart && bus_cart->type == kCartSa1 && bus_cart->sa1 &&
      ((addr >= 0x2200 && addr < 0x2400) || (addr >= 0x3000 && addr < 0x3800))) {
    coprocessor_catch_up(st);
    return cart_read(bus_cart, 0, addr);
  }
  if (addr >= 0x2000 && addr <= 0x2007) return msu1_active() ? msu1_read(addr) : open_bus;
  // $2137 latches the counters, so the console is first caught up to this access's master clock.
  if (addr == 0x2137) snes_catch_up(c, st->master_clock);
  if (addr >= 0x3000 && addr < 0x3300 && bus_cart && bus_cart->type == kCartSuperFx) {
    coprocessor_catch_up(st);
    return cart_read(bus_cart, 0, addr);
  }
  if (addr == 0x4016 || addr == 0x4017 || (addr >= 0x4200 && addr <= 0x421F)) return snes_read_cpu_io(c, addr);
  if (addr >= 0x2100 && addr <= 0x213F) {
    uint8_t v = snes_read_b_bus(c, (uint8_t)addr);
    if (addr == 0x2137) v = open_bus;  // the latch happened; the byte is open bus
    if (ppu_read_log)
      fprintf(stderr, "[ppur] %04X %02X %llu\n", addr, v, (unsigned long long)st->master_clock);
    return v;
  }
  if (is_apu_port(addr)) return apu_port_read(c, addr);
  if (addr == 0x2180) return snes_read_b_bus(c, 0x80);
  if (addr >= 0x4300 && addr <= 0x437F) return snes_read(c, addr);
  if (addr >= 0x4800 && addr <= 0x4807 && bus_cart && bus_cart->type == kCartSdd1) {
    coprocessor_catch_up(st);
    return cart_read(bus_cart, 0, addr);
  }
  return open_bus;
}

void io_write8(CpuState* st, uint16_t addr, uint8_t value) {
  // The observer sees every byte write, before the attach check and before the sound-port filter.
  if (__builtin_expect(g_write_observer != nullptr, 0)) g_write_observer(addr, value);
  SnesConsole* c = bus_attached;
  // MEMSEL is shadowed even when detached, because access_cycles reads fastrom_enabled.
  if (addr == 0x420D) fastrom_enabled = value & 1;
  if (!c) return;
  // Every register below is reached only after the console is caught up to this write's master
  // clock.
  snes_catch_up(c, st->master_clock);
  if (bus_cart && bus_cart->type == kCartSa1 && bus_cart->sa1 &&
      ((addr >= 0x2200 && addr < 0x2400) || (addr >= 0x3000 && addr < 0x3800))) {
    coprocessor_catch_up(st);
    cart_write(bus_cart, 0, addr, value);
    return;
  }
  if (addr >= 0x2000 && addr <= 0x2007) {
    if (msu1_active()) msu1_write(addr, value);
    return;
  }
  if (addr >= 0x3000 && addr < 0x3300 && bus_cart && bus_cart->type == kCartSuperFx) {
    coprocessor_catch_up(st);
    cart_write(bus_cart, 0, addr, value);
    return;
  }
  if (addr >= 0x2100 && addr <= 0x213F) {
    snes_write_b_bus(c, (uint8_t)addr, value);
    return;
  }
  if (is_apu_port(addr)) {
    // A non-zero filter result consumes the write, and the port never sees it.
    if (g_apu_filter && g_apu_filter(addr, value)) return;
    apu_port_write(c, addr, value);
    return;
  }
  if (addr >= 0x2180 && addr <= 0x2183) {
    snes_write_b_bus(c, (uint8_t)addr, value);
    return;
  }
  if (addr == 0x4016 || (addr >= 0x4200 && addr <= 0x421F)) {
    // $420C also becomes the HDMA-enable shadow inside snes_write_cpu_io.
    snes_write_cpu_io(c, addr, value);
    return;
  }
  if (addr >= 0x4300 && addr <= 0x437F) {
    snes_write(c, addr, value);
    return;
  }
  if (addr >= 0x4800 && addr <= 0x4807 && bus_cart && bus_cart->type == kCartSdd1) {
    coprocessor_catch_up(st);
    cart_write(bus_cart, 0, addr, value);
  }
}

void io_write16(CpuState* st, uint16_t addr, uint16_t value) {
  uint8_t lo = (uint8_t)value, hi = (uint8_t)(value >> 8);
  // $2118 words reach VRAM as one word write rather than two byte writes.
  if (addr == 0x2118 && bus_attached) {
    snes_catch_up(bus_attached, st->master_clock);
    snes_vram_word_write(bus_attached, value);
    return;
  }
  // Sound-port words write the high port first and then the low one; every other register takes
  // low, then high.
  if (is_apu_port(addr)) {
    io_write8(st, (uint16_t)(addr + 1), hi);
    io_write8(st, addr, lo);
    return;
  }
  io_write8(st, addr, lo);
  io_write8(st, (uint16_t)(addr + 1), hi);
}
