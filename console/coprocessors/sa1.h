// The SA-1 board: a second 65816 (the interpreter core, run instruction by instruction on this
// record's callbacks) with its memory controller: 2 KiB of I-RAM, the cartridge SRAM as BW-RAM
// with its bitmap view and write protection, ROM bank mapping, a DMA unit with character
// conversion, an arithmetic unit, a variable-length bit reader, an H/V timer, and the message
// and interrupt registers between the two processors.
#pragma once
#include <cstddef>
#include <cstdint>

struct LleCpu;
struct StateStream;

constexpr uint32_t kSa1IramSize = 2048;

// The register block in its stored order: 128 bytes, every field at its natural alignment, so
// the record is its own stored form (little-endian). Flags hold 0 or 1.
struct Sa1Regs {
  uint8_t ccnt_irq, ccnt_rdyb, ccnt_resb, ccnt_nmi, ccnt_message;
  uint8_t sie_irq, sie_char;
  uint8_t pad0;
  uint16_t crv, cnv, civ;
  uint8_t scnt_irq, scnt_siv, scnt_snv, scnt_message;
  uint8_t cie_irq, cie_timer, cie_dma, cie_nmi;
  uint16_t snv, siv;
  uint8_t tmc_linear, tmc_v, tmc_h;
  uint8_t pad1;
  uint16_t hcnt, vcnt;
  uint8_t bank_lorom[4];  // CXB..FXB bit 7
  uint8_t bank[4];        // CXB..FXB bits 0-2
  uint8_t bmaps;
  uint8_t bmap_bitmap, bmap;
  uint8_t sbwe, cbwe;
  uint8_t bwpa;
  uint8_t siwp, ciwp;
  uint8_t dma_enable, dma_priority, dma_char, dma_type1, dma_to_bwram, dma_source;
  uint8_t cdma_end, cdma_exponent, cdma_depth;
  uint8_t pad2;
  uint32_t sda, dda;
  uint16_t dtc;
  uint8_t bbf;
  uint8_t brf[16];
  uint8_t mcnt_sum, mcnt_div;
  uint8_t pad3;
  int16_t ma, mb;
  uint8_t pad4[2];
  uint64_t mr;
  uint8_t of;
  uint8_t vbd_auto, vbd_length, vbd_position;
  uint32_t vda;
  uint8_t irq_to_cpu, char_irq_to_cpu, irq_from_cpu, timer_irq, dma_irq, nmi_to_sa1;
  uint16_t latch_h, latch_v;
  uint8_t pad5[6];
};
static_assert(sizeof(Sa1Regs) == 128, "the register block is its 128-byte stored form");
static_assert(offsetof(Sa1Regs, mr) == 96 && offsetof(Sa1Regs, vda) == 108 && offsetof(Sa1Regs, latch_v) == 120,
              "register block layout");

struct Sa1State {
  const uint8_t* rom;
  uint32_t rom_size;
  uint8_t* bwram;
  uint32_t bwram_size;  // 0: no BW-RAM
  uint8_t iram[kSa1IramSize];
  LleCpu* cpu;
  Sa1Regs r;
  uint64_t clock;
  uint64_t instructions;
  uint32_t h;
  uint16_t v;
  uint8_t char2_row;
  uint8_t char1_active;
  uint8_t open_bus;
  uint8_t in_service;  // 0 none, 1 NMI, 2 IRQ
  uint32_t wait;
  uint32_t last_bus;
};

// Size of the stored form: CPU block, register block, I-RAM and the run-state fields.
constexpr uint32_t kSa1StateSize = 28 + 128 + kSa1IramSize + 8 + 8 + 4 + 2 + 1 + 1 + 1 + 1 + 4 + 4;

Sa1State* sa1_create(const uint8_t* rom, uint32_t rom_size, uint8_t* bwram, uint32_t bwram_size);
void sa1_destroy(Sa1State* s);
void sa1_reset(Sa1State* s);

// The main CPU's side of the board.
uint8_t sa1_cpu_read(Sa1State* s, uint8_t bank, uint16_t addr, uint8_t default_byte);
void sa1_cpu_write(Sa1State* s, uint8_t bank, uint16_t addr, uint8_t value);
const uint8_t* sa1_rom_pointer(Sa1State* s, uint8_t bank, uint16_t addr);
bool sa1_cpu_irq_pending(const Sa1State* s);
void sa1_note_bus_address(Sa1State* s, uint32_t addr24);
void sa1_run(Sa1State* s, uint64_t master_clock);
void sa1_state(Sa1State* s, StateStream* stream);

// The SA-1 CPU's callbacks.
uint8_t sa1_bus_read(void* owner, uint32_t addr24);
void sa1_bus_write(void* owner, uint32_t addr24, uint8_t value);

// Side-effect-free read for the variable-length unit (and tools).
uint8_t sa1_peek(const Sa1State* s, uint32_t addr24);

// Each SA-1 instruction's cost goes to this hook when one is installed (the runtime installs
// the coverage capture's): processor 1, PB:PC before the instruction, M << 1 | X, E, cycles.
using Sa1CostFn = void (*)(uint8_t processor, uint32_t target, uint8_t entry_key, uint8_t emulation, uint32_t cycles);
void sa1_set_cost_hook(Sa1CostFn fn);
