// The video transfer queue's tile-block builders, the sound-command queue step against a real
// sound program, the direct sound-parameter sends and the DMA fill of video memory.
#include "console/audio/apu.h"
#include "console/devices/device_links.h"
#include "console/video/ppu.h"
#include "game/native/frame/kernel.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "routine_standin.h"
#include "runtime/bus.h"

namespace {

struct NativeQueuesTest : NativePortFixture {
  void SetUp() override {
    NativePortFixture::SetUp();
    native_routines_install();
    native_kernel_reset_for_tests();
    g_standin_calls.clear();
  }
  void TearDown() override {
    native_kernel_reset_for_tests();
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  void start() {
    boot();
    EngineMode = 1;
    NativeRegs.D = 0;
    NativeRegs.DB = 0x80;
    NativeRegs.S = 0x1FF0;
    native_sep(0x30);
    g_ram[0x10000] = 2;  // an empty queue: the write offset at $7F:0000 is 2
    g_ram[0x10001] = 0;
  }
  static uint16_t q16(uint32_t off) { return (uint16_t)(g_ram[0x10000 + off] | g_ram[0x10000 + off + 1] << 8); }
  static uint16_t r16(uint32_t a) { return (uint16_t)(g_ram[a] | g_ram[a + 1] << 8); }
  // Checks the records a block of rows x width tiles left from offset `at`, the tile bytes of
  // row i tile k being tile(i, k, 0/1); gives the offset after them.
  template <typename Tile>
  static uint16_t expect_block(uint16_t at, uint16_t vram, int width, int rows, Tile tile) {
    for (int i = 0; i < rows; i++) {
      SCOPED_TRACE(testing::Message() << "row " << i << " of " << width << "x" << rows);
      EXPECT_EQ(q16(at), (uint16_t)(vram + 0x20 * i));
      EXPECT_EQ(g_ram[0x10000 + at + 2], 0x80);
      EXPECT_EQ(g_ram[0x10000 + at + 3], 0x01);
      EXPECT_EQ(g_ram[0x10000 + at + 4], 0x18);
      EXPECT_EQ(q16(at + 5), at + 12);
      EXPECT_EQ(g_ram[0x10000 + at + 7], 0x7F);
      EXPECT_EQ(q16(at + 8), 2 * width);
      const uint16_t next = (uint16_t)(at + 12 + 2 * width);
      EXPECT_EQ(q16(at + 10), next);
      for (int k = 0; k < width; k++) {
        EXPECT_EQ(g_ram[0x10000 + at + 12 + 2 * k], tile(i, k, 0)) << k;
        EXPECT_EQ(g_ram[0x10000 + at + 13 + 2 * k], tile(i, k, 1)) << k;
      }
      at = next;
    }
    return at;
  }
};

uint8_t desc_tile(int width, int i, int k, int b) { return (uint8_t)(1 + 2 * (i * width + k) + b); }

}  // namespace

TEST_F(NativeQueuesTest, DescriptorBlocksOfEverySize) {
  start();
  NativeRegs.DB = 0x7E;  // the descriptor in WRAM through the data bank
  for (int w = 1; w <= 15; w++) {
    for (int h = 1; h <= 15; h++) {
      SCOPED_TRACE(testing::Message() << w << "x" << h);
      g_ram[0x10000] = 0x40;  // a queue already holding records up to $7F:0040
      g_ram[0x10001] = 0x00;
      g_ram[0x2000] = (uint8_t)(h << 4 | w);
      for (int j = 1; j <= 2 * w * h; j++) g_ram[0x2000 + j] = (uint8_t)j;
      g_ram[0x00] = 0xF0;  // the row step carries into the high byte
      g_ram[0x01] = 0x13;
      g_ram[0x02] = 0x00;
      g_ram[0x03] = 0x20;
      NativeRegs.X = 0x5A;
      NativeRegs.Y = 0xA5;
      native_push16(0x9000);
      native_80_B38B();
      const uint16_t end = expect_block(0x40, 0x13F0, w, h, [&](int i, int k, int b) { return desc_tile(w, i, k, b); });
      EXPECT_EQ(q16(0), end);
      EXPECT_EQ(end, 0x40 + h * (12 + 2 * w));
      EXPECT_EQ(r16(0x00), 0x13F0 + 0x20 * h);
      EXPECT_EQ(g_ram[0x04], 0);
      EXPECT_EQ(g_ram[0x05], w);
      EXPECT_EQ(g_ram[0x06], 0);
      EXPECT_EQ(r16(0x08), 2 * w);
      EXPECT_EQ(NativeRegs.X, 0x5A);
      EXPECT_EQ(NativeRegs.Y, 0xA5);
      EXPECT_EQ(NativeRegs.fm, 1);
      EXPECT_EQ(NativeRegs.fx, 1);
      EXPECT_EQ(NativeRegs.S, 0x1FF0);
    }
  }
}

TEST_F(NativeQueuesTest, PointerBlocksOfEverySizeAndTwoCallsChain) {
  // Tile words in ROM, read through the 24-bit pointer at DP $02-$04.
  std::vector<uint8_t> words(2 * 15 * 15);
  for (size_t j = 0; j < words.size(); j++) words[j] = (uint8_t)(0x80 ^ j);
  image.put(0x81C000, words);
  start();
  for (int w = 1; w <= 15; w++) {
    for (int h = 1; h <= 15; h++) {
      SCOPED_TRACE(testing::Message() << w << "x" << h);
      g_ram[0x10000] = 2;
      g_ram[0x10001] = 0;
      g_ram[0x00] = 0x00;
      g_ram[0x01] = 0x50;
      g_ram[0x02] = 0x00;
      g_ram[0x03] = 0xC0;
      g_ram[0x04] = 0x81;
      g_ram[0x10] = (uint8_t)w;
      g_ram[0x11] = (uint8_t)h;
      NativeRegs.X = 3;
      NativeRegs.Y = 4;
      native_push16(0x9000);
      native_80_B435();
      const uint16_t end = expect_block(2, 0x5000, w, h, [&](int i, int k, int b) { return words[2 * (i * w + k) + b]; });
      EXPECT_EQ(q16(0), end);
      EXPECT_EQ(r16(0x00), 0x5000 + 0x20 * h);
      EXPECT_EQ(g_ram[0x11], 0);
      EXPECT_EQ(g_ram[0x10], w);
      EXPECT_EQ(g_ram[0x02] | g_ram[0x03] << 8 | g_ram[0x04] << 16, 0x81C000);
      EXPECT_EQ(g_ram[0x06], 0);
      EXPECT_EQ(r16(0x08), 2 * w);
      EXPECT_EQ(NativeRegs.X, 3);
      EXPECT_EQ(NativeRegs.Y, 4);
      EXPECT_EQ(NativeRegs.S, 0x1FF0);
    }
  }

  // Two calls in one frame: the second block goes directly under the first (DP $00 was left one
  // row below it) and its first record is where the first call's last link points.
  g_ram[0x10000] = 2;
  g_ram[0x10001] = 0;
  g_ram[0x00] = 0x40;
  g_ram[0x01] = 0x18;
  g_ram[0x10] = 3;
  g_ram[0x11] = 2;
  native_push16(0x9000);
  native_80_B435();
  const uint16_t first_end = q16(0);
  EXPECT_EQ(q16(2 + 18 + 10), first_end);  // the last link of the first call
  g_ram[0x10] = 2;
  g_ram[0x11] = 1;
  native_push16(0x9000);
  native_80_B435();
  expect_block(first_end, 0x1880, 2, 1, [&](int, int k, int b) { return words[2 * k + b]; });
  EXPECT_EQ(q16(0), first_end + 12 + 4);
}

TEST_F(NativeQueuesTest, EntriesThroughTheirBridgesAndNatively) {
  // The fixed block's descriptor at $80:A63F: 2 rows of 4 tiles.
  std::vector<uint8_t> desc = {0x24};
  for (int j = 0; j < 16; j++) desc.push_back((uint8_t)(0x30 + j));
  image.put(0x80A63F, desc);
  image.put(0x80C100, {0x12, 0x01, 0x02, 0x03, 0x04});  // 1 row of 2 tiles
  start();
  struct Entry {
    uint32_t addr;
    int pull;  // 2: JSR, 3: JSL
    uint32_t (*bridge)(CpuState*);
    uint32_t (*native)();
  };
  const Entry entries[] = {{0x80B38B, 2, bridge_80_B38B, native_80_B38B},
                           {0x80B387, 3, bridge_80_B387, native_80_B387},
                           {0x80A62E, 2, bridge_80_A62E, native_80_A62E},
                           {0x80B435, 2, bridge_80_B435, native_80_B435}};
  auto state = [&] {
    memset(g_ram + 0x10000, 0, 0x200);
    g_ram[0x10000] = 2;
    for (int j = 0; j < 0x20; j++) g_ram[j] = 0;
    g_ram[0x00] = 0x00;
    g_ram[0x01] = 0x70;
    g_ram[0x02] = 0x00;
    g_ram[0x03] = 0xC1;
    g_ram[0x04] = 0x80;
    g_ram[0x10] = 2;
    g_ram[0x11] = 2;
    for (int j = 0; j < 4; j++) g_ram[0x1FF1 + j] = (uint8_t)(0x10 + j);
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(testing::Message() << std::hex << e.addr);
    state();
    EngineMode = 0;
    g_cpu = CpuState{};
    cpu_state_init(&g_cpu, g_ram);
    g_cpu.E = 0;
    g_cpu.M = g_cpu.Xf = 1;
    g_cpu.S = 0x1FF0;
    g_cpu.DB = 0x80;
    g_cpu.PB = 0x80;
    g_cpu.X = 0x21;
    g_cpu.Y = 0x43;
    EXPECT_EQ(e.bridge(&g_cpu), 0u);
    std::vector<uint8_t> bridged(g_ram, g_ram + 0x10200);
    EXPECT_EQ(g_cpu.S, 0x1FF0 + e.pull);
    EXPECT_EQ(g_cpu.X, 0x21);
    EXPECT_EQ(g_cpu.Y, 0x43);
    const uint16_t bridged_a = g_cpu.A;

    state();
    EngineMode = 1;
    NativeRegs.S = 0x1FF0;
    NativeRegs.X = 0x21;
    NativeRegs.Y = 0x43;
    NativeRegs.A = 0;
    NativeRegs.DB = 0x80;
    native_sep(0x30);
    e.native();
    EXPECT_EQ(NativeRegs.S, 0x1FF0 + e.pull);
    EXPECT_EQ(NativeRegs.A & 0xFF, bridged_a & 0xFF);
    EXPECT_TRUE(std::equal(bridged.begin(), bridged.begin() + 0x1FF0, g_ram));
    EXPECT_TRUE(std::equal(bridged.begin() + 0x10000, bridged.end(), g_ram + 0x10000));
    EXPECT_GT(q16(0), 2);
    if (e.addr == 0x80A62E) {
      // 4 by 2: two records of 12 + 8 bytes, the second one row lower.
      EXPECT_EQ(q16(0), 2 + 40);
      EXPECT_EQ(q16(2), 0x18D2);
      EXPECT_EQ(q16(22), 0x18F2);
      expect_block(2, 0x18D2, 4, 2, [&](int i, int k, int b) { return (uint8_t)(0x30 + 8 * i + 2 * k + b); });
    }
    if (e.addr == 0x80B387) {
      // The JSL entry runs the builder as a subroutine: its JSR pushed $B389.
      EXPECT_EQ(g_ram[0x1FEF] | g_ram[0x1FF0] << 8, 0xB389);
    }
  }
  // The long entry of the pointer builder, reached only from hand-written code.
  state();
  NativeRegs.S = 0x1FF0;
  native_80_B431();
  EXPECT_EQ(NativeRegs.S, 0x1FF3);
  EXPECT_EQ(g_ram[0x1FEF] | g_ram[0x1FF0] << 8, 0xB433);
  EXPECT_EQ(q16(0), 2 + 2 * (12 + 4));
}

TEST_F(NativeQueuesTest, EmptyBlocksAndAFullQueue) {
  start();
  NativeRegs.DB = 0x7E;
  const struct {
    uint8_t size;
  } sizes[] = {{0x00}, {0x05}, {0x50}};
  for (const auto& s : sizes) {
    g_ram[0x2000] = s.size;
    g_ram[0x00] = 0x00;
    g_ram[0x01] = 0x10;
    g_ram[0x02] = 0x00;
    g_ram[0x03] = 0x20;
    native_push16(0x9000);
    native_80_B38B();
    EXPECT_EQ(q16(0), 2) << std::hex << (int)s.size;
    EXPECT_EQ(NativeRegs.S, 0x1FF0);
  }
  for (const auto& [w, h] : {std::pair{0, 3}, std::pair{3, 0}}) {
    g_ram[0x10] = (uint8_t)w;
    g_ram[0x11] = (uint8_t)h;
    native_push16(0x9000);
    native_80_B435();
    EXPECT_EQ(q16(0), 2);
    EXPECT_EQ(g_ram[0x11], 0);
  }

  // A queue near the course buffer: the row that fits is kept, the ones that would reach
  // $7F:4000 are dropped with a line, and nothing past $7F:3FFF is written.
  g_ram[0x10000] = 0xD0;
  g_ram[0x10001] = 0x3F;  // $3FD0: room for one record of 12 + 30
  memset(g_ram + 0x14000, 0x77, 0x40);
  g_ram[0x2000] = 0x3F;  // 3 rows of 15
  native_push16(0x9000);
  testing::internal::CaptureStderr();
  native_80_B38B();
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(q16(0), 0x3FD0 + 42);
  EXPECT_EQ(native_tile_queue_dropped, 2u);
  EXPECT_NE(out.find("[native] tile-block queue full"), std::string::npos) << out;
  for (int j = 0; j < 0x40; j++) ASSERT_EQ(g_ram[0x14000 + j], 0x77) << j;
  EXPECT_EQ(r16(0x00), 0x1000 + 0x60);  // the rows still step down
  EXPECT_EQ(NativeRegs.S, 0x1FF0);
}

TEST_F(NativeQueuesTest, QueuedVramCopySetsUpThePointerBuilder) {
  start();
  *native_routine_slot(0x80B435) = routine_standin<0x80B435, 2>;
  native_queue_vram_copy(0x06C5, 0x87ED, 0x0218, 0x8747);
  ASSERT_EQ(g_standin_calls.size(), 1u);
  EXPECT_EQ(g_standin_calls[0].stacked[0] | g_standin_calls[0].stacked[1] << 8, 0x8747);
  EXPECT_EQ(r16(0x00), 0x06C5);
  EXPECT_EQ(g_ram[0x02] | g_ram[0x03] << 8 | g_ram[0x04] << 16, 0x8087ED);
  EXPECT_EQ(r16(0x10), 0x0218);
  EXPECT_EQ(NativeRegs.fm, 1);
  EXPECT_EQ(NativeRegs.S, 0x1FF0);
}

namespace {
std::vector<std::pair<uint16_t, uint8_t>> g_port_writes;
int record_port_write(uint16_t addr, uint8_t value) {
  g_port_writes.push_back({addr, value});
  return 0;
}
}  // namespace

TEST_F(NativeQueuesTest, SoundParameterSends) {
  start();
  const struct {
    uint32_t (*routine)();
    uint8_t before, after;
  } cases[] = {{native_81_C62B, 0x10, 0x14}, {native_81_C62B, 0xFE, 0x02}, {native_81_C636, 0x10, 0x18},
               {native_81_C643, 0x10, 0x08}, {native_81_C643, 0x04, 0xFC}, {native_81_C641, 0x33, 0x33}};
  bus_set_apu_write_filter(record_port_write);
  for (const auto& c : cases) {
    g_port_writes.clear();
    g_ram[0x198A] = c.before;
    NativeRegs.S = 0x1FF0;
    c.routine();
    EXPECT_EQ(g_ram[0x198A], c.after);
    EXPECT_EQ(NativeRegs.S, 0x1FF2);
    ASSERT_EQ(g_port_writes.size(), 1u);
    EXPECT_EQ(g_port_writes[0], (std::pair<uint16_t, uint8_t>{0x2142, c.after}));
  }
  bus_set_apu_write_filter(nullptr);
}

TEST_F(NativeQueuesTest, CommandQueuesWaitForTheSoundProgramsEcho) {
  // The sound program: port 0 answers 0 forever, ports 1 and 2 echo what the CPU writes.
  // $0300: MOV $F4,#$00; loop: MOV A,$F5; MOV $F5,A; MOV A,$F6; MOV $F6,A; BRA loop
  image.put(0x819000, {0x0D, 0x00, 0x00, 0x03, 0x8F, 0x00, 0xF4, 0xE4, 0xF5, 0xC4, 0xF5, 0xE4, 0xF6, 0xC4, 0xF6,
                       0x2F, 0xF6, 0x00, 0x00, 0x00, 0x03});
  start();
  native_spc_upload_from(0x819000);
  auto settle = [&] { devices_apu_run(con, 4000); };
  settle();
  for (int n = 0; n < 3; n++) {
    g_ram[0x69 + n] = 62;  // two slots before the ring's end
    g_ram[0x6D + n] = 0;
    for (int k = 0; k < 64; k++) g_ram[0x1400 + 64 * n + k] = 0;
  }
  // Port 0: two commands; port 1: three, wrapping the read index; port 2: a gap (a 0 slot).
  g_ram[0x1400 + 62] = 0x21;
  g_ram[0x1400 + 63] = 0x22;
  g_ram[0x1440 + 62] = 0x31;
  g_ram[0x1440 + 63] = 0x32;
  g_ram[0x1440 + 0] = 0x33;
  g_ram[0x1480 + 63] = 0x41;
  bus_set_apu_write_filter(record_port_write);
  g_port_writes.clear();
  for (int frame = 0; frame < 12; frame++) {
    for (uint8_t n = 0; n < 3; n++) native_apu_queue_step(n);
    settle();
  }
  bus_set_apu_write_filter(nullptr);
  std::vector<uint8_t> sent[3];
  for (const auto& [addr, v] : g_port_writes) sent[addr - 0x2140].push_back(v);
  // Port 0 sent its first command and waits for an echo that never comes.
  EXPECT_EQ(sent[0], (std::vector<uint8_t>{0x21}));
  EXPECT_EQ(g_ram[0x6D], 0x21);
  EXPECT_EQ(g_ram[0x69], 62);
  EXPECT_EQ(g_ram[0x1400 + 63], 0x22);
  // Port 1: each command, then 0 after its echo; the read index wrapped past 63.
  EXPECT_EQ(sent[1], (std::vector<uint8_t>{0x31, 0, 0x32, 0, 0x33, 0}));
  EXPECT_EQ(g_ram[0x6A], 1);
  EXPECT_EQ(g_ram[0x6E], 0);
  for (int k : {62, 63, 0}) EXPECT_EQ(g_ram[0x1440 + k], 0) << k;
  // Port 2: its 0 slot is not sent and the read index stays on it.
  EXPECT_EQ(sent[2], std::vector<uint8_t>{});
  EXPECT_EQ(g_ram[0x6B], 62);
  EXPECT_EQ(g_ram[0x1480 + 63], 0x41);
}

TEST_F(NativeQueuesTest, VramFillWithCountZeroCoversEveryWord) {
  start();
  for (uint32_t w = 0; w < 32768; w++) con->ppu->vram[w] = 0x1234;
  g_ram[0x0000] = 0x5A;  // the fill byte
  NativeRegs.D = 0x4300;
  native_vram_dma_fill(0x0000, true, 0);
  NativeRegs.D = 0;
  // 65,536 low bytes: every word of video memory twice over; the high bytes stay.
  for (uint32_t w = 0; w < 32768; w++) ASSERT_EQ(con->ppu->vram[w], 0x125A) << w;

  for (uint32_t w = 0; w < 32768; w++) con->ppu->vram[w] = 0;
  g_ram[0x0000] = 0xC3;
  NativeRegs.D = 0x4300;
  native_vram_dma_fill(0x1000, false, 0x10);
  NativeRegs.D = 0;
  EXPECT_EQ(con->ppu->vram[0x0FFF], 0);
  for (uint32_t w = 0x1000; w < 0x1010; w++) EXPECT_EQ(con->ppu->vram[w], 0x00C3) << w;
  EXPECT_EQ(con->ppu->vram[0x1010], 0);
}
