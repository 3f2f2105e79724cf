// Cartridge loading: header scoring, board types, copier header, mirroring to a power of two,
// the SRAM limits, and the kit's assembled cartridges.
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/state_stream.h"
#include "console/coprocessors/gsu.h"
#include "console_fixture.h"
#include "support/synth_image.h"
#include "support/test_paths.h"

namespace {

// One mebibyte, both the default image size and the ROM size every synthetic load below expects.
constexpr size_t kMiB = 1024 * 1024;

// A 1 MiB image with a plausible header whose reset vector points at SEI.
SynthImage image(SynthImage::Map map, size_t size = kMiB) {
  // Fills the image with $FF, so any opcode not written here reads as $FF; the vector case in
  // HeaderScore relies on that.
  SynthImage img = SynthImage::make(map, size, 0xFF);
  // SEI at $00:8000, where the header's reset vector points, earns the opcode part of the score;
  // fix_checksum must follow any such write so the checksum points are kept.
  img.put8(0x008000, 0x78);
  img.fix_checksum();
  return img;
}

// Offsets are relative to the header position, so negative offsets reach the extended-header bytes
// before it (-1 subtype, -3 expansion RAM in BoardTypes).
void set_header_byte(SynthImage& img, int offset, uint8_t v) { img.bytes[img.header_offset() + offset] = v; }

struct LoadResult {
  bool ok;
  std::string out;
};

// Captures stdout around snes_load so tests can match the loader's messages, both the failure text
// and the "-> cartType=" line printed on success.
LoadResult load(SnesConsole* c, const std::vector<uint8_t>& bytes) {
  testing::internal::CaptureStdout();
  bool ok = snes_load(c, bytes.data(), bytes.size());
  return {ok, testing::internal::GetCapturedStdout()};
}

// Read by the capture-free hook lambda in SramSizesAreCapped; each synthetic case sets it before
// loading.
uint32_t g_synthetic = 0;

}  // namespace

struct CartridgeTest : ConsoleFixture {
  // Clears the synthetic SRAM hook so a size set by one test never reaches the next.
  void TearDown() override {
    cart_set_synthetic_sram_hook(nullptr);
    ConsoleFixture::TearDown();
  }
};

TEST_F(CartridgeTest, HeaderScore) {
  SynthImage base = image(SynthImage::kLoRom);
  CartHeader h;
  // Parses the candidate header at $7FC0; the base image scores 47 there, and every case below is
  // measured as a delta from it.
  snes_header_parse(base.bytes.data(), base.bytes.size(), 0x7FC0, &h);
  // 5 map family, 5 map mode, 5 no coprocessor, 5 chips, 8 checksum, 8 vector, 5 region, 6 SEI.
  EXPECT_EQ(h.score, 47);
  EXPECT_STREQ(h.title, "SYNTHETIC TEST IMAGE ");
  EXPECT_EQ(h.position_family, 1);
  EXPECT_EQ(h.rom_size, kMiB);

  struct Case {
    const char* what;
    int header_offset;
    uint8_t value;
    int delta;
  } cases[] = {
      {"map family 4", 0x15, 0x40, -9},
      {"map family 3 (fast)", 0x15, 0x30, 0},
      {"map mode 4", 0x15, 0x24, -7},
      {"map mode 5", 0x15, 0x25, 0},
      {"coprocessor 6", 0x16, 0x60, -7},
      {"coprocessor 14", 0x16, 0xE0, 0},
      {"chips 7", 0x16, 0x07, -7},
      {"chips 11", 0x16, 0x0B, -7},
      {"chips 5", 0x16, 0x05, 0},
      {"region 21", 0x19, 21, -7},
      {"broken checksum", 0x1E, 0x12, -14},
      {"vector below $8000", 0x3D, 0x70, -28 - 12},  // and the opcode there is $FF, not SEI
  };
  // Each case changes one header byte of a fresh copy, so a delta comes from that byte alone.
  for (const Case& t : cases) {
    SynthImage img = base;
    set_header_byte(img, t.header_offset, t.value);
    // The checksum byte itself is left unrepaired, since fix_checksum would undo the damage; a
    // broken checksum costs 14.
    if (t.header_offset != 0x1E) img.fix_checksum();
    snes_header_parse(img.bytes.data(), img.bytes.size(), 0x7FC0, &h);
    EXPECT_EQ(h.score, 47 + t.delta) << t.what;
  }
  // The opcode at the reset target: $18 scores like SEI, $4C, $5C and $9C lose 3, $EA loses 6,
  // $00, $DB and $FF lose 12. A vector below $8000 loses 28 more on top of its $FF opcode: 47 - 28
  // - 12 = 7.
  struct Op {
    uint8_t opcode;
    int delta;
  } ops[] = {{0x18, 0}, {0x4C, -3}, {0x5C, -3}, {0x9C, -3}, {0x00, -12}, {0xDB, -12}, {0xFF, -12}, {0xEA, -6}};
  for (const Op& t : ops) {
    SynthImage img = base;
    img.put8(0x008000, t.opcode);
    img.fix_checksum();
    snes_header_parse(img.bytes.data(), img.bytes.size(), 0x7FC0, &h);
    EXPECT_EQ(h.score, 47 + t.delta) << std::hex << int(t.opcode);
  }
}

