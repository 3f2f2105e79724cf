// The S-DD1 board: a memory controller mapping the ROM in four 1 MiB windows for banks $C0-$FF,
// and a decompressor that turns compressed ROM data into graphics bytes while a DMA channel (or
// the main CPU itself) reads it.
#pragma once
#include <cstddef>
#include <cstdint>

struct StateStream;

constexpr uint32_t kSdd1StateSize = 118;

struct Sdd1Channel {
  uint8_t armed;
  uint32_t source;
  uint32_t input;      // the decoder's source address after the last block
  uint32_t remaining;  // bytes
  uint8_t ready;       // the block is decompressed
  uint8_t* buffer;
  uint32_t size, pos;
};

struct Sdd1Stream {
  uint32_t address;  // shadowed A-bus address
  uint16_t count;    // shadowed byte count, 0 meaning 65,536
  uint8_t active;
  uint8_t* buffer;
  uint32_t size, pos;
};

struct Sdd1State {
  uint8_t r4800, r4801;
  uint8_t bank[4];  // $4804-$4807, stored as value & $8F
  const uint8_t* rom;
  uint32_t rom_size;
  Sdd1Channel ch[8];
  Sdd1Stream stream[8];
  // The diagnostic switches, read once at creation.
  uint8_t debug;    // QUARTZLINE_SDD1_DEBUG
  uint8_t mmc_map;  // QUARTZLINE_MMC_MAP
};

Sdd1State* sdd1_create(const uint8_t* rom, uint32_t rom_size);
void sdd1_destroy(Sdd1State* s);
void sdd1_reset(Sdd1State* s);
void sdd1_state(Sdd1State* s, StateStream* stream);

uint8_t sdd1_read(Sdd1State* s, uint16_t addr);
void sdd1_write(Sdd1State* s, uint16_t addr, uint8_t value);
void sdd1_note_dma_register(Sdd1State* s, uint16_t addr, uint8_t value);

// The DMA unit's three calls.
void sdd1_dma_arm(Sdd1State* s, int channel, uint32_t source, uint16_t count);
bool sdd1_dma_armed(const Sdd1State* s, int channel);
uint8_t sdd1_dma_next(Sdd1State* s, int channel);

// A main-CPU read of banks $C0-$FF at $8000 and up: true when a stream supplied the byte.
bool sdd1_cpu_read_stream(Sdd1State* s, uint32_t addr24, uint8_t* out);
uint8_t sdd1_rom_read(Sdd1State* s, uint32_t addr24);
int64_t sdd1_lorom_offset(const Sdd1State* s, uint8_t bank, uint16_t addr);
int64_t sdd1_hirom_offset(const Sdd1State* s, uint32_t addr24);

// Decompresses size bytes from the ROM at source into out; returns the decoder's final source
// address (where its input ended).
uint32_t sdd1_decompress(Sdd1State* s, uint32_t source, uint8_t* out, uint32_t size);
// The same decoder over a plain byte array (bytes past its end read as 0); returns the number
// of input bytes the decoder moved past.
uint32_t sdd1_decompress_bytes(const uint8_t* in, size_t in_size, uint8_t* out, uint32_t size);
// The run-count table of the bits generator.
uint8_t sdd1_run_count(uint8_t index);
