// The instruction helpers against three independent sources: the documented results of the
// W65C816 (hand-computed cases), the ADC and SBC cases of the kept third-party 65816 vectors
// run in native mode, and the interpreter core over random operands. The one deliberate
// difference: 16-bit decimal ADC takes V from its final result.
#include "game/native/native_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <cctype>
#include <string>
#include <vector>

#include "game/native/wram_map.h"
#include "port/native/native_layer.h"
#include "cpu/lle_cpu.h"
#include "runtime/cpu_state.h"
#include "runtime/watchdog.h"
#include "support/test_paths.h"

namespace {

// Each test starts with the native layer reset, WRAM zeroed and the CPU state built over that
// WRAM. TearDown resets the layer again.
struct HelperTest : ::testing::Test {
  void SetUp() override {
    native_layer_reset_for_tests();
    std::memset(g_ram, 0, kRamSize);
    cpu_state_init(&g_cpu, g_ram);
  }
  void TearDown() override { native_layer_reset_for_tests(); }
};

struct AluCase {
  const char* what;
  int width;  // 8 or 16
  bool sbc;
  uint8_t d, c;
  uint16_t a, operand;
  // For 8-bit cases this is only the low byte. The check puts the 0xAB high byte back above it.
  uint16_t result;
  int c_out, z, n, v;  // -1: not checked
};

// The documented decimal and binary results the hand-written code relies on.
const AluCase kAluCases[] = {
    {"dec adc8 45+38", 8, false, 1, 0, 0x45, 0x38, 0x83, 0, 0, 1, 1},
    {"dec adc8 99+01", 8, false, 1, 0, 0x99, 0x01, 0x00, 1, 1, -1, 0},
    {"dec adc8 50+50", 8, false, 1, 0, 0x50, 0x50, 0x00, 1, 1, -1, 1},
    {"dec adc16 9999+0001", 16, false, 1, 0, 0x9999, 0x0001, 0x0000, 1, 1, -1, 0},
    {"dec adc16 5000+5000", 16, false, 1, 0, 0x5000, 0x5000, 0x0000, 1, -1, -1, 0},
    {"dec adc16 4999+4001", 16, false, 1, 0, 0x4999, 0x4001, 0x9000, 0, -1, 1, 1},
    {"bin adc8 7F+01", 8, false, 0, 0, 0x7F, 0x01, 0x80, 0, -1, 1, 1},
    {"dec sbc8 10-01", 8, true, 1, 1, 0x10, 0x01, 0x09, 1, -1, -1, -1},
    {"dec sbc8 00-01", 8, true, 1, 1, 0x00, 0x01, 0x99, 0, -1, 1, 0},
    {"dec sbc16 0000-0001", 16, true, 1, 1, 0x0000, 0x0001, 0x9999, 0, -1, 1, -1},
    {"dec sbc16 1000-0001 borrow", 16, true, 1, 0, 0x1000, 0x0001, 0x0998, 1, -1, -1, -1},
    {"bin sbc16 8000-0001", 16, true, 0, 1, 0x8000, 0x0001, 0x7FFF, 1, -1, -1, 1},
};

// Any width other than 8 takes the 16-bit helpers. The 8-bit forms get only the operand's low
// byte.
void run_alu(int width, bool sbc, uint16_t operand) {
  if (width == 8) {
    sbc ? native_sbc8((uint8_t)operand) : native_adc8((uint8_t)operand);
  } else {
    sbc ? native_sbc16(operand) : native_adc16(operand);
  }
}

}  // namespace

TEST_F(HelperTest, ArithmeticGivesTheDocumentedResults) {
  for (const AluCase& k : kAluCases) {
    SCOPED_TRACE(k.what);
    native_regs_reset();
    // A high byte the 8-bit forms must keep.
    NativeRegs.A = k.width == 8 ? (uint16_t)(0xAB00 | k.a) : k.a;
    NativeRegs.fd = k.d;
    NativeRegs.fc = k.c;
    // M is set for 8-bit cases only. The closing checks then confirm the helper changed neither M
    // nor D.
    NativeRegs.fm = k.width == 8;
    run_alu(k.width, k.sbc, k.operand);
    if (k.width == 8) {
      EXPECT_EQ(NativeRegs.A, 0xAB00 | k.result);
    } else {
      EXPECT_EQ(NativeRegs.A, k.result);
    }
    // Each expected flag is paired with the value the helper left, and a want of -1 skips that
    // flag. For example, "dec adc16 5000+5000" checks only C and V.
    const struct {
      int want;
      uint8_t got;
      const char* flag;
    } flags[] = {{k.c_out, NativeRegs.fc, "C"}, {k.z, NativeRegs.fz, "Z"}, {k.n, NativeRegs.fn, "N"}, {k.v, NativeRegs.fv, "V"}};
    for (const auto& f : flags) {
      if (f.want >= 0) {
        EXPECT_EQ(f.got, f.want) << f.flag;
      }
    }
    EXPECT_EQ(NativeRegs.fd, k.d);  // D, I, M, X untouched
    EXPECT_EQ(NativeRegs.fm, k.width == 8);
  }
}

