#include "robust_images.h"

#include <cstring>

#include "support/synth_image.h"

namespace {

struct Rng {
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t n) { return (uint32_t)(next() % n); }
  uint8_t byte() { return (uint8_t)next(); }
  bool chance(uint32_t percent) { return below(100) < percent; }
};

// A small 65816 code writer at a bus address of the image.
struct Code {
  SynthImage* img;
  uint32_t pc;
  void b(uint8_t v) { img->put8(pc++, v); }
  void w(uint16_t v) { b((uint8_t)v); b((uint8_t)(v >> 8)); }
  void op(uint8_t o, uint8_t v) { b(o); b(v); }
  void op16(uint8_t o, uint16_t v) { b(o); w(v); }
  // A branch back to `target` (a bus address already written).
  void branch_back(uint8_t o, uint32_t target) {
    b(o);
    b((uint8_t)(int8_t)((int32_t)target - (int32_t)(pc + 1)));
  }
};

uint16_t io_register(Rng& r) {
  switch (r.below(5)) {
    case 0:
    case 1: return (uint16_t)(0x2100 + r.below(0x100));
    case 2: return (uint16_t)(0x4200 + r.below(0x20));
    case 3: return (uint16_t)(0x4300 + r.below(0x80));
    default: return (uint16_t)(0x2000 + r.below(0x4000));  // anything in the system area
  }
}

// One DMA channel set up with random values, then a random enable mask.
void dma_burst(Code& c, Rng& r, bool hdma) {
  int ch = (int)r.below(8);
  for (int reg = 0; reg < 11; reg++) {
    if (r.chance(20)) continue;
    c.op(0xA9, r.byte());
    c.op16(0x8D, (uint16_t)(0x4300 + ch * 16 + reg));
  }
  c.op(0xA9, r.chance(50) ? (uint8_t)(1 << ch) : r.byte());
  c.op16(0x8D, hdma ? 0x420C : 0x420B);
}

// A run of I/O stores and reads in 8-bit accumulator mode, with some 16-bit stores, DMA and HDMA
// bursts and short stretches of garbage.
void io_stores(Code& c, Rng& r, int count, uint32_t limit) {
  for (int i = 0; i < count && c.pc + 64 < limit; i++) {
    switch (r.below(12)) {
      case 0: dma_burst(c, r, false); break;
      case 1: dma_burst(c, r, true); break;
      case 2:  // a 16-bit store
        c.op(0xC2, 0x20);
        c.op16(0xA9, (uint16_t)r.next());
        c.op16(0x8D, io_register(r));
        c.op(0xE2, 0x20);
        break;
      case 3: c.op16(0xAD, io_register(r)); break;  // a read
      case 4:  // interrupts on, or a wait
        if (r.chance(50)) c.b(0x58);
        if (r.chance(50)) {
          c.op(0xA9, r.byte());
          c.op16(0x8D, 0x4200);
        }
        if (r.chance(30)) c.b(0xCB);
        break;
      case 5:  // garbage
        for (int n = (int)r.below(6); n > 0; n--) c.b(r.byte());
        c.op(0xE2, 0x20);
        break;
      default:
        c.op(0xA9, r.byte());
        c.op16(r.chance(20) ? 0x9C : 0x8D, io_register(r));
        break;
    }
  }
}

// The vectors: the reset vector at `reset`; NMI, IRQ, BRK and COP at an RTI, at reset or anywhere.
void vectors(SynthImage& img, Rng& r, uint16_t reset, uint16_t rti) {
  img.set_vector(0xFFFC, reset);
  const uint16_t others[] = {0xFFEA, 0xFFEE, 0xFFE6, 0xFFE4, 0xFFFA, 0xFFFE, 0xFFF4};
  for (uint16_t v : others) {
    uint32_t pick = r.below(3);
    img.set_vector(v, pick == 0 ? rti : pick == 1 ? reset : (uint16_t)r.next());
  }
}

