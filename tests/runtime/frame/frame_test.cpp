// The frame driver over the frame test cartridge: the first frame from the reset vector, NMI
// once per later frame, the V-timer IRQ at its line, the frame's length, DMA and HDMA as the
// program sees them, pads through both read paths, and the frame entry's input rules.
#include "frame_fixture.h"
#include "support/synth_image.h"

namespace {

using FrameTest = FrameFixture;

TEST_F(FrameTest, FirstFrameStartsAtTheResetVectorWithoutNmi) {
  load("frame_irq");
  frame();
  EXPECT_EQ(ram16(0x0000), 0x600D);
  EXPECT_EQ(ram16(0x0010), 0);  // no NMI in the first frame
  uint32_t resume = 0, waiting = 0;
  beam_state_get(&resume, &waiting);
  EXPECT_NE(resume, 0u);
  EXPECT_EQ(waiting, 1u);  // at the main loop's WAI
  EXPECT_EQ(g_frame_counter, 1u);
  frames(9);
  EXPECT_EQ(ram16(0x0010), 9);  // one NMI in each later frame
  // The main loop wakes at each IRQ (from the first frame on) and after each NMI.
  EXPECT_EQ(ram16(0x001C), 1 + 9 + 9);
  // A console reset sends the next frame back to the reset vector, again without NMI.
  console_reset(1);
  EXPECT_EQ(g_frame_counter, 0u);
  frame();
  EXPECT_EQ(ram16(0x0010), 0);
  EXPECT_EQ(ram16(0x0000), 0x600D);
}

TEST_F(FrameTest, VTimerIrqComesOncePerFrameAtItsLine) {
  load("frame_irq");
  frames(6);
  // IRQs from the first frame on (enabled before line 100 of frame 1).
  EXPECT_EQ(ram16(0x0012), 6);
  EXPECT_EQ(ram16(0x0014), 100);
  EXPECT_EQ(con->irq_count, 6u);
}

TEST_F(FrameTest, AFrameIs357368MasterCycles) {
  load("frame_irq");
  frame();
  EXPECT_EQ(con->line, 225);
  EXPECT_EQ(con->position, 0);
  EXPECT_EQ(con->clock, 225u * 1364);
  for (int i = 0; i < 3; i++) {
    uint64_t before = con->clock;
    frame();
    EXPECT_EQ(con->clock - before, 357368u);
    EXPECT_EQ(con->line, 225);
    EXPECT_EQ(con->position, 0);
    EXPECT_GE(g_cpu.master_clock, con->clock);
  }
}

TEST_F(FrameTest, SetUpDmaAndHdmaReachVramAndWorkRam) {
  load("frame_irq");
  frames(3);
  EXPECT_EQ(con->ppu->vram[0x1000], 0x1111);
  EXPECT_EQ(con->ppu->vram[0x1003], 0x4444);
  // Line by line: two repeat lines, one byte held for three lines, one more line, then the end.
  const uint8_t expected[] = {0xA1, 0xA2, 0xB1, 0xC1};
  EXPECT_EQ(std::memcmp(g_ram + 0x2000, expected, sizeof expected), 0);
  EXPECT_EQ(g_ram[0x2004], 0);
}

TEST_F(FrameTest, PadsReachBothReadPaths) {
  load("frame_irq");
  // Pad 1: B, Start and A; pad 2: R.
  const uint32_t input = 0x001 | 0x008 | 0x100 | (0x800u << 12);
  frames(3, input);
  // The automatic read gives the bit-reversed word: B in bit 15, Start in 12, A in 7.
  EXPECT_EQ(ram16(0x0016), 0x8000 | 0x1000 | 0x0080);
  EXPECT_EQ(ram16(0x001A), 0x0010);
  // The serial reads give the buttons in order, first read in bit 0, then four zero bits.
  EXPECT_EQ(ram16(0x0018), 0x0109);
  // Up and Down together cancel, so do Left and Right.
  frames(2, 0x001 | 0x030 | 0x0C0);
  EXPECT_EQ(ram16(0x0018), 0x0001);
  EXPECT_EQ(con->pad_word[0], 0x001);
}

TEST_F(FrameTest, InputFilterCanSkipAFrame) {
  static GameInfo info;
  info = *generic_title_info();
  info.input_filter_fn = [](uint32_t* input) -> uint8_t {
    *input |= 0x001;
    return g_frame_counter < 2 ? 1 : 0;
  };
  runtime_set_game_info(&info);
  load("frame_irq");
  frames(4);
  EXPECT_EQ(g_frame_counter, 2u);  // the filter answered 0 from the third frame on
  EXPECT_EQ(con->pad_word[0], 0x001);
  runtime_set_game_info(generic_title_info());
}

TEST_F(FrameTest, MultitapSwitch) {
  setenv("SNES_MULTITAP", "port2", 1);
  env_cache_clear_for_tests();
  load("frame_irq");
  testing::internal::CaptureStderr();
  frame();
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv("SNES_MULTITAP");
  env_cache_clear_for_tests();
  EXPECT_FALSE(input_multitap_enabled(0));
  EXPECT_TRUE(input_multitap_enabled(1));
  EXPECT_EQ(input_seat_count(), 5);
  EXPECT_NE(err.find("quartzline: multitap port1=0 port2=1 (5 seats)"), std::string::npos) << err;
}

// WRIO is $FF from reset, so a multitap serves its first pair of seats until the program writes
// $4201; frame_irq never writes it. Input $ABC123: pad 1 $123 (B, Y, Down, A), pad 2 $ABC with
// Up and Down cancelled ($A8C). Pad 1's automatic read is the bit reversal of $123, $C480; its
// serial read gives $0123; with the tap on port 2, $421A is pad 2's reversal, $3150.
TEST_F(FrameTest, MultitapServesItsFirstSeatsFromReset) {
  struct Row {
    const char* setting;
    uint16_t joy1, serial1, joy2;
  };
  const Row rows[] = {
      {"port1", 0xC480, 0x0123, 0x0000},  // port 2 reads seat 4, which nothing feeds
      {"port2", 0xC480, 0x0123, 0x3150},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.setting);
    SetUp();  // a fresh runtime for each start
    setenv("SNES_MULTITAP", r.setting, 1);
    env_cache_clear_for_tests();
    load("frame_irq");
    testing::internal::CaptureStderr();
    frames(3, 0xABC123);
    testing::internal::GetCapturedStderr();
    unsetenv("SNES_MULTITAP");
    env_cache_clear_for_tests();
    EXPECT_EQ(input_rdio(), 0xC0);
    EXPECT_EQ(ram16(0x0016), r.joy1);
    EXPECT_EQ(ram16(0x0018), r.serial1);
    EXPECT_EQ(ram16(0x001A), r.joy2);
  }
  input_set_multitap(0, false);
  input_set_multitap(1, false);
}

