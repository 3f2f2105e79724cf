// The DMA unit: eight channels that move bytes between the A bus (24-bit addresses through the
// console bus) and the B bus ($21xx). General-purpose DMA ($420B) runs to its end at once, after
// the console has charged its time; HDMA ($420C) moves a few bytes per visible line from tables
// in memory, run either by the frame driver's renderer line by line or by the console clock at
// position 1,024 of each visible line.
#pragma once
#include <cstdint>

struct SnesConsole;
struct StateStream;

// One channel; this layout is also the stream layout (26 bytes, little-endian 16-bit fields).
struct DmaChannel {
  uint8_t b_addr;  // $43x1
  uint8_t reserved1;
  uint16_t a_addr;  // $43x2/$43x3
  uint8_t a_bank;   // $43x4
  uint8_t reserved5;
  uint16_t count;     // $43x5/$43x6; the HDMA indirect address
  uint8_t ind_bank;   // $43x7
  uint8_t reserved9;
  uint16_t table_addr;   // $43x8/$43x9
  uint8_t line_counter;  // $43xA
  uint8_t spare_reg;     // $43xB and $43xF
  uint8_t dma_active;
  uint8_t hdma_active;
  uint8_t mode;       // $43x0 bits 0-2
  uint8_t fixed;      // bit 3
  uint8_t decrement;  // bit 4
  uint8_t indirect;   // bit 6
  uint8_t from_b;     // bit 7: B to A
  uint8_t spare_bit;  // bit 5
  uint8_t do_transfer;  // HDMA transfers on this line
  uint8_t terminated;   // HDMA table ended for this frame
  uint8_t unit;         // 0-3
  uint8_t reserved25;
};
static_assert(sizeof(DmaChannel) == 26, "channel record is a saved format");

struct DmaState {
  SnesConsole* owner;
  uint8_t late_start_mask;  // HDMA channels enabled mid-frame, started on the next line
  uint8_t reserved;
  DmaChannel ch[8];
  uint8_t reserved2[2];
  uint32_t timer;  // +16 per $420B start, +6 per byte, +8 per finished channel, -2 per idle step
  uint8_t busy;    // general-purpose DMA armed
};

constexpr uint32_t kDmaBlockSize = 222;
constexpr uint32_t kDmaOldBlockSize = 216;

// B-bus offsets per unit, by transfer mode, and HDMA units per line.
extern const uint8_t kDmaPattern[8][4];
extern const uint8_t kHdmaUnits[8];

DmaState* dma_create(SnesConsole* console);
void dma_free(DmaState* dma);
void dma_reset(DmaState* dma);
// The 222-byte block (or, when reading and the stream shows the picture processor's header 8
// bytes past offset 216, the older 216-byte one). A read decodes into a scratch record and
// applies it only when the transfer succeeded and every field is in range.
void dma_state(DmaState* dma, StateStream* s);
// True when the last dma_state read met the older 216-byte block.
bool dma_state_was_old_layout();

uint8_t dma_read_register(DmaState* dma, uint16_t addr);
void dma_write_register(DmaState* dma, uint16_t addr, uint8_t value);
void dma_start(DmaState* dma, uint8_t value, bool hdma);
bool dma_step(DmaState* dma);
// The whole of a general DMA start, as dma_step called until it answers false. With the block
// run on (the program's setting), a channel's bytes between plain memory and a data port move
// in stretches rather than one step at a time, with every result the same.
void dma_run(DmaState* dma);
void dma_set_block_run(bool on);
uint64_t dma_block_run_bytes();  // process-wide count of bytes the block run moved
void hdma_init_frame(DmaState* dma);
void hdma_run_line(DmaState* dma);
uint8_t hdma_late_start_mask(const DmaState* dma);
void hdma_set_late_start_mask(DmaState* dma, uint8_t value);
void dma_transfer_byte(DmaState* dma, uint16_t a_addr, uint8_t a_bank, uint8_t b_addr, bool from_b, int channel);