// The start every routine shares: interrupts off, native mode (mostly), 8-bit accumulator, a stack.
void prologue(Code& c, Rng& r) {
  c.b(0x78);
  if (r.chance(85)) {
    c.b(0x18);
    c.b(0xFB);
  }
  c.op(0xE2, 0x20);
  c.op(0xC2, 0x10);
  c.op16(0xA2, 0x1FFF);
  c.b(0x9A);
}

// The end of a routine: back to the start, a halt, a wait with interrupts off, or a jump anywhere.
void epilogue(Code& c, Rng& r, uint32_t start) {
  switch (r.below(5)) {
    case 0: c.b(0xDB); break;
    case 1: c.b(0x78); c.b(0xCB); break;
    case 2: c.op16(0x4C, (uint16_t)r.next()); break;
    case 3: c.b(0x5C); c.w((uint16_t)r.next()); c.b(r.byte()); break;
    default: c.op16(0x4C, (uint16_t)start); break;
  }
}

void fill_random(SynthImage& img, Rng& r) {
  for (size_t i = 0; i < img.bytes.size(); i++) img.bytes[i] = r.byte();
}

std::vector<uint8_t> garbage(Rng& r) {
  SynthImage img = SynthImage::make(SynthImage::kLoRom, r.chance(50) ? 0x8000 : 0x20000);
  std::vector<uint8_t> keep(img.bytes.begin() + 0x7FC0, img.bytes.begin() + 0x7FE0);
  fill_random(img, r);
  std::memcpy(img.bytes.data() + 0x7FC0, keep.data(), keep.size());
  uint16_t reset = r.chance(50) ? 0x8000 : (uint16_t)(0x8000 | r.next());
  img.put8(reset, 0x78);  // the loader trusts a header whose reset code starts plausibly
  vectors(img, r, reset, (uint16_t)(0x8000 | r.next()));
  img.fix_checksum();
  return img.bytes;
}

std::vector<uint8_t> io_image(Rng& r) {
  SynthImage img = SynthImage::make(SynthImage::kLoRom, 0x8000 << r.below(3));
  if (r.chance(50)) fill_random(img, r);
  img.set_title("ROBUST IO");
  img.set_map_mode(0x20);
  img.set_cart_type(r.chance(50) ? 0x02 : 0x00);
  img.set_rom_size(r.below(4) + 5);
  img.set_sram_size((uint8_t)r.below(4));
  img.put8(0xFFD9, 1);
  const uint32_t rti = 0xFF00;
  img.put8(rti, 0x40);
  Code c{&img, 0x8000};
  prologue(c, r);
  uint32_t loop = c.pc;
  io_stores(c, r, 20 + (int)r.below(80), 0xF000);
  epilogue(c, r, loop);
  vectors(img, r, 0x8000, r.chance(70) ? rti : 0x8000 | (uint16_t)r.next());
  img.fix_checksum();
  return img.bytes;
}

// Random sound-unit code: garbage, or stores to the unit's own registers and the S-DSP.
std::vector<uint8_t> spc_code(Rng& r) {
  std::vector<uint8_t> code;
  size_t len = 1 + r.below(r.chance(20) ? 1024 : 200);
  while (code.size() < len) {
    switch (r.below(4)) {
      case 0:  // MOV dp,#imm to the unit's I/O page
        code.insert(code.end(), {0x8F, r.byte(), (uint8_t)(0xF0 + r.below(16))});
        break;
      case 1:  // an S-DSP register write
        code.insert(code.end(), {0x8F, r.byte(), 0xF2, 0x8F, r.byte(), 0xF3});
        break;
      default: code.push_back(r.byte()); break;
    }
  }
  code.resize(len);
  return code;
}

