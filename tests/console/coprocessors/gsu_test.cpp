// The GSU on its own: its register window, the instruction families in their ALT forms with the
// FROM/TO/WITH selection, branches and delay slots, the RAM and ROM buffers, plotting at every
// depth and screen height, the code cache's costs, the catch-up and the stored form. Expected
// values are worked by hand from the processor's published instruction meanings and the
// console's bit-plane character layout.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "common/state_stream.h"
#include "console/coprocessors/gsu.h"

namespace {

struct RegValue {
  int reg;
  uint16_t value;
};

// A 128 KiB image and 64 KiB of RAM; programs start at $00:8000 (image offset 0).
struct Chip {
  std::vector<uint8_t> rom = std::vector<uint8_t>(0x20000, 0x01);
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
  GsuState* s = nullptr;
  Chip() { s = gsu_create(rom.data(), (uint32_t)rom.size(), ram.data(), (uint32_t)ram.size()); }
  ~Chip() { gsu_destroy(s); }
  void code(const std::vector<uint8_t>& bytes, uint32_t offset = 0) {
    std::memcpy(rom.data() + offset, bytes.data(), bytes.size());
  }
  void w(uint16_t addr, uint8_t v) { gsu_write_register(s, addr, v); }
  uint8_t r(uint16_t addr) { return gsu_read_register(s, addr); }
  void start(uint16_t pc = 0x8000) {
    w(0x301E, (uint8_t)pc);
    w(0x301F, (uint8_t)(pc >> 8));
  }
  // Runs until STOP, then long enough for the buffers to land.
  void run_to_stop() {
    for (int i = 0; i < 1000 && (s->g.sfr & kGsuGO); i++) gsu_run(s, s->g.clock + 10000);
    ASSERT_FALSE(s->g.sfr & kGsuGO) << "the program did not stop";
    gsu_run(s, s->g.clock + 100);
  }
  uint16_t reg(int n) const { return s->g.r[n].value; }
};

constexpr uint16_t kFlags = kGsuZ | kGsuCY | kGsuS | kGsuOV;

struct InstructionCase {
  const char* name;
  std::vector<RegValue> before;
  uint16_t flags_before;
  std::vector<uint8_t> code;  // STOP, NOP follow
  std::vector<RegValue> after;
  uint16_t flags_after;  // Z, CY, S and OV after the instruction
};

TEST(Gsu, InstructionFamiliesInTheirAltForms) {
  const uint16_t Z = kGsuZ, C = kGsuCY, S = kGsuS, V = kGsuOV;
  const InstructionCase cases[] = {
      {"ADD R2", {{0, 0x7FFF}, {2, 1}}, 0, {0x52}, {{0, 0x8000}}, S | V},
      {"FROM R1 TO R3 ADD R2", {{1, 0xFFFF}, {2, 1}}, 0, {0xB1, 0x13, 0x52}, {{3, 0}, {1, 0xFFFF}}, Z | C},
      {"ADC R2", {{0, 5}, {2, 6}}, C, {0x3D, 0x52}, {{0, 12}}, 0},
      {"ADD #15", {{0, 0x10}}, 0, {0x3E, 0x5F}, {{0, 0x1F}}, 0},
      {"ADC #1", {{0, 0xFFFF}}, C, {0x3F, 0x51}, {{0, 1}}, C},
      {"SUB R1 borrows", {{0, 5}, {1, 7}}, 0, {0x61}, {{0, 0xFFFE}}, S},
      {"SUB R1 overflows", {{0, 0x8000}, {1, 1}}, 0, {0x61}, {{0, 0x7FFF}}, C | V},
      {"SBC R1", {{0, 5}, {1, 2}}, 0, {0x3D, 0x61}, {{0, 2}}, C},
      {"SUB #3", {{0, 2}}, 0, {0x3E, 0x63}, {{0, 0xFFFF}}, S},
      {"CMP R1 keeps R0", {{0, 5}, {1, 5}}, 0, {0x3F, 0x61}, {{0, 5}}, Z | C},
      {"AND R1", {{0, 0xF0F0}, {1, 0x0FF0}}, 0, {0x71}, {{0, 0x00F0}}, 0},
      {"BIC R1", {{0, 0xF0F0}, {1, 0x00F0}}, 0, {0x3D, 0x71}, {{0, 0xF000}}, S},
      {"AND #12", {{0, 0x00FF}}, 0, {0x3E, 0x7C}, {{0, 0x000C}}, 0},
      {"BIC #3", {{0, 0x000F}}, 0, {0x3F, 0x73}, {{0, 0x000C}}, 0},
      {"OR R1", {{0, 0x0100}, {1, 1}}, 0, {0xC1}, {{0, 0x0101}}, 0},
      {"XOR R1", {{0, 0xFFFF}, {1, 0xFFFF}}, 0, {0x3D, 0xC1}, {{0, 0}}, Z},
      {"OR #8", {{0, 0}}, 0, {0x3E, 0xC8}, {{0, 8}}, 0},
      {"XOR #5", {{0, 0x8005}}, 0, {0x3F, 0xC5}, {{0, 0x8000}}, S},
      {"FROM ALT1 TO XOR: the prefix keeps the selection", {{1, 0xFF00}, {2, 0x0FF0}}, 0, {0xB1, 0x3D, 0x12, 0xC2},
       {{2, 0xF0F0}, {0, 0}}, S},
      {"NOT", {{0, 0x00FF}}, 0, {0x4F}, {{0, 0xFF00}}, S},
      {"MULT R1 signed", {{0, 0x00FE}, {1, 3}}, 0, {0x81}, {{0, 0xFFFA}}, S},
      {"UMULT R1", {{0, 0x00FE}, {1, 3}}, 0, {0x3D, 0x81}, {{0, 0x02FA}}, 0},
      {"MULT #7", {{0, 0x00FF}}, 0, {0x3E, 0x87}, {{0, 0xFFF9}}, S},
      {"UMULT #7", {{0, 0x12FF}}, 0, {0x3F, 0x87}, {{0, 0x06F9}}, 0},
      {"FMULT", {{0, 0x4000}, {6, 0x4000}}, 0, {0x9F}, {{0, 0x1000}}, 0},
      {"FMULT negative", {{0, 0x8000}, {6, 2}}, 0, {0x9F}, {{0, 0xFFFF}}, S},
      {"FMULT carry from bit 15", {{0, 0x0180}, {6, 0x0100}}, 0, {0x9F}, {{0, 0x0001}}, C},
      {"LMULT", {{0, 0x1234}, {6, 0x0100}}, 0, {0x3D, 0x9F}, {{0, 0x0012}, {4, 0x3400}}, 0},
      {"LSR", {{0, 0x8001}}, 0, {0x03}, {{0, 0x4000}}, C},
      {"ROL", {{0, 0x8001}}, C, {0x04}, {{0, 0x0003}}, C},
      {"ROR", {{0, 0x0002}}, C, {0x97}, {{0, 0x8001}}, S},
      {"ASR", {{0, 0x8002}}, 0, {0x96}, {{0, 0xC001}}, S},
      {"ASR of -1", {{0, 0xFFFF}}, 0, {0x96}, {{0, 0xFFFF}}, S | C},
      {"DIV2 of -1", {{0, 0xFFFF}}, 0, {0x3D, 0x96}, {{0, 0}}, Z | C},
      {"SEX", {{0, 0x0080}}, 0, {0x95}, {{0, 0xFF80}}, S},
      {"LOB", {{0, 0x1280}}, 0, {0x9E}, {{0, 0x0080}}, S},
      {"HIB", {{0, 0x8012}}, 0, {0xC0}, {{0, 0x0080}}, S},
      {"SWAP", {{0, 0x1234}}, 0, {0x4D}, {{0, 0x3412}}, 0},
      {"MERGE: Z from any of $F0F0", {{7, 0x12FF}, {8, 0x34FF}}, 0, {0x70}, {{0, 0x1234}}, Z | C},
      {"INC R5", {{5, 0xFFFF}}, 0, {0xD5}, {{5, 0}}, Z},
      {"DEC R5", {{5, 0}}, 0, {0xE5}, {{5, 0xFFFF}}, S},
      {"IBT R3", {}, 0, {0xA3, 0x80}, {{3, 0xFF80}}, 0},
      {"IWT R3", {}, 0, {0xF3, 0x34, 0x12}, {{3, 0x1234}}, 0},
      {"WITH R1 TO R2 is MOVE", {{1, 0x5A5A}}, Z, {0x21, 0x12}, {{2, 0x5A5A}}, Z},
      {"WITH R2 FROM R1 is MOVES", {{1, 0x0080}}, 0, {0x22, 0xB1}, {{2, 0x0080}}, V},
      {"LINK #3", {}, 0, {0x93}, {{11, 0x8004}}, 0},
      {"LOOP to zero falls through", {{12, 1}, {13, 0x9000}}, 0, {0x3C}, {{12, 0}}, Z},
      {"GETB", {}, 0, {0xFE, 0x00, 0x90, 0xEF}, {{0, 0x0085}}, 0},
      {"GETBH", {{0, 0x0012}}, 0, {0xFE, 0x00, 0x90, 0x3D, 0xEF}, {{0, 0x8512}}, 0},
      {"GETBL", {{0, 0x1200}}, 0, {0xFE, 0x00, 0x90, 0x3E, 0xEF}, {{0, 0x1285}}, 0},
      {"GETBS", {}, 0, {0xFE, 0x00, 0x90, 0x3F, 0xEF}, {{0, 0xFF85}}, 0},
      {"LDW (R1)", {{1, 0x0100}}, 0, {0x41}, {{0, 0x1234}}, 0},
      {"LDB (R1)", {{1, 0x0100}}, 0, {0x3D, 0x41}, {{0, 0x0034}}, 0},
      {"LM R3", {}, 0, {0x3D, 0xF3, 0x00, 0x01}, {{3, 0x1234}}, 0},
      {"LMS R3", {}, 0, {0x3D, 0xA3, 0x80}, {{3, 0x1234}}, 0},
  };
  for (const InstructionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Chip chip;
    chip.rom[0x1000] = 0x85;  // $00:9000
    chip.ram[0x100] = 0x34;
    chip.ram[0x101] = 0x12;
    std::vector<uint8_t> program = c.code;
    program.push_back(0x00);
    program.push_back(0x01);
    chip.code(program);
    for (const RegValue& rv : c.before) chip.s->g.r[rv.reg].value = rv.value;
    chip.s->g.sfr |= c.flags_before;
    chip.start();
    chip.run_to_stop();
    for (const RegValue& rv : c.after) EXPECT_EQ(chip.reg(rv.reg), rv.value) << "R" << rv.reg;
    EXPECT_EQ(chip.s->g.sfr & kFlags, c.flags_after);
    EXPECT_EQ(chip.s->g.sfr & (kGsuALT1 | kGsuALT2 | kGsuB), 0);
  }
}

struct StoreCase {
  const char* name;
  std::vector<RegValue> before;
  std::vector<uint8_t> code;
  uint16_t at;
  std::vector<uint8_t> bytes;  // RAM from AT on, after the run
};

TEST(Gsu, StoresLandThroughTheRamBuffer) {
  const StoreCase cases[] = {
      {"STW (R1)", {{0, 0xBEEF}, {1, 0x0200}}, {0x31}, 0x0200, {0xEF, 0xBE}},
      {"STB (R1)", {{0, 0xBEEF}, {1, 0x0200}}, {0x3D, 0x31}, 0x0200, {0xEF, 0x00}},
      {"SM ($0202), R3", {{3, 0xCAFE}}, {0x3E, 0xF3, 0x02, 0x02}, 0x0200, {0, 0, 0xFE, 0xCA}},
      {"SMS ($0040), R3", {{3, 0xCAFE}}, {0x3E, 0xA3, 0x20}, 0x0040, {0xFE, 0xCA}},
      {"LDW, INC, SBK writes back", {{1, 0x0100}}, {0x41, 0xD0, 0x90}, 0x0100, {0x35, 0x12}},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    Chip chip;
    chip.ram.assign(0x10000, 0);
    chip.ram[0x100] = 0x34;
    chip.ram[0x101] = 0x12;
    std::vector<uint8_t> program = c.code;
    program.insert(program.end(), {0x00, 0x01});
    chip.code(program);
    for (const RegValue& rv : c.before) chip.s->g.r[rv.reg].value = rv.value;
    chip.start();
    chip.run_to_stop();
    EXPECT_EQ(std::vector<uint8_t>(chip.ram.begin() + c.at, chip.ram.begin() + c.at + c.bytes.size()), c.bytes);
  }
}

TEST(Gsu, RamBankWithA128KiBRam) {
  std::vector<uint8_t> rom(0x8000, 0x01), ram(0x20000, 0);
  const uint8_t program[] = {0x3E, 0xDF, 0xB2, 0x31, 0x00, 0x01};  // RAMB, FROM R2, STW (R1)
  std::memcpy(rom.data(), program, sizeof program);
  GsuState* s = gsu_create(rom.data(), (uint32_t)rom.size(), ram.data(), (uint32_t)ram.size());
  s->g.r[0].value = 1;
  s->g.r[1].value = 0x0200;
  s->g.r[2].value = 0x7766;
  gsu_write_register(s, 0x301E, 0x00);
  gsu_write_register(s, 0x301F, 0x80);
  gsu_run(s, 100000);
  EXPECT_EQ(gsu_read_register(s, 0x303C), 1);
  EXPECT_EQ(ram[0x10200], 0x66);
  EXPECT_EQ(ram[0x10201], 0x77);
  EXPECT_EQ(ram[0x00200], 0x00);
  gsu_destroy(s);
}

struct BranchCase {
  uint8_t op;
  uint16_t flags;
  bool taken;
};

// BXX +2 over INC R3 to INC R4; the NOP behind the branch runs either way.
TEST(Gsu, BranchesTestTheirFlagsAndRunTheirDelaySlot) {
  const uint16_t Z = kGsuZ, C = kGsuCY, S = kGsuS, V = kGsuOV;
  const BranchCase cases[] = {
      {0x05, 0, true},  {0x06, 0, true},  {0x06, S, false}, {0x06, S | V, true}, {0x07, S, true},
      {0x07, 0, false}, {0x08, 0, true},  {0x08, Z, false}, {0x09, Z, true},     {0x09, 0, false},
      {0x0A, 0, true},  {0x0A, S, false}, {0x0B, S, true},  {0x0B, 0, false},    {0x0C, 0, true},
      {0x0C, C, false}, {0x0D, C, true},  {0x0D, 0, false}, {0x0E, 0, true},     {0x0E, V, false},
      {0x0F, V, true},  {0x0F, 0, false},
  };
  for (const BranchCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "opcode " << (int)c.op << " flags " << c.flags);
    Chip chip;
    chip.code({c.op, 0x02, 0xD5, 0xD3, 0xD4, 0x00, 0x01});
    chip.s->g.sfr |= c.flags;
    chip.start();
    chip.run_to_stop();
    EXPECT_EQ(chip.reg(5), 1);  // the delay slot
    EXPECT_EQ(chip.reg(3), c.taken ? 0 : 1);
    EXPECT_EQ(chip.reg(4), 1);
  }
}

