// The core's own rules that the instruction vectors do not reach: the step order with
// interrupts, WAI and STP, the word callbacks, cycle rules, the BRK report, reset, the state
// block, the shared arithmetic header and the disassembler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/state_stream.h"
#include "cpu/alu65816.h"
#include "cpu/decode.h"
#include "cpu/lle_cpu.h"

namespace {

struct Access {
  char kind;  // 'r', 'w', 'R' (word read offered), 'W' (word write offered)
  uint32_t lo, hi;
  int value;
};

struct Bus {
  std::vector<uint8_t> mem = std::vector<uint8_t>(1u << 24, 0);
  std::vector<Access> log;
  bool serve_words = false;
};

uint8_t bus_read(void* o, uint32_t a) {
  auto* b = static_cast<Bus*>(o);
  b->log.push_back({'r', a, a, b->mem[a]});
  return b->mem[a];
}
void bus_write(void* o, uint32_t a, uint8_t v) {
  auto* b = static_cast<Bus*>(o);
  b->log.push_back({'w', a, a, v});
  b->mem[a] = v;
}
bool bus_read16(void* o, uint32_t lo, uint32_t hi, uint16_t* out) {
  auto* b = static_cast<Bus*>(o);
  b->log.push_back({'R', lo, hi, 0});
  if (!b->serve_words) return false;
  *out = uint16_t(b->mem[lo] | (b->mem[hi] << 8));
  return true;
}
bool bus_write16(void* o, uint32_t lo, uint32_t hi, uint16_t v, int order) {
  auto* b = static_cast<Bus*>(o);
  b->log.push_back({'W', lo, hi, order});
  if (!b->serve_words) return false;
  b->mem[lo] = uint8_t(v);
  b->mem[hi] = uint8_t(v >> 8);
  return true;
}

class Core : public ::testing::Test {
 protected:
  void SetUp() override {
    cpu = lle_cpu_create(&bus, bus_read, bus_write);
    ASSERT_NE(cpu, nullptr);
    lle_cpu_set_brk_report(cpu, 0);
    // Distinct handlers for every vector, so a test sees which one was taken.
    const uint16_t vectors[][2] = {{0xFFE4, 0x9100}, {0xFFE6, 0x9200}, {0xFFEA, 0x9300}, {0xFFEE, 0x9400},
                                   {0xFFF4, 0x9500}, {0xFFFA, 0x9600}, {0xFFFC, 0x8000}, {0xFFFE, 0x9700}};
    for (auto& v : vectors) {
      bus.mem[v[0]] = uint8_t(v[1]);
      bus.mem[v[0] + 1u] = uint8_t(v[1] >> 8);
    }
  }
  void TearDown() override { lle_cpu_destroy(cpu); }

  // Places code at $00:8000 and resets into it; native mode with the given P unless emulation.
  void load(std::vector<uint8_t> code, bool native = true, uint8_t p = 0x30) {
    for (size_t k = 0; k < code.size(); k++) bus.mem[0x8000 + k] = code[k];
    lle_cpu_reset(cpu);
    if (native) {
      cpu->e = 0;
      lle_cpu_set_p(cpu, p);
      cpu->sp = 0x01FF;
    }
    bus.log.clear();
  }
  uint32_t pc24() const { return (uint32_t(cpu->pb) << 16) | cpu->pc; }