// The boot protocol of the sound unit's start-up program, uploading random code and starting it.
std::vector<uint8_t> upload_image(Rng& r) {
  SynthImage img = SynthImage::make(SynthImage::kLoRom, 0x10000);
  img.set_title("ROBUST SOUND");
  const uint32_t rti = 0xFF00, data = 0x9000;
  img.put8(rti, 0x40);
  std::vector<uint8_t> spc = spc_code(r);
  img.put(data, spc);
  uint16_t dest = r.chance(60) ? 0x0200 : (uint16_t)r.next();
  uint16_t entry = r.chance(70) ? dest : (uint16_t)r.next();

  Code c{&img, 0x8000};
  prologue(c, r);
  uint32_t w1 = c.pc;
  c.op16(0xAD, 0x2140);
  c.op(0xC9, 0xAA);
  c.branch_back(0xD0, w1);
  c.op16(0xAD, 0x2141);
  c.op(0xC9, 0xBB);
  c.branch_back(0xD0, w1);
  c.op16(0xA2, dest);
  c.op16(0x8E, 0x2142);
  c.op(0xA9, 0x01);
  c.op16(0x8D, 0x2141);
  c.op(0xA9, 0xCC);
  c.op16(0x8D, 0x2140);
  uint32_t w2 = c.pc;
  c.op16(0xCD, 0x2140);
  c.branch_back(0xD0, w2);
  c.op16(0xA2, 0x0000);
  uint32_t loop = c.pc;
  c.op16(0xBD, (uint16_t)data);
  c.op16(0x8D, 0x2141);
  c.b(0x8A);
  c.op16(0x8D, 0x2140);
  uint32_t w3 = c.pc;
  c.op16(0xCD, 0x2140);
  c.branch_back(0xD0, w3);
  c.b(0xE8);
  c.op16(0xE0, (uint16_t)spc.size());
  c.branch_back(0xD0, loop);
  c.op16(0xA0, entry);
  c.op16(0x8C, 0x2142);
  c.op16(0x9C, 0x2141);
  uint8_t kick = (uint8_t)(spc.size() + 1);
  c.op(0xA9, kick ? kick : 1);
  c.op16(0x8D, 0x2140);
  // Then talk to the ports (and everything else) while the uploaded code runs or crashes.
  uint32_t again = c.pc;
  for (int i = (int)r.below(16); i > 0; i--) {
    c.op(0xA9, r.byte());
    c.op16(0x8D, (uint16_t)(0x2140 + r.below(4)));
    c.op16(0xAD, (uint16_t)(0x2140 + r.below(4)));
  }
  io_stores(c, r, (int)r.below(20), 0x8F00);
  epilogue(c, r, again);
  vectors(img, r, 0x8000, rti);
  img.fix_checksum();
  return img.bytes;
}