// Each row builds an image, writes map byte, cartridge type and maker, loads it, then checks board
// type, SRAM size and chip flag; type -1 means the load must fail.
TEST_F(CartridgeTest, BoardTypes) {
  struct Case {
    const char* what;
    SynthImage::Map map;
    uint8_t map_byte;
    uint8_t cart_type;
    uint8_t maker;
    uint8_t subtype;  // written with maker $33 (extended header)
    const char* title;
    int type;         // -1: refused
    uint32_t sram;
  } cases[] = {
      {"LoROM", SynthImage::kLoRom, 0x20, 0x00, 0, 0, nullptr, kCartLoRom, 0},
      {"LoROM with RAM", SynthImage::kLoRom, 0x20, 0x02, 0, 0, nullptr, kCartLoRom, 8192},
      {"FastROM LoROM", SynthImage::kLoRom, 0x30, 0x00, 0, 0, nullptr, kCartLoRom, 0},
      {"HiROM", SynthImage::kHiRom, 0x21, 0x00, 0, 0, nullptr, kCartHiRom, 0},
      {"HiROM with RAM", SynthImage::kHiRom, 0x21, 0x02, 0, 0, nullptr, kCartHiRom, 8192},
      {"SuperFX", SynthImage::kLoRom, 0x20, 0x13, 0, 0, nullptr, kCartSuperFx, 8192},
      {"SuperFX, expansion RAM too small", SynthImage::kLoRom, 0x20, 0x15, 0x33, 0, nullptr, kCartSuperFx, 8192},
      {"SA-1", SynthImage::kLoRom, 0x23, 0x34, 0, 0, nullptr, kCartSa1, 8192},
      {"S-DD1 by maker", SynthImage::kLoRom, 0x22, 0x43, 0x33, 0, nullptr, kCartSdd1, 8192},
      {"nibble 4 without maker", SynthImage::kLoRom, 0x20, 0x43, 0, 0, nullptr, kCartLoRom, 8192},
      {"S-DD1 by title", SynthImage::kLoRom, 0x22, 0x00, 0, 0, "STAR OCEAN", kCartSdd1, 8192},
      {"CX4", SynthImage::kLoRom, 0x20, 0xF3, 0x33, 0x10, nullptr, kCartCx4, 0},
      {"custom chip of another kind", SynthImage::kLoRom, 0x20, 0xF3, 0x33, 0x01, nullptr, kCartLoRom, 8192},
      {"DSP-1 LoROM", SynthImage::kLoRom, 0x20, 0x03, 0, 0, nullptr, kCartDsp1, 8192},
      {"DSP-1 with battery", SynthImage::kLoRom, 0x20, 0x05, 0, 0, nullptr, -1, 0},
      {"DSP-1 HiROM title", SynthImage::kHiRom, 0x31, 0x05, 0, 0, "SUZUKA 8 HOURS", kCartDsp1HiRom, 8192},
      {"DSP HiROM of another title", SynthImage::kHiRom, 0x31, 0x05, 0, 0, nullptr, -1, 0},
      {"coprocessor 2 keeps the family", SynthImage::kHiRom, 0x21, 0x25, 0, 0, nullptr, kCartHiRom, 8192},
  };
  for (const Case& t : cases) {
    SynthImage img = image(t.map);
    // The HiROM images also get SEI at $C0:8000.
    if (t.map == SynthImage::kHiRom) img.put8(0xC08000, 0x78);
    if (t.title) img.set_title(t.title);
    img.set_map_mode(t.map_byte);
    img.set_cart_type(t.cart_type);
    // Size byte 3 gives 1024 << 3 = 8,192 bytes, but only where the cartridge type has RAM; type
    // $00 rows expect 0.
    img.set_sram_size(3);
    set_header_byte(img, 0x1A, t.maker);
    // Maker $33 marks the extended header, whose subtype and expansion-RAM bytes only these rows
    // write.
    if (t.maker == 0x33) {
      set_header_byte(img, -1, t.subtype);
      set_header_byte(img, -3, 0);  // expansion RAM 1 KiB: too small for the SuperFX rule
    }
    img.fix_checksum();
    LoadResult r = load(c, img.bytes);
    if (t.type < 0) {
      EXPECT_FALSE(r.ok) << t.what;
      EXPECT_NE(r.out.find("Failed to load rom: unsupported NEC DSP board"), std::string::npos) << t.what;
      continue;
    }
    ASSERT_TRUE(r.ok) << t.what << "\n" << r.out;
    EXPECT_EQ(c->cart->type, t.type) << t.what;
    EXPECT_EQ(c->cart->sram_size, t.sram) << t.what;
    EXPECT_EQ(c->cart->rom_size, kMiB) << t.what;
    EXPECT_NE(r.out.find("-> cartType=" + std::to_string(t.type)), std::string::npos) << t.what;
    // The chip flag must be set for exactly the coprocessor board types and clear for plain LoROM
    // and HiROM.
    EXPECT_EQ(cart_has_chip(c->cart), t.type == kCartDsp1 || t.type == kCartDsp1HiRom || t.type == kCartCx4 || t.type == kCartSa1 || t.type == kCartSdd1 || t.type == kCartSuperFx) << t.what;
  }
}

