// The CX4 board around the HG51B: the main CPU's window and the register file, the processor's
// bus with its wait states, the program cache, DMA, halting and the IRQ line, and catch-up.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/coprocessors/cx4.h"

namespace {

// Shared by every instance, so the guard message prints once per process.
bool g_guard_reported = false;

// Banks $C0-$FF, plus the upper half ($8000-$FFFF) of banks with bit 6 clear: $018000 is ROM,
// $408000 is not.
bool is_rom(uint32_t addr) {
  const uint8_t bank = (uint8_t)(addr >> 16);
  return bank >= 0xC0 || (!(bank & 0x40) && (addr & 0x8000));
}
bool is_sram(uint32_t addr) {
  const uint8_t bank = (uint8_t)(addr >> 16);
  return bank >= 0x70 && bank <= 0x77 && !(addr & 0x8000);
}

void suspend_for(Cx4State* c, uint8_t duration) {
  c->suspend_enable = 1;
  c->suspend_duration = duration;
}

// Each byte charges the source's wait before reading and the target's wait before writing. On a
// lock, dma_request stays set and the transfer stops partway.
void dma(Cx4State* c) {
  for (uint32_t i = 0; i < c->dma_length; i++) {
    const uint32_t src = (c->dma_source + i) & 0xFFFFFF, dst = (c->dma_target + i) & 0xFFFFFF;
    if ((is_rom(src) && is_rom(dst)) || (is_sram(src) && is_sram(dst))) {
      // The chip cannot move within one memory: it locks up until the main CPU resets it.
      c->lock = 1;
      return;
    }
    cx4_step(c, cx4_wait(c, src));
    const uint8_t v = cx4_bus_read(c, src);
    cx4_step(c, cx4_wait(c, dst));
    cx4_bus_write(c, dst, v);
  }
  c->dma_request = 0;
}

}  // namespace

// calloc zeroes what cx4_reset leaves alone, such as the data ROM, busy and rdrom_warned; rom and
// sram stay the caller's, since cx4_free releases only the state.
Cx4State* cx4_create(const uint8_t* rom, uint32_t rom_size, uint8_t* sram, uint32_t sram_size) {
  Cx4State* c = (Cx4State*)calloc(1, sizeof(Cx4State));
  if (!c) return nullptr;
  c->rom = rom;
  c->rom_size = rom_size;
  c->sram = sram;
  c->sram_size = sram_size;
  cx4_reset(c);
  return c;
}

void cx4_free(Cx4State* c) { free(c); }

void cx4_reset(Cx4State* c) {
  memset(c->cache, 0, sizeof c->cache);
  memset(c->ram, 0, sizeof c->ram);
  c->pb = 0;
  c->pc = 0;
  c->n = c->z = c->c = c->v = c->i = 0;
  c->a = 0;
  c->p = 0;
  c->mul = 0;
  c->bus_data = c->rom_data = c->ram_data = c->bus_address = c->ram_address = 0;
  memset(c->r, 0, sizeof c->r);
  memset(c->stack, 0, sizeof c->stack);
  c->lock = 0;
  // The chip comes up halted and runs only after $7F4F is written.
  c->halt = 1;
  c->irq_mask = 0;
  c->rom_flag = 1;
  memset(c->vectors, 0, sizeof c->vectors);
  c->rom_wait = c->ram_wait = 3;
  c->suspend_enable = c->suspend_duration = 0;
  c->cache_request = c->page = 0;
  c->page_lock[0] = c->page_lock[1] = 0;
  // Zeroed page addresses would claim that address 0 is cached before anything was loaded.
  c->page_address[0] = c->page_address[1] = kCx4NoPage;
  c->cache_base = 0;
  c->start_pb = 0;
  c->start_pc = 0;
  c->dma_request = 0;
  c->dma_source = c->dma_target = 0;
  c->dma_length = 0;
  c->bus_active = c->bus_reading = c->bus_writing = c->bus_cycles = 0;
  c->bus_pending_address = 0;
  c->irq_line = 0;
  c->clock = 0;
  c->budget = 0;
  c->remainder = 0;
}