std::vector<uint8_t> odd_header_image(Rng& r) {
  static const size_t kSizes[] = {0x8000,   0x10000,  0x18000,  0x20000,  0x40000,  0x60000, 0x80000,
                                  0x100000, 0x180000, 0x200000, 0x300000, 0x400000, 0x410000};
  static const uint8_t kTypes[] = {0x00, 0x01, 0x02, 0x03, 0x05, 0x13, 0x14, 0x15, 0x1A, 0x25,
                                   0x32, 0x33, 0x34, 0x35, 0x43, 0x45, 0xE3, 0xF3, 0xF5, 0xF6, 0xF9};
  static const uint8_t kMaps[] = {0x20, 0x21, 0x22, 0x23, 0x25, 0x30, 0x31, 0x32, 0x35, 0x3A};
  size_t size = kSizes[r.below(sizeof kSizes / sizeof kSizes[0])];
  SynthImage::Map map = size >= 0x410000 ? (r.chance(70) ? SynthImage::kExHiRom : SynthImage::kHiRom)
                        : size >= 0x10000 && r.chance(50) ? SynthImage::kHiRom
                                                          : SynthImage::kLoRom;
  SynthImage img = SynthImage::make(map, size);
  if (r.chance(30)) fill_random(img, r);
  img.set_title(r.chance(10) ? "STAR OCEAN" : r.chance(10) ? "SUZUKA 8 HOURS       " : "ROBUST HEADER");
  img.set_map_mode(r.chance(80) ? kMaps[r.below(sizeof kMaps)] : r.byte());
  img.set_cart_type(r.chance(80) ? kTypes[r.below(sizeof kTypes)] : r.byte());
  img.set_rom_size(r.chance(70) ? (uint8_t)(5 + r.below(10)) : r.byte());
  img.set_sram_size(r.chance(70) ? (uint8_t)r.below(10) : r.byte());
  img.set_region((uint8_t)r.below(24));
  size_t h = img.header_offset();
  if (r.chance(40)) {  // the extended header: maker $33, codes and expansion sizes
    img.bytes[h + 0x1A] = 0x33;
    for (int i = 1; i <= 16; i++) img.bytes[h - i] = r.chance(50) ? r.byte() : (uint8_t)r.below(10);
    if (r.chance(30)) img.bytes[h - 1] = 0x10;
  }
  const uint32_t rti = 0xFF00;
  img.put8(rti, 0x40);
  Code c{&img, 0x8000};
  prologue(c, r);
  uint32_t loop = c.pc;
  // Board windows: SRAM, coprocessor registers and the banks above $40.
  for (int i = (int)r.below(12); i > 0; i--) {
    static const uint32_t kWindows[] = {0x006000, 0x306000, 0x700000, 0x400000, 0xF00000, 0x003000,
                                        0x002200, 0x004800, 0x7D0000, 0xC00000, 0x3F7FF0, 0x807000};
    uint32_t a = kWindows[r.below(sizeof kWindows / sizeof kWindows[0])] + r.below(0x2000);
    c.op(0xA9, r.byte());
    c.b(0x8F);
    c.w((uint16_t)a);
    c.b((uint8_t)(a >> 16));
    c.b(0xAF);
    c.w((uint16_t)a);
    c.b((uint8_t)(a >> 16));
  }
  io_stores(c, r, (int)r.below(30), 0xF000);
  epilogue(c, r, loop);
  vectors(img, r, 0x8000, rti);
  if (r.chance(80)) img.fix_checksum();
  std::vector<uint8_t> out = r.chance(25) ? img.with_copier_header() : img.bytes;
  if (r.chance(15)) out.resize(out.size() + 1 + r.below(2000), r.byte());  // a size no board has
  if (r.chance(5)) out.resize(r.below(0x9000));                            // too small, or cut short
  return out;
}

// A DSP-1 board: port reads and writes in every mode (8- and 16-bit, status and data, both
// bank halves), SRAM-window stores, then ordinary I/O.
std::vector<uint8_t> dsp1_image(Rng& r) {
  SynthImage img = SynthImage::make(SynthImage::kLoRom, 0x8000 << r.below(3));
  img.set_title("ROBUST DSP1");
  img.set_map_mode(0x20);
  img.set_cart_type(0x03);
  img.set_rom_size(8);
  img.set_sram_size(r.chance(50) ? 0 : (uint8_t)r.below(4));
  img.put8(0xFFD9, 1);
  const uint32_t rti = 0xFF00;
  img.put8(rti, 0x40);
  Code c{&img, 0x8000};
  prologue(c, r);
  uint32_t loop = c.pc;
  for (int i = 40 + (int)r.below(200); i > 0 && c.pc + 64 < 0xF000; i--) {
    static const uint32_t kWindows[] = {0x006000, 0x007000, 0x806000, 0x1F7000, 0x206000, 0xA07000};
    uint32_t a = kWindows[r.below(sizeof kWindows / sizeof kWindows[0])] + r.below(0x1000);
    if (r.chance(30)) c.op(0xC2, 0x20);
    c.op(0xA9, r.byte());
    if (r.chance(30)) c.b(r.byte());
    c.b(r.chance(50) ? 0x8F : 0xAF);
    c.w((uint16_t)a);
    c.b((uint8_t)(a >> 16));
    c.op(0xE2, 0x20);
  }
  io_stores(c, r, (int)r.below(20), 0xF000);
  epilogue(c, r, loop);
  vectors(img, r, 0x8000, rti);
  img.fix_checksum();
  return img.bytes;
}

