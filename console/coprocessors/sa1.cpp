// The SA-1 board's memory controller: what each processor sees at each address, the register
// writes from both sides, and the catch-up that runs the second 65816 against the master clock.
#include "console/coprocessors/sa1.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/coprocessors/sa1_internal.h"
#include "cpu/lle_cpu.h"

namespace {

// An optional observer called after each SA-1 instruction with its address, its m/x key, its
// emulation flag and its cycles; null disables it.
Sa1CostFn g_cost_hook = nullptr;

// Longer than any single step: an instruction with a 65,536-byte DMA in it.
constexpr uint64_t kSa1AdoptBelow = 1u << 20;

// The SA-1 sees its 2 KB of I-RAM at both $0000-$07FF and $3000-$37FF; addr & $7FF folds both onto
// the same bytes.
bool iram_window(uint16_t addr) { return addr < 0x0800 || (addr >= 0x3000 && addr < 0x3800); }

// The main CPU's last access was ROM: the SA-1's own ROM accesses then wait a cycle.
bool main_on_rom(const Sa1State* s) {
  // last_bus is the main CPU's latest address, set by sa1_note_bus_address. It counts as ROM at
  // $8000-$FFFF of banks $00-$3F and $80-$BF, and in all of banks $C0-$FF.
  const uint8_t bank = (uint8_t)(s->last_bus >> 16);
  return (!(bank & 0x40) && (s->last_bus & 0x8000)) || bank >= 0xC0;
}

uint8_t bwram_byte(const Sa1State* s, uint32_t linear) {
  // The linear address wraps by the BW-RAM size; with no BW-RAM the read returns open bus.
  return s->bwram_size ? s->bwram[linear % s->bwram_size] : s->open_bus;
}

void bwram_store(Sa1State* s, uint32_t linear, uint8_t value) {
  if (!s->bwram_size || sa1_write_refused(s, linear)) return;
  s->bwram[linear % s->bwram_size] = value;
}

// Main-CPU BW-RAM linear address, or -1.
int64_t main_bwram_linear(const Sa1State* s, uint8_t bank, uint16_t addr) {
  // Banks $40-$4F map BW-RAM directly. $6000-$7FFF of the system banks shows the 8 KB block BMAPS
  // selects: BMAPS 3 and $6123 give $6123.
  if (bank >= 0x40 && bank <= 0x4F) return (int64_t)((uint32_t)(bank - 0x40) << 16 | addr);
  if (!(bank & 0x40) && addr >= 0x6000 && addr < 0x8000) return (int64_t)((uint32_t)s->r.bmaps << 13 | (addr & 0x1FFF));
  return -1;
}

uint8_t read_sa1_reg(Sa1State* s, uint16_t addr) {
  Sa1Regs& r = s->r;
  switch (addr) {
    case 0x2301:
      return (uint8_t)(r.irq_from_cpu << 7 | r.timer_irq << 6 | r.dma_irq << 5 | r.nmi_to_sa1 << 4 |
                       (r.ccnt_message & 0x0F));
    case 0x2302:
      // Reading $2302 latches H (divided by 4) and V together, so $2303-$2305 return the same
      // moment; $2302 has to be read first.
      r.latch_h = (uint16_t)(s->h >> 2);
      r.latch_v = s->v;
      return (uint8_t)r.latch_h;
    case 0x2303: return (uint8_t)(r.latch_h >> 8);
    case 0x2304: return (uint8_t)r.latch_v;
    case 0x2305: return (uint8_t)(r.latch_v >> 8);
    case 0x2306:
    case 0x2307:
    case 0x2308:
    case 0x2309:
    // $2306-$230A are the arithmetic result's five bytes, low first.
    case 0x230A: return (uint8_t)(r.mr >> (8 * (addr - 0x2306)));
    case 0x230B: return (uint8_t)(r.of << 7);
    case 0x230C: return sa1_varlen_read(s, false);
    case 0x230D: {
      const uint8_t v = sa1_varlen_read(s, true);
      // With auto-increment on, reading the high byte moves the variable-length read position on.
      if (r.vbd_auto) sa1_varlen_advance(s);
      return v;
    }
    // Any other SA-1 register reads as $FF.
    default: return 0xFF;
  }
}

}  // namespace

