// Coprocessor boards as the program runs them: SnesInit, run_frame, the chip caught up at every
// port access and at the end of each frame; the answers the cartridge stores are checked
// against values computed here. A save at frame K loaded into a fresh console must continue
// exactly as a straight run to 2K.
#include <cstdlib>
#include <map>
#include <set>

#include "console/coprocessors/cx4.h"
#include "console/coprocessors/dsp1.h"
#include "console/coprocessors/gsu.h"
#include "console/coprocessors/sa1.h"
#include "runtime/coverage.h"
#include "cpu/lle_cpu.h"
#include "runtime/frame/test_state_payload.h"
#include "support/dsp1_builder.h"

namespace {

using namespace test_state;

struct Board : FrameFixture {
  std::string firmware_path;
  void TearDown() override {
    unsetenv("QUARTZLINE_DSP1_ROM");
    env_cache_clear_for_tests();
  }
  void use_firmware(const std::vector<uint8_t>& image) {
    firmware_path = test_temp_dir("dsp1_board") + "/multiply.rom";
    FILE* f = fopen(firmware_path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(image.data(), 1, image.size(), f);
    fclose(f);
    setenv("QUARTZLINE_DSP1_ROM", firmware_path.c_str(), 1);
    env_cache_clear_for_tests();
  }
};

TEST_F(Board, Dsp1AnswersThroughItsPortsInBothByteOrders) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian image" : "little-endian image");
    frame_runtime_reset();
    runtime_set_game_info(generic_title_info());
    use_firmware(dsp1b::image(dsp1b::multiply_firmware(), {}, big));
    testing::internal::CaptureStdout();
    load("coproc_dsp1");
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(con, nullptr);
    EXPECT_NE(out.find("[dsp1] implementation=LLE (build-fixed)\n"), std::string::npos) << out;
    EXPECT_NE(out.find(big ? "firmware byte order)" : "(little-endian firmware byte order)"), std::string::npos);
    EXPECT_EQ(out.find("[cart] dsp1 board"), std::string::npos) << out;
    ASSERT_EQ(con->cart->type, kCartDsp1);
    EXPECT_EQ(con->cart->sram_size, 0u);  // the chip's ports answer on a board without SRAM
    frames(10);
    ASSERT_EQ(ram16(0x0000), 0x600D);
    ASSERT_GE(ram16(0x0014), 16);
    // A console reset clears the chip's registers and clock and keeps its firmware and RAM.
    if (big) {
      Dsp1State* chip = con->cart->dsp1;
      const uint16_t ram0 = chip->ram[0];
      chip->a = 0x1234;
      snes_reset(con, false);
      EXPECT_EQ(chip->a, 0);
      EXPECT_EQ(chip->clock, 0u);
      EXPECT_EQ(chip->sr[kDsp1RQM], 0);
      EXPECT_EQ(chip->firmware_present, 1u);
      EXPECT_EQ(chip->ram[0], ram0);
    }
    for (int i = 0; i < 16; i++) {
      dsp1b::Pair p = dsp1b::cartridge_pair(i);
      SCOPED_TRACE(i);
      EXPECT_EQ(ram16(0x0100 + 8 * i), p.x);
      EXPECT_EQ(ram16(0x0102 + 8 * i), p.y);
      EXPECT_EQ(ram16(0x0104 + 8 * i), p.m);
      EXPECT_EQ(ram16(0x0106 + 8 * i), p.n);
    }
  }
}

TEST_F(Board, Dsp1WithoutFirmwareKeepsTheConsoleRunning) {
  unsetenv("QUARTZLINE_DSP1_ROM");
  env_cache_clear_for_tests();
  testing::internal::CaptureStdout();
  load("coproc_dsp1");
  frames(3);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[dsp1] LLE build requires an 8192-byte DSP-1 firmware image."), std::string::npos) << out;
  const std::string missing = "[dsp1] firmware missing; DSP-1 will not execute.";
  ASSERT_NE(out.find(missing), std::string::npos);
  EXPECT_EQ(out.find(missing), out.rfind(missing));  // once
  EXPECT_EQ(ram16(0x0000), 0x600D);
  EXPECT_EQ(ram16(0x0014), 0);  // the cartridge waits for RQM forever
  EXPECT_EQ(ram16(0x0002), 2);  // and frames go on
}

