// The SuperFX board: the GSU's register window as the main CPU sees it, the main CPU's RAM and ROM
// accesses while the GSU owns them, the GSU's own bus and buffers, the catch-up against the
// master clock and the process-wide launch log.
#include "console/coprocessors/gsu.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "console/coprocessors/gsu_internal.h"

namespace {

// What the main CPU reads from ROM while the GSU owns it: every vector points into work RAM.
constexpr uint8_t kRomWhileOwned[16] = {0, 1, 0, 1, 4, 1, 0, 1, 0, 1, 8, 1, 0, 1, 12, 1};

// The launch ring is shared by every GSU in the process. It is indexed with & (size - 1), so
// kGsuLaunchLogSize has to be a power of two.
GsuLaunch g_log[kGsuLaunchLogSize];
// This is the total number of launches, never reset here. When the ring is full, each new entry
// overwrites the oldest.
uint32_t g_launches = 0;
// This is the instance that wrote the newest entry. gsu_log_stop closes an entry only for that
// instance.
const GsuState* g_last_writer = nullptr;

void log_launch(GsuState* s) {
  GsuLaunch& e = g_log[g_launches & (kGsuLaunchLogSize - 1)];
  e.start = s->g.clock;
  e.stop = 0;
  // The launch address is PBR in bits 16-23 and R15 below it.
  e.pc24 = (uint32_t)s->g.pbr << 16 | s->g.r[15].value;
  g_launches++;
  g_last_writer = s;
}

}  // namespace

GsuState* gsu_create(const uint8_t* rom, uint32_t rom_size, uint8_t* ram, uint32_t ram_size) {
  // The views are masked with size - 1: only power-of-two sizes map.
  if ((rom_size & (rom_size - 1)) || (ram_size & (ram_size - 1))) return nullptr;
  GsuState* s = (GsuState*)calloc(1, sizeof(GsuState));
  if (!s) return nullptr;
  // A zero size gives a null view with mask 0, so accesses through it return the default byte or
  // 0.
  s->rom = rom_size ? rom : nullptr;
  s->rom_size = s->rom ? rom_size : 0;
  s->rom_mask = s->rom_size ? s->rom_size - 1 : 0;
  s->ram = ram_size ? ram : nullptr;
  s->ram_size = s->ram ? ram_size : 0;
  s->ram_mask = s->ram_size ? s->ram_size - 1 : 0;
  gsu_reset(s);
  return s;
}

void gsu_destroy(GsuState* s) {
  if (!s) return;
  // Clearing the pointer keeps a later instance allocated at the same address from closing this
  // one's entry.
  if (g_last_writer == s) g_last_writer = nullptr;
  free(s);
}

void gsu_reset(GsuState* s) {
  memset(&s->g, 0, sizeof s->g);
  s->g.vcr = 4;
  s->g.pixel[0].offset = s->g.pixel[1].offset = 0xFFFF;
  s->g.pipeline = 0x01;  // NOP
  s->r15_written = false;
}

void gsu_invalidate_cache(GsuState* s) { memset(s->g.cache_valid, 0, sizeof s->g.cache_valid); }

// ---- The main CPU's side ---------------------------------------------------------------------

uint8_t gsu_read_register(GsuState* s, uint16_t address) {
  GsuRegs& g = s->g;
  const uint16_t a = address & 0x3FF;
  // R0-R15 sit at 0x00-0x1F, with the low byte at the even address. Address 0x1D reads the high
  // byte of R14.
  if (a <= 0x01F) return (uint8_t)(g.r[(a >> 1) & 15].value >> (8 * (a & 1)));
  // The cache window at 0x100-0x2FF is offset by CBR and wraps within 512 bytes.
  if (a >= 0x100 && a < 0x300) return g.cache[((a - 0x100) + g.cbr) & 0x1FF];
  switch (a) {
    case 0x030: return (uint8_t)g.sfr;
    case 0x031: {
      const uint8_t v = (uint8_t)(g.sfr >> 8);
      // Reading the SFR high byte acknowledges the interrupt: the IRQ line and the IRQ bit are
      // cleared.
      g.irq = 0;
      g.sfr &= (uint16_t)~kGsuIRQ;
      return v;
    }
    case 0x034: return g.pbr;
    case 0x036: return g.rombr;
    case 0x03B: return g.vcr;
    case 0x03C: return g.rambr;
    case 0x03E: return (uint8_t)g.cbr;
    case 0x03F: return (uint8_t)(g.cbr >> 8);
    default: return 0;
  }
}

