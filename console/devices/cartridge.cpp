/*
 * Turns a cartridge image into a mapped board and serves the console's bus accesses to it.
 * `snes_load` scores candidate header positions, strips a 512-byte copier header, picks a board
 * type and SRAM size, then pads the image to a power of two. It then calls `cart_load`, which
 * allocates ROM, SRAM and the matching coprocessor. `cart_read` and `cart_write` check the records
 * window first, then the board's chip windows, catching coprocessors up to the shared clock before
 * touching them. Anything else falls through to SRAM and ROM mapping. The bus masks rely on ROM
 * and SRAM sizes being powers of two.
 */
#include "console/devices/cartridge.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/hash.h"
#include "common/state_stream.h"
#include "console/coprocessors/cx4.h"
#include "console/coprocessors/dsp1.h"
#include "console/coprocessors/gsu.h"
#include "console/coprocessors/sa1.h"
#include "console/coprocessors/sdd1.h"
#include "console/devices/cart_records.h"
#include "console/devices/snes_console.h"

namespace {

// Null means no mod size. Both `snes_image_sram_size` and `snes_load` ask it on each call.
CartSyntheticSramFn g_synthetic_sram = nullptr;

// The S-DD1 titles recognised by name even when their header does not say S-DD1.
const struct {
  const char* title;
  size_t length;
} kSdd1Titles[] = {
    {"STAR OCEAN", 10},
    {"STREET FIGHTER ALPHA2", 21},
    {"STREET FIGHTER ZERO2", 20},
};
// The one DSP-1 board laid out HiROM (map byte $31, battery).
const char kDsp1HiRomTitle[] = "SUZUKA 8 HOURS       ";

// The low five bits give 1 KiB shifted. For example, byte $0A gives 1 MiB and byte 0 gives 1 KiB,
// never zero. Because of this the chip boards in `board_sram` test for more than 1024 rather than
// for nonzero.
uint64_t size_code(uint8_t byte) { return 1024ull << (byte & 31); }

bool has_sram_area_lorom(uint8_t bank, uint16_t addr) {
  return ((bank >= 0x70 && bank <= 0x7D) || bank >= 0xF0) && addr < 0x8000;
}

// Before a chip window is touched, every coprocessor is brought up to the clock source.
void catch_up(Cartridge* c) {
  // A cartridge with no clock source never syncs its chips.
  if (c->clock_source) cart_sync_coprocessors(c, *c->clock_source);
}

// The fields are cleared so `cart_has_chip` and a later `cart_load` see no chip.
void free_coprocessors(Cartridge* c) {
  dsp1_free(c->dsp1);
  cx4_free(c->cx4);
  sa1_destroy(c->sa1);
  sdd1_destroy(c->sdd1);
  gsu_destroy(c->gsu);
  c->gsu = nullptr;
  c->cx4 = nullptr;
  c->dsp1 = nullptr;
  c->sa1 = nullptr;
  c->sdd1 = nullptr;
}

// Masking bit 7 makes banks $80-$9F and $A0-$BF mirror the port window of $00-$1F and the SRAM
// window of $20-$3F.
bool dsp_port_window(uint8_t bank, uint16_t addr) {
  uint8_t b = bank & 0x7F;
  return b <= 0x1F && addr >= 0x6000 && addr < 0x8000;
}
bool dsp_sram_window(uint8_t bank, uint16_t addr) {
  uint8_t b = bank & 0x7F;
  return b >= 0x20 && b <= 0x3F && addr >= 0x6000 && addr < 0x8000;
}

// Each bank maps 32 KiB at $8000, except banks with bit 6 set ($40-$7F, $C0-$FF), whose lower half
// mirrors the upper. For example, $81:$8000 gives ($81<<15)&$3FFFFF = $8000, the second 32 KiB.
// The final mask requires a power-of-two ROM size.
const uint8_t* lorom_rule(const Cartridge* c, uint8_t bank, uint16_t addr) {
  if (addr < 0x8000 && !(bank & 0x40)) return nullptr;
  uint32_t off = ((uint32_t)(bank << 15) & 0x3FFFFF) | (addr & 0x7FFF);
  return c->rom + (off & (c->rom_size - 1));
}

// For example, $C1:$1234 maps to $011234. Banks below $40 expose only $8000 and up.
const uint8_t* hirom_rule(const Cartridge* c, uint8_t bank, uint16_t addr) {
  if (addr < 0x8000 && !(bank & 0x40)) return nullptr;
  uint32_t off = (uint32_t)(bank & 0x3F) << 16 | addr;
  return c->rom + (off & (c->rom_size - 1));
}

// The mask wraps offsets into the buffer. Header sizes are powers of two, and synthetic sizes are
// rounded to one before loading.
uint8_t* sram_at(Cartridge* c, uint32_t offset) { return c->sram + (offset & (c->sram_size - 1)); }

// Without its chip a board still maps its ROM and RAM the way the chip's power-on state does.
const uint8_t* superfx_rom(const Cartridge* c, uint8_t bank, uint16_t addr) {
  // Banks with bit 6 set map linear 64 KiB banks counted from $40. For example, $C2:$1000 maps to
  // $021000.
  if (bank & 0x40) {
    uint32_t off = (uint32_t)((bank & 0x7F) - 0x40) << 16 | addr;
    return c->rom + (off & (c->rom_size - 1));
  }
  if (addr >= 0x8000) return lorom_rule(c, bank, addr);
  return nullptr;
}

}  // namespace