// With maker $33 a SuperFX board sizes its SRAM from the expansion-RAM byte: 1024 << 5 = 32,768
// bytes.
TEST_F(CartridgeTest, SuperFxTakesTheExpansionRamSize) {
  SynthImage img = image(SynthImage::kLoRom);
  img.set_cart_type(0x15);
  set_header_byte(img, 0x1A, 0x33);
  set_header_byte(img, -3, 5);  // 32 KiB expansion RAM
  img.fix_checksum();
  ASSERT_TRUE(load(c, img.bytes).ok);
  EXPECT_EQ(c->cart->sram_size, 32768u);
}

TEST_F(CartridgeTest, CopierHeaderIsSkipped) {
  for (SynthImage::Map map : {SynthImage::kLoRom, SynthImage::kHiRom}) {
    SynthImage img = image(map);
    if (map == SynthImage::kHiRom) img.put8(0xC08000, 0x78);
    // A marker in the first ROM byte shows the copier header was dropped rather than kept in front
    // of the ROM.
    img.bytes[0] = 0xA5;
    img.fix_checksum();
    LoadResult r = load(c, img.with_copier_header());
    ASSERT_TRUE(r.ok) << r.out;
    EXPECT_EQ(c->cart->type, map == SynthImage::kLoRom ? kCartLoRom : kCartHiRom);
    EXPECT_EQ(c->cart->loaded_size, kMiB);
    EXPECT_EQ(c->cart->rom_size, kMiB);
    EXPECT_EQ(c->cart->rom[0], 0xA5);
    EXPECT_EQ(memcmp(c->cart->rom, img.bytes.data(), kMiB), 0);
  }
}

