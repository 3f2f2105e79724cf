// Shared between the SA-1's files: the board's memory rules and its units.
#pragma once
#include "console/coprocessors/sa1.h"

uint8_t sa1_rom_read(Sa1State* s, uint8_t bank, uint16_t addr);
// The ROM image offset of a mapped address (without the vector rule), or -1.
int64_t sa1_rom_offset(const Sa1State* s, uint8_t bank, uint16_t addr);
bool sa1_write_refused(const Sa1State* s, uint32_t linear);
uint8_t sa1_bitmap_read(Sa1State* s, uint32_t pixel);
void sa1_bitmap_write(Sa1State* s, uint32_t pixel, uint8_t value);

void sa1_write_cpu_reg(Sa1State* s, uint16_t addr, uint8_t value);
void sa1_write_sa1_reg(Sa1State* s, uint16_t addr, uint8_t value);
void sa1_write_dma_reg(Sa1State* s, uint16_t addr, uint8_t value);
void sa1_dma_run(Sa1State* s);
uint8_t sa1_char_convert_read(Sa1State* s, uint32_t linear);
void sa1_char_convert_row(Sa1State* s);
void sa1_arithmetic(Sa1State* s);
uint8_t sa1_varlen_read(Sa1State* s, bool high);
void sa1_varlen_advance(Sa1State* s);
void sa1_advance_timers(Sa1State* s, uint64_t master_cycles);