void cart_set_synthetic_sram_hook(CartSyntheticSramFn fn) { g_synthetic_sram = fn; }

const char* cart_type_name(uint8_t type) {
  static const char* const names[] = {"unknown", "lorom", "hirom", "superfx", "cx4", "dsp1", "dsp1_hirom", "sa1", "sdd1"};
  return type < 9 ? names[type] : "unknown";
}

// Reads the 64 bytes at `position` and scores how much they look like a real header. With too few
// bytes, the record stays zeroed with score -50. Kind 2, when the last title byte is 0, takes a
// chip sub-type from the byte before the header. Kind 3, maker $33, also reads the extended fields
// 16 bytes before it.
void snes_header_parse(const uint8_t* image, size_t size, uint32_t position, CartHeader* h) {
  memset(h, 0, sizeof *h);
  h->position = position;
  h->score = -50;
  if ((size_t)position + 64 > size) return;
  const uint8_t* p = image + position;
  for (int i = 0; i < 21; i++) {
    h->raw_title[i] = p[i];
    h->title[i] = (p[i] >= 32 && p[i] <= 126) ? (char)p[i] : '.';
  }
  h->map_byte = p[21];
  h->map_family = p[21] >> 4;
  h->map_mode = p[21] & 0x0F;
  h->cart_type_byte = p[22];
  h->coprocessor = p[22] >> 4;
  h->chips = p[22] & 0x0F;
  h->rom_size = size_code(p[23]);
  h->sram_size = size_code(p[24]);
  h->region = p[25];
  h->maker = p[26];
  h->version = p[27];
  h->complement = (uint16_t)(p[28] | p[29] << 8);
  h->checksum = (uint16_t)(p[30] | p[31] << 8);
  h->reset_vector = (uint16_t)(p[60] | p[61] << 8);
  h->kind = 1;
  if (p[20] == 0) h->kind = 2;
  if (h->maker == 0x33) h->kind = 3;
  if (h->kind == 3) {
    const uint8_t* e = p - 16;
    for (int i = 0; i < 2; i++) h->maker_code[i] = (char)e[i];
    for (int i = 0; i < 4; i++) h->game_code[i] = (char)e[2 + i];
    h->expansion_flash_size = size_code(e[12]);
    h->expansion_ram_size = size_code(e[13]);
    h->special_version = e[14];
  }
  if (h->kind >= 2) h->chip_subtype = p[-1];
  h->region_valid = (h->region >= 2 && h->region <= 12) || h->region == 17;
  h->position_family = position < 0x9000 ? 1 : 2;

  int score = 0;
  score += (h->map_family == 2 || h->map_family == 3) ? 5 : -4;
  score += (h->map_mode <= 3 || h->map_mode == 5) ? 5 : -2;
  score += (h->coprocessor >= 6 && h->coprocessor <= 13) ? -2 : 5;
  score += (h->chips == 7 || h->chips == 8 || h->chips >= 11) ? -2 : 5;
  score += (uint16_t)(h->checksum + h->complement) == 0xFFFF ? 8 : -6;
  score += h->reset_vector >= 0x8000 ? 8 : -20;
  score += h->region <= 20 ? 5 : -2;
  // This finds where the reset vector lands if the header sits at the end of a 32 KiB block. For
  // example, position $7FC0 with vector $8000 points at image byte 0. Positions are at least
  // $7FC0, so the subtraction cannot wrap.
  uint64_t op_at = (uint64_t)position - 0x7FC0 + (h->reset_vector & 0x7FFF);
  if (op_at >= size) {
    score -= 20;
  } else {
    uint8_t op = image[op_at];
    // A plausible first instruction adds points, and $78 or $18 (SEI, CLC in 65816 code) add the
    // most. Bytes typical of empty or garbage data take points away.
    if (op == 0x78 || op == 0x18) score += 6;
    else if (op == 0x4C || op == 0x5C || op == 0x9C) score += 3;
    else if (op == 0x00 || op == 0xDB || op == 0xFF) score -= 6;
  }
  h->score = (int16_t)score;
}