TEST_F(Board, Dsp1SavedAtFrameKContinuesLikeAStraightRun) {
  constexpr int K = 6;
  use_firmware(dsp1b::image(dsp1b::multiply_firmware()));
  beam_set_runtime_part(&kPart);
  load("coproc_dsp1");
  frames(K);
  std::vector<uint8_t> payload = save_payload();
  frames(K);
  std::vector<uint8_t> straight(g_ram, g_ram + kRamSize);
  Dsp1State straight_chip = *con->cart->dsp1;
  ASSERT_GT(ram16(0x0014), 100);

  frame_runtime_reset();
  beam_set_runtime_part(&kPart);
  runtime_set_game_info(generic_title_info());
  load("coproc_dsp1");
  ASSERT_TRUE(load_payload(payload));
  frames(K);
  EXPECT_TRUE(std::vector<uint8_t>(g_ram, g_ram + kRamSize) == straight);
  const Dsp1State& chip = *con->cart->dsp1;
  EXPECT_EQ(chip.clock, straight_chip.clock);
  EXPECT_EQ(chip.pc, straight_chip.pc);
  EXPECT_EQ(chip.remainder, straight_chip.remainder);
  EXPECT_EQ(chip.a, straight_chip.a);
  EXPECT_EQ(std::memcmp(chip.ram, straight_chip.ram, sizeof chip.ram), 0);
  beam_set_runtime_part(nullptr);
}

// The CX4 cartridge's runs: x from its sequence times $FFFF03 (-253) as signed 24-bit numbers,
// the 48-bit product's halves, and data ROM entry 1 ($800000) plus one.
struct Cx4Run {
  uint16_t x;
  uint32_t low, high, rom;
};
Cx4Run cx4_run_expected(int i) {
  Cx4Run r;
  r.x = (uint16_t)(0x1234 + 0x0F0F * i);
  const int64_t product = (int64_t)r.x * -253;
  const uint64_t p48 = (uint64_t)product & 0xFFFFFFFFFFFFull;
  r.low = (uint32_t)(p48 & 0xFFFFFF);
  r.high = (uint32_t)(p48 >> 24);
  r.rom = 0x800001;
  return r;
}

uint32_t ram24(uint32_t a) { return g_ram[a] | g_ram[a + 1] << 8 | (uint32_t)g_ram[a + 2] << 16; }

TEST_F(Board, Cx4RunsItsProgramAndRaisesItsIrq) {
  testing::internal::CaptureStdout();
  load("coproc_cx4");
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(con, nullptr);
  ASSERT_EQ(con->cart->type, kCartCx4) << out;
  EXPECT_NE(out.find("[cx4] data ROM synthesized from closed forms"), std::string::npos) << out;
  EXPECT_EQ(out.find("[cart] cx4 board"), std::string::npos) << out;
  frames(6);
  ASSERT_EQ(ram16(0x0000), 0x600D);
  ASSERT_GE(ram16(0x0014), 16);
  EXPECT_LE(ram16(0x0004) - ram16(0x0014), 1);  // one IRQ per run (the last may be mid-run)
  EXPECT_GE(ram16(0x0004), ram16(0x0014));
  for (int i = 0; i < 16; i++) {
    SCOPED_TRACE(i);
    Cx4Run r = cx4_run_expected(i);
    const uint32_t at = 0x0100 + 16 * i;
    EXPECT_EQ(ram16(at + 10), r.x);
    EXPECT_EQ(ram24(at), r.low);
    EXPECT_EQ(ram24(at + 3), r.high);
    EXPECT_EQ(ram24(at + 6), r.rom);
  }
  // While the chip is busy the interrupt vectors come from its vector bytes.
  // A console reset stops the chip and clears its clock; its data ROM stays.
  snes_write(con, 0x007F4F, 0x00);
  EXPECT_EQ(con->cart->cx4->halt, 0);
  snes_reset(con, false);
  EXPECT_EQ(con->cart->cx4->halt, 1);
  EXPECT_EQ(con->cart->cx4->clock, 0u);
  EXPECT_EQ(con->cart->cx4->data_rom[1], 0x800000u);
  snes_write(con, 0x007F6E, 0x5A);
  snes_write(con, 0x007F48, 1);  // a cache load, requested while halted
  ASSERT_TRUE(cx4_busy(con->cart->cx4));
  EXPECT_EQ(snes_read(con, 0x00FFEE), 0x5A);
}