void gsu_write_register(GsuState* s, uint16_t address, uint8_t value) {
  GsuRegs& g = s->g;
  const uint16_t a = address & 0x3FF;
  if (a <= 0x01F) {
    GsuReg& r = g.r[(a >> 1) & 15];
    r.value = (a & 1) ? (uint16_t)((r.value & 0x00FF) | value << 8) : (uint16_t)((r.value & 0xFF00) | value);
    r.written = 1;
    // Writing either byte of R14 starts a ROM buffer read. Only writing R15's high byte, at 0x1F,
    // sets GO and logs a launch.
    if ((a >> 1) == 14) gsu_rom_buffer_start(s);
    if (a == 0x01F) {
      g.sfr |= kGsuGO;
      log_launch(s);
    }
    return;
  }
  if (a >= 0x100 && a < 0x300) {
    const uint16_t at = ((a - 0x100) + g.cbr) & 0x1FF;
    g.cache[at] = value;
    // Writing a line's last byte marks the whole 16-byte line valid, so a line the CPU fills in
    // order is then used as cached.
    if ((at & 15) == 15) g.cache_valid[at >> 4] = 1;
    return;
  }
  switch (a) {
    case 0x030: {
      const bool was_going = g.sfr & kGsuGO;
      g.sfr = (uint16_t)((g.sfr & 0xFF00) | value);
      // When GO goes from set to clear through SFR, CBR returns to 0 and every cache line is
      // invalidated.
      if (was_going && !(g.sfr & kGsuGO)) {
        g.cbr = 0;
        gsu_invalidate_cache(s);
      }
      break;
    }
    case 0x031: g.sfr = (uint16_t)((g.sfr & 0x00FF) | value << 8); break;
    case 0x033: g.bramr = value & 1; break;
    case 0x034:
      g.pbr = value & 0x7F;
      // Cache lines are not tagged with a bank, so a new PBR invalidates them all.
      gsu_invalidate_cache(s);
      break;
    case 0x037: g.cfgr = value & 0xA0; break;
    case 0x038: g.scbr = value; break;
    case 0x039: g.clsr = value & 1; break;
    case 0x03A: g.scmr = value & 0x3F; break;
    default: break;
  }
}

uint8_t gsu_cpu_read_ram(GsuState* s, uint32_t address, uint8_t default_byte) {
  // While GO is set and SCMR bit 3 is set, CPU reads from RAM return the default byte. CPU writes
  // still go through.
  if ((s->g.sfr & kGsuGO) && (s->g.scmr & 0x08)) return default_byte;
  return s->ram_size ? s->ram[address & s->ram_mask] : default_byte;
}

void gsu_cpu_write_ram(GsuState* s, uint32_t address, uint8_t value) {
  if (s->ram_size) s->ram[address & s->ram_mask] = value;
}

uint8_t gsu_cpu_read_rom(GsuState* s, uint32_t offset) {
  // The table is chosen by the low 4 bits of the offset.
  if ((s->g.sfr & kGsuGO) && (s->g.scmr & 0x10)) return kRomWhileOwned[offset & 15];
  return s->rom_size ? s->rom[offset & s->rom_mask] : 0;
}

// ---- The GSU's side --------------------------------------------------------------------------

uint8_t gsu_bus_read(const GsuState* s, uint32_t address) {
  const uint8_t bank = (uint8_t)(address >> 16);
  // In banks 00-3F, only the upper half of each bank maps ROM, and banks pair into 64 KB steps.
  // 01:8000 gives ROM 0x8000, and 00:8000 gives ROM 0.
  if (bank <= 0x3F) return s->rom_size ? s->rom[(((address >> 1) & 0x1F8000) | (address & 0x7FFF)) & s->rom_mask] : 0;
  // Banks 40-5F map ROM linearly and banks 70-71 map RAM. Every other bank reads 0.
  if (bank <= 0x5F) return s->rom_size ? s->rom[address & s->rom_mask] : 0;
  if (bank == 0x70 || bank == 0x71) return s->ram_size ? s->ram[address & s->ram_mask] : 0;
  return 0;
}

void gsu_rom_buffer_start(GsuState* s) {
  s->g.sfr |= kGsuR;
  // The R flag is set, and the read completes after gsu_m cycles of gsu_clock.
  s->g.rom_countdown = gsu_m(s);
}

void gsu_clock(GsuState* s, uint32_t cycles) {
  GsuRegs& g = s->g;
  // ROMDR is filled when the countdown ends, from ROMBR and R14 as they stand at that moment.
  if (g.rom_countdown) {
    if (cycles >= g.rom_countdown) {
      g.rom_countdown = 0;
      g.sfr &= (uint16_t)~kGsuR;
      g.romdr = gsu_bus_read(s, (uint32_t)g.rombr << 16 | g.r[14].value);
    } else {
      g.rom_countdown -= cycles;
    }
  }
  if (g.ram_countdown) {
    if (cycles >= g.ram_countdown) {
      g.ram_countdown = 0;
      // The pending RAM byte lands only when RAMBR is 0 or 1.
      if (g.rambr < 2 && s->ram_size) s->ram[((uint32_t)(g.rambr + 0x70) << 16 | g.ram_buffer_address) & s->ram_mask] =
          g.ram_buffer_byte;
    } else {
      g.ram_countdown -= cycles;
    }
  }
  // Every charged cycle comes off the budget, including buffer waits and cache fills.
  g.budget -= cycles;
}