namespace {
char g_load_refusal[256];

// A refusal of the loader: its reason is kept for the caller's message and printed as it always was.
__attribute__((format(printf, 1, 2))) void load_refuse(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(g_load_refusal, sizeof g_load_refusal, fmt, ap);
  va_end(ap);
  size_t n = strlen(g_load_refusal);
  while (n && g_load_refusal[n - 1] == '\n') g_load_refusal[--n] = 0;
  printf("Failed to load rom: %s\n", g_load_refusal);
}
}  // namespace

const char* snes_load_refusal() { return g_load_refusal; }

namespace {

// The best-scoring of the candidate header positions.
void pick_header(const uint8_t* bytes, size_t size, CartHeader* best) {
  // $7FC0 is always the baseline, but its score is floored at 0 for comparison, so a later
  // position must score at least 1 to replace it. Ties keep the earlier position. $81C0 and $101C0
  // are $7FC0 and $FFC0 shifted by a 512-byte copier header.
  snes_header_parse(bytes, size, 0x7FC0, best);
  int best_score = best->score < 1 ? 0 : best->score;
  const uint32_t later[] = {0x81C0, 0xFFC0, 0x101C0};
  for (uint32_t pos : later) {
    if (size <= (size_t)pos + 0x3F) continue;
    CartHeader h;
    snes_header_parse(bytes, size, pos, &h);
    if (h.score > best_score) {
      *best = h;
      best_score = h.score;
    }
  }
}

// The board header H names; kCartUnknown for a NEC DSP board that is not modelled.
uint8_t board_of(const CartHeader& h) {
  // The header position family gives LoROM or HiROM, and the coprocessor nibble may replace that.
  // A recognised S-DD1 title overrides any earlier choice except an unsupported DSP board, which
  // has already returned.
  uint8_t type = h.position_family == 1 ? kCartLoRom : kCartHiRom;
  if (h.coprocessor == 1) {
    type = kCartSuperFx;
  } else if (h.coprocessor == 3) {
    type = kCartSa1;
  } else if (h.coprocessor == 15) {
    if (h.chip_subtype == 0x10) type = kCartCx4;
  } else if (h.coprocessor == 0 && (h.chips == 3 || h.chips == 5)) {
    if (h.map_byte == 0x20 && h.chips == 3)
      type = kCartDsp1;
    else if (h.map_byte == 0x31 && h.chips == 5 && memcmp(h.raw_title, kDsp1HiRomTitle, 21) == 0)
      type = kCartDsp1HiRom;
    else
      return kCartUnknown;
  }
  bool sdd1 = h.coprocessor == 4 && (h.chips == 3 || h.chips == 5) && h.maker == 0x33;
  for (const auto& t : kSdd1Titles)
    if (memcmp(h.raw_title, t.title, t.length) == 0) sdd1 = true;
  if (sdd1) type = kCartSdd1;
  return type;
}

// Fills IMAGE (SIZE bytes of it loaded, room for N, a power of two) up to N by repeating its tail.
void pad_by_tail(uint8_t* image, uint64_t size, uint64_t n) {
  // `filled` grows by copying its own lowest set bit's worth of tail, so each copy aligns it to
  // the next power of two. For example, 160 KiB copies its last 32 KiB (192 KiB), then its last 64
  // KiB (256 KiB). N must be a power of two at least SIZE.
  uint64_t filled = size;
  for (uint64_t len = 1; filled < n; len <<= 1) {
    if (filled & len) {
      memcpy(image + filled, image + filled - len, len);
      filled += len;
    }
  }
}

// The power of two the loader pads an image of SIZE bytes to.
uint64_t padded_size(uint64_t size) {
  // The padded size is never below 32 KiB.
  uint64_t n = 32768;
  while (n < size) n <<= 1;
  return n;
}

// The SRAM a board of TYPE with header H gets (SYNTHETIC: the mod runtime's size, a power of two).
uint64_t board_sram(uint8_t type, const CartHeader& h, uint64_t synthetic) {
  // SuperFX boards use the extended header's RAM size when it is 1025 to 256 KiB, else a header
  // size above 1 KiB, else 64 KiB. Plain boards with a nonzero chips nibble take the header size
  // even at 1 KiB.
  switch (type) {
    case kCartSuperFx:
      if (h.kind == 3 && h.expansion_ram_size >= 1025 && h.expansion_ram_size <= 262144) return h.expansion_ram_size;
      if (h.sram_size > 1024) return h.sram_size;
      return 65536;
    case kCartCx4: return synthetic;
    case kCartDsp1:
    case kCartDsp1HiRom:
    case kCartSa1:
    case kCartSdd1: return h.sram_size > 1024 ? h.sram_size : synthetic;
    default: return h.chips ? h.sram_size : synthetic;
  }
}

}  // namespace