TEST(Gsu, LoopAndSubroutineRunTheirDelaySlots) {
  Chip chip;
  // IBT R12,#5; IWT R13,#$8006; NOP; loop: INC R3; LOOP; INC R4; STOP
  chip.code({0xAC, 0x05, 0xFD, 0x06, 0x80, 0x01, 0xD3, 0x3C, 0xD4, 0x00, 0x01});
  chip.start();
  chip.run_to_stop();
  EXPECT_EQ(chip.reg(3), 5);
  EXPECT_EQ(chip.reg(4), 5);
  EXPECT_EQ(chip.reg(12), 0);

  Chip sub;
  // LINK #4; IWT R15,#$8008; INC R3 (delay); INC R5 (return); STOP; -; INC R4; JMP R11; NOP
  sub.code({0x94, 0xFF, 0x08, 0x80, 0xD3, 0xD5, 0x00, 0x01, 0xD4, 0x9B, 0x01});
  sub.start();
  sub.run_to_stop();
  EXPECT_EQ(sub.reg(3), 1);
  EXPECT_EQ(sub.reg(4), 1);
  EXPECT_EQ(sub.reg(5), 1);
  EXPECT_EQ(sub.reg(11), 0x8005);

  // LJMP to bank 1 ($01:8000 is image offset $8000), which sets CBR to the new R15.
  Chip far;
  far.code({0xA8, 0x01, 0xF2, 0x00, 0x80, 0xB2, 0x3D, 0x98, 0x01});  // IBT R8,#1; IWT R2,#$8000; FROM R2; LJMP R8
  far.code({0xD7, 0x00, 0x01}, 0x8000);                                // INC R7; STOP
  far.start();
  far.run_to_stop();
  EXPECT_EQ(far.reg(7), 1);
  EXPECT_EQ(far.r(0x3034), 1);
  EXPECT_EQ(far.s->g.cbr, 0x8000);
}