void sa1_set_cost_hook(Sa1CostFn fn) { g_cost_hook = fn; }

Sa1State* sa1_create(const uint8_t* rom, uint32_t rom_size, uint8_t* bwram, uint32_t bwram_size) {
  // calloc zeroes every field; a null ROM or BW-RAM pointer forces its size to 0 so the accessors
  // treat it as absent.
  Sa1State* s = (Sa1State*)calloc(1, sizeof(Sa1State));
  if (!s) return nullptr;
  s->rom = rom;
  s->rom_size = rom ? rom_size : 0;
  s->bwram = bwram;
  s->bwram_size = bwram ? bwram_size : 0;
  // The CPU's bus callbacks get this state back as their owner.
  s->cpu = lle_cpu_create(s, sa1_bus_read, sa1_bus_write);
  if (!s->cpu) {
    free(s);
    return nullptr;
  }
  sa1_reset(s);
  return s;
}

void sa1_destroy(Sa1State* s) {
  if (!s) return;
  lle_cpu_destroy(s->cpu);
  free(s);
}

void sa1_reset(Sa1State* s) {
  // After zeroing, the non-zero defaults are set: the SA-1 is held in reset, the four ROM banks
  // are 0-3, BWPA is 15 and the variable length is 16.
  memset(&s->r, 0, sizeof s->r);
  memset(s->iram, 0, sizeof s->iram);
  s->open_bus = 0xFF;
  s->in_service = 0;
  s->last_bus = 0;
  lle_cpu_reset(s->cpu);
  lle_cpu_set_brk_report(s->cpu, 0);
  s->r.ccnt_resb = 1;
  s->clock = 0;
  s->instructions = 0;
  s->h = 0;
  s->v = 0;
  s->char2_row = 0;
  s->char1_active = 0;
  s->wait = 0;
  for (int i = 0; i < 4; i++) s->r.bank[i] = (uint8_t)i;
  s->r.bwpa = 15;
  s->r.vbd_length = 16;
  s->open_bus = 0xFF;
}

// ---- ROM mapping -----------------------------------------------------------------------------

int64_t sa1_rom_offset(const Sa1State* s, uint8_t bank, uint16_t addr) {
  if (!s->rom_size) return -1;
  uint32_t at;
  if (addr >= 0x8000 && !(bank & 0x40)) {
    // In banks $00-$3F and $80-$BF, 32 KB halves are packed, with bank bit 7 kept: bank $01 at
    // $8000 gives $8000 in region 0, and bank $80 gives $200000 in region 2. A region with its bit
    // 7 set uses its 1 MB bank register; otherwise it maps straight through.
    const uint32_t linear = (uint32_t)((bank & 0x80) | (bank & 0x7F) * 2) << 14 | (addr & 0x7FFF);
    const uint32_t region = linear >> 20;
    at = s->r.bank_lorom[region] ? (uint32_t)s->r.bank[region] << 20 | (linear & 0xFFFFF) : linear;
  } else if (bank >= 0xC0) {
    // Banks $C0-$FF are four 1 MB regions ($C0-$CF, $D0-$DF, and so on), each showing the 1 MB
    // bank its register selects.
    const uint32_t region = (bank >> 4) & 3;
    at = (uint32_t)s->r.bank[region] << 20 | (((uint32_t)bank << 16 | addr) & 0xFFFFF);
  } else {
    return -1;
  }
  // The offset wraps by the ROM size, so small ROMs repeat.
  return at % s->rom_size;
}

uint8_t sa1_rom_read(Sa1State* s, uint8_t bank, uint16_t addr) {
  if (bank == 0x00 || bank == 0x80) {
    // With the SCNT bits set, the main CPU's NMI and IRQ vectors in banks $00 and $80 read as SNV
    // and SIV.
    if ((addr == 0xFFEA || addr == 0xFFEB) && s->r.scnt_snv) return (uint8_t)(s->r.snv >> (8 * (addr & 1)));
    if ((addr == 0xFFEE || addr == 0xFFEF) && s->r.scnt_siv) return (uint8_t)(s->r.siv >> (8 * (addr & 1)));
  }
  const int64_t off = sa1_rom_offset(s, bank, addr);
  return off < 0 ? s->open_bus : s->rom[off];
}

