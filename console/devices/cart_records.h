// The records window of this title's board: 12 KiB of battery-backed RAM at $5000-$5FFF of banks
// $10, $11 and $12 (and their FastROM twins $90-$92), three 4 KiB windows in the I/O area where
// the game keeps its best times and score. The console bus (cart_read/cart_write) and the native
// bus both reach it; other banks of $5000-$5FFF still map nothing. Only a board the title maps it
// on has it: the bare console leaves the window empty. Like SRAM it survives a console reset; the
// host keeps it in a file of its own.
#pragma once
#include <cstddef>
#include <cstdint>

struct Cartridge;
struct StateStream;

constexpr uint32_t kCartRecordsWindow = 4096;
constexpr uint32_t kCartRecordsSize = 3 * kCartRecordsWindow;
// The window's block in a state: the tag "CRW1", a u32 size (kCartRecordsSize) and the bytes.
constexpr size_t kCartRecordsStateSize = 8 + kCartRecordsSize;

// Maps the window on a LoROM board, zero-filled at power-on (the contents the game's start-up
// check replaces with its defaults); a window already mapped stays as it is. False on another
// board or without memory.
bool cart_records_map(Cartridge* cart);

// The window's offset of bank:addr, or -1 when the cartridge maps no window there.
int32_t cart_records_offset(const Cartridge* cart, uint8_t bank, uint16_t addr);

// The window's state operation (save, load, measure): the tag, the size and the bytes. A load
// takes the bytes into a holding copy and applies them only when the whole block was read; a
// cartridge without the window reads the block and keeps nothing.
void cart_records_state(Cartridge* cart, StateStream* s);
// True when BYTES (at least kCartRecordsStateSize of them) begin a block of the window.
bool cart_records_block_at(const uint8_t* bytes, size_t size);