TEST(Gsu, ColourAndModeRegisters) {
  Chip chip;
  // IWT R0,#$01A5; COLOR; IBT R0,#$3F; CMODE; GETC from $00:9000 ($85) in high-nibble mode
  chip.code({0xF0, 0xA5, 0x01, 0x4E, 0xA0, 0x3F, 0x3D, 0x4E, 0x00, 0x01});
  chip.start();
  chip.run_to_stop();
  EXPECT_EQ(chip.s->g.colr, 0xA5);
  EXPECT_EQ(chip.s->g.por, 0x1F);

  struct {
    uint8_t por, colr_before, got;
  } getc[] = {{0x00, 0x00, 0x85}, {0x04, 0x30, 0x38}, {0x08, 0x30, 0x35}};
  for (auto& c : getc) {
    Chip g;
    g.rom[0x1000] = 0x85;
    g.code({0xFE, 0x00, 0x90, 0xDF, 0x00, 0x01});
    g.s->g.por = c.por;
    g.s->g.colr = c.colr_before;
    g.start();
    g.run_to_stop();
    EXPECT_EQ(g.s->g.colr, c.got) << (int)c.por;
  }
  Chip romb;
  romb.code({0xA0, 0x85, 0x3F, 0xDF, 0x00, 0x01});  // ROMB takes 7 bits
  romb.start();
  romb.run_to_stop();
  EXPECT_EQ(romb.r(0x3036), 0x05);
}