TEST_F(HelperTest, FlagsStackAndWords) {
  // SEP #$30 clears the index high bytes; REP #$30 afterwards does not bring them back.
  NativeRegs.X = 0x1234;
  NativeRegs.Y = 0x00FF;
  NativeRegs.A = 0xBEEF;
  NativeRegs.fm = NativeRegs.fx = 0;
  // SEP #$30 sets M and X. With X set, X 0x1234 keeps only its low byte, 0x0034, and Y was already
  // 0x00FF. A still reads 0xBEEF, so M does not clear the accumulator's high byte.
  native_sep(0x30);
  EXPECT_EQ(NativeRegs.fm, 1);
  EXPECT_EQ(NativeRegs.fx, 1);
  EXPECT_EQ(NativeRegs.X, 0x0034);
  EXPECT_EQ(NativeRegs.Y, 0x00FF);
  native_rep(0x30);
  EXPECT_EQ(NativeRegs.fx, 0);
  EXPECT_EQ(NativeRegs.X, 0x0034);
  EXPECT_EQ(NativeRegs.A, 0xBEEF);
  // Setting P and packing it again must give back the same byte.
  native_set_p(0xC3);
  EXPECT_EQ(native_pack_p(), 0xC3);

  // push16 stores the high byte at S and the low byte at S-1, then lowers S by two. Here 0x1234
  // from S=0x01FF leaves S=0x01FD.
  NativeRegs.S = 0x01FF;
  native_push16(0x1234);
  EXPECT_EQ(g_ram[0x01FF], 0x12);
  EXPECT_EQ(g_ram[0x01FE], 0x34);
  EXPECT_EQ(NativeRegs.S, 0x01FD);
  EXPECT_EQ(native_rts(), 0x12u);  // the last byte pulled
  EXPECT_EQ(NativeRegs.S, 0x01FF);
  // S wraps modulo 16 bits, so 0x0000 minus two is 0xFFFE.
  NativeRegs.S = 0x0000;
  native_push16(0xABCD);
  EXPECT_EQ(g_ram[0x0000], 0xAB);  // the high byte at $00:0000, the low byte at $00:FFFF
  EXPECT_EQ(NativeRegs.S, 0xFFFE);

  // The three pushes build a long return address. native_rtl pulls all three, restoring S to
  // 0x1FF0, and 0x80 is the first byte pushed.
  NativeRegs.S = 0x1FF0;
  native_push8(0x80);
  native_push8(0x8B);
  native_push8(0x03);
  EXPECT_EQ(native_rtl(), 0x80u);
  EXPECT_EQ(NativeRegs.S, 0x1FF0);

  // A word at $7E:FFFF straddles g_ram offsets 0xFFFF and 0x10000. The read and write must carry
  // into the next WRAM bank: low 0x34 and high 0x12 read as 0x1234.
  g_ram[0xFFFF] = 0x34;
  g_ram[0x10000] = 0x12;
  EXPECT_EQ(native_read16(0x7EFFFF), 0x1234);
  native_write16(0x7EFFFF, 0xA55A);
  EXPECT_EQ(g_ram[0xFFFF], 0x5A);
  EXPECT_EQ(g_ram[0x10000], 0xA5);

  // The note records the jump's site and target and raises the pending flag.
  native_note_unresolved_jump(0x80B4F0, 0x1234);
  EXPECT_EQ(native_unresolved_site, 0x80B4F0u);
  EXPECT_EQ(native_unresolved_target, 0x1234u);
  EXPECT_EQ(native_unresolved_pending, 1);
}