TEST_F(Board, Cx4SavedAtFrameKContinuesLikeAStraightRun) {
  constexpr int K = 5;
  beam_set_runtime_part(&kPart);
  load("coproc_cx4");
  frames(K);
  std::vector<uint8_t> payload = save_payload();
  frames(K);
  std::vector<uint8_t> straight(g_ram, g_ram + kRamSize);
  Cx4State straight_chip = *con->cart->cx4;
  ASSERT_GT(ram16(0x0014), 20);

  frame_runtime_reset();
  beam_set_runtime_part(&kPart);
  runtime_set_game_info(generic_title_info());
  load("coproc_cx4");
  ASSERT_TRUE(load_payload(payload));
  frames(K);
  EXPECT_TRUE(std::vector<uint8_t>(g_ram, g_ram + kRamSize) == straight);
  const Cx4State& chip = *con->cart->cx4;
  EXPECT_EQ(chip.clock, straight_chip.clock);
  EXPECT_EQ(chip.remainder, straight_chip.remainder);
  EXPECT_EQ(chip.a, straight_chip.a);
  EXPECT_EQ(std::memcmp(chip.ram, straight_chip.ram, sizeof chip.ram), 0);
  beam_set_runtime_part(nullptr);
}

// The SA-1 cartridge's runs: x from its sequence as a signed 16-bit number, times -253 (the low
// 32 bits), and divided by 7 with a remainder of 0 to 6 (the divisor is unsigned).
struct Sa1Run {
  uint16_t x;
  uint32_t product;
  uint16_t quotient, remainder;
};
Sa1Run sa1_run_expected(int i) {
  Sa1Run r;
  r.x = (uint16_t)(0x1234 + 0x0F0F * i);
  const int32_t x = (int16_t)r.x;
  r.product = (uint32_t)(x * -253);
  int32_t rem = x % 7;
  if (rem < 0) rem += 7;
  r.remainder = (uint16_t)rem;
  r.quotient = (uint16_t)((x - rem) / 7);
  return r;
}

uint32_t ram32(uint32_t a) { return ram24(a) | (uint32_t)g_ram[a + 3] << 24; }

TEST_F(Board, Sa1ComputesAndRaisesTheMainCpusIrq) {
  testing::internal::CaptureStdout();
  load("coproc_sa1");
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(con, nullptr);
  ASSERT_EQ(con->cart->type, kCartSa1) << out;
  ASSERT_NE(con->cart->sa1, nullptr);
  EXPECT_EQ(out.find("[cart] sa1 board"), std::string::npos) << out;
  EXPECT_EQ(con->cart->sram_size, 8192u);
  frames(6);
  ASSERT_EQ(ram16(0x0000), 0x600D);
  ASSERT_GE(ram16(0x0014), 16);
  EXPECT_GE(ram16(0x0004), ram16(0x0014));  // one main IRQ per run (the last may be mid-run)
  EXPECT_LE(ram16(0x0004), ram16(0x0014) + 1);
  EXPECT_GE(ram16(0x0002), 5);  // frames go on
  for (int i = 0; i < 16; i++) {
    SCOPED_TRACE(i);
    Sa1Run r = sa1_run_expected(i);
    const uint32_t at = 0x0100 + 16 * i;
    EXPECT_EQ(ram16(at + 8), r.x);
    EXPECT_EQ(ram32(at), r.product);
    EXPECT_EQ(ram16(at + 4), r.quotient);
    EXPECT_EQ(ram16(at + 6), r.remainder);
    EXPECT_EQ(ram16(at + 10), i + 1);  // the SA-1's handler ran once per request
  }
  // A console reset holds the SA-1 in reset again with its registers cleared.
  Sa1State* chip = con->cart->sa1;
  EXPECT_GT(chip->instructions, 1000u);
  snes_reset(con, false);
  EXPECT_EQ(chip->r.ccnt_resb, 1);
  EXPECT_EQ(chip->clock, 0u);
  EXPECT_EQ(chip->r.bwpa, 15);
  EXPECT_EQ(chip->iram[0x10], 0);
}