  Bus bus;
  LleCpu* cpu = nullptr;
};

TEST_F(Core, CreateAndResetFollowTheirContract) {
  EXPECT_EQ(cpu->read16, nullptr);
  EXPECT_EQ(cpu->write16, nullptr);
  EXPECT_EQ(cpu->owner, &bus);
  LleCpu* fresh = lle_cpu_create(&bus, bus_read, bus_write);
  EXPECT_EQ(fresh->brk_report, 1);
  EXPECT_EQ(fresh->a | fresh->x | fresh->y | fresh->sp | fresh->pc | fresh->e | fresh->i | fresh->cycles, 0);
  lle_cpu_destroy(fresh);

  cpu->a = cpu->x = cpu->y = cpu->dp = 0x1234;
  cpu->db = cpu->pb = 0x7E;
  cpu->nmi_wanted = cpu->irq_wanted = cpu->waiting = cpu->stopped = 1;
  cpu->brk_report = 0;
  bus.log.clear();
  lle_cpu_reset(cpu);
  ASSERT_EQ(bus.log.size(), 2u);  // the reset vector, two byte reads
  EXPECT_EQ(bus.log[0].lo, 0xFFFCu);
  EXPECT_EQ(bus.log[1].lo, 0xFFFDu);
  EXPECT_EQ(cpu->pc, 0x8000);
  EXPECT_EQ(cpu->sp, 0x0100);
  EXPECT_EQ(lle_cpu_get_p(cpu), 0x34);
  EXPECT_EQ(cpu->e, 1);
  EXPECT_EQ(cpu->a | cpu->x | cpu->y | cpu->dp | cpu->db | cpu->pb, 0);
  EXPECT_EQ(cpu->nmi_wanted | cpu->irq_wanted | cpu->waiting | cpu->stopped, 0);
  EXPECT_EQ(cpu->brk_report, 0);  // survives the reset
  lle_cpu_set_brk_report(nullptr, 1);  // ignored
}

// The 65816's interrupt frames: native mode pushes PB, PC and P (8 cycles) and takes the native
// vectors; emulation mode pushes PC and P with bit 4 clear (7 cycles) and takes $FFFA / $FFFE.
// RTI pulls what entry pushed: 7 cycles native, 6 in emulation mode.
TEST_F(Core, NmiWinsOverIrqAndEntryAndRtiUseTheModesOwnFrame) {
  struct Row {
    const char* name;
    bool emulation;
    uint32_t entry_cycles, nmi_handler, irq_handler, rti_cycles;
    int frame;
  };
  const Row rows[] = {
      {"native", false, 8, 0x9300, 0x9400, 7, 4},
      {"emulation", true, 7, 0x9600, 0x9700, 6, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    load({0xEA}, !r.emulation, 0x00);
    cpu->i = 0;
    cpu->d = 1;
    const uint16_t sp = cpu->sp;
    const uint8_t p = lle_cpu_get_p(cpu);
    const uint64_t steps = lle_total_steps(), total = lle_total_cycles();
    cpu->nmi_wanted = cpu->irq_wanted = 1;
    EXPECT_EQ(runOpcode(cpu), r.entry_cycles);
    EXPECT_EQ(cpu->cycles, r.entry_cycles);
    EXPECT_EQ(pc24(), r.nmi_handler);
    EXPECT_EQ(cpu->nmi_wanted, 0);
    EXPECT_EQ(cpu->irq_wanted, 1);  // still posted, I is now set
    EXPECT_EQ(cpu->i, 1);
    EXPECT_EQ(cpu->d, 0);
    EXPECT_EQ(lle_total_steps(), steps);  // entries are not instructions
    EXPECT_EQ(lle_total_cycles(), total);
    // Native: PB, PC high, PC low, P. Emulation: PC high, PC low, P (break bit clear), page 1.
    auto at = [&](int k) { return bus.mem[r.emulation ? (0x100 | ((sp - k) & 0xFF)) : uint16_t(sp - k)]; };
    int k = 0;
    if (!r.emulation) EXPECT_EQ(at(k++), 0x00);
    EXPECT_EQ(at(k++), 0x80);
    EXPECT_EQ(at(k++), 0x00);
    EXPECT_EQ(at(k++), r.emulation ? (p & ~0x10) : p);
    EXPECT_EQ(k, r.frame);
    EXPECT_EQ(cpu->sp, r.emulation ? (0x100 | ((sp - r.frame) & 0xFF)) : sp - r.frame);

    // The IRQ waits while I is set; the handler's RTI pulls the same frame and restores I = 0.
    bus.mem[r.nmi_handler] = 0x40;  // rti
    EXPECT_EQ(runOpcode(cpu), r.rti_cycles);
    EXPECT_EQ(pc24(), 0x8000u);
    EXPECT_EQ(cpu->sp, sp);
    EXPECT_EQ(cpu->i, 0);
    EXPECT_EQ(runOpcode(cpu), r.entry_cycles);  // now the IRQ
    EXPECT_EQ(pc24(), r.irq_handler);
    EXPECT_EQ(cpu->irq_wanted, 0);
  }
}

// RTI in emulation mode leaves PB alone and the byte above the frame unread; in native mode it
// takes PB from the frame.
TEST_F(Core, RtiPullsProgramBankOnlyInNativeMode) {
  for (bool emulation : {false, true}) {
    SCOPED_TRACE(emulation ? "emulation" : "native");
    load({0x40}, !emulation, 0x30);
    cpu->sp = 0x01F0;
    bus.mem[0x01F1] = 0x34;  // P: M, X set, Z (bit 1) and bit 2 set
    bus.mem[0x01F2] = 0x00;  // PC $8000
    bus.mem[0x01F3] = 0x80;
    bus.mem[0x01F4] = 0x7E;  // PB of a native frame
    EXPECT_EQ(runOpcode(cpu), emulation ? 6u : 7u);
    EXPECT_EQ(pc24(), emulation ? 0x008000u : 0x7E8000u);
    EXPECT_EQ(cpu->sp, emulation ? 0x01F3 : 0x01F4);
  }
}

TEST_F(Core, MaskedIrqStaysPostedAndInstructionsRun) {
  load({0xEA, 0xEA, 0x58, 0xEA}, true, 0x04);  // nop, nop, cli, nop
  cpu->irq_wanted = 1;
  EXPECT_EQ(runOpcode(cpu), 2u);
  EXPECT_EQ(runOpcode(cpu), 2u);
  EXPECT_EQ(runOpcode(cpu), 2u);  // cli
  EXPECT_EQ(cpu->irq_wanted, 1);
  EXPECT_EQ(runOpcode(cpu), 8u);
  EXPECT_EQ(pc24(), 0x9400u);
}

TEST_F(Core, WaitEndsOnAnyRequestAndTakesTheIrqOnlyWhenEnabled) {
  // I set: the request ends the wait, no interrupt, and the next instruction runs on that step.
  load({0xCB, 0xE8, 0xE8}, true, 0x34);  // wai, inx, inx
  EXPECT_EQ(runOpcode(cpu), 3u);
  EXPECT_EQ(cpu->waiting, 1);
  bus.log.clear();
  for (int k = 0; k < 3; k++) EXPECT_EQ(runOpcode(cpu), 1u);
  EXPECT_TRUE(bus.log.empty());
  cpu->irq_wanted = 1;
  EXPECT_EQ(runOpcode(cpu), 2u);
  EXPECT_EQ(cpu->waiting, 0);
  EXPECT_EQ(cpu->x, 1);
  EXPECT_EQ(pc24(), 0x8002u);
  EXPECT_EQ(cpu->irq_wanted, 1);

  // I clear: the IRQ is taken and returns after the WAI.
  load({0xCB, 0xE8}, true, 0x30);
  runOpcode(cpu);
  cpu->irq_wanted = 1;
  EXPECT_EQ(runOpcode(cpu), 8u);
  EXPECT_EQ(pc24(), 0x9400u);
  EXPECT_EQ(bus.mem[0x01FE], 0x80);
  EXPECT_EQ(bus.mem[0x01FD], 0x01);  // return address: the instruction after WAI

  // NMI ends a wait with I set and is taken.
  load({0xCB}, true, 0x34);
  runOpcode(cpu);
  cpu->nmi_wanted = 1;
  EXPECT_EQ(runOpcode(cpu), 8u);
  EXPECT_EQ(pc24(), 0x9300u);
}

TEST_F(Core, StoppedProcessorIdlesWithoutTouchingMemoryUntilReset) {
  load({0xDB, 0xEA}, true);
  const uint64_t steps = lle_total_steps();
  EXPECT_EQ(runOpcode(cpu), 3u);
  EXPECT_EQ(cpu->stopped, 1);
  bus.log.clear();
  cpu->nmi_wanted = cpu->irq_wanted = 1;
  for (int k = 0; k < 5; k++) EXPECT_EQ(runOpcode(cpu), 1u);
  EXPECT_TRUE(bus.log.empty());
  EXPECT_EQ(pc24(), 0x8001u);
  EXPECT_EQ(lle_total_steps(), steps + 1);
  lle_cpu_reset(cpu);
  EXPECT_EQ(cpu->stopped, 0);
  EXPECT_EQ(runOpcode(cpu), 3u);  // the STP again, from the reset vector
}

TEST_F(Core, BrkAndCopFramesAndVectors) {
  struct Row {
    const char* name;
    uint8_t opcode;
    bool emulation;
    uint32_t handler, cycles;
    int frame;  // bytes pushed
  };
  const Row rows[] = {
      {"brk native", 0x00, false, 0x9200, 8, 4},
      {"brk emulation", 0x00, true, 0x9700, 7, 3},
      {"cop native", 0x02, false, 0x9100, 8, 4},
      {"cop emulation", 0x02, true, 0x9500, 7, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    load({r.opcode, 0x55, 0xEA}, !r.emulation, 0x08);
    cpu->d = 1;
    const uint16_t sp = cpu->sp;
    // Stack bytes above S, in page 1 in emulation mode.
    auto above = [&](int k) { return bus.mem[r.emulation ? 0x100 | ((cpu->sp + k) & 0xFF) : cpu->sp + k]; };
    EXPECT_EQ(runOpcode(cpu), r.cycles);
    EXPECT_EQ(pc24(), r.handler);
    EXPECT_EQ(cpu->i, 1);
    EXPECT_EQ(cpu->d, 0);
    EXPECT_EQ(cpu->pb, 0);
    EXPECT_EQ(uint16_t(sp - cpu->sp) & 0xFF, r.frame);
    // The pushed P: bit 4 set in emulation mode (the core's X flag is 1 there).
    const uint8_t pushed = above(1);
    EXPECT_EQ(pushed & 0x08, 0x08);
    if (r.emulation) {
      EXPECT_EQ(pushed & 0x10, 0x10);
    }
    // The return address skips the signature byte.
    EXPECT_EQ(above(2), 0x02);
    EXPECT_EQ(above(3), 0x80);
  }
}

TEST_F(Core, BrkReportIsCappedAtEightPerProcess) {
  lle_cpu_set_brk_report(cpu, 1);
  ::testing::internal::CaptureStderr();
  for (int k = 0; k < 9; k++) {
    load({0x00, 0x00}, true);
    runOpcode(cpu);
  }
  const std::string out = ::testing::internal::GetCapturedStderr();
  size_t lines = 0;
  for (size_t pos = 0; (pos = out.find("[brk] architectural BRK at $00:8000 (m=1 x=1 e=0 sp=$01FF)", pos)) !=
                       std::string::npos;
       pos++)
    lines++;
  EXPECT_EQ(lines, 8u) << out;
  EXPECT_NE(out.find("-- vectoring; a guest that reaches BRK is off the rails\n"), std::string::npos);
}

TEST_F(Core, CycleRulesOfTheEdgeCases) {
  struct Row {
    const char* name;
    std::vector<uint8_t> code;
    uint8_t p;
    uint16_t x, dp;
    uint32_t cycles;
  };
  const Row rows[] = {
      {"lda abs,x no crossing", {0xBD, 0x10, 0x20}, 0x30, 0x05, 0, 4},
      {"lda abs,x crossing", {0xBD, 0xFF, 0x20}, 0x30, 0x05, 0, 5},
      {"lda abs,x 16-bit index", {0xBD, 0x10, 0x20}, 0x20, 0x05, 0, 5},
      {"sta abs,x no crossing", {0x9D, 0x10, 0x20}, 0x30, 0x05, 0, 5},
      {"sta abs,x crossing", {0x9D, 0xFF, 0x20}, 0x30, 0x05, 0, 5},
      {"lda # 16-bit", {0xA9, 0x34, 0x12}, 0x10, 0, 0, 3},
      {"inc dp 16-bit, D unaligned", {0xE6, 0x10}, 0x10, 0, 0x0101, 5 + 2 + 1},
      {"asl abs 8-bit", {0x0E, 0x00, 0x20}, 0x30, 0, 0, 6},
      {"pha 16-bit", {0x48}, 0x10, 0, 0, 4},
      {"plx 16-bit", {0xFA}, 0x20, 0, 0, 5},
      {"bne taken across a page", {0xD0, 0x7F}, 0x30, 0, 0, 3},
      {"bne not taken", {0xF0, 0x7F}, 0x30, 0, 0, 2},
      {"bra", {0x80, 0x7F}, 0x30, 0, 0, 3},
      {"brl", {0x82, 0x00, 0x10}, 0x30, 0, 0, 4},
      {"rti native", {0x40}, 0x30, 0, 0, 7},
      {"pei, D unaligned", {0xD4, 0x10}, 0x30, 0, 0x0001, 7},
      {"mvn one byte", {0x54, 0x7E, 0x7E}, 0x30, 0, 0, 7},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    load(r.code, true, r.p);
    cpu->x = r.x;
    cpu->dp = r.dp;
    EXPECT_EQ(runOpcode(cpu), r.cycles);
  }
  // Emulation mode: no page-crossing cycle for a taken branch either.
  load({0xD0, 0x7F}, false);
  EXPECT_EQ(runOpcode(cpu), 3u);
}

// The executor and the decoding data agree on every opcode at every width and mode: with zero
// memory, an operand byte of $10 and zero index registers no index crosses a page, so the only
// data-dependent cycle left is a taken branch.
TEST_F(Core, ExecutorCyclesAgreeWithTheDecodingDataForEveryOpcode) {
  for (int op = 0; op < 256; op++) {
    for (int combo = 0; combo < 12; combo++) {
      const bool emulation = combo >= 8;
      const int mf = emulation ? 1 : combo & 1, xf = emulation ? 1 : (combo >> 1) & 1;
      const uint16_t dp = (combo & 4) ? 0x0001 : 0x0000;
      SCOPED_TRACE(std::string(lle_op_info[op].mnemonic) + " op=" + std::to_string(op) + " m=" + std::to_string(mf) +
                   " x=" + std::to_string(xf) + " e=" + std::to_string(emulation) + " dp=" + std::to_string(dp));
      std::fill(bus.mem.begin(), bus.mem.begin() + 0x10000, 0);
      bus.mem[0xFFFC] = 0x00;
      bus.mem[0xFFFD] = 0x80;
      load({uint8_t(op), 0x10, 0x00, 0x00}, !emulation, uint8_t((mf << 5) | (xf << 4)));
      cpu->dp = dp;
      if (!emulation) cpu->sp = 0x1000;
      const uint32_t cycles = runOpcode(cpu);
      int predicted = lle_op_cycles(uint8_t(op), mf, xf, emulation, dp & 0xFF);
      const uint32_t fallthrough = 0x8000u + uint32_t(lle_op_length(uint8_t(op), mf, xf));
      if ((lle_op_info[op].rules & kLleCycBranch) && pc24() != fallthrough) predicted++;
      EXPECT_EQ(int(cycles), predicted);
    }
  }
}

// Instruction lengths from the 65816 data sheet, one opcode of each addressing mode, at both
// widths of M and X: only the accumulator and index immediates grow with a 16-bit register.
TEST(Decode, InstructionLengthsFollowTheAddressingModeAndTheWidths) {
  const struct {
    uint8_t op;
    int m8x8, m16, x16;  // length with M = X = 1, with M = 0, with X = 0
  } cases[] = {
      {0xEA, 1, 1, 1}, {0x0A, 1, 1, 1}, {0xA9, 2, 3, 2}, {0xA2, 2, 2, 3}, {0xA0, 2, 2, 3}, {0xC2, 2, 2, 2},
      {0x00, 2, 2, 2}, {0x42, 2, 2, 2}, {0xA5, 2, 2, 2}, {0xB5, 2, 2, 2}, {0xB6, 2, 2, 2}, {0xB2, 2, 2, 2},
      {0xA1, 2, 2, 2}, {0xB1, 2, 2, 2}, {0xA7, 2, 2, 2}, {0xB7, 2, 2, 2}, {0xA3, 2, 2, 2}, {0xB3, 2, 2, 2},
      {0xAD, 3, 3, 3}, {0xBD, 3, 3, 3}, {0xB9, 3, 3, 3}, {0x6C, 3, 3, 3}, {0x7C, 3, 3, 3}, {0xDC, 3, 3, 3},
      {0xAF, 4, 4, 4}, {0xBF, 4, 4, 4}, {0x22, 4, 4, 4}, {0xD0, 2, 2, 2}, {0x82, 3, 3, 3}, {0x62, 3, 3, 3},
      {0x54, 3, 3, 3}, {0x44, 3, 3, 3}, {0xF4, 3, 3, 3}, {0x20, 3, 3, 3}, {0x09, 2, 3, 2}, {0xE0, 2, 2, 3},
      {0x89, 2, 3, 2}, {0xE2, 2, 2, 2}, {0x02, 2, 2, 2}, {0xD4, 2, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(lle_op_info[c.op].mnemonic) + " op=" + std::to_string(c.op));
    EXPECT_EQ(lle_op_length(c.op, 1, 1), c.m8x8);
    EXPECT_EQ(lle_op_length(c.op, 0, 1), c.m16);
    EXPECT_EQ(lle_op_length(c.op, 1, 0), c.x16);
    EXPECT_EQ(lle_op_length(c.op, 0, 0), c.m16 + c.x16 - c.m8x8);
  }
}

TEST_F(Core, WordCallbacksAreOfferedBothAddressesAndFallBackToBytes) {
  cpu->read16 = bus_read16;
  cpu->write16 = bus_write16;
  // lda $ffff (16-bit, DB $7E): the high byte is in the next bank.
  load({0xAD, 0xFF, 0xFF}, true, 0x00);
  cpu->db = 0x7E;
  bus.mem[0x7EFFFF] = 0x34;
  bus.mem[0x7F0000] = 0x12;
  runOpcode(cpu);
  EXPECT_EQ(cpu->a, 0x1234);
  ASSERT_EQ(bus.log.size(), 6u);  // 3 program bytes, the word offer, two byte reads
  EXPECT_EQ(bus.log[3].kind, 'R');
  EXPECT_EQ(bus.log[3].lo, 0x7EFFFFu);
  EXPECT_EQ(bus.log[3].hi, 0x7F0000u);
  EXPECT_EQ(bus.log[4].lo, 0x7EFFFFu);
  EXPECT_EQ(bus.log[5].lo, 0x7F0000u);

  // Direct page: the word wraps inside bank 0; a served offer replaces the byte reads.
  bus.serve_words = true;
  load({0xA5, 0xFF}, true, 0x00);
  cpu->dp = 0xFF00;
  bus.mem[0x00FFFF] = 0x78;
  bus.mem[0x000000] = 0x56;
  runOpcode(cpu);
  EXPECT_EQ(cpu->a, 0x5678);
  ASSERT_EQ(bus.log.size(), 3u);
  EXPECT_EQ(bus.log[2].lo, 0xFFFFu);
  EXPECT_EQ(bus.log[2].hi, 0x0000u);

  // An immediate word is program bytes, never offered.
  load({0xA9, 0x34, 0x12}, true, 0x00);
  runOpcode(cpu);
  for (const Access& a : bus.log) EXPECT_EQ(a.kind, 'r');

  // Stores offer order 0 and fall back low byte first; read-modify-write order 1, high first.
  bus.serve_words = false;
  load({0x8D, 0x00, 0x20, 0xEE, 0x00, 0x20}, true, 0x00);  // sta $2000, inc $2000
  cpu->a = 0xBEEF;
  runOpcode(cpu);
  ASSERT_EQ(bus.log.size(), 6u);
  EXPECT_EQ(bus.log[3].kind, 'W');
  EXPECT_EQ(bus.log[3].value, 0);
  EXPECT_EQ(bus.log[4].lo, 0x2000u);
  EXPECT_EQ(bus.log[5].lo, 0x2001u);
  bus.log.clear();
  runOpcode(cpu);
  EXPECT_EQ(bus.mem[0x2000], 0xF0);
  ASSERT_EQ(bus.log.size(), 9u);  // 3 program bytes, word offer + 2 reads, word offer + 2 writes
  EXPECT_EQ(bus.log[6].kind, 'W');
  EXPECT_EQ(bus.log[6].value, 1);
  EXPECT_EQ(bus.log[7].lo, 0x2001u);
  EXPECT_EQ(bus.log[8].lo, 0x2000u);
}

TEST_F(Core, BlockMoveRepeatsUntilAWraps) {
  // A = 0 moves exactly one byte; with 8-bit index registers X and Y are cut to 8 bits.
  load({0x54, 0x7F, 0x7E, 0xEA}, true, 0x10);  // mvn $7e,$7f
  cpu->a = 0;
  cpu->x = 0xFF;
  cpu->y = 0x10;
  bus.mem[0x7E00FF] = 0xAB;
  bus.mem[0x7E0000] = 0xCD;
  EXPECT_EQ(runOpcode(cpu), 7u);
  EXPECT_EQ(bus.mem[0x7F0010], 0xAB);
  EXPECT_EQ(cpu->a, 0xFFFF);
  EXPECT_EQ(cpu->x, 0x00);
  EXPECT_EQ(cpu->y, 0x11);
  EXPECT_EQ(cpu->db, 0x7F);
  EXPECT_EQ(pc24(), 0x8003u);

  // MVP steps down and repeats while A was not 0.
  load({0x44, 0x7F, 0x7E}, true, 0x00);
  cpu->a = 2;
  cpu->x = 0x1002;
  cpu->y = 0x2002;
  for (int k = 0; k < 3; k++) bus.mem[0x7E1000 + k] = uint8_t(0x10 + k);
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(runOpcode(cpu), 7u);
    EXPECT_EQ(pc24(), k < 2 ? 0x8000u : 0x8003u);
  }
  EXPECT_EQ(bus.mem[0x7F2000], 0x10);
  EXPECT_EQ(bus.mem[0x7F2002], 0x12);
  EXPECT_EQ(cpu->x, 0x0FFF);
  EXPECT_EQ(cpu->a, 0xFFFF);
}

TEST_F(Core, StatusWritesKeepTheModeRules) {
  load({0xE2, 0x10, 0xC2, 0x30}, true, 0x00);  // sep #$10 ; rep #$30
  cpu->x = 0x1234;
  cpu->y = 0x5678;
  runOpcode(cpu);
  EXPECT_EQ(cpu->x, 0x34);
  EXPECT_EQ(cpu->y, 0x78);
  load({0xC2, 0x30, 0xFB}, false);  // rep #$30 in emulation mode; xce
  runOpcode(cpu);
  EXPECT_EQ(cpu->mf, 1);
  EXPECT_EQ(cpu->xf, 1);
  cpu->c = 0;
  runOpcode(cpu);  // to native: M and X stay 1
  EXPECT_EQ(cpu->e, 0);
  EXPECT_EQ(cpu->c, 1);
  EXPECT_EQ(cpu->mf, 1);
  EXPECT_EQ(cpu->xf, 1);
}

TEST_F(Core, StateBlockRoundTripsAndLoadsOnlyWhole) {
  cpu->a = 0x1122;
  cpu->x = 0x3344;
  cpu->y = 0x5566;
  cpu->sp = 0x1FF0;
  cpu->pc = 0x8123;
  cpu->dp = 0x0300;
  cpu->pb = 0x81;
  cpu->db = 0x7E;
  cpu->c = cpu->v = cpu->d = 1;
  cpu->mf = 1;
  cpu->irq_wanted = cpu->waiting = 1;
  cpu->brk_report = 0;

  StateStream count = state_stream_counter();
  lle_cpu_state(cpu, &count);
  EXPECT_EQ(count.position, uint64_t(kLleStateBytes));

  uint8_t buf[kLleStateBytes];
  StateStream w = state_stream_memory_writer(buf, sizeof buf);
  lle_cpu_state(cpu, &w);
  ASSERT_FALSE(w.failed);
  EXPECT_EQ(buf[0], 0x22);   // a, little-endian
  EXPECT_EQ(buf[9], 0x81);   // pc high
  EXPECT_EQ(buf[12], 0x81);  // pb
  EXPECT_EQ(buf[13], 0x7E);  // db
  EXPECT_EQ(buf[21], 1);     // mf
  EXPECT_EQ(buf[23], 1);     // irq_wanted
  EXPECT_EQ(buf[25], 1);     // waiting
  EXPECT_EQ(buf[27], 0);     // brk_report

  const LleCpu saved = *cpu;
  LleCpu* other = lle_cpu_create(&bus, bus_read, bus_write);
  StateStream r = state_stream_memory_reader(buf, sizeof buf);
  lle_cpu_state(other, &r);
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(memcmp(reinterpret_cast<const uint8_t*>(other) + offsetof(LleCpu, a),
                   reinterpret_cast<const uint8_t*>(&saved) + offsetof(LleCpu, a),
                   offsetof(LleCpu, cycles) - offsetof(LleCpu, a)),
            0);
  EXPECT_EQ(other->read8, bus_read);  // the callbacks are the owner's, not the state's

  // A short block fails the stream and changes nothing; a dry run changes nothing either.
  other->a = 0xAAAA;
  StateStream shortr = state_stream_memory_reader(buf, sizeof buf - 1);
  lle_cpu_state(other, &shortr);
  EXPECT_TRUE(shortr.failed);
  EXPECT_EQ(other->a, 0xAAAA);
  StateStream dry = state_stream_dry_reader(buf, sizeof buf);
  lle_cpu_state(other, &dry);
  EXPECT_FALSE(dry.failed);
  EXPECT_EQ(other->a, 0xAAAA);

  // A block that breaks the mode rules is brought back within them.
  buf[22] = 1;              // e
  buf[20] = 0;              // xf
  buf[7] = 0x1F;            // sp high
  buf[14] = 7;              // c, a non-zero flag byte
  StateStream fix = state_stream_memory_reader(buf, sizeof buf);
  lle_cpu_state(other, &fix);
  EXPECT_EQ(other->xf, 1);
  EXPECT_EQ(other->x, 0x44);
  EXPECT_EQ(other->sp, 0x01F0);
  EXPECT_EQ(other->c, 1);
  lle_cpu_destroy(other);
}

TEST(CpuAlu, DecimalAndBinaryResults) {
  struct Row {
    const char* name;
    bool sub, wide;
    uint32_t a, b, c, d;
    uint32_t r;
    AluFlags f;  // c, z, v, n
  };
  const Row rows[] = {
      {"adc16 dec $0999+$0001", false, true, 0x0999, 0x0001, 0, 1, 0x1000, {0, 0, 0, 0}},
      {"adc16 dec $9999+$0001", false, true, 0x9999, 0x0001, 0, 1, 0x0000, {1, 1, 0, 0}},
      {"adc8 dec $99+$01", false, false, 0x99, 0x01, 0, 1, 0x00, {1, 1, 0, 0}},
      {"adc8 dec $58+$46+c", false, false, 0x58, 0x46, 1, 1, 0x05, {1, 0, 1, 0}},  // V from $A5
      {"adc8 dec $79+$10 overflow", false, false, 0x79, 0x10, 0, 1, 0x89, {0, 0, 1, 1}},
      {"adc8 dec $50+$50", false, false, 0x50, 0x50, 0, 1, 0x00, {1, 1, 1, 0}},
      {"sbc8 dec $00-$01", true, false, 0x00, 0x01, 1, 1, 0x99, {0, 0, 0, 1}},
      {"sbc8 dec $10-$01", true, false, 0x10, 0x01, 1, 1, 0x09, {1, 0, 0, 0}},
      {"sbc16 dec $1000-$0001", true, true, 0x1000, 0x0001, 1, 1, 0x0999, {1, 0, 0, 0}},
      {"sbc16 dec $0000-$0001", true, true, 0x0000, 0x0001, 1, 1, 0x9999, {0, 0, 0, 1}},
      {"adc8 bin $7F+$01", false, false, 0x7F, 0x01, 0, 0, 0x80, {0, 0, 1, 1}},
      {"adc16 bin $FFFF+$0001", false, true, 0xFFFF, 0x0001, 0, 0, 0x0000, {1, 1, 0, 0}},
      {"sbc8 bin $80-$01", true, false, 0x80, 0x01, 1, 0, 0x7F, {1, 0, 1, 0}},
      {"sbc16 bin $0000-$0001", true, true, 0x0000, 0x0001, 1, 0, 0xFFFF, {0, 0, 0, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    AluFlags f{};
    uint32_t got;
    if (r.sub) got = r.wide ? alu_sbc16(r.a, r.b, r.c, r.d, &f) : alu_sbc8(r.a, r.b, r.c, r.d, &f);
    else got = r.wide ? alu_adc16(r.a, r.b, r.c, r.d, &f) : alu_adc8(r.a, r.b, r.c, r.d, &f);
    EXPECT_EQ(got, r.r);
    EXPECT_EQ(f.c, r.f.c);
    EXPECT_EQ(f.z, r.f.z);
    EXPECT_EQ(f.v, r.f.v);
    EXPECT_EQ(f.n, r.f.n);
  }
}

TEST(CpuAlu, DecimalAddsAgreeWithDigitArithmeticOverEveryValidPair) {
  // For valid BCD operands the result and carry are plain decimal addition and subtraction.
  for (int a = 0; a < 100; a++) {
    for (int b = 0; b < 100; b++) {
      for (int c = 0; c < 2; c++) {
        const uint32_t pa = uint32_t((a / 10) << 4 | (a % 10)), pb = uint32_t((b / 10) << 4 | (b % 10));
        AluFlags f{};
        const int sum = a + b + c;
        const uint8_t r = alu_adc8(pa, pb, uint32_t(c), 1, &f);
        ASSERT_EQ(r, ((sum % 100) / 10) << 4 | (sum % 10)) << a << "+" << b << "+" << c;
        ASSERT_EQ(f.c, sum >= 100);
        const int diff = a - b - (1 - c);
        const uint8_t d = alu_sbc8(pa, pb, uint32_t(c), 1, &f);
        const int m = (diff + 100) % 100;
        ASSERT_EQ(d, (m / 10) << 4 | (m % 10)) << a << "-" << b << " c=" << c;
        ASSERT_EQ(f.c, diff >= 0);
      }
    }
  }
}

TEST(CpuDecode, DisassemblerLines) {
  struct Row {
    std::vector<uint8_t> bytes;
    uint32_t pc;
    int mf, xf;
    const char* text;
    int len;
  };
  const Row rows[] = {
      {{0xD0, 0xFE}, 0x808000, 1, 1, "bne $808000", 2},
      {{0x80, 0x10}, 0x00FFF0, 1, 1, "bra $000002", 2},
      {{0x82, 0x00, 0x80}, 0x7E1000, 1, 1, "brl $7e9003", 3},
      {{0x62, 0xFD, 0xFF}, 0x008000, 1, 1, "per $008000", 3},
      {{0x54, 0x7F, 0x7E}, 0x008000, 1, 1, "mvn #$7e,#$7f", 3},
      {{0xA9, 0x34, 0x12}, 0x008000, 0, 1, "lda #$1234", 3},
      {{0xA9, 0x34, 0x12}, 0x008000, 1, 0, "lda #$34", 2},
      {{0xA2, 0x34, 0x12}, 0x008000, 1, 0, "ldx #$1234", 3},
      {{0x22, 0x56, 0x34, 0x12}, 0x008000, 1, 1, "jsl $123456", 4},
      {{0xDC, 0x00, 0x02}, 0x008000, 1, 1, "jml [$0200]", 3},
      {{0x42, 0x00}, 0x008000, 1, 1, "wdm $00", 2},
  };
  for (const Row& r : rows) {
    std::vector<uint8_t> b = r.bytes;
    b.resize(4, 0);
    char line[48];
    EXPECT_EQ(lle_disasm(line, sizeof line, r.pc, b.data(), r.mf, r.xf), r.len);
    EXPECT_STREQ(line, r.text);
  }
  // A tiny buffer is cut, never overrun.
  char tiny[4];
  const uint8_t lda[4] = {0xAD, 0x34, 0x12, 0};
  lle_disasm(tiny, sizeof tiny, 0, lda, 1, 1);
  EXPECT_STREQ(tiny, "lda");
}

}  // namespace