// A CX4 board (maker $33, chip sub-type $10): random words in the ROM the chip runs from, and
// register and data RAM stores through the window: cache base and page, locks, DMA, waits,
// suspends, starts and stops, interleaved with reads of the status and the vectors.
std::vector<uint8_t> cx4_image(Rng& r) {
  SynthImage img = SynthImage::make(SynthImage::kLoRom, 0x8000 << (1 + r.below(3)));
  fill_random(img, r);
  img.set_title("ROBUST CX4");
  img.set_map_mode(0x20);
  img.set_cart_type(0xF3);
  img.set_rom_size(8);
  img.set_sram_size(0);
  img.put8(0xFFD9, 1);
  img.put8(0xFFDA, 0x33);
  img.put8(0xFFBF, 0x10);
  const uint32_t rti = 0xFF00;
  img.put8(rti, 0x40);
  Code c{&img, 0x8000};
  prologue(c, r);
  uint32_t loop = c.pc;
  for (int i = 30 + (int)r.below(150); i > 0 && c.pc + 64 < 0xF000; i--) {
    uint32_t a;
    switch (r.below(4)) {
      case 0: a = 0x7F40 + r.below(0x20); break;  // control registers
      case 1: a = 0x7F4F; break;                  // start
      case 2: a = 0x6000 + r.below(0x2000); break;
      default: a = (r.chance(50) ? 0x00FFC0 : 0x7F80) + r.below(0x40); break;
    }
    if (r.chance(10)) a |= 0x800000;
    c.op(0xA9, r.byte());
    c.b(r.chance(60) ? 0x8F : 0xAF);
    c.w((uint16_t)a);
    c.b((uint8_t)(a >> 16));
  }
  io_stores(c, r, (int)r.below(10), 0xF000);
  epilogue(c, r, loop);
  vectors(img, r, 0x8000, rti);
  img.fix_checksum();
  return img.bytes;
}

// An SA-1 board: random bytes for both processors, the main CPU storing through the whole
// register range (vectors, reset release, DMA, conversion, arithmetic, timers, bank and BW-RAM
// mapping, protection), I-RAM, BW-RAM and its windows, and reading the status, the vectors and
// the high ROM banks. Released at a random CRV, the SA-1 runs whatever it finds.
std::vector<uint8_t> sa1_image(Rng& r) {
  SynthImage img = SynthImage::make(SynthImage::kLoRom, 0x8000 << (1 + r.below(3)));
  fill_random(img, r);
  img.set_title("ROBUST SA1");
  img.set_map_mode(0x23);
  img.set_cart_type(0x35);
  img.set_rom_size(8);
  img.set_sram_size((uint8_t)r.below(6));
  img.put8(0xFFD9, 1);
  const uint32_t rti = 0xFF00;
  img.put8(rti, 0x40);
  Code c{&img, 0x8000};
  prologue(c, r);
  uint32_t loop = c.pc;
  for (int i = 40 + (int)r.below(200); i > 0 && c.pc + 64 < 0xF000; i--) {
    uint32_t a;
    switch (r.below(6)) {
      case 0:
      case 1: a = 0x2200 + r.below(0x60); break;
      case 2: a = 0x3000 + r.below(0x800); break;
      case 3: a = 0x6000 + r.below(0x2000); break;
      case 4: a = (0x40 + r.below(0x10)) << 16 | r.below(0x10000); break;
      default: a = r.chance(50) ? 0x00FFE0 + r.below(0x20) : (0xC0 + r.below(0x40)) << 16 | r.below(0x10000); break;
    }
    if (r.chance(10) && a < 0x10000) a |= 0x800000;
    if (r.chance(30)) c.op(0xC2, 0x20);
    c.op(0xA9, r.byte());
    if (r.chance(30)) c.b(r.byte());
    c.b(r.chance(60) ? 0x8F : 0xAF);
    c.w((uint16_t)a);
    c.b((uint8_t)(a >> 16));
    c.op(0xE2, 0x20);
  }
  io_stores(c, r, (int)r.below(10), 0xF000);
  epilogue(c, r, loop);
  vectors(img, r, 0x8000, rti);
  img.fix_checksum();
  return img.bytes;
}