TEST_F(FrameTest, SramKeptOrClearedByConsoleReset) {
  load("frame_irq");
  // The kit cartridge has no SRAM: give the test a small one through the cartridge record.
  ASSERT_EQ(con->cart->sram_size, 0u);
  uint8_t sram[16];
  con->cart->sram = sram;
  con->cart->sram_size = sizeof sram;
  std::memset(sram, 0x5A, sizeof sram);
  console_reset(1);
  EXPECT_EQ(sram[7], 0x5A);
  console_reset(0);
  EXPECT_EQ(sram[7], 0);
  con->cart->sram = nullptr;
  con->cart->sram_size = 0;
}

TEST(BeamRecord, PlausibleResumeAddresses) {
  struct Case {
    uint32_t resume, waiting;
    bool ok;
  } cases[] = {
      {0x000000, 0, true},  {0x7E2000, 0, true}, {0x018000, 1, true},  {0x001FFF, 0, true},
      {0x00FFF0, 0, false}, {0x80FFE0, 0, false}, {0x002100, 0, false}, {0x9F4300, 0, false},
      {0xC02100, 0, true},  {0x018000, 2, false}, {0x1000000, 0, false},
  };
  for (const Case& c : cases) {
    uint8_t r[16] = {'B', 'F', 'S', '1', 16, 0, 0, 0};
    for (int i = 0; i < 4; i++) {
      r[8 + i] = (uint8_t)(c.resume >> (8 * i));
      r[12 + i] = (uint8_t)(c.waiting >> (8 * i));
    }
    EXPECT_EQ(beam_record_ok(r), c.ok) << std::hex << c.resume << " " << c.waiting;
  }
  uint8_t r[16] = {'B', 'F', 'S', '1', 17, 0, 0, 0};
  EXPECT_FALSE(beam_record_ok(r));
  r[4] = 16;
  r[3] = '2';
  EXPECT_FALSE(beam_record_ok(r));
}

// An NMI handler that never returns and starts a 512 KiB DMA at every step (all eight channels,
// count 0) ends within about a frame of the frame's deadline, and the next frames run again.
TEST_F(FrameTest, InterruptHandlerThatNeverReturnsEndsNearTheDeadline) {
  SynthImage img = SynthImage::make(SynthImage::kLoRom, 0x8000);
  // Reset: native mode, NMI on, then wait.
  img.put(0x8000, {0x78, 0x18, 0xFB, 0xE2, 0x20, 0xA9, 0x80, 0x8D, 0x00, 0x42, 0x58, 0xCB, 0x80, 0xFD});
  // NMI: DMA on every channel, over and over.
  img.put(0x9000, {0xE2, 0x20, 0xA9, 0xFF, 0x8D, 0x0B, 0x42, 0x80, 0xF9});
  img.set_vector(0xFFEA, 0x9000);
  img.fix_checksum();
  con = SnesInit(img.bytes.data(), img.bytes.size());
  ASSERT_NE(con, nullptr);
  ppu_set_output(con->ppu, pixels.data(), 256 * 4, kPpuRenderWholeLine);
  for (int i = 0; i < 3; i++) {
    uint64_t before = g_cpu.master_clock;
    frame();
    // One frame, one frame of overrun, and at most one step's DMA beyond it.
    EXPECT_LT(g_cpu.master_clock - before, 4ull * kMasterCyclesPerFrame + 8ull * 0x10000 * 8);
  }
  EXPECT_EQ(g_frame_counter, 3u);
}