// ---- The main CPU's window ----

TEST(Gsu, RegisterWindow) {
  Chip chip;
  chip.w(0x3002, 0x34);
  chip.w(0x3003, 0x12);
  EXPECT_EQ(chip.reg(1), 0x1234);
  EXPECT_EQ(chip.s->g.r[1].written, 1);
  EXPECT_EQ(chip.r(0x3002), 0x34);
  EXPECT_EQ(chip.r(0x3003), 0x12);
  EXPECT_EQ(chip.r(0x303B), 4);  // VCR
  // R14 from the main CPU starts the ROM buffer.
  chip.w(0x301C, 0x00);
  EXPECT_TRUE(chip.r(0x3030) & kGsuR);
  EXPECT_EQ(chip.s->g.rom_countdown, 6u);
  chip.w(0x3039, 1);  // CLSR
  chip.w(0x301D, 0x90);
  EXPECT_EQ(chip.s->g.rom_countdown, 5u);
  chip.w(0x3037, 0xFF);
  EXPECT_EQ(chip.s->g.cfgr, 0xA0);
  chip.w(0x303A, 0xFF);
  EXPECT_EQ(chip.s->g.scmr, 0x3F);
  chip.w(0x3034, 0xFF);
  EXPECT_EQ(chip.r(0x3034), 0x7F);
  EXPECT_EQ(chip.r(0x3035), 0);  // not a register
  // The code cache through $3100-$32FF, offset by CBR.
  chip.s->g.cbr = 0x0010;
  chip.s->g.cache[0x010] = 0x5A;
  chip.s->g.cache[0x000] = 0xA5;
  EXPECT_EQ(chip.r(0x3100), 0x5A);
  EXPECT_EQ(chip.r(0x32F0), 0xA5);
  EXPECT_EQ(chip.r(0x303E), 0x10);
  chip.w(0x310E, 0x11);
  EXPECT_EQ(chip.s->g.cache_valid[1], 0);
  chip.w(0x310F, 0x22);  // the line's last byte marks it valid
  EXPECT_EQ(chip.s->g.cache_valid[1], 1);
  EXPECT_EQ(chip.s->g.cache[0x01F], 0x22);
}

