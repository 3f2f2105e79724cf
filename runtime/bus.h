// The native bus: how generated code and hand-written routines read and write the console's
// memory map through CpuState. Work RAM and its low mirror are decided by two or three byte
// comparisons before any device is touched; everything else goes to the console and its
// cartridge. The console bus (snes_read/snes_write) serves the interpreter and DMA and differs
// on purpose in a few places; tests/runtime/bus_differences_test.cpp lists them.
#pragma once
#include <cstdint>

#include "console/devices/cartridge.h"
#include "runtime/cpu_state.h"

struct SnesConsole;

// Bus-side globals.
extern uint8_t fastrom_enabled;     // bit 0 of the last native write to $420D (MEMSEL)
extern uint64_t io_access_count;    // +256 per native I/O access ($2000-$5FFF of banks $00-$3F/$80-$BF)
extern uint64_t apu_touch_count;    // +256 per native access to $2140-$217F
extern uint8_t* sram_data;          // the cartridge's SRAM as the bus sees it, or null
extern uint32_t sram_size;          // 0 = no SRAM; offsets are masked with sram_size - 1
extern const uint8_t* rom_image;    // start of the ROM image: the answer for an unmapped ROM address
extern uint32_t rom_image_size;

// Points the native bus at a console: its cartridge's ROM and SRAM become the bus globals, and
// I/O accesses reach its devices. Null detaches (I/O then reads the open-bus byte).
void bus_attach_console(SnesConsole* console);
extern SnesConsole* bus_attached;  // read through bus_console()
extern Cartridge* bus_cart;        // the attached console's cartridge, or null
extern const CpuState* bus_last_state;  // the record of the last ROM read (the off-rails report)
inline SnesConsole* bus_console() { return bus_attached; }

// The image byte's address for $8000-$FFFF of a board that maps plain ROM there (LoROM, HiROM,
// Cx4 and DSP-1 boards: their chip windows and SRAM all lie below $8000), or null. Every other
// address takes the general path, which gives these the same pointer, slowly; this is the
// interpreter's instruction fetch, so it runs several times per instruction.
inline const uint8_t* bus_plain_rom(uint8_t bank, uint16_t addr) {
  const Cartridge* c = bus_cart;
  if (addr < 0x8000 || !c || !c->rom) return nullptr;
  uint32_t off;
  switch (c->type) {
    case kCartLoRom:
    case kCartCx4:
    case kCartDsp1: off = ((uint32_t)bank << 15 & 0x3FFFFF) | (addr & 0x7FFF); break;
    case kCartHiRom:
    case kCartDsp1HiRom: off = (uint32_t)(bank & 0x3F) << 16 | addr; break;
    default: return nullptr;
  }
  return c->rom + (off & (c->rom_size - 1));
}

// bus_plain_rom's mapping of the attached cartridge, taken once (bus_plain_rom_refresh) instead
// of at every access: the interpreter's direct step fetches through it. shape 0: no plain ROM,
// 1: LoROM, CX4 and DSP-1 boards, 2: the HiROM boards.
// by_bank: the image byte at bank:$8000 is bank_base[bank] and each bank's upper half is one run
// of the image (the size mask keeps the low 15 bits of a LoROM offset and the low 16 of a HiROM
// one), so an address there is found without working out the mapping.
struct BusPlainRom {
  uint8_t shape;
  bool by_bank;
  const uint8_t* rom;
  uint32_t mask;  // the cartridge's ROM size - 1
  const uint8_t* bank_base[256];
};
extern BusPlainRom bus_plain_rom_map;
void bus_plain_rom_refresh();  // from bus_cart as it is now
// bus_plain_rom over the mapping last taken: the same pointer while the cartridge is unchanged.
// Forced inline: the interpreter's step and read hooks ask it at every fetch and ROM read.
inline __attribute__((always_inline)) const uint8_t* bus_plain_rom_mapped(uint8_t bank, uint16_t addr) {
  const BusPlainRom& m = bus_plain_rom_map;
  if (addr < 0x8000 || !m.shape) return nullptr;
  if (m.by_bank) return m.bank_base[bank] + (addr & 0x7FFF);
  const uint32_t off = m.shape == 1 ? (((uint32_t)bank << 15 & 0x3FFFFF) | (addr & 0x7FFF))
                                    : ((uint32_t)(bank & 0x3F) << 16 | addr);
  return m.rom + (off & m.mask);
}

// The sound-port write filter of the mod runtime (a higher floor installs it): non-zero when it
// consumed the write.
using BusApuWriteFilterFn = int (*)(uint16_t addr, uint8_t value);
void bus_set_apu_write_filter(BusApuWriteFilterFn fn);

uint8_t bus_read8(CpuState* state, uint8_t bank, uint16_t addr);
uint16_t bus_read16(CpuState* state, uint8_t bank, uint16_t addr);
void bus_write8(CpuState* state, uint8_t bank, uint16_t addr, uint8_t value);
void bus_write16(CpuState* state, uint8_t bank, uint16_t addr, uint16_t value);

// Master cycles per access: 6, 8 or 12 (inline: the interpreter times every access with it).
inline uint32_t access_cycles(uint32_t addr24) {
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t addr = (uint16_t)addr24;
  if (bank >= 0x40 && bank <= 0x7F) return 8;
  if (bank >= 0xC0) return fastrom_enabled ? 6 : 8;
  if (addr >= 0x8000) return (bank & 0x80) && fastrom_enabled ? 6 : 8;
  if (addr < 0x2000) return 8;
  if (addr < 0x4000) return 6;
  if (addr < 0x4200) return 12;
  if (addr < 0x6000) return 6;
  return 8;
}
int32_t sram_offset(uint8_t bank, uint16_t addr);  // offset into SRAM, or -1
const uint8_t* rom_pointer(uint32_t addr24);  // never null

// A device on $5000-$5FFF of the I/O window (banks $00-$3F/$80-$BF), ahead of the cartridge's
// records window (cart_records.h), which is all the console maps there: with neither, reads give
// the open-bus byte and writes store nothing. Tests install one (the records test device); the
// interpreter's bus and the native bus reach it alike. The access still counts as an I/O access.
struct BusWindowDevice {
  uint8_t (*read)(void* ctx, uint8_t bank, uint16_t addr, uint8_t open_bus);
  void (*write)(void* ctx, uint8_t bank, uint16_t addr, uint8_t value);
  void* ctx;
};
// Installs the device (null removes it); the record must outlive its installation.
void bus_install_window_device(const BusWindowDevice* device);

// The native I/O paths ($2000-$5FFF of banks $00-$3F/$80-$BF).
uint8_t io_read(CpuState* state, uint16_t addr, uint8_t open_bus);
void io_write8(CpuState* state, uint16_t addr, uint8_t value);
void io_write16(CpuState* state, uint16_t addr, uint16_t value);