TEST_F(HelperTest, ShortAndLongAddressesOfAVariableMeetInOneByte) {
  NativeRegs.DB = 0x80;
  // With DB $80, offset $0817 must reach the same WRAM byte as the long address wram::nmi_tick, in
  // both directions.
  native_write8((uint32_t)NativeRegs.DB << 16 | 0x0817, 0x5A);
  EXPECT_EQ(native_read8(wram::nmi_tick), 0x5A);
  native_write8(wram::nmi_tick, 0x11);
  EXPECT_EQ(g_ram[wram::offset(wram::nmi_tick)], 0x11);
  // The map's last variable sits at the top WRAM offset, 0x1FFFF.
  EXPECT_EQ(wram::offset(wram::broadcast_minute), 0x1FFFFu);
  EXPECT_EQ(wram::rider_wait_len, 8u);
}

namespace {

// One parsed vector holds A and P before and after, plus the operand. wide is taken from P's M bit
// (0x20) being clear.
struct VectorCase {
  std::string text;
  bool sbc = false;
  uint16_t a = 0, p = 0, operand = 0, a_out = 0, p_out = 0;
  bool wide = false;
};

// std::stoul throws on text that starts with no hex digit.
uint32_t hex(const std::string& s) { return (uint32_t)std::stoul(s, nullptr, 16); }

// The hex value after "NAME=" (a "$" before the digits is optional), or -1.
long reg_value(const std::string& line, const std::string& name) {
  // Every "NAME=" occurrence is tried in turn. One preceded by a letter or digit is the tail of a
  // longer name and is skipped. One with no hex digits after it is skipped too, and the search
  // goes on.
  for (size_t at = line.find(name + "="); at != std::string::npos; at = line.find(name + "=", at + 1)) {
    if (at > 0 && std::isalnum((unsigned char)line[at - 1])) continue;
    size_t p = at + name.size() + 1;
    if (p < line.size() && line[p] == '$') p++;
    size_t e = p;
    while (e < line.size() && std::isxdigit((unsigned char)line[e])) e++;
    if (e > p) return (long)hex(line.substr(p, e - p));
  }
  return -1;
}

// The bytes of the "($address)=$byte" entries of a line, in order.
std::vector<uint8_t> memory_bytes(const std::string& line) {
  std::vector<uint8_t> out;
  // Two characters after each ")=$" are read as one byte.
  for (size_t at = line.find(")=$"); at != std::string::npos; at = line.find(")=$", at + 1))
    out.push_back((uint8_t)hex(line.substr(at + 3, 2)));
  return out;
}

// The E = 0 ADC and SBC cases; the operand is the immediate, or the memory bytes the case checks
// afterwards (exactly the operand's bytes, low first).
std::vector<VectorCase> load_vectors() {
  std::vector<VectorCase> out;
  std::ifstream f(test_testdata_path("65816/cpu-vectors.txt"));
  std::string line, input, expect;
  // A case is a "Test " header whose text after ": " names the instruction, then an input line and
  // an expected line. A non-ADC/SBC header consumes only itself. A case cut short at the end stops
  // the loop.
  while (std::getline(f, line)) {
    if (line.rfind("Test ", 0) != 0) continue;
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string text = line.substr(colon + 2);
    const bool adc = text.rfind("adc ", 0) == 0, sbc = text.rfind("sbc ", 0) == 0;
    if (!adc && !sbc) continue;
    if (!std::getline(f, input) || !std::getline(f, expect)) break;
    // An absent E gives -1, so only cases stating E=0 are kept.
    if (reg_value(input, "E") != 0) continue;
    VectorCase c;
    c.text = line;
    c.sbc = sbc;
    c.a = (uint16_t)reg_value(input, "A");
    c.p = (uint16_t)reg_value(input, "P");
    c.a_out = (uint16_t)reg_value(expect, "A");
    c.p_out = (uint16_t)reg_value(expect, "P");
    c.wide = !(c.p & 0x20);
    const std::string operand_text = text.substr(4);
    // An immediate operand is read from after its first two characters, the "#" and the one that
    // follows.
    if (operand_text[0] == '#') {
      c.operand = (uint16_t)hex(operand_text.substr(2));
    } else {
      const std::vector<uint8_t> bytes = memory_bytes(expect);
      // A case is dropped unless the expected line lists exactly as many memory bytes as the
      // operand width.
      if (bytes.size() != (c.wide ? 2u : 1u)) continue;
      c.operand = (uint16_t)(bytes[0] | (c.wide ? bytes[1] << 8 : 0));
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace

TEST_F(HelperTest, AgreesWithTheKeptVectorsInNativeMode) {
  const std::vector<VectorCase> cases = load_vectors();
  // A file that does not open reads as no lines and gives zero cases, so this guard names the
  // path.
  ASSERT_GE(cases.size(), 100u) << "cannot read " << test_testdata_path("65816/cpu-vectors.txt");
  int decimal = 0;
  for (const VectorCase& c : cases) {
    SCOPED_TRACE(c.text);
    native_regs_reset();
    NativeRegs.A = c.a;
    native_set_p((uint8_t)c.p);
    run_alu(c.wide ? 16 : 8, c.sbc, c.operand);
    EXPECT_EQ(NativeRegs.A, c.a_out);
    uint8_t mask = 0xFF;
    // 0x08 is P's D bit. For 16-bit decimal ADC only V (0x40) is left out of the comparison.
    if (c.wide && !c.sbc && (c.p & 0x08)) mask = (uint8_t)~0x40;  // our own V rule
    EXPECT_EQ(native_pack_p() & mask, c.p_out & mask);
    // More than 20 decimal cases are required, so decimal mode is really exercised.
    decimal += (c.p & 0x08) != 0;
  }
  EXPECT_GT(decimal, 20);
}

namespace {

// Reads and writes mask addresses to 16 bits, so every bank the interpreter touches aliases these
// 64 KiB.
struct Flat {
  uint8_t mem[0x10000];
};
uint8_t flat_read(void* o, uint32_t a) { return static_cast<Flat*>(o)->mem[a & 0xFFFF]; }
void flat_write(void* o, uint32_t a, uint8_t v) { static_cast<Flat*>(o)->mem[a & 0xFFFF] = v; }

}  // namespace

TEST_F(HelperTest, AgreesWithTheInterpreterOnRandomOperands) {
  Flat* flat = new Flat{};
  LleCpu* cpu = lle_cpu_create(flat, flat_read, flat_write);
  ASSERT_NE(cpu, nullptr);
  // The fixed seed makes every run use the same operands.
  std::mt19937 rng(0x6502);
  int mismatches = 0;
  // The loop stops after ten mismatches to keep failure output short.
  for (int i = 0; i < 100000 && mismatches < 10; i++) {
    const uint32_t r = rng();
    // The low four bits of one random word choose SBC, M, C and D.
    const bool sbc = r & 1, m = r >> 1 & 1, c = r >> 2 & 1, d = r >> 3 & 1;
    const uint16_t a = (uint16_t)rng(), operand = (uint16_t)rng();
    // Opcodes 0x69 and 0xE9 are ADC and SBC immediate, with the operand's two bytes after them.
    // With M set, the interpreter takes only the first byte.
    flat->mem[0x8000] = sbc ? 0xE9 : 0x69;
    flat->mem[0x8001] = (uint8_t)operand;
    flat->mem[0x8002] = (uint8_t)(operand >> 8);
    cpu->e = 0;
    cpu->pb = 0;
    cpu->pc = 0x8000;
    cpu->a = a;
    cpu->mf = m;
    cpu->xf = 1;
    cpu->c = c;
    cpu->d = d;
    cpu->v = cpu->n = cpu->z = cpu->i = 0;
    runOpcode(cpu);

    native_regs_reset();
    NativeRegs.A = a;
    NativeRegs.fm = m;
    NativeRegs.fc = c;
    NativeRegs.fd = d;
    run_alu(m ? 8 : 16, sbc, operand);
    // This carries the same exception as the vectors: for 16-bit decimal ADC, V is not compared.
    const bool own_v = !m && !sbc && d;
    if (NativeRegs.A != cpu->a || NativeRegs.fc != cpu->c || NativeRegs.fz != cpu->z || NativeRegs.fn != cpu->n ||
        (!own_v && NativeRegs.fv != cpu->v)) {
      ADD_FAILURE() << (sbc ? "sbc" : "adc") << " m=" << m << " c=" << c << " d=" << d << " a=" << std::hex << a
                    << " op=" << operand << " -> " << NativeRegs.A << " vs " << cpu->a;
      mismatches++;
    }
  }
  // The CPU is destroyed before the memory it reads through.
  lle_cpu_destroy(cpu);
  delete flat;
}