TEST(Gsu, StopRaisesTheIrqUntilTheMainCpuReadsSfrHigh) {
  for (bool masked : {false, true}) {
    Chip chip;
    chip.code({0x00, 0x01});
    if (masked) chip.w(0x3037, 0x80);
    chip.start();
    EXPECT_TRUE(chip.r(0x3030) & kGsuGO);
    chip.run_to_stop();
    EXPECT_EQ(gsu_irq_pending(chip.s), !masked);
    EXPECT_EQ(chip.r(0x3031) & 0x80, masked ? 0 : 0x80);
    EXPECT_FALSE(gsu_irq_pending(chip.s));
    EXPECT_EQ(chip.r(0x3031) & 0x80, 0);
  }
}

TEST(Gsu, MainCpuMemoryWhileTheGsuOwnsIt) {
  Chip chip;
  chip.rom[0x1234] = 0x77;
  chip.ram[0x0042] = 0x99;
  chip.code({0x05, 0xFE, 0x01});  // BRA to itself: the GSU keeps GO
  chip.start();
  gsu_run(chip.s, 1000);
  ASSERT_TRUE(chip.s->g.sfr & kGsuGO);
  EXPECT_EQ(gsu_cpu_read_rom(chip.s, 0x1234), 0x77);  // RON clear
  EXPECT_EQ(gsu_cpu_read_ram(chip.s, 0x42, 0xEE), 0x99);
  chip.w(0x303A, 0x18);  // RON and RAN
  EXPECT_EQ(gsu_cpu_read_rom(chip.s, 0x1FFEA), 8);
  EXPECT_EQ(gsu_cpu_read_rom(chip.s, 0x1FFEE), 12);
  EXPECT_EQ(gsu_cpu_read_rom(chip.s, 0x1FFE4), 4);
  EXPECT_EQ(gsu_cpu_read_rom(chip.s, 0x1FFE5), 1);
  EXPECT_EQ(gsu_cpu_read_ram(chip.s, 0x42, 0xEE), 0xEE);
  gsu_cpu_write_ram(chip.s, 0x43, 0x55);  // writes always land
  EXPECT_EQ(chip.ram[0x43], 0x55);
  // Clearing GO from the main CPU stops it, resets CBR and empties the cache.
  chip.s->g.cbr = 0x8000;
  chip.s->g.cache_valid[3] = 1;
  chip.w(0x3030, 0x00);
  EXPECT_EQ(chip.s->g.cbr, 0);
  EXPECT_EQ(chip.s->g.cache_valid[3], 0);
  EXPECT_EQ(gsu_cpu_read_rom(chip.s, 0x1234), 0x77);
  EXPECT_EQ(gsu_cpu_read_ram(chip.s, 0x42, 0xEE), 0x99);
}

TEST(Gsu, BusMapsRomAndRamBanks) {
  Chip chip;
  chip.rom[0x18123] = 0x31;  // LoROM bank $03:8123 and linear $41:8123
  chip.ram[0x0456] = 0x42;
  EXPECT_EQ(gsu_bus_read(chip.s, 0x038123), 0x31);
  EXPECT_EQ(gsu_bus_read(chip.s, 0x418123), 0x31);
  EXPECT_EQ(gsu_bus_read(chip.s, 0x700456), 0x42);
  EXPECT_EQ(gsu_bus_read(chip.s, 0x710456), 0x42);  // 64 KiB of RAM mirrors
  EXPECT_EQ(gsu_bus_read(chip.s, 0x600456), 0x00);
  EXPECT_EQ(gsu_bus_read(chip.s, 0x7E0456), 0x00);
}

// ---- Plotting ----

struct PlotCase {
  const char* name;
  uint8_t scmr, por, scbr;
  unsigned planes;
  uint32_t base;  // RAM offset of the row holding (13, 21) in plane 0
};

// (13, 21): character column 1, row 2, line 5, bit 2 of each plane byte ($04).
TEST(Gsu, PlotAtEveryDepthAndScreenHeight) {
  const PlotCase cases[] = {
      {"2 planes, 128 lines", 0x00, 0, 0, 2, 18 * 16 + 10},     {"2 planes, 160 lines", 0x04, 0, 0, 2, 22 * 16 + 10},
      {"2 planes, 192 lines", 0x20, 0, 0, 2, 26 * 16 + 10},     {"2 planes, objects", 0x24, 0, 0, 2, 33 * 16 + 10},
      {"4 planes, 128 lines", 0x01, 0, 0, 4, 18 * 32 + 10},     {"4 planes, 160 lines", 0x05, 0, 0, 4, 22 * 32 + 10},
      {"4 planes, 192 lines", 0x21, 0, 0, 4, 26 * 32 + 10},     {"4 planes, objects", 0x25, 0, 0, 4, 33 * 32 + 10},
      {"4 planes, objects by POR", 0x01, 0x10, 0, 4, 33 * 32 + 10},
      {"4 planes (mode 2), 128 lines, SCBR 3", 0x02, 0, 3, 4, 3 * 1024 + 18 * 32 + 10},
      {"8 planes, 128 lines", 0x03, 0, 0, 8, 18 * 64 + 10},     {"8 planes, 160 lines", 0x07, 0, 0, 8, 22 * 64 + 10},
      {"8 planes, 192 lines", 0x23, 0, 0, 8, 26 * 64 + 10},     {"8 planes, objects", 0x27, 0, 0, 8, 33 * 64 + 10},
  };
  for (const PlotCase& c : cases) {
    SCOPED_TRACE(c.name);
    const uint8_t colour = c.planes == 8 ? 0xA5 : c.planes == 4 ? 0x05 : 0x02;
    Chip chip;
    chip.w(0x303A, c.scmr);
    chip.w(0x3038, c.scbr);
    // IBT R1,#13; IBT R2,#21; IBT R0,#colour; COLOR; PLOT; DEC R1; TO R3; RPIX; STOP
    chip.code({0xA1, 13, 0xA2, 21, 0xA0, colour, 0x4E, 0x4C, 0xE1, 0x13, 0x3D, 0x4C, 0x00, 0x01});
    chip.s->g.por = c.por;
    chip.start();
    chip.run_to_stop();
    std::vector<uint8_t> want(0x10000, 0);
    for (unsigned p = 0; p < c.planes; p++)
      if (colour >> p & 1) want[c.base + (p >> 1) * 16 + (p & 1)] = 0x04;
    EXPECT_TRUE(chip.ram == want);
    EXPECT_EQ(chip.reg(3), colour);
    EXPECT_EQ(chip.reg(1), 13);
  }
}

