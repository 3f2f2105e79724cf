// The DSP-1 on its own: firmware images and files, the port handshake, the ALU and its flags,
// jumps, calls and returns, the status register, the clock conversion, and its state chunk.
// Firmware is assembled here from instruction fields; expected values are worked by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/state_stream.h"
#include "console/coprocessors/dsp1.h"
#include "support/dsp1_builder.h"
#include "support/test_paths.h"

namespace {

using namespace dsp1b;

struct Chip {
  Dsp1State* d = dsp1_create();
  ~Chip() { dsp1_free(d); }
  void load(const std::vector<uint32_t>& program, const std::vector<uint16_t>& data = {}) {
    std::vector<uint8_t> img = image(program, data);
    dsp1_load_image(d, img.data());
  }
  void steps(int n) {
    for (int i = 0; i < n; i++) dsp1_step(d);
  }
};

TEST(Dsp1Image, ByteOrderFromTheFirstWord) {
  struct Case {
    uint8_t b0, b1, b2;
    int big;
  } cases[] = {
      {0x97, 0xC0, 0x00, 1},  // the signature read big-endian
      {0x00, 0xC0, 0x97, 0},  // the signature read little-endian
      {0x01, 0x00, 0xC0, 0},  // a load-immediate word read little-endian
      {0xC0, 0x00, 0x01, 1},  // a load-immediate word read big-endian
      {0x12, 0x34, 0x00, 0},  // neither: little-endian
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> img(8192, 0);
    img[0] = c.b0;
    img[1] = c.b1;
    img[2] = c.b2;
    img[3] = 0xAA, img[4] = 0xBB, img[5] = 0x0C;  // program word 1
    img[6144] = 0x12, img[6145] = 0x34;            // data word 0
    Chip chip;
    EXPECT_EQ(dsp1_load_image(chip.d, img.data()), c.big);
    EXPECT_EQ(chip.d->program[1], c.big ? 0xAABB0Cu : 0x0CBBAAu);
    EXPECT_EQ(chip.d->data_rom[0], c.big ? 0x1234 : 0x3412);
    EXPECT_EQ(chip.d->firmware_present, 1u);
  }
  // One program in both orders decodes to the same words.
  std::vector<uint32_t> prog = {ld(0x1234, kToA), mov(kA, kToB), jp(kJmp, 0)};
  std::vector<uint8_t> le = image(prog, {0xBEEF}, false), be = image(prog, {0xBEEF}, true);
  Chip a, b;
  EXPECT_EQ(dsp1_load_image(a.d, le.data()), 0);
  EXPECT_EQ(dsp1_load_image(b.d, be.data()), 1);
  EXPECT_EQ(std::memcmp(a.d->program, b.d->program, sizeof a.d->program), 0);
  EXPECT_EQ(b.d->data_rom[0], 0xBEEF);
}

TEST(Dsp1Image, FilesOfTheWrongSizeAreRefused) {
  std::string dir = test_temp_dir("dsp1_files");
  struct Case {
    size_t size;
    const char* shown;  // null: accepted
  } cases[] = {{8191, "8191"}, {8193, "8193"}, {20000, "8193"}, {0, "0"}, {8192, nullptr}};
  for (const Case& c : cases) {
    std::string path = dir + "/fw" + std::to_string(c.size) + ".rom";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> bytes(c.size, 0);
    if (c.size) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    Chip chip;
    testing::internal::CaptureStdout();
    int ok = dsp1_load_file(chip.d, path.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    if (c.shown) {
      EXPECT_EQ(ok, 0);
      EXPECT_EQ(out, "[dsp1] " + path + " is " + c.shown + " bytes, expected 8192 - ignoring\n");
      EXPECT_EQ(chip.d->firmware_present, 0u);
    } else {
      EXPECT_EQ(ok, 1);
      EXPECT_EQ(out, "[dsp1] loaded " + path + " (little-endian firmware byte order)\n");
    }
  }
  Chip chip;
  testing::internal::CaptureStdout();
  EXPECT_EQ(dsp1_load_file(chip.d, (dir + "/absent.rom").c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // a file that does not open is passed over
}

TEST(Dsp1Ports, HandshakeInSixteenAndEightBitModes) {
  Chip chip;
  chip.load({mov(kDRSetRqm, kToNone), jp(kIfRqm, 1), mov(kDR, kToA), ld(0x0400, kToSR), mov(kDRSetRqm, kToNone),
             jp(kIfRqm, 5), mov(kDR, kToB), ld(0xABCD, kToDR), jp(kJmp, 8)});
  Dsp1State* d = chip.d;
  chip.steps(1);
  EXPECT_EQ(dsp1_read(d, 1), 0x80);  // RQM, 16-bit mode, DRS clear
  dsp1_write(d, 0, 0x34);
  EXPECT_EQ(dsp1_read(d, 1), 0x90);  // DRS after the first byte
  dsp1_write(d, 0, 0x12);
  EXPECT_EQ(dsp1_read(d, 1), 0x00);  // RQM clear after the second
  dsp1_write(d, 1, 0xFF);            // the status port ignores writes
  chip.steps(2);                     // loop falls through, A = DR
  EXPECT_EQ(d->a, 0x1234);
  chip.steps(2);                     // 8-bit mode, RQM up
  EXPECT_EQ(dsp1_read(d, 1), 0x84);  // RQM and DRC
  dsp1_write(d, 0, 0x56);
  EXPECT_EQ(dsp1_read(d, 1), 0x04);
  chip.steps(2);
  EXPECT_EQ(d->b, 0x1256);  // only the low byte changes
  chip.steps(1);            // DR = $ABCD, RQM up
  EXPECT_EQ(dsp1_read(d, 0), 0xCD);
  EXPECT_EQ(dsp1_read(d, 1), 0x04);  // 8-bit read: RQM clear at once
  d->sr[kDsp1DRC] = 0;
  d->sr[kDsp1RQM] = 1;
  EXPECT_EQ(dsp1_read(d, 0), 0xCD);
  EXPECT_EQ(dsp1_read(d, 1), 0x90);
  EXPECT_EQ(dsp1_read(d, 0), 0xAB);
  EXPECT_EQ(dsp1_read(d, 1), 0x00);
}

TEST(Dsp1Core, AluResultsAndFlags) {
  enum { OR = 1, AND, XOR, SUB, ADD, SBB, ADC, DEC, INC, CMP, SHR1, SHL1, SHL2, SHL4, XCHG };
  struct Case {
    unsigned alu;
    uint16_t q, p;
    uint8_t carry_other, old_ov1, old_s1;
    uint16_t result;
    uint8_t ov0, ov1, z, c, s0, s1;
  } cases[] = {
      {ADD, 0x7FFF, 0x0001, 0, 0, 0, 0x8000, 1, 1, 0, 0, 1, 1},
      {ADD, 0xFFFF, 0x0001, 0, 0, 0, 0x0000, 0, 0, 1, 1, 0, 0},
      {SUB, 0x8000, 0x0001, 0, 0, 0, 0x7FFF, 1, 1, 0, 0, 0, 0},
      {SUB, 0x0000, 0x0001, 0, 0, 0, 0xFFFF, 0, 0, 0, 1, 1, 1},
      // A second overflow while OV1 is held: OV1 stays only when it left in S1's direction.
      {ADD, 0x7FFF, 0x0001, 0, 1, 1, 0x8000, 1, 1, 0, 0, 1, 1},
      {ADD, 0x7FFF, 0x0001, 0, 1, 0, 0x8000, 1, 0, 0, 0, 1, 0},
      // OV1 held, no new overflow: kept, and S1 unchanged.
      {ADD, 0x0001, 0x0001, 0, 1, 1, 0x0002, 0, 1, 0, 0, 0, 1},
      {ADC, 0x0001, 0x0001, 1, 0, 0, 0x0003, 0, 0, 0, 0, 0, 0},
      {ADC, 0xFFFF, 0x0000, 1, 0, 0, 0x0000, 0, 0, 1, 1, 0, 0},
      {SBB, 0x0005, 0x0002, 1, 0, 0, 0x0002, 0, 0, 0, 0, 0, 0},
      {SBB, 0x0000, 0x0000, 1, 0, 0, 0xFFFF, 0, 0, 0, 1, 1, 1},
      {INC, 0x7FFF, 0x5555, 0, 0, 0, 0x8000, 1, 1, 0, 0, 1, 1},
      {DEC, 0x0000, 0x5555, 0, 0, 0, 0xFFFF, 0, 0, 0, 1, 1, 1},
      {DEC, 0x8000, 0x5555, 0, 0, 0, 0x7FFF, 1, 1, 0, 0, 0, 0},
      {SHR1, 0x8001, 0, 0, 1, 0, 0xC000, 0, 0, 0, 1, 1, 0},
      {SHR1, 0x0002, 0, 0, 0, 1, 0x0001, 0, 0, 0, 0, 0, 0},
      {SHL1, 0x8000, 0, 1, 0, 0, 0x0001, 0, 0, 0, 1, 0, 0},
      {SHL1, 0x4000, 0, 0, 0, 0, 0x8000, 0, 0, 0, 0, 1, 1},
      {SHL2, 0x0001, 0, 0, 0, 0, 0x0007, 0, 0, 0, 0, 0, 0},
      {SHL4, 0x1001, 0, 0, 0, 0, 0x001F, 0, 0, 0, 0, 0, 0},
      {XCHG, 0x1234, 0, 0, 0, 0, 0x3412, 0, 0, 0, 0, 0, 0},
      {CMP, 0x00FF, 0, 0, 0, 0, 0xFF00, 0, 0, 0, 0, 1, 1},
      {OR, 0x0F00, 0x00F0, 0, 1, 1, 0x0FF0, 0, 0, 0, 0, 0, 1},
      {AND, 0x0F00, 0x00F0, 0, 0, 0, 0x0000, 0, 0, 1, 0, 0, 0},
      {XOR, 0xFFFF, 0x00FF, 0, 0, 1, 0xFF00, 0, 0, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "alu " << c.alu << " q " << c.q << " p " << c.p);
    for (unsigned acc : {0u, 1u}) {
      Chip chip;
      // Q in the chosen accumulator, P through TR as the moved value.
      chip.load({ld(c.q, acc ? kToB : kToA), ld(c.p, kToTR), op({1, c.alu, acc, 0, 0, 0, kTR, kToNone})});
      chip.steps(2);
      Dsp1Flags& f = acc ? chip.d->fb : chip.d->fa;
      (acc ? chip.d->fa : chip.d->fb).c = c.carry_other;
      f.ov1 = c.old_ov1;
      f.s1 = c.old_s1;
      f.c = 1 - c.carry_other;  // the accumulator's own carry must not be the one used
      chip.steps(1);
      EXPECT_EQ(acc ? chip.d->b : chip.d->a, c.result);
      EXPECT_EQ(f.ov0, c.ov0);
      EXPECT_EQ(f.ov1, c.ov1);
      EXPECT_EQ(f.z, c.z);
      EXPECT_EQ(f.c, c.c);
      EXPECT_EQ(f.s0, c.s0);
      EXPECT_EQ(f.s1, c.s1);
    }
  }
}

TEST(Dsp1Core, OperandsMovesAndPointers) {
  Chip chip;
  chip.load({ld(0x0013, kToDP), ld(0x0100, kToRP), ld(0x0700, kToK), ld(0x2000, kToL),
             // A = RAM[DP] + 0 ... the M operand: $0700 x $2000 = $E00000, M = $1C0
             op({2, 5, 0, 1, 0, 1, kROM, kToRAM}),
             // P = N into B; DP low nibble - 1, high nibble XOR 3; RP decrement skipped (dst RP)
             op({3, 5, 1, 2, 3, 1, kA, kToRP}),
             op({0, 0, 0, 3, 0, 0, kRAM, kToTR})},
            std::vector<uint16_t>(0x101, 0x4444));
  chip.steps(5);
  Dsp1State* d = chip.d;
  EXPECT_EQ(d->a, 0x01C0);
  EXPECT_EQ(d->ram[0x13], 0x4444);  // the moved value: data ROM[RP]
  EXPECT_EQ(d->dp, 0x14);           // low nibble + 1
  EXPECT_EQ(d->rp, 0x0FF);
  chip.steps(1);
  EXPECT_EQ(d->b, (uint16_t)(0xE00000 << 1 & 0xFFFF));  // N = (K x L) << 1
  EXPECT_EQ(d->rp, 0x01C0);                            // the moved A, no decrement
  EXPECT_EQ(d->dp, 0x23);                              // 0x14 -> 0x13 -> high nibble 1 XOR 3
  chip.steps(1);
  EXPECT_EQ(d->dp, 0x20);  // low nibble cleared
}

TEST(Dsp1Core, JumpConditions) {
  struct Case {
    unsigned code;
    void (*set)(Dsp1State*);
    bool taken;
  } cases[] = {
      {0x080, [](Dsp1State*) {}, true},
      {0x082, [](Dsp1State* d) { d->fa.c = 1; }, true},
      {0x082, [](Dsp1State*) {}, false},
      {0x086, [](Dsp1State* d) { d->fb.c = 1; }, true},
      {0x086, [](Dsp1State* d) { d->fa.c = 1; }, false},
      {0x08A, [](Dsp1State* d) { d->fa.z = 1; }, true},
      {0x08C, [](Dsp1State* d) { d->fb.z = 1; }, false},
      {0x092, [](Dsp1State* d) { d->fa.ov0 = 1; }, true},
      {0x09E, [](Dsp1State* d) { d->fb.ov1 = 1; }, true},
      {0x0A2, [](Dsp1State* d) { d->fa.s0 = 1; }, true},
      {0x0AE, [](Dsp1State* d) { d->fb.s1 = 1; }, true},
      {0x0AC, [](Dsp1State* d) { d->fb.s1 = 1; }, false},
      {0x0B0, [](Dsp1State* d) { d->dp = 0x30; }, true},
      {0x0B1, [](Dsp1State* d) { d->dp = 0x30; }, false},
      {0x0B2, [](Dsp1State* d) { d->dp = 0x3F; }, true},
      {0x0B3, [](Dsp1State* d) { d->dp = 0x3F; }, false},
      {0x0B4, [](Dsp1State*) {}, true},
      {0x0BA, [](Dsp1State*) {}, false},
      {0x0BC, [](Dsp1State*) {}, true},
      {0x0BE, [](Dsp1State* d) { d->sr[kDsp1RQM] = 1; }, true},
      {0x101, [](Dsp1State*) {}, true},
      {0x081, [](Dsp1State*) {}, false},  // not a code: nothing happens
      {0x0C0, [](Dsp1State*) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << std::hex << c.code);
    Chip chip;
    chip.load({jp(c.code, 0x123)});
    c.set(chip.d);
    chip.steps(1);
    EXPECT_EQ(chip.d->pc, c.taken ? 0x123 : 1);
  }
  Chip chip;
  chip.load({ld(0x0456, kToSO), jp(kJmpSO, 0x123)});
  chip.steps(2);
  EXPECT_EQ(chip.d->pc, 0x456);  // the target field is ignored
}

TEST(Dsp1Core, CallsAndReturnsOnTheSixteenEntryStack) {
  Chip chip;
  std::vector<uint32_t> prog(0x40, mov(0, kToNone));
  prog[0] = jp(kCall, 0x10);
  prog[1] = jp(kJmp, 1);
  prog[0x10] = jp(kCall, 0x20);
  prog[0x11] = rt({0, 9, 0, 0, 0, 0, 0, 0});  // INC A, then return
  prog[0x20] = rt({});
  chip.load(prog);
  Dsp1State* d = chip.d;
  chip.steps(2);
  EXPECT_EQ(d->pc, 0x20);
  EXPECT_EQ(d->sp, 2);
  EXPECT_EQ(d->stack[0], 1);
  EXPECT_EQ(d->stack[1], 0x11);
  chip.steps(1);
  EXPECT_EQ(d->pc, 0x11);
  chip.steps(1);
  EXPECT_EQ(d->pc, 1);
  EXPECT_EQ(d->a, 1);
  EXPECT_EQ(d->sp, 0);
  // Seventeen nested calls wrap the stack: the first return address is overwritten.
  std::vector<uint32_t> deep(0x40, mov(0, kToNone));
  for (int i = 0; i < 17; i++) deep[i] = jp(kCall, i + 1);
  deep[17] = rt({});
  Chip wrap;
  wrap.load(deep);
  wrap.steps(17);
  EXPECT_EQ(wrap.d->sp, 1);
  EXPECT_EQ(wrap.d->stack[0], 17);
  wrap.steps(1);
  EXPECT_EQ(wrap.d->pc, 17);
}

TEST(Dsp1Core, MovesIntoTheStatusRegisterLeaveRqmAndDrs) {
  Chip chip;
  chip.load({ld(0xFFFF, kToSR), mov(kSR, kToA), ld(0x0000, kToSR), mov(kSR, kToB)});
  Dsp1State* d = chip.d;
  d->sr[kDsp1RQM] = 1;
  d->sr[kDsp1DRS] = 1;
  chip.steps(2);
  // All writable bits set; DRS is hidden while DRC is set.
  EXPECT_EQ(d->a, 0x8000 | 0x6F83);
  EXPECT_EQ(d->sr[kDsp1RQM], 1);
  EXPECT_EQ(d->sr[kDsp1DRS], 1);
  chip.steps(2);
  EXPECT_EQ(d->b, 0x8000 | 0x1000);  // RQM and DRS still set
}

TEST(Dsp1Clock, OneSecondOfMasterCyclesRunsExactlyTheChipsRate) {
  Chip chip;
  chip.load({jp(kJmp, 0)});
  Dsp1State* d = chip.d;
  dsp1_run(d, 21477272);
  EXPECT_EQ(d->instructions, 7600000u);
  EXPECT_EQ(d->remainder, 0u);
  EXPECT_EQ(d->budget, 0);
  // 7,600,000 / 21,477,272 of an instruction per master cycle: the third cycle completes one.
  dsp1_run(d, 21477273);
  dsp1_run(d, 21477274);
  EXPECT_EQ(d->instructions, 7600000u);
  EXPECT_EQ(d->remainder, 15200000u);
  dsp1_run(d, 21477275);
  EXPECT_EQ(d->instructions, 7600001u);
  EXPECT_EQ(d->remainder, 22800000u - 21477272u);
  // A clock that goes backwards is adopted and runs nothing.
  dsp1_run(d, 100);
  EXPECT_EQ(d->instructions, 7600001u);
  EXPECT_EQ(d->clock, 100u);
  // A reset clears the clock, the budget and the remainder, and keeps the firmware and RAM.
  d->ram[5] = 0x1234;
  dsp1_reset(d);
  EXPECT_EQ(d->clock, 0u);
  EXPECT_EQ(d->remainder, 0u);
  EXPECT_EQ(d->ram[5], 0x1234);
  EXPECT_EQ(d->firmware_present, 1u);
}

TEST(Dsp1Clock, MissingFirmwareIsReportedOnce) {
  Chip chip;
  testing::internal::CaptureStdout();
  dsp1_run(chip.d, 1000);
  dsp1_run(chip.d, 2000);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "[dsp1] firmware missing; DSP-1 will not execute. Set QUARTZLINE_DSP1_ROM or place dsp1b.rom/dsp1.rom "
            "nearby.\n");
  EXPECT_EQ(chip.d->missing_count, 2u);
  EXPECT_EQ(chip.d->instructions, 0u);
  EXPECT_EQ(chip.d->budget, 0);
}

TEST(Dsp1State, ChunkRoundTripsAndRefusesDamagedFields) {
  Chip chip;
  chip.load({ld(0x1234, kToA), ld(0x0042, kToDP), mov(kA, kToRAM), jp(kCall, 0x20)});
  chip.steps(4);
  chip.d->remainder = 12345;
  chip.d->clock = 0x0102030405060708ull;
  uint8_t buf[kDsp1StateSize + 1] = {};
  StateStream w = state_stream_memory_writer(buf, sizeof buf);
  dsp1_state(chip.d, &w);
  EXPECT_EQ(w.position, kDsp1StateSize);
  // Field by field, little-endian: RAM first, then the stack, PC.
  EXPECT_EQ(buf[0x42 * 2], 0x34);
  EXPECT_EQ(buf[0x42 * 2 + 1], 0x12);
  EXPECT_EQ(buf[512], 0x04);       // stack[0]: the return address
  EXPECT_EQ(buf[512 + 32], 0x20);  // PC
  EXPECT_EQ(buf[512 + 76 + 12 + 8], 12345 & 0xFF);  // remainder after the flags and budget
  uint8_t clock[8];
  StateStream cw = state_stream_memory_writer(clock, 8);
  dsp1_state_clock(chip.d, &cw);
  EXPECT_EQ(clock[0], 0x08);
  EXPECT_EQ(clock[7], 0x01);

  Chip other;
  StateStream r = state_stream_memory_reader(buf, kDsp1StateSize);
  dsp1_state(other.d, &r);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(other.d->pc, 0x20);
  EXPECT_EQ(other.d->a, 0x1234);
  EXPECT_EQ(other.d->ram[0x42], 0x1234);
  EXPECT_EQ(other.d->remainder, 12345u);

  struct Damage {
    size_t offset;
    uint8_t value;
  } damage[] = {{512 + 33, 0x08}, {512 + 38, 16}, {512 + 62, 2}, {512 + 76 + 12 + 7, 0x80}, {512 + 76 + 12 + 11, 0x02}};
  for (const Damage& dmg : damage) {
    SCOPED_TRACE(dmg.offset);
    uint8_t bad[kDsp1StateSize];
    std::memcpy(bad, buf, sizeof bad);
    bad[dmg.offset] = dmg.value;
    Chip target;
    target.d->a = 0x5555;
    StateStream br = state_stream_memory_reader(bad, sizeof bad);
    dsp1_state(target.d, &br);
    EXPECT_TRUE(br.failed);
    EXPECT_EQ(target.d->a, 0x5555);  // nothing applied
  }
}

}  // namespace