bool cx4_busy(const Cx4State* c) { return c->cache_request || c->dma_request || c->bus_active; }

int cx4_irq_pending(const Cx4State* c) { return c ? c->irq_line : 0; }

// Covers $6000-$7FFF minus the $xC00-$xFFF register windows; $6xxx and $7xxx share one 3 KiB RAM,
// so $7123 and $6123 both give index $123.
uint8_t* cx4_ram_pointer(Cx4State* c, uint16_t addr) {
  if (addr < 0x6000 || addr >= 0x8000 || (addr & 0x0C00) == 0x0C00) return nullptr;
  return &c->ram[addr & 0xFFF];
}

uint8_t cx4_read_register(Cx4State* c, uint16_t addr) {
  addr = (uint16_t)(0x7C00 | (addr & 0x3FF));
  // Sixteen 24-bit registers, three bytes each, little-endian: $7F84 gives n=4, which is byte 1 of
  // r[1]. $7FC0-$7FEF pass the same test and mirror $7F80-$7FAF.
  if (addr >= 0x7F80 && addr < 0x8000 && (addr & 0x3F) < 0x30) {
    const unsigned n = addr & 0x3F;
    return (uint8_t)(c->r[n / 3] >> (8 * (n % 3)));
  }
  if (addr >= 0x7F60 && addr < 0x7F80) return c->vectors[addr & 0x1F];
  switch (addr) {
    case 0x7F40: return (uint8_t)c->dma_source;
    case 0x7F41: return (uint8_t)(c->dma_source >> 8);
    case 0x7F42: return (uint8_t)(c->dma_source >> 16);
    case 0x7F43: return (uint8_t)c->dma_length;
    case 0x7F44: return (uint8_t)(c->dma_length >> 8);
    case 0x7F45: return (uint8_t)c->dma_target;
    case 0x7F46: return (uint8_t)(c->dma_target >> 8);
    case 0x7F47: return (uint8_t)(c->dma_target >> 16);
    case 0x7F48: return c->page;
    case 0x7F49: return (uint8_t)c->cache_base;
    case 0x7F4A: return (uint8_t)(c->cache_base >> 8);
    case 0x7F4B: return (uint8_t)(c->cache_base >> 16);
    case 0x7F4C: return (uint8_t)(c->page_lock[1] << 1 | c->page_lock[0]);
    case 0x7F4D: return (uint8_t)c->start_pb;
    case 0x7F4E: return (uint8_t)(c->start_pb >> 8);
    case 0x7F4F: return c->start_pc;
    case 0x7F50: return (uint8_t)(c->rom_wait << 4 | c->ram_wait);
    case 0x7F51: return c->irq_mask;
    case 0x7F52: return c->rom_flag;
    case 0x7F58:
    case 0x7F5A: return 0;
    default: break;
  }
  // Status byte: bit 0 is suspend, bit 1 the IRQ flag, bit 6 busy or running, bit 7 busy.
  if (addr >= 0x7F53 && addr <= 0x7F5F) {
    const bool busy = cx4_busy(c);
    return (uint8_t)(c->suspend_enable | c->i << 1 | (busy || !c->halt) << 6 | busy << 7);
  }
  return 0;
}