// Returns 0 for an out-of-range image or an SRAM size above the limit. The synthetic size is
// rounded the same way `snes_load` rounds it.
uint64_t snes_image_sram_size(const uint8_t* bytes, size_t size) {
  if (!bytes || size < kCartMinImage || size > kCartMaxImage + 512) return 0;
  CartHeader h;
  pick_header(bytes, size, &h);
  // A DSP board the loader refuses still decides its SRAM as the modelled ones do.
  uint8_t type = board_of(h);
  if (type == kCartUnknown) type = kCartDsp1;
  uint64_t synthetic = g_synthetic_sram ? g_synthetic_sram() : 0;
  if (synthetic) {
    uint64_t p2 = 1;
    while (p2 < synthetic) p2 <<= 1;
    synthetic = p2;
  }
  uint64_t sram = board_sram(type, h, synthetic);
  return sram > kCartMaxSram ? 0 : sram;
}

bool snes_image_identity(const uint8_t* bytes, size_t size, uint8_t title[21], uint32_t* crc32, uint64_t* sram) {
  if (!bytes || size < kCartMinImage || size > kCartMaxImage + 512) return false;
  *sram = snes_image_sram_size(bytes, size);
  CartHeader h;
  pick_header(bytes, size, &h);
  // The CRC and title come from the image without its copier header, matching what `snes_load`
  // hands to `cart_load`.
  if (h.position == 0x81C0 || h.position == 0x101C0) {
    bytes += 512;
    size -= 512;
  }
  *crc32 = crc32_compute(bytes, size);
  // The title where cart_load reads it, in the image as the loader pads it.
  const uint8_t type = board_of(h);
  const size_t at = type == kCartHiRom || type == kCartDsp1HiRom ? 0xFFC0 : 0x7FC0;
  const uint64_t n = padded_size(size);
  memset(title, 0, 21);
  // A title position past the padded size leaves the title all zeros.
  if (at + 21 > n) return true;
  if (at + 21 <= size) {
    memcpy(title, bytes + at, 21);
    return true;
  }
  // The title lies in padding, so the same tail repetition the loader uses is rebuilt to read it.
  std::vector<uint8_t> padded(bytes, bytes + size);
  padded.resize(n);
  pad_by_tail(padded.data(), size, n);
  memcpy(title, padded.data() + at, 21);
  return true;
}

bool snes_load(SnesConsole* console, const uint8_t* bytes, size_t size) {
  // Cleared first so that a successful load leaves an empty refusal.
  g_load_refusal[0] = 0;
  if (size < kCartMinImage) {
    load_refuse("rom to small (%d bytes)\n", (int)size);
    return false;
  }
  if (size > kCartMaxImage + 512) {
    load_refuse("rom too large (%zu bytes; at most %llu)\n", size, (unsigned long long)kCartMaxImage);
    return false;
  }
  CartHeader best;
  pick_header(bytes, size, &best);
  if (best.position == 0x81C0 || best.position == 0x101C0) {
    bytes += 512;
    size -= 512;
  }
  // The size is checked again after stripping, since the first check allowed 512 extra bytes.
  if (size > kCartMaxImage) {
    load_refuse("rom too large (%zu bytes; at most %llu)\n", size, (unsigned long long)kCartMaxImage);
    return false;
  }

  const CartHeader& h = best;
  const uint8_t type = board_of(h);
  if (h.coprocessor == 15 && h.chip_subtype != 0x10)
    printf("Warning! Unmodelled custom coprocessor ($FFBF sub-type %02x) \xE2\x80\x94 its register window is unbacked; "
           "expect off-rails reads.\n",
           h.chip_subtype);
  // An unmodelled DSP layout is refused, while an unknown custom chip only warns above and loads
  // as plain LoROM or HiROM.
  if (type == kCartUnknown) {
    load_refuse("unsupported NEC DSP board (map=%x, cartridge type=%02x)\n", h.map_byte, h.cart_type_byte);
    return false;
  }

  printf("[snes_load] name=%s coproc=%d chips=%d maker=%02x -> cartType=%d\n", h.title, h.coprocessor, h.chips, h.maker,
         type);

  // SRAM size. Header and mod sizes are outside input: a size above the limit refuses the image
  // rather than allocating it, and a synthetic size is rounded up to a power of two so the bus
  // can mask offsets with it.
  uint64_t synthetic = g_synthetic_sram ? g_synthetic_sram() : 0;
  if (synthetic > kCartMaxSram) {
    load_refuse("SRAM size %llu bytes asked for by a mod is above the limit of %llu\n",
           (unsigned long long)synthetic, (unsigned long long)kCartMaxSram);
    return false;
  }
  if (synthetic) {
    uint64_t p2 = 1;
    while (p2 < synthetic) p2 <<= 1;
    synthetic = p2;
  }
  uint64_t sram = board_sram(type, h, synthetic);
  if (sram > kCartMaxSram) {
    load_refuse("header SRAM size %llu bytes is above the limit of %llu\n", (unsigned long long)sram,
           (unsigned long long)kCartMaxSram);
    return false;
  }

  // Pad to a power of two by repeating the tail.
  const uint64_t n = padded_size(size);
  // `cart_load` keeps its own copy, so the padded buffer is freed whatever the result.
  uint8_t* padded = (uint8_t*)malloc(n);
  if (!padded) {
    load_refuse("out of memory for %llu bytes\n", (unsigned long long)n);
    return false;
  }
  memcpy(padded, bytes, size);
  pad_by_tail(padded, size, n);
  bool ok = cart_load(console->cart, type, padded, (uint32_t)n, (uint32_t)sram);
  free(padded);
  if (!ok) {
    load_refuse("out of memory\n");
    return false;
  }
  // This overrides what `cart_load` stored. The loaded size and CRC describe the unpadded image,
  // not the padded ROM.
  console->cart->loaded_size = (uint32_t)size;
  console->cart->image_crc32 = crc32_compute(bytes, size);
  return true;
}