const uint8_t* sa1_rom_pointer(Sa1State* s, uint8_t bank, uint16_t addr) {
  if (!s) return nullptr;
  // The replaced vectors are not ROM bytes: those reads must take the board's path.
  if ((bank == 0x00 || bank == 0x80) && (((addr | 1) == 0xFFEB && s->r.scnt_snv) || ((addr | 1) == 0xFFEF && s->r.scnt_siv)))
    return nullptr;
  const int64_t off = sa1_rom_offset(s, bank, addr);
  return off < 0 ? nullptr : s->rom + off;
}

// ---- BW-RAM ---------------------------------------------------------------------------------

bool sa1_write_refused(const Sa1State* s, uint32_t linear) {
  // Unless SBWE or CBWE is set, writes to the first 256 << BWPA bytes of each 256 KB are refused:
  // BWPA 0 protects 256 bytes, and the default 15 covers every address.
  return !s->r.sbwe && !s->r.cbwe && (linear & 0x3FFFF) < (256u << (s->r.bwpa & 15));
}

uint8_t sa1_bitmap_read(Sa1State* s, uint32_t pixel) {
  if (!s->bwram_size) return s->open_bus;
  // With BBF set a pixel is 2 bits, four to a byte, otherwise 4 bits, two to a byte, low bits
  // first: 4-bit pixel 5 is the high nibble of byte 2.
  if (s->r.bbf) return (uint8_t)(s->bwram[(pixel >> 2) % s->bwram_size] >> ((pixel & 3) * 2) & 3);
  return (uint8_t)(s->bwram[(pixel >> 1) % s->bwram_size] >> ((pixel & 1) * 4) & 15);
}

void sa1_bitmap_write(Sa1State* s, uint32_t pixel, uint8_t value) {
  if (!s->bwram_size) return;
  const uint32_t byte = s->r.bbf ? pixel >> 2 : pixel >> 1;
  // Protection is checked on the byte the pixel lives in.
  if (sa1_write_refused(s, byte)) return;
  uint8_t& b = s->bwram[byte % s->bwram_size];
  if (s->r.bbf) {
    const int shift = (int)(pixel & 3) * 2;
    b = (uint8_t)((b & ~(3 << shift)) | (value & 3) << shift);
  } else {
    const int shift = (int)(pixel & 1) * 4;
    b = (uint8_t)((b & ~(15 << shift)) | (value & 15) << shift);
  }
}

// ---- The main CPU's side --------------------------------------------------------------------

uint8_t sa1_cpu_read(Sa1State* s, uint8_t bank, uint16_t addr, uint8_t default_byte) {
  uint8_t v;
  const int64_t linear = main_bwram_linear(s, bank, addr);
  // Of $2200-$23FF only $2300 reads back; the rest return the caller's default byte and leave open
  // bus alone.
  if (!(bank & 0x40) && addr >= 0x2200 && addr < 0x2400) {
    if (addr != 0x2300) return default_byte;
    const Sa1Regs& r = s->r;
    v = (uint8_t)(r.irq_to_cpu << 7 | r.scnt_siv << 6 | r.char_irq_to_cpu << 5 | r.scnt_snv << 4 | (r.scnt_message & 15));
  } else if (!(bank & 0x40) && addr >= 0x3000 && addr < 0x3800) {
    v = s->iram[addr & 0x7FF];
  } else if (linear >= 0) {
    // While character conversion type 1 is active, its converted data replaces the BW-RAM reads.
    if (s->char1_active) v = sa1_char_convert_read(s, (uint32_t)linear);
    else if (s->bwram_size) v = s->bwram[(uint32_t)linear % s->bwram_size];
    else return default_byte;
  } else {
    v = sa1_rom_read(s, bank, addr);
  }
  // Every byte the board answers becomes the SA-1 side's open bus.
  s->open_bus = v;
  return v;
}