struct PixelCase {
  const char* name;
  uint8_t scmr, por, colour, x;
  uint8_t old_planes;  // every plane byte before: 0 or $FF
  uint16_t rpix;       // the pixel read back
};

TEST(Gsu, TransparencyAndDither) {
  const PixelCase cases[] = {
      {"4 planes: colour 0 is skipped", 0x01, 0x00, 0x00, 13, 0xFF, 0x0F},
      {"4 planes: low nibble 0 is skipped", 0x01, 0x00, 0x30, 13, 0xFF, 0x0F},
      {"4 planes: POR bit 0 plots colour 0", 0x01, 0x01, 0x00, 13, 0xFF, 0x00},
      {"8 planes: $10 is a colour", 0x03, 0x00, 0x10, 13, 0x00, 0x10},
      {"8 planes, freeze high: $10 is skipped", 0x03, 0x08, 0x10, 13, 0xFF, 0xFF},
      {"8 planes: 0 is skipped", 0x03, 0x00, 0x00, 13, 0xFF, 0xFF},
      {"dither, (x ^ y) even: the low nibble", 0x01, 0x02, 0x3C, 13, 0x00, 0x0C},
      {"dither, (x ^ y) odd: the high nibble", 0x01, 0x02, 0x3C, 14, 0x00, 0x03},
      {"dither is off at 8 planes", 0x03, 0x02, 0x3C, 14, 0x00, 0x3C},
      {"2 planes take the low bits", 0x00, 0x00, 0x0E, 13, 0x00, 0x02},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(c.name);
    Chip chip;
    chip.ram.assign(0x10000, c.old_planes);
    chip.w(0x303A, c.scmr);
    // IBT R1,#x; IBT R2,#21; IBT R0,#colour; COLOR; PLOT; DEC R1; TO R3; RPIX; STOP
    chip.code({0xA1, c.x, 0xA2, 21, 0xA0, c.colour, 0x4E, 0x4C, 0xE1, 0x13, 0x3D, 0x4C, 0x00, 0x01});
    chip.s->g.por = c.por;
    chip.start();
    chip.run_to_stop();
    EXPECT_EQ(chip.reg(3), c.rpix);
    EXPECT_EQ(chip.reg(1), c.x);  // PLOT advanced R1 even when it skipped
  }
}

// Eight pixels of one group in a row: the group leaves the cache whole, without a read.
TEST(Gsu, AFullGroupIsWrittenWithoutReadingRam) {
  Chip chip;
  chip.ram.assign(0x10000, 0xFF);
  chip.w(0x303A, 0x00);  // 2 planes, 128 lines
  // IBT R0,#1; COLOR; IBT R12,#8; IWT R13,#loop; loop: LOOP; PLOT; IBT R1,#$40; RPIX; STOP
  chip.code({0xA0, 0x01, 0x4E, 0xAC, 0x08, 0xFD, 0x08, 0x80, 0x3C, 0x4C, 0xA1, 0x40, 0x3D, 0x4C, 0x00, 0x01});
  chip.start();
  chip.run_to_stop();
  EXPECT_EQ(chip.ram[0], 0xFF);  // plane 0 of row 0, character 0
  EXPECT_EQ(chip.ram[1], 0x00);  // plane 1: colour 1 has none, and the old bits are gone
  EXPECT_EQ(chip.ram[2], 0xFF);  // row 1 untouched
}

// ---- Timing and catch-up ----

// CACHE at $8000 then NOPs: the first fetches come from ROM, then the first cached fetch fills
// its 16-byte line, then the line hits.
TEST(Gsu, CodeCacheMissAndHitCosts) {
  for (bool clsr : {false, true}) {
    SCOPED_TRACE(clsr ? "CLSR 1" : "CLSR 0");
    Chip chip;
    chip.code({0x02, 0x01, 0x01, 0x01, 0x01, 0x00, 0x01});
    if (clsr) chip.w(0x3039, 1);
    chip.start();
    std::vector<int64_t> costs;
    for (int i = 0; i < 4; i++) {
      chip.s->g.budget = 1000;
      gsu_step(chip.s);
      costs.push_back(1000 - chip.s->g.budget);
    }
    const int64_t m = clsr ? 5 : 6, c = clsr ? 1 : 2;
    EXPECT_EQ(costs, (std::vector<int64_t>{m, m, 16 * m, c}));
    EXPECT_EQ(chip.s->g.cbr, 0x8000);
  }
}