// While the program waits (WAI), the frame driver idles up to one cycle past the next timer IRQ
// point, not a whole line: an H-IRQ at dot 128 is taken while the beam is still near dot 128.
// The handler latches the counters ($2137) a few instructions in and keeps the lowest H seen.
TEST_F(FrameTest, IdleStepEndsAtTheNextTimerIrq) {
  SynthImage img = SynthImage::make(SynthImage::kLoRom, 0x8000);
  img.put(0x8000, {0x78, 0x18, 0xFB, 0xE2, 0x30,  // SEI; CLC; XCE; SEP #$30
                   0xA9, 0xFF, 0x8D, 0x10, 0x00,  // LDA #$FF; STA $0010 (lowest H so far)
                   0x8D, 0x11, 0x00,              // STA $0011
                   0xA9, 0x80, 0x8D, 0x07, 0x42,  // LDA #$80; STA $4207 (HTIME 128)
                   0x9C, 0x08, 0x42,              // STZ $4208
                   0xA9, 0x10, 0x8D, 0x00, 0x42,  // LDA #$10; STA $4200 (H-IRQ alone)
                   0x58,                          // CLI
                   0xCB, 0x80, 0xFD});            // loop: WAI; BRA loop
  img.put(0x9000, {0xAD, 0x11, 0x42,              // LDA $4211 (acknowledge)
                   0xAD, 0x37, 0x21,              // LDA $2137 (latch)
                   0xAD, 0x3C, 0x21,              // LDA $213C (H low)
                   0xAA,                          // TAX
                   0xAD, 0x3C, 0x21,              // LDA $213C (H high)
                   0x29, 0x01,                    // AND #$01
                   0xD0, 0x0C,                    // BNE done (H >= 256)
                   0xE4, 0x10,                    // CPX $10
                   0xB0, 0x02,                    // BCS keep
                   0x86, 0x10,                    // STX $10
                   0xE6, 0x12,                    // keep: INC $12
                   0x80, 0x02,                    // BRA done
                   0xEA, 0xEA,                    //
                   0x40});                        // done: RTI
  img.set_vector(0xFFEE, 0x9000);
  img.fix_checksum();
  con = SnesInit(img.bytes.data(), img.bytes.size());
  ASSERT_NE(con, nullptr);
  ppu_set_output(con->ppu, pixels.data(), 256 * 4, kPpuRenderWholeLine);
  frame();  // the first frame runs to line 225: one IRQ a line, fewer than 256
  EXPECT_GT(g_ram[0x12], 200);       // every line's IRQ was handled in full
  EXPECT_GE(g_ram[0x10], 128);       // never before the point
  EXPECT_LE(g_ram[0x10], 128 + 40);  // and a few instructions after it, not a line later
}

// The handler of a timer IRQ starts after the processor's own entry sequence. frame_irq_entry
// waits (WAI) for a V+H IRQ at HTIME 50, once in emulation mode (line 2) and once in native mode
// (line 4); the handler's first instructions are SEP #$20 and LDA $2137 (the counter latch).
// Worked in master cycles from the line's start:
//   the IRQ point is HTIME * 4 = 200; the waiting WAI ends when the line rises, one cycle past
//   the point: 201;
//   entry, emulation mode: 7 cycles = 3 pushes to the stack in low work RAM (8 each) + 2 vector
//   bytes at $00:FFFE (slow ROM, 8 each) + 2 internal (6 each) = 24 + 16 + 12 = 52;
//   entry, native mode: 8 cycles = 4 pushes + 2 vector bytes + 2 internal = 32 + 16 + 12 = 60;
//   SEP #$20 (bank 0 ROM): opcode 8 + operand 8 + 1 internal 6 = 22;
//   LDA $2137: opcode 8 + two address bytes 8 + 8, then the read of $2137, latched 2 cycles into
//   that access: 24 + 2 = 26.
//   Emulation: 201 + 52 + 22 + 26 = 301, dot 301 / 4 = 75. Native: 201 + 60 + 22 + 26 = 309, dot 77.
// (Without the entry both would read 201 + 22 + 26 = 249, dot 62.)
TEST_F(FrameTest, InterruptHandlerStartsAfterTheEntrySequence) {
  load("frame_irq_entry");
  frame();
  ASSERT_EQ(ram16(0x0000), 0x600D);
  ASSERT_EQ(g_ram[0x20], 8);  // two IRQs, four bytes each
  struct Case {
    const char* mode;
    uint32_t at;
    uint16_t dot, line;
  };
  for (const Case& c : {Case{"emulation", 0x10, 75, 2}, Case{"native", 0x14, 77, 4}}) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(ram16(c.at), c.dot);
    EXPECT_EQ(ram16(c.at + 2), c.line);
  }
}

}  // namespace