// Each size is padded to the next power of two while loaded_size keeps the file's length: 3 MiB to
// 4, 1.75 MiB to 2, 40,000 bytes to 65,536.
TEST_F(CartridgeTest, OddSizesMirrorTheirTailUpToAPowerOfTwo) {
  struct Case {
    size_t size, padded;
  } cases[] = {{3 * kMiB, 4 * kMiB}, {kMiB + 512 * 1024 + 256 * 1024, 2 * kMiB}, {40000, 65536}};
  for (const Case& t : cases) {
    SynthImage img = image(SynthImage::kLoRom, t.size);
    // Writing only from $10000 leaves the header and the reset opcode in the first 64 KiB
    // untouched.
    for (size_t i = 0x10000; i < t.size; i++) img.bytes[i] = (uint8_t)(i * 7 >> 3);
    img.fix_checksum();
    LoadResult r = load(c, img.bytes);
    ASSERT_TRUE(r.ok) << r.out;
    EXPECT_EQ(c->cart->rom_size, t.padded);
    EXPECT_EQ(c->cart->loaded_size, t.size);
    EXPECT_EQ(memcmp(c->cart->rom, img.bytes.data(), t.size), 0);
  }
  // 3 MiB: the last 1 MiB is repeated.
  SynthImage img = image(SynthImage::kLoRom, 3 * kMiB);
  for (size_t i = 2 * kMiB; i < 3 * kMiB; i++) img.bytes[i] = (uint8_t)(i >> 12);
  img.fix_checksum();
  ASSERT_TRUE(load(c, img.bytes).ok);
  // With 3 MiB the padding copies the last loaded mebibyte, file $200000 onward, into the fourth.
  EXPECT_EQ(memcmp(c->cart->rom + 3 * kMiB, img.bytes.data() + 2 * kMiB, kMiB), 0);
}

// One byte under 32 KiB is refused with the exact message below, and no ROM buffer is left
// attached.
TEST_F(CartridgeTest, TooSmallImageIsRefused) {
  std::vector<uint8_t> bytes(32767, 0);
  LoadResult r = load(c, bytes);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.out, "Failed to load rom: rom to small (32767 bytes)\n");
  EXPECT_EQ(c->cart->rom, nullptr);
  // The smallest image loads.
  SynthImage img = image(SynthImage::kLoRom, 32768);
  EXPECT_TRUE(load(c, img.bytes).ok);
  EXPECT_EQ(c->cart->rom_size, 32768u);
}

TEST_F(CartridgeTest, EqualScoresKeepTheLoRomPosition) {
  SynthImage img = image(SynthImage::kLoRom);
  // Copies the LoROM header to $FFC0 so the second candidate has the same fields.
  memcpy(img.bytes.data() + 0xFFC0, img.bytes.data() + 0x7FC0, 0x40);
  img.put8(0x018000, 0x78);  // file $8000: the opcode the $FFC0 header's vector finds
  img.fix_checksum();
  // fix_checksum ran after the copy, so the four checksum bytes are copied again to keep both
  // headers scoring equally; the load must then pick LoROM on the tie.
  memcpy(img.bytes.data() + 0xFFC0 + 0x1C, img.bytes.data() + 0x7FC0 + 0x1C, 4);
  CartHeader lo, hi;
  snes_header_parse(img.bytes.data(), img.bytes.size(), 0x7FC0, &lo);
  snes_header_parse(img.bytes.data(), img.bytes.size(), 0xFFC0, &hi);
  ASSERT_EQ(lo.score, hi.score);
  ASSERT_TRUE(load(c, img.bytes).ok);
  EXPECT_EQ(c->cart->type, kCartLoRom);
}