void sa1_cpu_write(Sa1State* s, uint8_t bank, uint16_t addr, uint8_t value) {
  if (!(bank & 0x40) && addr >= 0x2200 && addr < 0x2400) {
    s->open_bus = value;
    sa1_write_cpu_reg(s, addr, value);
    return;
  }
  if (!(bank & 0x40) && addr >= 0x3000 && addr < 0x3800) {
    s->open_bus = value;
    // Each SIWP bit opens one 256-byte I-RAM page to main-CPU writes, taken from address bits
    // 8-10: $3456 is page 4.
    if (s->r.siwp >> ((addr >> 8) & 7) & 1) s->iram[addr & 0x7FF] = value;
    return;
  }
  const int64_t linear = main_bwram_linear(s, bank, addr);
  // Writes to any other address are dropped and leave open bus unchanged.
  if (linear >= 0) {
    s->open_bus = value;
    bwram_store(s, (uint32_t)linear, value);
  }
}

bool sa1_cpu_irq_pending(const Sa1State* s) {
  if (!s) return false;
  // A level: it stays up while an enabled flag is set, until $2202 clears the flag.
  return (s->r.sie_irq && s->r.irq_to_cpu) || (s->r.sie_char && s->r.char_irq_to_cpu);
}

void sa1_note_bus_address(Sa1State* s, uint32_t addr24) { s->last_bus = addr24 & 0xFFFFFF; }

void sa1_write_cpu_reg(Sa1State* s, uint16_t addr, uint8_t v) {
  Sa1Regs& r = s->r;
  switch (addr) {
    case 0x2200:
      // The restart happens only when bit 5 goes from 1 to 0; writes that keep the SA-1 in or out
      // of reset do not restart it.
      if (r.ccnt_resb && !(v & 0x20)) {
        // Leaving reset: the SA-1 starts at CRV in bank 0 with I-RAM writes closed to it.
        LleCpu* c = s->cpu;
        lle_cpu_reset(c);
        c->pc = r.crv;
        c->pb = 0;
        c->db = 0;
        c->waiting = 0;
        c->stopped = 0;
        r.ciwp = 0;
      }
      r.ccnt_irq = v >> 7 & 1;
      r.ccnt_rdyb = v >> 6 & 1;
      r.ccnt_resb = v >> 5 & 1;
      r.ccnt_nmi = v >> 4 & 1;
      r.ccnt_message = v & 15;
      // Writing 0 to bit 7 leaves the flag set; only the SA-1's $220B clears it.
      if (v & 0x80) r.irq_from_cpu = 1;
      // The NMI is posted only when the flag rises, and only if the SA-1 has it enabled; otherwise
      // enabling it later through $220A posts it.
      if ((v & 0x10) && !r.nmi_to_sa1) {
        r.nmi_to_sa1 = 1;
        if (r.cie_nmi) s->cpu->nmi_wanted = 1;
      }
      break;
    case 0x2201:
      r.sie_irq = v >> 7 & 1;
      r.sie_char = v >> 5 & 1;
      break;
    case 0x2202:
      if (v & 0x20) r.char_irq_to_cpu = 0;
      if (v & 0x80) r.irq_to_cpu = 0;
      break;
    case 0x2203: r.crv = (uint16_t)((r.crv & 0xFF00) | v); break;
    case 0x2204: r.crv = (uint16_t)((r.crv & 0x00FF) | v << 8); break;
    case 0x2205: r.cnv = (uint16_t)((r.cnv & 0xFF00) | v); break;
    case 0x2206: r.cnv = (uint16_t)((r.cnv & 0x00FF) | v << 8); break;
    case 0x2207: r.civ = (uint16_t)((r.civ & 0xFF00) | v); break;
    case 0x2208: r.civ = (uint16_t)((r.civ & 0x00FF) | v << 8); break;
    case 0x2220:
    case 0x2221:
    case 0x2222:
    case 0x2223:
      // Bit 7 selects whether the region uses this bank register, as read in sa1_rom_offset; the
      // low 3 bits are the 1 MB bank.
      r.bank_lorom[addr - 0x2220] = v >> 7;
      r.bank[addr - 0x2220] = v & 7;
      break;
    case 0x2224: r.bmaps = v & 0x1F; break;
    case 0x2226: r.sbwe = v >> 7; break;
    case 0x2228: r.bwpa = v & 15; break;
    case 0x2229: r.siwp = v; break;
    default:
      if (addr >= 0x2231 && addr <= 0x2237) sa1_write_dma_reg(s, addr, v);
      break;
  }
}