TEST_F(Board, Sa1SavedAtFrameKContinuesLikeAStraightRun) {
  constexpr int K = 4;
  beam_set_runtime_part(&kPart);
  load("coproc_sa1");
  frames(K);
  std::vector<uint8_t> payload = save_payload();
  frames(K);
  std::vector<uint8_t> straight(g_ram, g_ram + kRamSize);
  Sa1State straight_chip = *con->cart->sa1;
  LleCpu straight_cpu = *con->cart->sa1->cpu;
  ASSERT_GT(ram16(0x0014), 100);

  frame_runtime_reset();
  beam_set_runtime_part(&kPart);
  runtime_set_game_info(generic_title_info());
  load("coproc_sa1");
  ASSERT_TRUE(load_payload(payload));
  frames(K);
  EXPECT_TRUE(std::vector<uint8_t>(g_ram, g_ram + kRamSize) == straight);
  const Sa1State& chip = *con->cart->sa1;
  EXPECT_EQ(chip.clock, straight_chip.clock);
  EXPECT_EQ(chip.instructions, straight_chip.instructions);
  EXPECT_EQ(chip.cpu->pc, straight_cpu.pc);
  EXPECT_EQ(chip.cpu->sp, straight_cpu.sp);
  EXPECT_EQ(std::memcmp(chip.iram, straight_chip.iram, sizeof chip.iram), 0);
  EXPECT_EQ(std::memcmp(&chip.r, &straight_chip.r, sizeof chip.r), 0);
  beam_set_runtime_part(nullptr);
}

// With the coverage capture on, every SA-1 instruction is a cost sample of processor 1, apart
// from the console CPU's own.
TEST_F(Board, Sa1InstructionsAreCostSamplesOfTheirOwnProcessor) {
  setenv("QUARTZLINE_TIER2_MANIFEST", (test_temp_dir("sa1_coverage") + "/run.json").c_str(), 1);
  env_cache_clear_for_tests();
  coverage_reset_for_tests();
  coverage_set_launch(0, -1, 1);
  load("coproc_sa1");
  frames(2);
  const Tier2Cost* table = coverage_cost_table();
  ASSERT_NE(table, nullptr);
  uint64_t sa1_instructions = 0, sa1_rows = 0;
  bool idle_loop_seen = false;
  for (uint32_t i = 0; i < kCostRows; i++) {
    if (!table[i].in_use || table[i].processor != 1) continue;
    sa1_rows++;
    sa1_instructions += table[i].instructions;
    EXPECT_EQ(table[i].target >> 16, 0u);  // the SA-1 program lives in bank 0
    if (table[i].emulation == 0 && table[i].variant == 2) idle_loop_seen = true;  // 8-bit A, 16-bit index
  }
  const uint64_t executed = con->cart->sa1->instructions;
  coverage_set_launch(0, -1, 0);
  coverage_reset_for_tests();
  unsetenv("QUARTZLINE_TIER2_MANIFEST");
  env_cache_clear_for_tests();
  EXPECT_GT(sa1_rows, 5u);
  EXPECT_TRUE(idle_loop_seen);
  EXPECT_EQ(sa1_instructions, executed);
}

// The S-DD1 cartridge: every pass sends its block through a decompressing DMA to VRAM word $0000
// and as plain ROM to word $2000; both must equal the plain bytes in the image.
struct Sdd1Board : Board {
  std::vector<uint8_t> plain() {
    std::vector<uint8_t> image = test_read_file(test_cart_path("coproc_sdd1"));
    return std::vector<uint8_t>(image.begin() + 0x10000, image.begin() + 0x10800);  // bank 2
  }
  std::vector<uint8_t> vram_bytes(uint32_t word, uint32_t n) {
    std::vector<uint8_t> v;
    for (uint32_t i = 0; i < n / 2; i++) {
      v.push_back((uint8_t)con->ppu->vram[(word + i) & 0x7FFF]);
      v.push_back((uint8_t)(con->ppu->vram[(word + i) & 0x7FFF] >> 8));
    }
    return v;
  }
};