uint8_t gsu_fetch(GsuState* s) {
  GsuRegs& g = s->g;
  const uint16_t pc = g.r[15].value;
  // The unsigned subtraction makes a PC below CBR wrap to a large value and miss the window. With
  // CBR 0x8000, PC 0x7FFF gives 0xFFFF.
  if ((uint16_t)(pc - g.cbr) < 512) {
    const uint32_t line = (pc & 0x1FF) >> 4;
    if (g.cache_valid[line]) {
      gsu_clock(s, gsu_c(s));
    } else {
      const uint16_t base = pc & 0xFFF0;
      for (uint32_t i = 0; i < 16; i++) {
        g.cache[line << 4 | i] = gsu_bus_read(s, (uint32_t)g.pbr << 16 | (uint16_t)(base + i));
        gsu_clock(s, gsu_m(s));
      }
      g.cache_valid[line] = 1;
    }
    return g.cache[pc & 0x1FF];
  }
  // Outside the cache window, the fetch first waits for a pending ROM or RAM buffer, chosen by the
  // bank, then pays one memory cycle.
  if (g.pbr < 0x60) gsu_wait_rom(s);
  else gsu_wait_ram(s);
  gsu_clock(s, gsu_m(s));
  return gsu_bus_read(s, (uint32_t)g.pbr << 16 | pc);
}

void gsu_step(GsuState* s) {
  GsuRegs& g = s->g;
  if (!(g.sfr & kGsuGO)) {
    gsu_clock(s, kGsuIdleStep);
    return;
  }
  // The opcode executed is the byte fetched on the previous step, and the next byte is fetched
  // before it runs. R15 advances unless the instruction wrote it.
  const uint8_t opcode = g.pipeline;
  g.pipeline = gsu_fetch(s);
  s->r15_written = false;
  gsu_execute(s, opcode);
  if (!s->r15_written) g.r[15].value++;
}

void gsu_run(GsuState* s, uint64_t master_clock) {
  if (!s) return;
  GsuRegs& g = s->g;
  // If the clock went back, the GSU is rebased and the unspent budget is dropped.
  if (master_clock < g.clock) {
    g.clock = master_clock;
    g.budget = 0;
    return;
  }
  g.budget += (int64_t)(master_clock - g.clock);
  g.clock = master_clock;
  uint32_t steps = 0;
  // Each call runs at most kGsuMaxSteps steps. Budget left over, including less than one idle
  // step, carries into the next call.
  while (g.budget >= (int64_t)kGsuIdleStep && steps < kGsuMaxSteps) {
    if (!(g.sfr & kGsuGO)) {
      // Idle steps only count the buffers down: take them all at once.
      const uint64_t n = std::min<uint64_t>((uint64_t)g.budget / kGsuIdleStep, kGsuMaxSteps - steps);
      for (uint64_t left = n * kGsuIdleStep; left;) {
        const uint32_t part = (uint32_t)std::min<uint64_t>(left, 0x40000000u);
        gsu_clock(s, part);
        left -= part;
      }
      steps += (uint32_t)n;
      continue;
    }
    gsu_step(s);
    steps++;
  }
}

// ---- Launch log ------------------------------------------------------------------------------

void gsu_log_stop(GsuState* s) {
  // Only the newest entry can be closed, only by the instance that wrote it, and only once.
  if (g_last_writer != s || !g_launches) return;
  GsuLaunch& e = g_log[(g_launches - 1) & (kGsuLaunchLogSize - 1)];
  if (e.stop) return;
  // Subtracting the unspent budget from the clock gives when the GSU actually stopped. An
  // overspent, negative budget counts as 0.
  const int64_t owed = s->g.budget < 1 ? 0 : s->g.budget;
  e.stop = s->g.clock - (uint64_t)owed;
}

int gsu_launch_log(GsuLaunch* out, int wanted) {
  if (wanted <= 0 || !out) return 0;
  uint32_t n = (uint32_t)wanted;
  if (n > g_launches) n = g_launches;
  if (n > kGsuLaunchLogSize) n = kGsuLaunchLogSize;
  // The newest n entries are copied oldest first. With 3 launches and wanted 5, entries 0, 1 and 2
  // are returned.
  for (uint32_t i = 0; i < n; i++) out[i] = g_log[(g_launches - n + i) & (kGsuLaunchLogSize - 1)];
  return (int)n;
}

uint32_t gsu_launch_count() { return g_launches; }

void gsu_log_state_loaded(GsuState* s) {
  // A state loaded with GO set starts a new entry at the loaded clock.
  if (s->g.sfr & kGsuGO) {
    log_launch(s);  // the run goes on from the loaded clock: a new entry, its STOP comes after
  } else if (g_last_writer == s) {
    g_last_writer = nullptr;  // no STOP before the next launch; the old entry stays as it was
  }
}