void cx4_write_register(Cx4State* c, uint16_t addr, uint8_t value) {
  addr = (uint16_t)(0x7C00 | (addr & 0x3FF));
  if (addr >= 0x7F80 && addr < 0x8000 && (addr & 0x3F) < 0x30) {
    const unsigned n = addr & 0x3F, shift = 8 * (n % 3);
    c->r[n / 3] = (c->r[n / 3] & ~(0xFFu << shift)) | (uint32_t)value << shift;
    return;
  }
  if (addr >= 0x7F60 && addr < 0x7F80) {
    c->vectors[addr & 0x1F] = value;
    return;
  }
  if (addr >= 0x7F55 && addr <= 0x7F5C) {
    // $7F55 gives duration 0, which cx4_run treats as an open-ended suspend; $7F56 gives 32 cycles
    // and $7F5C gives 224.
    suspend_for(c, (uint8_t)((addr - 0x7F55) * 32));
    return;
  }
  switch (addr) {
    case 0x7F40: c->dma_source = (c->dma_source & 0xFFFF00) | value; break;
    case 0x7F41: c->dma_source = (c->dma_source & 0xFF00FF) | value << 8; break;
    case 0x7F42: c->dma_source = (c->dma_source & 0x00FFFF) | value << 16; break;
    case 0x7F43: c->dma_length = (uint16_t)((c->dma_length & 0xFF00) | value); break;
    case 0x7F44: c->dma_length = (uint16_t)((c->dma_length & 0x00FF) | value << 8); break;
    case 0x7F45: c->dma_target = (c->dma_target & 0xFFFF00) | value; break;
    case 0x7F46: c->dma_target = (c->dma_target & 0xFF00FF) | value << 8; break;
    case 0x7F47:
      c->dma_target = (c->dma_target & 0x00FFFF) | value << 16;
      // The third target byte starts the transfer, but only while halted; the other DMA bytes just
      // latch.
      if (c->halt) c->dma_request = 1;
      break;
    case 0x7F48:
      c->page = value & 1;
      // A page write asks for a cache load only while halted; while running, only the page number
      // changes.
      if (c->halt) c->cache_request = 1;
      break;
    case 0x7F49: c->cache_base = (c->cache_base & 0xFFFF00) | value; break;
    case 0x7F4A: c->cache_base = (c->cache_base & 0xFF00FF) | value << 8; break;
    case 0x7F4B: c->cache_base = (c->cache_base & 0x00FFFF) | value << 16; break;
    case 0x7F4C:
      c->page_lock[0] = value & 1;
      c->page_lock[1] = value >> 1 & 1;
      break;
    case 0x7F4D: c->start_pb = (uint16_t)((c->start_pb & 0x7F00) | value); break;
    case 0x7F4E: c->start_pb = (uint16_t)((c->start_pb & 0x00FF) | (value & 0x7F) << 8); break;
    case 0x7F4F:
      c->start_pc = value;
      // Starting from halt takes pb from start_pb; while running, the written value is only
      // stored.
      if (c->halt) {
        c->pb = c->start_pb;
        c->pc = value;
        c->halt = 0;
      }
      break;
    case 0x7F50:
      c->ram_wait = value & 7;
      c->rom_wait = value >> 4 & 7;
      break;
    case 0x7F51:
      c->irq_mask = value & 1;
      if (value & 1) c->i = c->irq_line = 0;
      break;
    case 0x7F52: c->rom_flag = value & 1; break;
    case 0x7F53:
      // Apart from reset, this is the only way out of the lock that a same-memory DMA sets.
      c->lock = 0;
      c->halt = 1;
      break;
    case 0x7F5D: c->suspend_enable = 0; break;
    case 0x7F5E: c->i = 0; break;
    default: break;
  }
}

uint8_t cx4_cpu_read(Cx4State* c, uint16_t addr) {
  if (addr < 0x6000 || addr >= 0x8000) return 0;
  if ((addr & 0x0C00) != 0x0C00) return c->ram[addr & 0xFFF];
  return cx4_read_register(c, addr);
}

void cx4_cpu_write(Cx4State* c, uint16_t addr, uint8_t value) {
  if (addr < 0x6000 || addr >= 0x8000) return;
  if ((addr & 0x0C00) != 0x0C00) c->ram[addr & 0xFFF] = value;
  else cx4_write_register(c, addr, value);
}

// The vector fetch keeps the address's low six bits within $7F40-$7F7F: $FFEA reads $7F6A, which
// is vectors[$0A].
uint8_t cx4_vector_read(Cx4State* c, uint16_t addr) { return cx4_read_register(c, (uint16_t)(0x7F40 | (addr & 0x3F))); }