// Header byte n asks for 1024 << n bytes: 9 gives 512 KiB and loads, 10 gives 1 MiB and is
// refused, as is 31.
TEST_F(CartridgeTest, SramSizesAreCapped) {
  struct Case {
    const char* what;
    uint8_t sram_byte;
    uint32_t synthetic;
    bool ok;
    uint32_t sram;
  } cases[] = {
      {"header 512 KiB", 9, 0, true, 512 * 1024},
      {"header 1 MiB", 10, 0, false, 0},
      {"header 2 TiB", 31, 0, false, 0},
  };
  for (const Case& t : cases) {
    SynthImage img = image(SynthImage::kLoRom);
    // Cartridge type $02 is the ROM-with-RAM type, so the header size byte applies.
    img.set_cart_type(0x02);
    img.set_sram_size(t.sram_byte);
    img.fix_checksum();
    LoadResult r = load(c, img.bytes);
    EXPECT_EQ(r.ok, t.ok) << t.what << r.out;
    if (t.ok) {
      EXPECT_EQ(c->cart->sram_size, t.sram) << t.what;
    } else {
      EXPECT_NE(r.out.find("Failed to load rom: header SRAM size"), std::string::npos) << t.what;
    }
  }
  // Synthetic sizes from a mod: rounded up to a power of two, refused above 512 KiB.
  cart_set_synthetic_sram_hook([] { return g_synthetic; });
  // Hook sizes round up to a power of two (3,000 to 4,096; 2,048 unchanged) and fail above 512
  // KiB, even on an image with no RAM in its header.
  struct Synth {
    uint32_t asked;
    bool ok;
    uint32_t sram;
  } synth[] = {{3000, true, 4096}, {2048, true, 2048}, {512 * 1024, true, 512 * 1024}, {512 * 1024 + 1, false, 0}};
  for (const Synth& t : synth) {
    g_synthetic = t.asked;
    SynthImage img = image(SynthImage::kLoRom);
    LoadResult r = load(c, img.bytes);
    EXPECT_EQ(r.ok, t.ok) << t.asked;
    if (t.ok) {
      EXPECT_EQ(c->cart->sram_size, t.sram) << t.asked;
    }
  }
}

// Built cartridges from the test kit, both 128 KiB, read through the console bus; dev_hirom is
// checked at $C0:0000, $C1:0000 and the header at $00:FFC0.
TEST_F(CartridgeTest, AssembledCartridgesLoad) {
  struct Case {
    const char* name;
    int type;
    uint32_t addr;
    const char* marker;
  } cases[] = {
      {"smoke", kCartLoRom, 0x00FFC0, "KIT SMOKE"},
      {"dev_hirom", kCartHiRom, 0xC00000, "LOW0"},
      {"dev_hirom", kCartHiRom, 0xC10000, "BNK1"},
      {"dev_hirom", kCartHiRom, 0x00FFC0, "DEV HIROM MAP"},
  };
  for (const Case& t : cases) {
    std::vector<uint8_t> bytes = test_read_file(test_cart_path(t.name));
    ASSERT_FALSE(bytes.empty()) << t.name;
    LoadResult r = load(c, bytes);
    ASSERT_TRUE(r.ok) << t.name << r.out;
    EXPECT_EQ(c->cart->type, t.type) << t.name;
    EXPECT_EQ(c->cart->rom_size, 128u * 1024) << t.name;
    std::string got;
    for (size_t i = 0; i < strlen(t.marker); i++) got += (char)snes_read(c, t.addr + (uint32_t)i);
    EXPECT_EQ(got, t.marker) << t.name;
  }
}