struct CostCase {
  const char* name;
  std::vector<uint8_t> code;
  uint8_t cfgr;
  int64_t cost;  // of the instruction's step, fetched from a valid cache line, CLSR 0
};

TEST(Gsu, MultiplyCostsFollowCfgr) {
  const CostCase cases[] = {
      {"MULT", {0x81}, 0x00, 2 + 2},       {"MULT, fast", {0x81}, 0x20, 2},
      {"UMULT #1", {0x3F, 0x81}, 0x00, 4}, {"FMULT", {0x9F}, 0x00, 2 + 7 * 2},
      {"FMULT, fast", {0x9F}, 0x20, 2 + 3 * 2},
  };
  for (const CostCase& c : cases) {
    SCOPED_TRACE(c.name);
    Chip chip;
    // The program goes into cache line 0 through the main CPU's window; CBR 0, R15 from 0.
    std::vector<uint8_t> line(16, 0x01);
    std::copy(c.code.begin(), c.code.end(), line.begin() + 1);
    for (int i = 0; i < 16; i++) chip.w((uint16_t)(0x3100 + i), line[i]);
    chip.w(0x3037, c.cfgr);
    chip.start(0x0000);
    int64_t last = 0;
    for (size_t i = 0; i < 2 + c.code.size(); i++) {
      chip.s->g.budget = 1000;
      gsu_step(chip.s);
      last = 1000 - chip.s->g.budget;
    }
    EXPECT_EQ(last, c.cost);
  }
}

TEST(Gsu, CatchUpCarriesASmallBudgetAndDropsItWhenTheClockGoesBack) {
  Chip chip;
  gsu_run(chip.s, 1000);
  EXPECT_EQ(chip.s->g.budget, 4);  // 166 idle steps of 6
  gsu_run(chip.s, 1005);
  EXPECT_EQ(chip.s->g.budget, 3);  // 9 owed: one step
  gsu_run(chip.s, 1007);
  EXPECT_EQ(chip.s->g.budget, 5);  // below 6: carried
  EXPECT_EQ(chip.s->g.clock, 1007u);
  gsu_run(chip.s, 500);
  EXPECT_EQ(chip.s->g.budget, 0);
  EXPECT_EQ(chip.s->g.clock, 500u);
  // The ROM buffer counts down through idle time as well.
  chip.w(0x301C, 0x00);
  chip.w(0x301D, 0x90);
  chip.rom[0x1000] = 0x6B;
  gsu_run(chip.s, 504);
  EXPECT_TRUE(chip.s->g.sfr & kGsuR);
  gsu_run(chip.s, 506);
  EXPECT_FALSE(chip.s->g.sfr & kGsuR);
  EXPECT_EQ(chip.s->g.romdr, 0x6Bu);
}

TEST(Gsu, LaunchLogRecordsStartStopAndAddress) {
  Chip chip;
  // A run of known length: 16 x 6 (outside the cache) then STOP.
  std::vector<uint8_t> program(15, 0x01);
  program.push_back(0x00);
  program.push_back(0x01);
  chip.code(program, 0x8000);  // $01:8000
  chip.w(0x3034, 0x01);
  gsu_run(chip.s, 60000);
  const uint32_t before = gsu_launch_count();
  chip.start();
  gsu_run(chip.s, 70000);
  EXPECT_EQ(gsu_launch_count(), before + 1);
  GsuLaunch e[2];
  ASSERT_EQ(gsu_launch_log(e, 1), 1);
  EXPECT_EQ(e[0].start, 60000u);
  EXPECT_EQ(e[0].stop, 60000u + 17 * 6);  // the NOP already in the pipeline, 15 NOPs and STOP
  EXPECT_EQ(e[0].pc24, 0x018000u);
  EXPECT_EQ(gsu_launch_log(e, -3), 0);
  // A second launch still running has stop 0.
  chip.code({0x05, 0xFE, 0x01}, 0x8000);
  chip.start();
  gsu_run(chip.s, 80000);
  ASSERT_EQ(gsu_launch_log(e, 2), 2);
  EXPECT_EQ(e[0].pc24, 0x018000u);
  EXPECT_EQ(e[1].start, 70000u);
  EXPECT_EQ(e[1].stop, 0u);
}