// An S-DD1 board: random bytes as compressed data, the main CPU storing its registers ($4800-
// $480F, bank windows included), DMA bursts with banks $C0-$FF as source so channels arm and
// decompress random streams, and reads of the high banks (the CPU-read streams).
std::vector<uint8_t> sdd1_image(Rng& r) {
  SynthImage img = SynthImage::make(SynthImage::kLoRom, 0x8000 << (1 + r.below(3)));
  fill_random(img, r);
  img.set_title("ROBUST SDD1");
  img.set_map_mode(0x32);
  img.set_cart_type(0x43);
  img.set_rom_size(8);
  img.set_sram_size(0);
  img.put8(0xFFD9, 1);
  img.put8(0xFFDA, 0x33);
  const uint32_t rti = 0xFF00;
  img.put8(rti, 0x40);
  Code c{&img, 0x8000};
  prologue(c, r);
  uint32_t loop = c.pc;
  for (int i = 30 + (int)r.below(150); i > 0 && c.pc + 96 < 0xF000; i--) {
    switch (r.below(4)) {
      case 0:  // a register
        c.op(0xA9, r.chance(50) ? r.byte() : 0xFF);
        c.op16(0x8D, (uint16_t)(0x4800 + r.below(16)));
        break;
      case 1: {  // a DMA from a high bank, often with decompression enabled
        const int ch = (int)r.below(8);
        const uint8_t regs[7] = {(uint8_t)(r.below(8)), 0x18, r.byte(), r.byte(), (uint8_t)(0xC0 + r.below(0x40)),
                                 r.byte(), (uint8_t)(r.chance(30) ? 0 : r.below(8))};
        for (int reg = 0; reg < 7; reg++) {
          c.op(0xA9, regs[reg]);
          c.op16(0x8D, (uint16_t)(0x4300 + ch * 16 + reg));
        }
        if (r.chance(70)) {
          c.op(0xA9, (uint8_t)(1 << ch));
          c.op16(0x8D, 0x4800);
          c.op16(0x8D, 0x4801);
        }
        c.op(0xA9, (uint8_t)(1 << ch));
        c.op16(0x8D, 0x420B);
        break;
      }
      case 2: {  // a read of a high bank, at a shadowed address or anywhere
        const uint32_t a = (0xC0 + r.below(0x40)) << 16 | r.below(0x10000);
        c.b(0xAF);
        c.w((uint16_t)a);
        c.b((uint8_t)(a >> 16));
        break;
      }
      default: c.op16(0xAD, (uint16_t)(0x4800 + r.below(16))); break;
    }
  }
  io_stores(c, r, (int)r.below(10), 0xF000);
  epilogue(c, r, loop);
  vectors(img, r, 0x8000, rti);
  img.fix_checksum();
  return img.bytes;
}