uint8_t cx4_bus_read(Cx4State* c, uint32_t addr) {
  addr &= 0xFFFFFF;
  if (is_rom(addr)) {
    if (!c->rom_size) return 0;
    // Bank pairs fold onto 32 KiB ROM pages: $018000 maps to offset $8000 and $808000 to offset 0,
    // modulo rom_size, which mirrors short images.
    return c->rom[(((addr >> 1) & 0x1F8000) | (addr & 0x7FFF)) % c->rom_size];
  }
  if (is_sram(addr)) {
    if (!c->sram_size) return 0;
    // Banks $70-$77 give 32 KiB each: $710000 maps to offset $8000.
    return c->sram[(((addr >> 16) & 7) << 15 | (addr & 0x7FFF)) % c->sram_size];
  }
  const uint16_t low = (uint16_t)addr;
  if (!(addr & 0x400000) && low >= 0x6000 && low < 0x8000 && (low & 0x0C00) != 0x0C00) return c->ram[low & 0xFFF];
  // Bank bit 6 clear and the low address in $6C00-$6FFF or $7C00-$7FFF selects the register
  // window.
  if ((addr & 0x40EC00) == 0x6C00) return cx4_read_register(c, low);
  return 0;
}

void cx4_bus_write(Cx4State* c, uint32_t addr, uint8_t value) {
  addr &= 0xFFFFFF;
  if (is_rom(addr)) return;
  if (is_sram(addr)) {
    if (c->sram_size) c->sram[(((addr >> 16) & 7) << 15 | (addr & 0x7FFF)) % c->sram_size] = value;
    return;
  }
  const uint16_t low = (uint16_t)addr;
  if (!(addr & 0x400000) && low >= 0x6000 && low < 0x8000 && (low & 0x0C00) != 0x0C00) {
    c->ram[low & 0xFFF] = value;
    return;
  }
  if ((addr & 0x40EC00) == 0x6C00) cx4_write_register(c, low, value);
}

uint32_t cx4_wait(const Cx4State* c, uint32_t addr) {
  if (is_rom(addr & 0xFFFFFF)) return c->rom_wait + 1u;
  if (is_sram(addr & 0xFFFFFF)) return c->ram_wait + 1u;
  return 1;
}

// The budget may go below zero and is repaid from the next run. A pending access finishes once the
// cycles cover what is left: with 4 left, a step of 1 leaves 3, while a step of 4 performs the
// read or write at the address latched when it started.
void cx4_step(Cx4State* c, uint32_t cycles) {
  c->budget -= cycles;
  if (!c->bus_active) return;
  if (cycles < c->bus_cycles) {
    c->bus_cycles = (uint8_t)(c->bus_cycles - cycles);
    return;
  }
  c->bus_active = 0;
  c->bus_cycles = 0;
  if (c->bus_reading) c->bus_data = cx4_bus_read(c, c->bus_pending_address);
  else if (c->bus_writing) cx4_bus_write(c, c->bus_pending_address, (uint8_t)c->bus_data);
  c->bus_reading = c->bus_writing = 0;
}

void cx4_halt(Cx4State* c) {
  c->halt = 1;
  // The IRQ line rises on halt only when it is unmasked.
  if (!c->irq_mask) c->i = c->irq_line = 1;
}

bool cx4_cache_page(Cx4State* c) {
  c->cache_request = 0;
  // pb counts 512-byte pages from cache_base: pb 2 with base $008000 wants $008400.
  const uint32_t want = ((uint32_t)c->pb * 512 + c->cache_base) & 0xFFFFFF;
  // A hit costs nothing; a hit on the other page just switches to that page.
  if (c->page_address[c->page] == want) return true;
  if (c->page_address[c->page ^ 1] == want) {
    c->page ^= 1;
    return true;
  }
  // The other page takes the load unless locked; then the current page unless it is locked too.
  if (c->page_lock[c->page ^ 1]) {
    // When both pages are locked and neither holds the address, nothing loads and the caller halts
    // the chip.
    if (c->page_lock[c->page]) return false;
  } else {
    c->page ^= 1;
  }
  c->page_address[c->page] = want;
  // Loads 256 words. Each word is charged one wait at its first byte's address, and its two bytes
  // form a little-endian word.
  for (int w = 0; w < 256; w++) {
    const uint32_t a = (want + 2 * w) & 0xFFFFFF;
    cx4_step(c, cx4_wait(c, a));
    c->cache[c->page][w] = (uint16_t)(cx4_bus_read(c, a) | cx4_bus_read(c, (a + 1) & 0xFFFFFF) << 8);
  }
  return true;
}