// A state loaded while the GSU runs starts a new entry at the loaded clock: the STOP that follows
// lands in it, not in the entry of a later launch of the abandoned timeline (whose start lies
// after that STOP). A state with the GSU stopped adds no entry.
TEST(Gsu, LaunchLogStartsANewEntryAtAStateLoad) {
  Chip chip;
  std::vector<uint8_t> program(15, 0x01);  // 16 x 6 cycles outside the cache, then STOP
  program.push_back(0x00);
  program.push_back(0x01);
  chip.code(program, 0x8000);
  chip.code({0x05, 0xFE, 0x01}, 0x9000);  // a loop that never stops
  chip.w(0x3034, 0x01);
  gsu_run(chip.s, 60000);
  chip.start();
  gsu_run(chip.s, 60000 + 5 * 6);  // five steps in
  ASSERT_TRUE(chip.s->g.sfr & kGsuGO);
  std::vector<uint8_t> running(696);
  StateStream w = state_stream_memory_writer(running.data(), running.size());
  gsu_state(chip.s, &w);
  ASSERT_FALSE(w.failed);
  gsu_run(chip.s, 70000);  // stops at 60000 + 17 x 6
  chip.start(0x9000);      // a later launch, still running
  gsu_run(chip.s, 80000);
  const uint32_t before = gsu_launch_count();

  StateStream dry = state_stream_dry_reader(running.data(), running.size());
  gsu_state(chip.s, &dry);
  EXPECT_EQ(gsu_launch_count(), before) << "a dry pass logs nothing";
  StateStream r = state_stream_memory_reader(running.data(), running.size());
  gsu_state(chip.s, &r);
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(gsu_launch_count(), before + 1);
  gsu_run(chip.s, 90000);
  GsuLaunch e[2];
  ASSERT_EQ(gsu_launch_log(e, 2), 2);
  EXPECT_EQ(e[0].start, 70000u);  // the abandoned launch keeps its open end
  EXPECT_EQ(e[0].stop, 0u);
  EXPECT_EQ(e[1].start, 60000u + 5 * 6);
  EXPECT_EQ(e[1].stop, 60000u + 17 * 6);
  EXPECT_EQ(e[1].pc24, 0x018005u);

  // Saved stopped: the load adds no entry, and the chip's next launch is logged as usual.
  std::vector<uint8_t> stopped(696);
  StateStream w2 = state_stream_memory_writer(stopped.data(), stopped.size());
  gsu_state(chip.s, &w2);
  StateStream r2 = state_stream_memory_reader(stopped.data(), stopped.size());
  gsu_state(chip.s, &r2);
  EXPECT_EQ(gsu_launch_count(), before + 1);
}

// ---- Stored form ----

TEST(Gsu, StoredFormRoundTripsAndRefusesOutOfRangeFields) {
  Chip chip;
  chip.code({0xA1, 13, 0xA2, 21, 0xA0, 5, 0x4E, 0x4C, 0x05, 0xFE, 0x01});  // plot, then spin
  chip.w(0x303A, 0x01);
  chip.start();
  gsu_run(chip.s, 5000);
  ASSERT_TRUE(chip.s->g.sfr & kGsuGO);
  std::vector<uint8_t> buf(696);
  StateStream w = state_stream_memory_writer(buf.data(), buf.size());
  gsu_state(chip.s, &w);
  ASSERT_FALSE(w.failed);
  ASSERT_EQ(w.position, 696u);
  EXPECT_EQ(buf[0x40] | buf[0x41] << 8, chip.s->g.sfr);  // SFR after the registers
  static_assert(offsetof(GsuRegs, scmr) == 73);
  EXPECT_EQ(buf[73], 0x01);  // SCMR

  Chip other;
  StateStream r = state_stream_memory_reader(buf.data(), buf.size());
  gsu_state(other.s, &r);
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(std::memcmp(&other.s->g, &chip.s->g, sizeof chip.s->g), 0);

  struct {
    size_t at;
    uint8_t value;
  } bad[] = {{offsetof(GsuRegs, scmr), 0x40},       {offsetof(GsuRegs, sreg), 16},
             {offsetof(GsuRegs, cbr), 0x01},        {offsetof(GsuRegs, rom_countdown), 200},
             {offsetof(GsuRegs, pixel) + 1, 0x20},  {offsetof(GsuRegs, cache_valid) + 4, 2}};
  for (auto& b : bad) {
    SCOPED_TRACE(b.at);
    std::vector<uint8_t> broken = buf;
    broken[b.at] = b.value;
    Chip target;
    const GsuRegs untouched = target.s->g;
    StateStream dry = state_stream_dry_reader(broken.data(), broken.size());
    gsu_state(target.s, &dry);
    EXPECT_TRUE(dry.failed);
    StateStream in = state_stream_memory_reader(broken.data(), broken.size());
    gsu_state(target.s, &in);
    EXPECT_TRUE(in.failed);
    EXPECT_EQ(std::memcmp(&target.s->g, &untouched, sizeof untouched), 0);
  }
  // A short stream fails and applies nothing.
  Chip target;
  StateStream shortr = state_stream_memory_reader(buf.data(), 100);
  gsu_state(target.s, &shortr);
  EXPECT_TRUE(shortr.failed);
  EXPECT_EQ(target.s->g.vcr, 4);
}

TEST(Gsu, ResetKeepsTheViewsAndSetsThePowerOnValues) {
  Chip chip;
  chip.w(0x3002, 0x55);
  chip.s->g.pixel[0].offset = 3;
  gsu_reset(chip.s);
  EXPECT_EQ(chip.reg(1), 0);
  EXPECT_EQ(chip.s->g.vcr, 4);
  EXPECT_EQ(chip.s->g.pipeline, 0x01);
  EXPECT_EQ(chip.s->g.pixel[0].offset, 0xFFFF);
  EXPECT_EQ(chip.s->g.pixel[1].offset, 0xFFFF);
  EXPECT_EQ(chip.s->rom, chip.rom.data());
  EXPECT_EQ(chip.s->ram, chip.ram.data());
  EXPECT_EQ(gsu_create(chip.rom.data(), 0x18000, chip.ram.data(), 0x10000), nullptr);  // not a power of two
}

}  // namespace
