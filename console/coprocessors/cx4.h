// The CX4 board: an HG51B processor running 16-bit words from the cartridge ROM through a
// two-page program cache, with a 1,024-entry data ROM of 24-bit constants (built from closed
// forms), 3 KiB of data RAM, a register file the main CPU reaches at $7F40-$7FFF, DMA, wait
// states, an IRQ line, and a 20 MHz clock caught up against the console's master clock.
#pragma once
#include <cstdint>

struct StateStream;

constexpr uint32_t kCx4Hz = 20000000;
constexpr uint32_t kCx4MasterHz = 21477272;
constexpr uint32_t kCx4StateSize = 4337;
constexpr uint32_t kCx4RamSize = 3072;
// A page address no 24-bit address equals: the page holds nothing yet.
constexpr uint32_t kCx4NoPage = 0x1000000;

struct Cx4State {
  uint16_t cache[2][256];
  uint32_t data_rom[1024];
  uint8_t data_rom_built;
  uint8_t ram[kCx4RamSize];
  // Processor.
  uint16_t pb;
  uint8_t pc;
  uint8_t n, z, c, v, i;
  uint32_t a;
  uint16_t p;
  uint64_t mul;  // 48 bits
  uint32_t bus_data, rom_data, ram_data, bus_address, ram_address;
  uint32_t r[16];
  uint32_t stack[8];
  // I/O.
  uint8_t lock, halt, irq_mask, rom_flag;
  uint8_t vectors[32];
  uint8_t rom_wait, ram_wait;
  uint8_t suspend_enable, suspend_duration;
  uint8_t cache_request, page;
  uint8_t page_lock[2];
  uint32_t page_address[2];
  uint32_t cache_base;
  uint16_t start_pb;
  uint8_t start_pc;
  uint8_t dma_request;
  uint32_t dma_source, dma_target;
  uint16_t dma_length;
  uint8_t bus_active, bus_reading, bus_writing, bus_cycles;
  uint32_t bus_pending_address;
  // Views of the cartridge.
  const uint8_t* rom;
  uint32_t rom_size;
  uint8_t* sram;
  uint32_t sram_size;
  uint8_t irq_line;
  uint64_t clock;
  int64_t budget;
  uint32_t remainder;
  uint32_t busy;
  uint8_t rdrom_warned;
};

Cx4State* cx4_create(const uint8_t* rom, uint32_t rom_size, uint8_t* sram, uint32_t sram_size);
void cx4_free(Cx4State* c);
void cx4_reset(Cx4State* c);
// Builds the data ROM and checks it against a file when one is found; 1 for a record.
int cx4_load_firmware(Cx4State* c);
void cx4_synthesize_data_rom(uint32_t table[1024]);

uint8_t cx4_cpu_read(Cx4State* c, uint16_t addr);
void cx4_cpu_write(Cx4State* c, uint16_t addr, uint8_t value);
// True while a cache load, a DMA or a bus access is pending: the vectors then come from the chip.
bool cx4_busy(const Cx4State* c);
uint8_t cx4_vector_read(Cx4State* c, uint16_t addr);
uint8_t cx4_read_register(Cx4State* c, uint16_t addr);
void cx4_write_register(Cx4State* c, uint16_t addr, uint8_t value);
int cx4_irq_pending(const Cx4State* c);
uint8_t* cx4_ram_pointer(Cx4State* c, uint16_t addr);

// The processor's own bus (24-bit addresses) and its wait states.
uint8_t cx4_bus_read(Cx4State* c, uint32_t addr);
void cx4_bus_write(Cx4State* c, uint32_t addr, uint8_t value);
void cx4_run(Cx4State* c, uint64_t master_clock);
void cx4_state(Cx4State* c, StateStream* s);
void cx4_state_clock(Cx4State* c, StateStream* s);

// Shared by the board and the instruction core.
void cx4_step(Cx4State* c, uint32_t cycles);
uint32_t cx4_wait(const Cx4State* c, uint32_t addr);
void cx4_halt(Cx4State* c);
void cx4_advance(Cx4State* c);
bool cx4_cache_page(Cx4State* c);
void cx4_execute(Cx4State* c, uint16_t word);
uint32_t cx4_read_special(Cx4State* c, uint8_t operand);
void cx4_write_special(Cx4State* c, uint8_t operand, uint32_t value);