Cartridge* cart_create(SnesConsole* console) {
  // Zeroed memory leaves every chip, ROM and SRAM pointer null.
  Cartridge* c = (Cartridge*)calloc(1, sizeof(Cartridge));
  if (!c) return nullptr;
  c->owner = console;
  c->clock_source = console ? &console->clock : nullptr;
  return c;
}

void cart_free(Cartridge* c) {
  if (!c) return;
  free_coprocessors(c);
  free(c->rom);
  free(c->sram);
  free(c->records);
  free(c);
}

bool cart_replace_rom(Cartridge* c, uint8_t* image, uint32_t size) {
  // Chip boards are refused because their chips were given `c->rom` at creation. The power-of-two
  // test keeps the ROM masks valid. On success the cartridge owns IMAGE.
  if (!image || size < kCartMinImage || (size & (size - 1)) || c->cx4 || c->gsu || c->sa1 || c->sdd1) return false;
  free(c->rom);
  c->rom = image;
  c->rom_size = c->loaded_size = size;
  return true;
}

bool cart_load(Cartridge* c, uint8_t type, const uint8_t* rom, uint32_t size, uint32_t sram_size) {
  // Any previous board is torn down first. A failure part way leaves whatever was allocated so
  // far, and `cart_free` releases it. The records buffer is left as it is.
  free_coprocessors(c);
  free(c->rom);
  free(c->sram);
  c->rom = nullptr;
  c->sram = nullptr;
  c->rom_size = c->loaded_size = c->sram_size = 0;
  c->type = type;
  c->rom = (uint8_t*)malloc(size);
  if (!c->rom) return false;
  memcpy(c->rom, rom, size);
  c->rom_size = c->loaded_size = size;
  c->image_crc32 = crc32_compute(rom, size);
  // The title is read where the header sits for the chosen layout: $FFC0 for HiROM layouts, $7FC0
  // otherwise.
  uint32_t title_at = type == kCartHiRom || type == kCartDsp1HiRom ? 0xFFC0 : 0x7FC0;
  memset(c->image_title, 0, sizeof c->image_title);
  if (size >= title_at + sizeof c->image_title) memcpy(c->image_title, rom + title_at, sizeof c->image_title);
  if (sram_size) {
    // SRAM starts zeroed and is allocated before the chips so they can be given its pointer.
    c->sram = (uint8_t*)calloc(1, sram_size);
    if (!c->sram) return false;
    c->sram_size = sram_size;
  }
  switch (type) {
    case kCartDsp1:
    case kCartDsp1HiRom:
      c->dsp1 = dsp1_create();
      if (!c->dsp1) return false;
      dsp1_init(c->dsp1);
      break;
    case kCartCx4:
      c->cx4 = cx4_create(c->rom, c->rom_size, c->sram, c->sram_size);
      if (!c->cx4) return false;
      cx4_load_firmware(c->cx4);
      break;
    case kCartSa1:
      c->sa1 = sa1_create(c->rom, c->rom_size, c->sram, c->sram_size);
      if (!c->sa1) return false;
      break;
    case kCartSdd1:
      c->sdd1 = sdd1_create(c->rom, c->rom_size);
      if (!c->sdd1) return false;
      break;
    case kCartSuperFx:
      c->gsu = gsu_create(c->rom, c->rom_size, c->sram, c->sram_size);
      if (!c->gsu) return false;
      break;
    default: break;
  }
  return true;
}