// A SuperFX board: random bytes as the GSU's program, the main CPU storing through its register
// window (registers, R15's high byte launching at random banks and addresses, SFR, PBR, SCBR,
// SCMR with RON and RAN, CFGR, CLSR, the code cache at $3100-$32FF), its RAM windows and reading
// the status, the vectors and ROM while the GSU may own them.
std::vector<uint8_t> gsu_image(Rng& r) {
  SynthImage img = SynthImage::make(SynthImage::kLoRom, 0x8000 << (1 + r.below(3)));
  fill_random(img, r);
  img.set_title("ROBUST SUPERFX");
  img.set_map_mode(0x20);
  static const uint8_t kTypes[] = {0x13, 0x14, 0x15, 0x1A};
  img.set_cart_type(kTypes[r.below(4)]);
  img.set_rom_size(8);
  img.set_sram_size((uint8_t)r.below(8));
  img.put8(0xFFD9, 1);
  const uint32_t rti = 0xFF00;
  img.put8(rti, 0x40);
  Code c{&img, 0x8000};
  prologue(c, r);
  uint32_t loop = c.pc;
  for (int i = 40 + (int)r.below(200); i > 0 && c.pc + 64 < 0xF000; i--) {
    uint32_t a;
    switch (r.below(7)) {
      case 0:
      case 1: a = 0x3000 + r.below(0x40); break;
      case 2: a = r.chance(50) ? 0x301F : 0x3000 + r.below(0x300); break;
      case 3: a = 0x6000 + r.below(0x2000); break;
      case 4: a = (r.chance(50) ? 0x70 : 0x71) << 16 | r.below(0x10000); break;
      case 5: a = (0x40 + r.below(0x20)) << 16 | r.below(0x10000); break;
      default: a = r.chance(50) ? 0x00FFE0 + r.below(0x20) : (r.below(0x40)) << 16 | (0x8000 + r.below(0x8000)); break;
    }
    if (r.chance(10) && a < 0x10000) a |= 0x800000;
    if (r.chance(30)) c.op(0xC2, 0x20);
    c.op(0xA9, r.byte());
    if (r.chance(30)) c.b(r.byte());
    c.b(r.chance(60) ? 0x8F : 0xAF);
    c.w((uint16_t)a);
    c.b((uint8_t)(a >> 16));
    c.op(0xE2, 0x20);
  }
  io_stores(c, r, (int)r.below(10), 0xF000);
  epilogue(c, r, loop);
  vectors(img, r, 0x8000, rti);
  img.fix_checksum();
  return img.bytes;
}

}  // namespace

std::vector<uint8_t> robust_dsp1_firmware(uint64_t seed) {
  Rng r{seed * 0x9E3779B1ull + 77};
  if (r.chance(25)) return {};
  std::vector<uint8_t> fw(8192);
  for (uint8_t& b : fw) b = r.byte();
  // Mostly a working handshake loop at the start, so the ports see a live chip.
  if (r.chance(60)) {
    const uint32_t words[] = {0xC00000, 0x000080, 0x97C008, 0x0000DA, 0x97C010, 0x000016, 0x808000};
    for (size_t i = 0; i < sizeof words / sizeof words[0]; i++) {
      fw[3 * i] = (uint8_t)words[i];
      fw[3 * i + 1] = (uint8_t)(words[i] >> 8);
      fw[3 * i + 2] = (uint8_t)(words[i] >> 16);
    }
  }
  return fw;
}

const char* robust_kind_name(RobustKind kind) {
  switch (kind) {
    case RobustKind::kGarbage: return "garbage";
    case RobustKind::kIoStores: return "io-stores";
    case RobustKind::kSoundUpload: return "sound-upload";
    case RobustKind::kOddHeader: return "odd-header";
    case RobustKind::kDsp1Board: return "dsp1-board";
    case RobustKind::kCx4Board: return "cx4-board";
    case RobustKind::kSa1Board: return "sa1-board";
    case RobustKind::kSdd1Board: return "sdd1-board";
    case RobustKind::kGsuBoard: return "gsu-board";
    default: return "?";
  }
}

std::vector<uint8_t> robust_image(RobustKind kind, uint64_t seed) {
  Rng r{seed * 0x100000001B3ull + (uint64_t)kind};
  switch (kind) {
    case RobustKind::kGarbage: return garbage(r);
    case RobustKind::kIoStores: return io_image(r);
    case RobustKind::kSoundUpload: return upload_image(r);
    case RobustKind::kOddHeader: return odd_header_image(r);
    case RobustKind::kDsp1Board: return dsp1_image(r);
    case RobustKind::kCx4Board: return cx4_image(r);
    case RobustKind::kSa1Board: return sa1_image(r);
    case RobustKind::kSdd1Board: return sdd1_image(r);
    case RobustKind::kGsuBoard: return gsu_image(r);
    default: return {};
  }
}
