// The cartridge: turns a game image into a board (header search, board type, power-of-two
// mirroring, SRAM) and answers every access the console bus and the native bus leave to it:
// ROM mapping, SRAM and the coprocessor windows.
#pragma once
#include <cstddef>
#include <cstdint>

struct SnesConsole;
struct StateStream;
// The coprocessor records; each is created by the cartridge for a board of its type once that
// chip is modelled. Until then the pointer stays null and the board's window reads 0.
struct GsuState;
struct Cx4State;
struct Dsp1State;
struct Sa1State;
struct Sdd1State;

enum CartType : uint8_t {
  kCartUnknown = 0,
  kCartLoRom = 1,
  kCartHiRom = 2,
  kCartSuperFx = 3,
  kCartCx4 = 4,
  kCartDsp1 = 5,
  kCartDsp1HiRom = 6,
  kCartSa1 = 7,
  kCartSdd1 = 8,
};

// "unknown", "lorom", ... : the names coverage identities use.
const char* cart_type_name(uint8_t type);

struct Cartridge {
  SnesConsole* owner;
  uint8_t type;
  uint8_t* rom;
  uint32_t rom_size;     // padded size: a power of two, at least 32 KiB
  uint32_t loaded_size;  // image size without a copier header, before mirroring
  // Which image this is, taken from the file's bytes when it was loaded (after a copier header,
  // before any patch or growth): a CRC-32 of them and the 21 header title bytes (at $7FC0, or
  // $FFC0 on a HiROM board). A patched or grown image is still the same image.
  uint32_t image_crc32;
  uint8_t image_title[21];
  uint8_t* sram;
  uint32_t sram_size;  // 0 = none; always a power of two
  const uint64_t* clock_source;
  uint32_t last_bus_address;
  GsuState* gsu;
  Cx4State* cx4;
  Dsp1State* dsp1;
  Sa1State* sa1;
  Sdd1State* sdd1;
  uint8_t* records;  // the records window of this title's board (cart_records.h), or null
};

// One parsed candidate header.
struct CartHeader {
  char title[22];  // 21 characters, bytes outside 32-126 shown as '.'
  uint8_t raw_title[21];
  uint8_t map_byte;
  uint8_t map_family;  // high nibble of the map byte
  uint8_t map_mode;    // low nibble
  uint8_t cart_type_byte;
  uint8_t coprocessor;  // high nibble of the cartridge-type byte
  uint8_t chips;        // low nibble
  uint64_t rom_size;
  uint64_t sram_size;
  uint8_t region;
  uint8_t maker;
  uint8_t version;
  uint16_t complement;
  uint16_t checksum;
  uint16_t reset_vector;
  uint8_t kind;  // 1 plain, 2 title ends in 0, 3 extended (maker $33)
  char maker_code[3];
  char game_code[5];
  uint64_t expansion_flash_size;
  uint64_t expansion_ram_size;
  uint8_t special_version;
  uint8_t chip_subtype;
  uint8_t region_valid;
  uint8_t position_family;  // 1 LoROM-like position, 2 HiROM-like
  uint32_t position;
  int16_t score;
};

// The largest SRAM a board may ask for; a header or synthetic size above it refuses the image.
constexpr uint64_t kCartMaxSram = 512 * 1024;
// The smallest image the loader accepts: one 32 KiB bank, the least that holds a header and vectors.
constexpr uint64_t kCartMinImage = 32768;
// The largest image accepted; no board maps more, and the padded size must fit 32 bits.
constexpr uint64_t kCartMaxImage = 64ull * 1024 * 1024;

// Hook through which the loader asks the mod runtime for a synthetic SRAM size (0 = none). The
// mod runtime sits above the console, so the host installs it; without it the size is 0.
using CartSyntheticSramFn = uint32_t (*)();
void cart_set_synthetic_sram_hook(CartSyntheticSramFn fn);

void snes_header_parse(const uint8_t* image, size_t size, uint32_t position, CartHeader* out);
// Loads an image into the console's cartridge. Refusals print a "Failed to load rom: ..." line to
// standard output and leave the cartridge unloaded.
bool snes_load(SnesConsole* console, const uint8_t* bytes, size_t size);
// The reason of the last refusal without the "Failed to load rom: " lead ("rom to small (32767
// bytes)"), or "" when the last load was not refused.
const char* snes_load_refusal();
// The SRAM bytes the loader would give this image (0 for none, or for an image it would refuse),
// chosen by the same header and board rules as snes_load; nothing is loaded.
uint64_t snes_image_sram_size(const uint8_t* bytes, size_t size);
// The record of the image a load would keep (image_title, image_crc32) with its SRAM size, by the
// same rules as snes_load; nothing is loaded. False for an image the loader would refuse by size.
bool snes_image_identity(const uint8_t* bytes, size_t size, uint8_t title[21], uint32_t* crc32, uint64_t* sram);

Cartridge* cart_create(SnesConsole* console);
void cart_free(Cartridge* cart);
// Copies rom (size bytes, a power of two) and allocates zero-filled SRAM. False when out of memory.
bool cart_load(Cartridge* cart, uint8_t type, const uint8_t* rom, uint32_t size, uint32_t sram_size);
// Hands the cartridge a grown image in place of its own (IMAGE malloc'd, SIZE a power of two of
// at least 32 KiB; the cartridge releases the old one and owns the new). Board, SRAM and chips
// stay. False, changing nothing, for another size or a board whose chip holds the old image.
bool cart_replace_rom(Cartridge* cart, uint8_t* image, uint32_t size);
void cart_reset(Cartridge* cart);
void cart_state(Cartridge* cart, StateStream* s);

const uint8_t* cart_rom_pointer(const Cartridge* cart, uint8_t bank, uint16_t addr);  // null: none
uint8_t cart_read(Cartridge* cart, uint8_t bank, uint16_t addr);
void cart_write(Cartridge* cart, uint8_t bank, uint16_t addr, uint8_t value);
inline void cart_note_bus_address(Cartridge* cart, uint8_t bank, uint16_t addr) {
  cart->last_bus_address = (uint32_t)bank << 16 | addr;
}
void cart_set_clock_source(Cartridge* cart, const uint64_t* clock);
void cart_sync_coprocessors(Cartridge* cart, uint64_t master_clock);
// The cartridge's own IRQ line to the main CPU (the CX4 raises it when it halts).
bool cart_irq_line(const Cartridge* cart);
// True when the board's coprocessor chip is modelled and present.
bool cart_has_chip(const Cartridge* cart);
