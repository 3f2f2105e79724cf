// The SuperFX board's GSU: a 16-bit RISC processor with its own RAM that draws into bit-planar
// character memory. The main CPU sees its register file, control registers and code cache at
// $3000-$32FF; the GSU runs in master cycles when the runtime catches it up, through a 512-byte
// code cache, a ROM and a RAM buffer, and two 8-pixel plot caches.
#pragma once
#include <cstddef>
#include <cstdint>

struct StateStream;

// SFR bits.
constexpr uint16_t kGsuZ = 1 << 1, kGsuCY = 1 << 2, kGsuS = 1 << 3, kGsuOV = 1 << 4, kGsuGO = 1 << 5,
                   kGsuR = 1 << 6, kGsuALT1 = 1 << 8, kGsuALT2 = 1 << 9, kGsuIL = 1 << 10, kGsuIH = 1 << 11,
                   kGsuB = 1 << 12, kGsuIRQ = 1 << 15;

struct GsuReg {
  uint16_t value;
  uint8_t written;
  uint8_t pad;
};

// One 8-pixel plot cache: offset Y * 32 + X / 8 ($FFFF empty), the pending mask (bit 7 the
// leftmost pixel) and the pixels' colours, leftmost last.
struct GsuPixelCache {
  uint16_t offset;
  uint8_t pending;
  uint8_t data[8];
  uint8_t pad;
};

// The register block in its stored order: 696 bytes, every field at its natural alignment, so the
// record is its own stored form (little-endian).
struct GsuRegs {
  GsuReg r[16];  // R1 plot X, R2 plot Y, R14 ROM address, R15 program counter
  uint16_t sfr;
  uint8_t pbr, rombr, rambr, pad0;
  uint16_t cbr;  // code cache base, a multiple of 16
  uint8_t scbr, scmr, colr, por, bramr, vcr, cfgr, clsr;
  uint8_t pipeline, pad1;
  uint16_t ram_address;  // the last RAM access, for SBK
  uint8_t sreg, dreg;
  uint8_t pad2[2];
  uint32_t rom_countdown;
  uint32_t romdr;
  uint32_t ram_countdown;
  uint16_t ram_buffer_address;
  uint8_t ram_buffer_byte;
  uint8_t cache[512];
  uint8_t cache_valid[32];
  uint8_t pad3;
  GsuPixelCache pixel[2];  // primary, secondary
  uint64_t clock;          // the master-clock value the GSU has reached
  int64_t budget;          // master cycles owed
  uint8_t irq;
  uint8_t pad4[7];
};
static_assert(sizeof(GsuRegs) == 696, "the register block is its 696-byte stored form");
static_assert(offsetof(GsuRegs, cache) == 103 && offsetof(GsuRegs, pixel) == 648 && offsetof(GsuRegs, clock) == 672,
              "register block layout");

struct GsuState {
  const uint8_t* rom;
  uint32_t rom_size, rom_mask;
  uint8_t* ram;
  uint32_t ram_size, ram_mask;
  GsuRegs g;
  bool r15_written;  // within one instruction only
};

struct GsuLaunch {
  uint64_t start;  // master clock at the launch
  uint64_t stop;   // master clock at the STOP, 0 while running
  uint32_t pc24;   // PBR << 16 | R15 at the launch
};
constexpr uint32_t kGsuLaunchLogSize = 4096;
// Catch-up runs at most this many steps per call.
constexpr uint32_t kGsuMaxSteps = 2000000;

GsuState* gsu_create(const uint8_t* rom, uint32_t rom_size, uint8_t* ram, uint32_t ram_size);
void gsu_destroy(GsuState* s);
void gsu_reset(GsuState* s);

// The main CPU's side: registers at $3000-$32FF, and its RAM and ROM accesses on this board
// (addresses already turned into RAM or ROM offsets by the cartridge).
uint8_t gsu_read_register(GsuState* s, uint16_t address);
void gsu_write_register(GsuState* s, uint16_t address, uint8_t value);
uint8_t gsu_cpu_read_ram(GsuState* s, uint32_t address, uint8_t default_byte);
void gsu_cpu_write_ram(GsuState* s, uint32_t address, uint8_t value);
uint8_t gsu_cpu_read_rom(GsuState* s, uint32_t offset);
inline bool gsu_irq_pending(const GsuState* s) { return s && s->g.irq; }

// Catch-up to a master-clock value.
void gsu_run(GsuState* s, uint64_t master_clock);
void gsu_state(GsuState* s, StateStream* stream);

// The most recent min(wanted, launches, 4,096) launches, oldest first; returns their number.
int gsu_launch_log(GsuLaunch* out, int wanted);
uint32_t gsu_launch_count();

// The core, for the catch-up and for tests.
uint8_t gsu_bus_read(const GsuState* s, uint32_t address);
void gsu_clock(GsuState* s, uint32_t cycles);
void gsu_step(GsuState* s);
uint32_t gsu_char_address(const GsuState* s, uint8_t x, uint8_t y);
void gsu_pixelcache_flush(GsuState* s, GsuPixelCache* cache);