void sa1_write_sa1_reg(Sa1State* s, uint16_t addr, uint8_t v) {
  Sa1Regs& r = s->r;
  switch (addr) {
    case 0x2209:
      r.scnt_irq = v >> 7;
      r.scnt_siv = v >> 6 & 1;
      r.scnt_snv = v >> 4 & 1;
      r.scnt_message = v & 15;
      // Bit 7 raises the main CPU's IRQ flag; writing 0 does not clear it.
      if (v & 0x80) r.irq_to_cpu = 1;
      break;
    case 0x220A:
      r.cie_irq = v >> 7;
      r.cie_timer = v >> 6 & 1;
      r.cie_dma = v >> 5 & 1;
      // Tested before cie_nmi changes, so enabling the NMI while one is pending posts it right
      // away, once.
      if ((v & 0x10) && !r.cie_nmi && r.nmi_to_sa1) s->cpu->nmi_wanted = 1;
      r.cie_nmi = v >> 4 & 1;
      break;
    case 0x220B:
      if (v & 0x10) r.nmi_to_sa1 = 0;
      if (v & 0x20) r.dma_irq = 0;
      if (v & 0x40) r.timer_irq = 0;
      if (v & 0x80) r.irq_from_cpu = 0;
      break;
    case 0x220C: r.snv = (uint16_t)((r.snv & 0xFF00) | v); break;
    case 0x220D: r.snv = (uint16_t)((r.snv & 0x00FF) | v << 8); break;
    case 0x220E: r.siv = (uint16_t)((r.siv & 0xFF00) | v); break;
    case 0x220F: r.siv = (uint16_t)((r.siv & 0x00FF) | v << 8); break;
    case 0x2210:
      r.tmc_linear = v >> 7;
      r.tmc_v = v >> 1 & 1;
      r.tmc_h = v & 1;
      break;
    case 0x2211:
      // Writing $2211 restarts the H/V counter at zero.
      s->h = 0;
      s->v = 0;
      break;
    case 0x2212: r.hcnt = (uint16_t)((r.hcnt & 0xFF00) | v); break;
    case 0x2213: r.hcnt = (uint16_t)((r.hcnt & 0x00FF) | v << 8); break;
    case 0x2214: r.vcnt = (uint16_t)((r.vcnt & 0xFF00) | v); break;
    case 0x2215: r.vcnt = (uint16_t)((r.vcnt & 0x00FF) | v << 8); break;
    case 0x2225:
      r.bmap_bitmap = v >> 7;
      r.bmap = v & 0x7F;
      break;
    case 0x2227: r.cbwe = v >> 7; break;
    case 0x222A: r.ciwp = v; break;
    case 0x2230:
      r.dma_enable = v >> 7;
      r.dma_priority = v >> 6 & 1;
      r.dma_char = v >> 5 & 1;
      r.dma_type1 = v >> 4 & 1;
      r.dma_to_bwram = v >> 2 & 1;
      r.dma_source = v & 3;
      // Clearing DMA enable resets the type-2 conversion's row count.
      if (!(v & 0x80)) s->char2_row = 0;
      break;
    case 0x2238: r.dtc = (uint16_t)((r.dtc & 0xFF00) | v); break;
    case 0x2239: r.dtc = (uint16_t)((r.dtc & 0x00FF) | v << 8); break;
    case 0x223F: r.bbf = v >> 7; break;
    case 0x2250:
      r.mcnt_sum = v >> 1 & 1;
      r.mcnt_div = v & 1;
      if (v & 2) r.mr = 0;
      break;
    case 0x2251: r.ma = (int16_t)(((uint16_t)r.ma & 0xFF00) | v); break;
    case 0x2252: r.ma = (int16_t)(((uint16_t)r.ma & 0x00FF) | v << 8); break;
    case 0x2253: r.mb = (int16_t)(((uint16_t)r.mb & 0xFF00) | v); break;
    case 0x2254:
      r.mb = (int16_t)(((uint16_t)r.mb & 0x00FF) | v << 8);
      // Writing MB's high byte starts the operation, so MA and MB's low byte must be written
      // first.
      sa1_arithmetic(s);
      break;
    case 0x2258:
      // A length of 0 means 16 bits.
      r.vbd_length = (v & 15) ? (v & 15) : 16;
      r.vbd_auto = v >> 7;
      // Without auto-increment, each write here moves the read position on.
      if (!r.vbd_auto) sa1_varlen_advance(s);
      break;
    case 0x2259: r.vda = (r.vda & 0xFFFF00) | v; break;
    case 0x225A: r.vda = (r.vda & 0xFF00FF) | (uint32_t)v << 8; break;
    case 0x225B:
      r.vda = (r.vda & 0x00FFFF) | (uint32_t)v << 16;
      // Writing VDA's top byte restarts the bit position.
      r.vbd_position = 0;
      break;
    default:
      if (addr >= 0x2231 && addr <= 0x2237) {
        sa1_write_dma_reg(s, addr, v);
      } else if (addr >= 0x2240 && addr <= 0x224F) {
        r.brf[addr - 0x2240] = v;
        // In type-2 character conversion, the write that completes either 8-byte half of the
        // buffer converts one row.
        if ((addr == 0x2247 || addr == 0x224F) && r.dma_enable && r.dma_char && !r.dma_type1) sa1_char_convert_row(s);
      }
      break;
  }
}