// A grown image in place of the loaded one: only power-of-two sizes, and the grown banks map it.
TEST_F(CartridgeTest, AGrownImageReplacesTheLoadedOne) {
  SynthImage img = image(SynthImage::kLoRom);
  ASSERT_TRUE(load(c, img.bytes).ok);
  uint8_t* three = (uint8_t*)malloc(3 * kMiB);
  // A 3 MiB buffer is not a power of two and is refused; the cartridge keeps its old ROM, so the
  // test frees the buffer itself.
  EXPECT_FALSE(cart_replace_rom(c->cart, three, 3 * kMiB));
  free(three);
  EXPECT_EQ(c->cart->rom_size, kMiB);
  uint8_t* grown = (uint8_t*)calloc(1, 4 * kMiB);
  memcpy(grown, img.bytes.data(), kMiB);
  // LoROM bank $A0 with the top bit dropped is $20, and $20 * $8000 = $100000; likewise $A1:8001
  // is $108001.
  grown[0x100000] = 0x5A;  // $A0:8000
  grown[0x108001] = 0xA5;  // $A1:8001
  // On success the cartridge uses the buffer itself, checked next, so the test does not free it.
  ASSERT_TRUE(cart_replace_rom(c->cart, grown, 4 * kMiB));
  EXPECT_EQ(c->cart->rom, grown);
  EXPECT_EQ(c->cart->rom_size, 4 * kMiB);
  EXPECT_EQ(c->cart->loaded_size, 4 * kMiB);
  EXPECT_EQ(cart_read(c->cart, 0xA0, 0x8000), 0x5A);
  EXPECT_EQ(cart_read(c->cart, 0xA1, 0x8001), 0xA5);
  // $80:8000 still maps file offset 0, where image() put SEI.
  EXPECT_EQ(cart_read(c->cart, 0x80, 0x8000), 0x78);
}

// A SuperFX cartridge stores its GSU block after the SRAM; streams of version 8 and below were
// written before that block existed and are read without it.
TEST(CartridgeState, GsuBlockOnlyAboveVersion8) {
  Cartridge* cart = cart_create(nullptr);
  ASSERT_NE(cart, nullptr);
  std::vector<uint8_t> rom(32768, 0x01);
  ASSERT_TRUE(cart_load(cart, kCartSuperFx, rom.data(), (uint32_t)rom.size(), 65536));
  ASSERT_NE(cart->gsu, nullptr);
  gsu_write_register(cart->gsu, 0x3002, 0x5A);  // R1
  cart->sram[7] = 0x77;
  StateStream count = state_stream_counter();
  cart_state(cart, &count);
  // The stream holds the 65,536 SRAM bytes followed by a 696-byte GSU block.
  ASSERT_EQ(count.position, 65536u + 696u);
  std::vector<uint8_t> saved(count.position);
  StateStream w = state_stream_memory_writer(saved.data(), saved.size());
  cart_state(cart, &w);
  ASSERT_FALSE(w.failed);

  // Clears R1 and the SRAM byte so each restore shows what it brought back.
  gsu_reset(cart->gsu);
  cart->sram[7] = 0;
  // Under version 8 only the SRAM is read, so a 65,536-byte reader ends cleanly and R1 stays 0.
  snes_set_state_version(8);
  StateStream old = state_stream_memory_reader(saved.data(), 65536);  // SRAM only
  cart_state(cart, &old);
  // Set back to 0 so the next read takes the GSU block too and restores R1.
  snes_set_state_version(0);
  EXPECT_FALSE(old.failed);
  EXPECT_EQ(old.position, 65536u);
  EXPECT_EQ(cart->sram[7], 0x77);
  EXPECT_EQ(cart->gsu->g.r[1].value, 0);

  StateStream now = state_stream_memory_reader(saved.data(), saved.size());
  cart_state(cart, &now);
  EXPECT_FALSE(now.failed);
  EXPECT_EQ(cart->gsu->g.r[1].value, 0x5A);
  cart_free(cart);
}