bool cart_has_chip(const Cartridge* c) { return c->gsu || c->cx4 || c->dsp1 || c->sa1 || c->sdd1; }

void cart_reset(Cartridge* c) {
  if (c->cx4) cx4_reset(c->cx4);
  if (c->dsp1) dsp1_reset(c->dsp1);
  if (c->sa1) sa1_reset(c->sa1);
  if (c->sdd1) sdd1_reset(c->sdd1);
  if (c->gsu) gsu_reset(c->gsu);
}

bool cart_irq_line(const Cartridge* c) {
  return c && ((c->cx4 && cx4_irq_pending(c->cx4)) || (c->sa1 && sa1_cpu_irq_pending(c->sa1)) ||
              gsu_irq_pending(c->gsu));
}

// Blocks go in a fixed order: SRAM, GSU, Cx4, DSP-1, S-DD1, SA-1. A load must see the same board
// as the save.
void cart_state(Cartridge* c, StateStream* s) {
  if (c->sram_size) s->transfer(s, c->sram, c->sram_size);
  // Streams of version 8 and below were written before the GSU's block existed.
  const uint32_t version = state_stream_writing(s) ? kStateVersion : snes_state_version();
  if (c->gsu && version > 8) gsu_state(c->gsu, s);
  if (c->cx4) cx4_state(c->cx4, s);
  if (c->dsp1) dsp1_state(c->dsp1, s);
  if (c->sdd1) sdd1_state(c->sdd1, s);
  if (c->sa1) {
    uint32_t a = c->last_bus_address;
    state_io(s, a);
    // The bus address is applied only after a real, successful load. A measuring pass or failure
    // leaves it unchanged.
    if (state_stream_reading(s) && !s->failed && s->kind != kStateStreamDry) c->last_bus_address = a;
    sa1_state(c->sa1, s);
  }
}

void cart_set_clock_source(Cartridge* c, const uint64_t* clock) { c->clock_source = clock; }
void cart_sync_coprocessors(Cartridge* c, uint64_t master_clock) {
  if (c->gsu) gsu_run(c->gsu, master_clock);
  if (c->cx4) cx4_run(c->cx4, master_clock);
  if (c->dsp1) dsp1_run(c->dsp1, master_clock);
  if (c->sa1) {
    // The SA-1 is told the last bus address before it runs up to the clock.
    sa1_note_bus_address(c->sa1, c->last_bus_address);
    sa1_run(c->sa1, master_clock);
  }
}

// Returns null for WRAM banks $7E-$7F, chip register windows and SRAM windows, so callers fall
// back to the bus path.
const uint8_t* cart_rom_pointer(const Cartridge* c, uint8_t bank, uint16_t addr) {
  if (!c->rom || bank == 0x7E || bank == 0x7F) return nullptr;
  switch (c->type) {
    case kCartLoRom:
      if (c->sram_size && has_sram_area_lorom(bank, addr)) return nullptr;
      return lorom_rule(c, bank, addr);
    case kCartDsp1:
    case kCartDsp1HiRom:
      if (dsp_port_window(bank, addr)) return nullptr;
      if (c->sram_size && dsp_sram_window(bank, addr)) return nullptr;
      return c->type == kCartDsp1 ? lorom_rule(c, bank, addr) : hirom_rule(c, bank, addr);
    case kCartHiRom: return hirom_rule(c, bank, addr);
    case kCartCx4: return lorom_rule(c, bank, addr);
    case kCartSa1:
      if (c->sa1) return sa1_rom_pointer(c->sa1, bank, addr);
      // Power-on memory controller: LoROM blocks 0-3 below bank $40, 1 MiB HiROM blocks above.
      if (bank >= 0xC0) return c->rom + ((uint32_t)(bank & 0x3F) << 16 | addr) % c->rom_size;
      if (bank & 0x40) return nullptr;
      return lorom_rule(c, bank, addr);
    case kCartSdd1:
      if (!(bank & 0x40) && addr >= 0x4800 && addr <= 0x4807) return nullptr;
      if (c->sdd1) {
        if (bank >= 0xC0) {
          // With the chip present, banks $C0-$FF go through its four 1 MiB windows, and a negative
          // offset maps nothing. Lower banks try the chip's LoROM mapping first, then the plain
          // rule.
          const int64_t off = sdd1_hirom_offset(c->sdd1, (uint32_t)bank << 16 | addr);
          return off < 0 ? nullptr : c->rom + off;
        }
        const int64_t off = sdd1_lorom_offset(c->sdd1, bank, addr);
        if (off >= 0) return c->rom + off;
        return lorom_rule(c, bank, addr);
      }
      if (bank >= 0xC0) return c->rom + ((uint32_t)(bank & 0x3F) << 16 | addr) % c->rom_size;
      return lorom_rule(c, bank, addr);
    default: return nullptr;
  }
}