// ---- The SA-1 CPU's side --------------------------------------------------------------------

uint8_t sa1_bus_read(void* owner, uint32_t addr24) {
  Sa1State* s = static_cast<Sa1State*>(owner);
  const uint8_t bank = (uint8_t)(addr24 >> 16);
  const uint16_t addr = (uint16_t)addr24;
  uint8_t v;
  // During an interrupt entry (in_service set by sa1_run), bank 0's vector bytes read as CNV for
  // an NMI and CIV for an IRQ; every vector slot the CPU could fetch is covered.
  if (s->in_service && bank == 0 && addr >= 0xFFEA &&
      (addr <= 0xFFEB || addr == 0xFFEE || addr == 0xFFEF || addr == 0xFFFA || addr == 0xFFFB || addr >= 0xFFFE)) {
    const uint16_t vector = s->in_service == 1 ? s->r.cnv : s->r.civ;
    v = (uint8_t)(vector >> (8 * (addr & 1)));
  } else if ((bank & 0x7F) < 0x40 && addr >= 0x2200 && addr < 0x2400) {
    v = read_sa1_reg(s, addr);
  } else if ((bank & 0x7F) < 0x40 && iram_window(addr)) {
    v = s->iram[addr & 0x7FF];
  } else if ((bank & 0x7F) < 0x40 && addr >= 0x6000 && addr < 0x8000) {
    // Each BW-RAM access adds a wait cycle, which sa1_run charges as two master cycles.
    s->wait++;
    const uint32_t at = (uint32_t)s->r.bmap << 13 | (addr & 0x1FFF);
    v = s->r.bmap_bitmap ? sa1_bitmap_read(s, at) : bwram_byte(s, at);
  } else if (bank >= 0x40 && bank <= 0x5F) {
    s->wait++;
    v = bwram_byte(s, (uint32_t)(bank - 0x40) << 16 | addr);
  } else if (bank >= 0x60 && bank <= 0x6F) {
    s->wait++;
    v = sa1_bitmap_read(s, (uint32_t)(bank - 0x60) << 16 | addr);
  } else {
    // ROM costs a cycle more while the main CPU is also on ROM.
    if (main_on_rom(s)) s->wait++;
    v = sa1_rom_read(s, bank, addr);
  }
  s->open_bus = v;
  return v;
}