TEST_F(Sdd1Board, DecompressingDmaFillsVramAsThePlainSourceWould) {
  testing::internal::CaptureStdout();
  load("coproc_sdd1");
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(con, nullptr);
  ASSERT_EQ(con->cart->type, kCartSdd1) << out;
  ASSERT_NE(con->cart->sdd1, nullptr);
  EXPECT_EQ(out.find("[cart] sdd1 board"), std::string::npos) << out;
  frames(2);
  ASSERT_EQ(ram16(0x0000), 0x600D);
  ASSERT_GE(ram16(0x0014), 2);
  EXPECT_EQ(g_ram[0x18], 0x00);  // the channel's $4801 bit cleared after the decompressing DMA
  EXPECT_EQ(g_ram[0x1A], 0x01);  // and stayed for the plain one
  const std::vector<uint8_t> want = plain();
  ASSERT_EQ(want.size(), 2048u);
  EXPECT_TRUE(vram_bytes(0x0000, 2048) == want);
  EXPECT_TRUE(vram_bytes(0x2000, 2048) == want);
  // The compressed form in bank 1 is not the plain data: the transfer did decompress.
  std::vector<uint8_t> image = test_read_file(test_cart_path("coproc_sdd1"));
  EXPECT_NE(std::vector<uint8_t>(image.begin() + 0x8000, image.begin() + 0x8800), want);
  // The CPU reads the board's registers and its ROM windows.
  snes_write(con, 0x004807, 0xFF);
  EXPECT_EQ(snes_read(con, 0x004807), 0x8F);
  snes_write(con, 0x004807, 0x03);
  EXPECT_EQ(snes_read(con, 0xC18000), image[0x18000 % image.size()]);
}

TEST_F(Sdd1Board, SavedAtFrameKContinuesLikeAStraightRun) {
  constexpr int K = 3;
  beam_set_runtime_part(&kPart);
  load("coproc_sdd1");
  frames(K);
  snes_write(con, 0x004806, 0x81);  // a bank register the save must carry
  std::vector<uint8_t> payload = save_payload();
  frames(K);
  std::vector<uint8_t> straight(g_ram, g_ram + kRamSize);
  std::vector<uint8_t> straight_vram = vram_bytes(0, 65536);

  frame_runtime_reset();
  beam_set_runtime_part(&kPart);
  runtime_set_game_info(generic_title_info());
  load("coproc_sdd1");
  ASSERT_TRUE(load_payload(payload));
  EXPECT_EQ(snes_read(con, 0x004806), 0x81);
  frames(K);
  EXPECT_TRUE(std::vector<uint8_t>(g_ram, g_ram + kRamSize) == straight);
  EXPECT_TRUE(vram_bytes(0, 65536) == straight_vram);
  beam_set_runtime_part(nullptr);
}

// The SuperFX cartridge's picture: colour ((x ^ y) >> 2) & 15 at (x, y) below 64, else 0 (the
// colours with a low nibble of 0 are transparent and leave RAM at 0).
uint8_t gsu_picture(int x, int y) { return x < 64 && y < 64 ? ((x ^ y) >> 2) & 15 : 0; }

struct GsuBoard : Board {
  // The console's 4-plane character rows: planes 0/1 in the first 16 bytes, 2/3 in the next 16.
  std::vector<uint16_t> expected_characters() {
    std::vector<uint16_t> words;
    for (int cx = 0; cx < 8; cx++)
      for (int cy = 0; cy < 16; cy++) {
        uint16_t low[8], high[8];
        for (int r = 0; r < 8; r++) {
          uint8_t p[4] = {};
          for (int b = 0; b < 8; b++) {
            const uint8_t colour = gsu_picture(cx * 8 + (7 - b), cy * 8 + r);
            for (int plane = 0; plane < 4; plane++) p[plane] |= (uint8_t)((colour >> plane & 1) << b);
          }
          low[r] = (uint16_t)(p[0] | p[1] << 8);
          high[r] = (uint16_t)(p[2] | p[3] << 8);
        }
        words.insert(words.end(), low, low + 8);
        words.insert(words.end(), high, high + 8);
      }
    return words;
  }
};