// The records window is checked first on every board type that has one. A `break` falls through to
// the shared LoROM SRAM and ROM path at the end, while `default` reads 0.
uint8_t cart_read(Cartridge* c, uint8_t bank, uint16_t addr) {
  const uint8_t* p;
  if (c->records) {
    const int32_t at = cart_records_offset(c, bank, addr);
    if (at >= 0) return c->records[at];
  }
  switch (c->type) {
    case kCartSuperFx:
      // The GSU is not caught up here: the runtime brings it up to date at its register window.
      if (!(bank & 0x40) && addr >= 0x3000 && addr < 0x3300) return c->gsu ? gsu_read_register(c->gsu, addr) : 0;
      if (bank == 0x70 || bank == 0x71 || bank == 0xF0 || bank == 0xF1) {
        // Bank bit 0 picks the 64 KiB half. For example, $71:$0010 gives $10010.
        const uint32_t at = (uint32_t)(bank & 1) << 16 | addr;
        if (c->gsu) return gsu_cpu_read_ram(c->gsu, at, 0);
        return c->sram_size ? *sram_at(c, at) : 0;
      }
      if (!(bank & 0x40) && addr >= 0x6000 && addr < 0x8000) {
        if (c->gsu) return gsu_cpu_read_ram(c->gsu, addr & 0x1FFF, 0);
        return c->sram_size ? *sram_at(c, addr & 0x1FFF) : 0;
      }
      p = superfx_rom(c, bank, addr);
      if (p && c->gsu) return gsu_cpu_read_rom(c->gsu, (uint32_t)(p - c->rom));
      return p ? *p : 0;
    case kCartCx4:
      if (!(bank & 0x40) && addr >= 0x6000 && addr < 0x8000) {
        if (!c->cx4) return 0;
        catch_up(c);
        return cx4_cpu_read(c->cx4, addr);
      }
      // While the chip is busy the interrupt vectors come from its vector bytes.
      if ((bank == 0x00 || bank == 0x80) && addr >= 0xFFC0 && c->cx4) {
        catch_up(c);
        if (cx4_busy(c->cx4)) return cx4_vector_read(c->cx4, addr);
      }
      break;
    case kCartDsp1:
    case kCartDsp1HiRom:
      if (dsp_port_window(bank, addr)) {
        if (!c->dsp1) return 0;
        catch_up(c);
        // Address bit 12 picks the DSP port: $6000-$6FFF gives port 0 and $7000-$7FFF gives port
        // 1.
        return dsp1_read(c->dsp1, addr >> 12 & 1);
      }
      if (dsp_sram_window(bank, addr)) return c->sram_size ? *sram_at(c, addr & 0x1FFF) : 0;
      if (c->type == kCartDsp1HiRom) {
        p = cart_rom_pointer(c, bank, addr);
        return p ? *p : 0;
      }
      break;
    case kCartHiRom:
      if (!(bank & 0x40) && addr >= 0x6000 && addr < 0x8000)
        return c->sram_size ? *sram_at(c, (uint32_t)(bank & 0x3F) << 13 | (addr & 0x1FFF)) : 0;
      p = cart_rom_pointer(c, bank, addr);
      return p ? *p : 0;
    case kCartSa1:
      if (c->sa1) {
        catch_up(c);
        return sa1_cpu_read(c->sa1, bank, addr, 0xFF);
      }
      if (!(bank & 0x40) && ((addr >= 0x2200 && addr < 0x2400) || (addr >= 0x3000 && addr < 0x3800))) return 0;
      if (bank >= 0x40 && bank <= 0x4F) return c->sram_size ? *sram_at(c, (uint32_t)(bank & 0x0F) << 16 | addr) : 0;
      if (!(bank & 0x40) && addr >= 0x6000 && addr < 0x8000) return c->sram_size ? *sram_at(c, addr & 0x1FFF) : 0;
      p = cart_rom_pointer(c, bank, addr);
      return p ? *p : 0;
    case kCartSdd1:
      if (c->sdd1) {
        catch_up(c);
        if (!(bank & 0x40) && addr >= 0x4800 && addr <= 0x4807) return sdd1_read(c->sdd1, addr);
        if (bank >= 0xC0) {
          const uint32_t at = (uint32_t)bank << 16 | addr;
          uint8_t v;
          // A high-half read in banks $C0-$FF may be supplied by an active decompression stream.
          // Otherwise it is mapped ROM. Lower banks continue to the LoROM path.
          if (addr >= 0x8000 && sdd1_cpu_read_stream(c->sdd1, at, &v)) return v;
          return sdd1_rom_read(c->sdd1, at);
        }
        break;
      }
      if (!(bank & 0x40) && addr >= 0x4800 && addr <= 0x4807) return 0;
      break;
    case kCartLoRom: break;
    default: return 0;
  }
  // LoROM side of every LoROM-family board.
  if (c->sram_size && has_sram_area_lorom(bank, addr)) return *sram_at(c, (uint32_t)(bank & 0x0F) << 15 | addr);
  p = cart_rom_pointer(c, bank, addr);
  return p ? *p : 0;
}