void sa1_bus_write(void* owner, uint32_t addr24, uint8_t value) {
  Sa1State* s = static_cast<Sa1State*>(owner);
  const uint8_t bank = (uint8_t)(addr24 >> 16);
  const uint16_t addr = (uint16_t)addr24;
  s->open_bus = value;
  // ROM writes are dropped but can still cost a contention wait.
  if (!(bank & 0x40)) {
    if (addr >= 0x2200 && addr < 0x2400) {
      sa1_write_sa1_reg(s, addr, value);
    } else if (iram_window(addr)) {
      // CIWP, like SIWP for the main CPU, opens I-RAM pages to SA-1 writes one bit per 256-byte
      // page.
      if (s->r.ciwp >> ((addr >> 8) & 7) & 1) s->iram[addr & 0x7FF] = value;
    } else if (addr >= 0x6000 && addr < 0x8000) {
      s->wait++;
      const uint32_t at = (uint32_t)s->r.bmap << 13 | (addr & 0x1FFF);
      if (s->r.bmap_bitmap) sa1_bitmap_write(s, at, value);
      else bwram_store(s, at, value);
    } else if (addr >= 0x8000 && main_on_rom(s)) {
      s->wait++;
    }
  } else if (bank <= 0x5F) {
    s->wait++;
    bwram_store(s, (uint32_t)(bank - 0x40) << 16 | addr, value);
  } else if (bank >= 0x60 && bank <= 0x6F) {
    s->wait++;
    sa1_bitmap_write(s, (uint32_t)(bank - 0x60) << 16 | addr, value);
  } else if (bank >= 0xC0 && main_on_rom(s)) {
    s->wait++;
  }
}

// Reads without side effects: no open-bus update, no waits, no register, vector or conversion
// overlays. Unmapped addresses read $FF, and the $6000 window uses the main CPU's BMAPS.
uint8_t sa1_peek(const Sa1State* s, uint32_t addr24) {
  const uint8_t bank = (uint8_t)(addr24 >> 16);
  const uint16_t addr = (uint16_t)addr24;
  if (!(bank & 0x40) && iram_window(addr)) return s->iram[addr & 0x7FF];
  if (bank >= 0x40 && bank <= 0x4F)
    return s->bwram_size ? s->bwram[((uint32_t)(bank - 0x40) << 16 | addr) % s->bwram_size] : 0xFF;
  if (!(bank & 0x40) && addr >= 0x6000 && addr < 0x8000)
    return s->bwram_size ? s->bwram[((uint32_t)s->r.bmaps << 13 | (addr & 0x1FFF)) % s->bwram_size] : 0xFF;
  const int64_t off = sa1_rom_offset(s, bank, addr);
  return off < 0 ? 0xFF : s->rom[off];
}

// ---- Catch-up -------------------------------------------------------------------------------

void sa1_run(Sa1State* s, uint64_t master_clock) {
  if (!s) return;
  // A clock that went back further than any one step can overshoot (a new time base) is
  // adopted; a smaller difference is the last instruction's overshoot and is kept.
  if (master_clock + kSa1AdoptBelow < s->clock) {
    s->clock = master_clock;
    return;
  }
  LleCpu* c = s->cpu;
  Sa1Regs& r = s->r;
  while (s->clock < master_clock) {
    if (r.ccnt_resb || r.ccnt_rdyb) {
      // Held: the clock and the timer go on in steps of two master cycles.
      const uint64_t steps = (master_clock - s->clock + 1) / 2;
      s->clock += steps * 2;
      sa1_advance_timers(s, steps * 2);
      continue;
    }
    // The IRQ input is a level: it follows the pending flags, so a handler that clears its
    // cause before RTI is not entered a second time. The NMI is an edge, posted where its
    // condition becomes true (raise_nmi_edge), so the handler is not re-entered before it can
    // acknowledge.
    const bool irq = (r.cie_timer && r.timer_irq) || (r.cie_dma && r.dma_irq) || (r.cie_irq && r.irq_from_cpu);
    c->irq_wanted = irq;
    // in_service tells sa1_bus_read which vector to substitute during this instruction; a pending
    // NMI wins over the IRQ.
    s->in_service = c->nmi_wanted ? 1 : irq ? 2 : 0;
    s->wait = 0;
    const uint32_t at = (uint32_t)c->pb << 16 | c->pc;
    const uint8_t key = (uint8_t)(c->mf << 1 | c->xf), emulation = c->e;
    uint32_t cycles = runOpcode(c);
    // At least one cycle, so the loop always advances.
    if (cycles < 1) cycles = 1;
    if (g_cost_hook) g_cost_hook(1, at, key, emulation, cycles);
    // Each SA-1 cycle, waits included, is two master cycles: 3 cycles and 1 wait give 8.
    const uint32_t spent = (cycles + s->wait) * 2;
    s->clock += spent;
    sa1_advance_timers(s, spent);
    s->instructions++;
    s->in_service = 0;
  }
}