// pc wraps from $FF to $00. Leaving page 0 moves to page 1 with pb taken from p; leaving page 1,
// or finding page 1 locked, halts.
void cx4_advance(Cx4State* c) {
  c->pc = (uint8_t)(c->pc + 1);
  if (c->pc) return;
  if (c->page == 1) {
    cx4_halt(c);
    return;
  }
  c->page = 1;
  if (c->page_lock[1]) {
    cx4_halt(c);
    return;
  }
  c->pb = c->p;
  if (!cx4_cache_page(c)) cx4_halt(c);
}

void cx4_run(Cx4State* c, uint64_t master_clock) {
  // busy is set while the loop runs, so a nested call returns without touching clock or budget.
  if (c->busy) return;
  const uint64_t prev = c->clock;
  c->clock = master_clock;
  // A clock that stands still or goes back becomes the new reference and adds nothing.
  if (master_clock <= prev) return;
  const uint64_t delta = master_clock - prev;
  // Splitting off whole seconds keeps rest * kCx4Hz within 64 bits, and the fraction the division
  // drops carries over in remainder. One master second adds exactly 20,000,000 cycles.
  const uint64_t secs = delta / kCx4MasterHz, rest = delta % kCx4MasterHz;
  const uint64_t total = c->remainder + rest * kCx4Hz;
  c->budget += (int64_t)(secs * kCx4Hz + total / kCx4MasterHz);
  c->remainder = (uint32_t)(total % kCx4MasterHz);
  if (c->budget <= 0) return;
  // An idle chip drops its budget instead of banking it for later.
  if (!cx4_busy(c) && c->halt && !c->lock && !c->suspend_enable) {
    c->budget = 0;
    return;
  }
  c->busy = 1;
  // The loop runs at most budget + 4096 iterations before it gives up and drops the budget.
  int64_t allowance = c->budget + 4096;
  while (c->budget > 0) {
    if (allowance-- <= 0) {
      if (!g_guard_reported) {
        g_guard_reported = true;
        printf("[cx4] sync guard tripped \xE2\x80\x94 DSP is not converging\n");
      }
      c->budget = 0;
      break;
    }
    // A locked chip, an open-ended suspend and a halted chip spend one cycle a step and change
    // nothing else, so the rest of the budget goes at once.
    if (c->lock) {
      cx4_step(c, (uint32_t)c->budget);
    } else if (c->suspend_enable) {
      // A timed suspend is paid in one step, which may leave the budget negative for the next run.
      if (c->suspend_duration) {
        cx4_step(c, c->suspend_duration);
        c->suspend_enable = 0;
        c->suspend_duration = 0;
      } else {
        cx4_step(c, (uint32_t)c->budget);
      }
    } else if (c->cache_request) {
      cx4_cache_page(c);
    } else if (c->dma_request) {
      dma(c);
    } else if (c->halt) {
      // A halted chip with an access pending steps one cycle per iteration until the access
      // completes.
      cx4_step(c, c->bus_active ? 1 : (uint32_t)c->budget);
    } else {
      // The page holding pb is checked before each fetch. The word is taken before cx4_advance, so
      // a jump or call in it sees pc already on the next word.
      if (!cx4_cache_page(c)) {
        cx4_halt(c);
        continue;
      }
      const uint16_t word = c->cache[c->page][c->pc];
      cx4_advance(c);
      cx4_step(c, 1);
      cx4_execute(c, word);
    }
  }
  c->busy = 0;
}