TEST_F(GsuBoard, GsuPlotsAPictureTheConsoleShows) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  load("coproc_gsu");
  std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  ASSERT_NE(con, nullptr);
  ASSERT_EQ(con->cart->type, kCartSuperFx) << out;
  ASSERT_NE(con->cart->gsu, nullptr);
  EXPECT_EQ(out.find("not modelled"), std::string::npos) << out;
  EXPECT_EQ(con->cart->sram_size, 65536u);
  frames(8);
  ASSERT_EQ(ram16(0x0000), 0x600D);
  ASSERT_GE(ram16(0x0014), 16);
  EXPECT_GE(ram16(0x0004), ram16(0x0014));  // one IRQ per run (the last may be mid-run)
  EXPECT_LE(ram16(0x0004), ram16(0x0014) + 1);
  for (int i = 0; i < 16; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ram16(0x0100 + 8 * i), gsu_picture(5, 9));  // RPIX
    EXPECT_EQ(ram16(0x0102 + 8 * i), i + 1);
    EXPECT_EQ(ram16(0x0104 + 8 * i), i + 1);
  }
  // The picture in VRAM, character 1 on.
  const std::vector<uint16_t> want = expected_characters();
  std::vector<uint16_t> got(con->ppu->vram + 0x1010, con->ppu->vram + 0x1010 + want.size());
  EXPECT_TRUE(got == want);
  EXPECT_EQ(con->ppu->vram[0x1000], 0);  // character 0 stays blank
  // On screen: one output colour per picture colour, and 16 different ones.
  bool consistent = false;
  for (int dy : {0, 1}) {
    std::map<uint8_t, uint32_t> shown;
    std::set<uint32_t> distinct;
    bool ok = true;
    for (int y = 0; y < 100 && ok; y++)
      for (int x = 0; x < 100 && ok; x++) {
        const uint8_t colour = gsu_picture(x, y + dy);
        const uint32_t pixel = pixels[y * 256 + x];
        auto [it, fresh] = shown.emplace(colour, pixel);
        if (fresh) distinct.insert(pixel);
        ok = it->second == pixel;
      }
    if (ok && distinct.size() == 16) consistent = true;
  }
  EXPECT_TRUE(consistent);
  // A console reset stops the GSU and clears its registers.
  snes_reset(con, false);
  EXPECT_EQ(con->cart->gsu->g.sfr, 0);
  EXPECT_EQ(con->cart->gsu->g.vcr, 4);
  EXPECT_EQ(con->cart->gsu->g.clock, 0u);
}

TEST_F(GsuBoard, SavedAtFrameKContinuesLikeAStraightRun) {
  constexpr int K = 3;
  beam_set_runtime_part(&kPart);
  load("coproc_gsu");
  frames(K);
  std::vector<uint8_t> payload = save_payload();
  const bool mid_run = con->cart->gsu->g.sfr & kGsuGO;
  EXPECT_TRUE(mid_run);  // the save catches the GSU in the middle of a picture
  frames(K);
  std::vector<uint8_t> straight(g_ram, g_ram + kRamSize);
  const GsuRegs straight_chip = con->cart->gsu->g;
  std::vector<uint8_t> straight_ram(con->cart->sram, con->cart->sram + con->cart->sram_size);
  ASSERT_GT(ram16(0x0014), 10);

  frame_runtime_reset();
  beam_set_runtime_part(&kPart);
  runtime_set_game_info(generic_title_info());
  load("coproc_gsu");
  ASSERT_TRUE(load_payload(payload));
  EXPECT_EQ((bool)(con->cart->gsu->g.sfr & kGsuGO), mid_run);
  frames(K);
  EXPECT_TRUE(std::vector<uint8_t>(g_ram, g_ram + kRamSize) == straight);
  EXPECT_EQ(std::memcmp(&con->cart->gsu->g, &straight_chip, sizeof straight_chip), 0);
  EXPECT_TRUE(std::vector<uint8_t>(con->cart->sram, con->cart->sram + con->cart->sram_size) == straight_ram);
  beam_set_runtime_part(nullptr);
}

}  // namespace