// Order matters here. The records window comes first, then chip windows, which work even without
// SRAM. Only after those does the missing-SRAM return apply, and ROM writes are dropped.
void cart_write(Cartridge* c, uint8_t bank, uint16_t addr, uint8_t value) {
  if (c->records) {
    const int32_t at = cart_records_offset(c, bank, addr);
    if (at >= 0) {
      c->records[at] = value;
      return;
    }
  }
  // The chip windows answer with or without SRAM on the board.
  if ((c->type == kCartDsp1 || c->type == kCartDsp1HiRom) && dsp_port_window(bank, addr)) {
    if (!c->dsp1) return;
    catch_up(c);
    dsp1_write(c->dsp1, addr >> 12 & 1, value);
    return;
  }
  if (c->type == kCartCx4 && !(bank & 0x40) && addr >= 0x6000 && addr < 0x8000) {
    if (!c->cx4) return;
    catch_up(c);
    cx4_cpu_write(c->cx4, addr, value);
    return;
  }
  if (c->type == kCartSdd1 && c->sdd1 && !(bank & 0x40) && addr >= 0x4800 && addr <= 0x4807) {
    catch_up(c);
    sdd1_write(c->sdd1, addr, value);
    return;
  }
  if (c->type == kCartSa1 && c->sa1) {
    catch_up(c);
    sa1_cpu_write(c->sa1, bank, addr, value);
    return;
  }
  // As on reads, the GSU is not caught up before its register write.
  if (c->type == kCartSuperFx && c->gsu && !(bank & 0x40) && addr >= 0x3000 && addr < 0x3300) {
    gsu_write_register(c->gsu, addr, value);
    return;
  }
  if (!c->sram_size) return;
  switch (c->type) {
    case kCartSuperFx:
      if (bank == 0x70 || bank == 0x71 || bank == 0xF0 || bank == 0xF1)
        *sram_at(c, (uint32_t)(bank & 1) << 16 | addr) = value;
      else if (!(bank & 0x40) && addr >= 0x6000 && addr < 0x8000)
        *sram_at(c, addr & 0x1FFF) = value;
      return;
    case kCartCx4:
      if (!(bank & 0x40) && addr >= 0x6000 && addr < 0x8000) return;
      break;
    case kCartDsp1:
    case kCartDsp1HiRom:
      if (dsp_port_window(bank, addr)) return;
      if (dsp_sram_window(bank, addr)) {
        *sram_at(c, addr & 0x1FFF) = value;
        return;
      }
      if (c->type == kCartDsp1HiRom) {
        if (!(bank & 0x40) && addr >= 0x6000 && addr < 0x8000)
          *sram_at(c, (uint32_t)(bank & 0x3F) << 13 | (addr & 0x1FFF)) = value;
        return;
      }
      break;
    case kCartHiRom:
      if (!(bank & 0x40) && addr >= 0x6000 && addr < 0x8000)
        *sram_at(c, (uint32_t)(bank & 0x3F) << 13 | (addr & 0x1FFF)) = value;
      return;
    case kCartSa1:
      if (bank >= 0x40 && bank <= 0x4F) *sram_at(c, (uint32_t)(bank & 0x0F) << 16 | addr) = value;
      else if (!(bank & 0x40) && addr >= 0x6000 && addr < 0x8000) *sram_at(c, addr & 0x1FFF) = value;
      return;
    case kCartSdd1:
    case kCartLoRom: break;
    default: return;
  }
  // LoROM, S-DD1, Cx4 and LoROM DSP-1 boards share this SRAM mapping. Writes elsewhere, including
  // ROM, change nothing.
  if (has_sram_area_lorom(bank, addr)) *sram_at(c, (uint32_t)(bank & 0x0F) << 15 | addr) = value;
}
