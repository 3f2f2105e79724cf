// The third-party 65816 instruction vectors, run as one table over a flat 16 MiB bus.
//
// Each case names an instruction in assembler syntax, the registers and memory before it and
// the registers and memory after it. The harness assembles the instruction with the core's own
// opcode table (so every case also checks the table and the disassembler), places it at
// $7E:8000 unless the case's memory already holds it, runs it (a block move until it has moved
// its last byte) and compares. Every case also checks the step's cycles against the decoding
// data's cycle rules. The vectors' own test program starts each case with S = $01EF, D = 0 and
// DB = 0 unless the case says otherwise, and keeps a pointer at $00:FFA0 in its ROM; the harness
// does the same.
//
// Two tables finish the picture: `specials` gives the cases that leave their set-up or check to
// the vectors' own assembly (where the instruction sits, where the program must continue), and
// `departures` lists by case number, with the reason, every case where this core deliberately
// differs from the silicon, with this core's expected result in place of the vectors' one.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cpu/decode.h"
#include "cpu/lle_cpu.h"
#include "support/test_paths.h"

namespace {

// ---- flat bus -----------------------------------------------------------------------------

struct FlatBus {
  std::vector<uint8_t> mem = std::vector<uint8_t>(1u << 24, 0);
  std::vector<uint32_t> written;
  std::vector<uint32_t> touched;  // every address given a value, cleared after the case
};

uint8_t flat_read(void* owner, uint32_t addr) { return static_cast<FlatBus*>(owner)->mem[addr & 0xFFFFFF]; }
void flat_write(void* owner, uint32_t addr, uint8_t v) {
  auto* b = static_cast<FlatBus*>(owner);
  b->mem[addr & 0xFFFFFF] = v;
  b->written.push_back(addr & 0xFFFFFF);
}

// ---- the case file ------------------------------------------------------------------------

struct RegSet {
  int a = -1, x = -1, y = -1, p = -1, e = -1, s = -1, dbr = -1, d = -1;
  std::vector<std::pair<uint32_t, uint8_t>> mem;
};

struct Case {
  int id = -1;
  std::string text;
  RegSet in, out;
  bool additional = false;
};

unsigned parse_hex(const std::string& t) { return unsigned(strtoul(t.c_str() + (t[0] == '$' ? 1 : 0), nullptr, 16)); }

RegSet parse_regs(const std::string& line) {
  RegSet r;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && line[pos] == ' ') pos++;
    size_t end = line.find(' ', pos);
    if (end == std::string::npos) end = line.size();
    const std::string tok = line.substr(pos, end - pos);
    pos = end;
    const size_t eq = tok.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = tok.substr(0, eq), val = tok.substr(eq + 1);
    if (key[0] == '(') {
      r.mem.push_back({parse_hex(key.substr(1, key.size() - 2)) & 0xFFFFFF, uint8_t(parse_hex(val))});
      continue;
    }
    const int v = int(parse_hex(val));
    if (key == "A") r.a = v;
    else if (key == "X") r.x = v;
    else if (key == "Y") r.y = v;
    else if (key == "P") r.p = v;
    else if (key == "E") r.e = v;
    else if (key == "S") r.s = v;
    else if (key == "DBR") r.dbr = v;
    else if (key == "D") r.d = v;
  }
  return r;
}

std::vector<Case> load_cases() {
  std::vector<Case> cases;
  std::ifstream f(test_testdata_path("65816/cpu-vectors.txt"));
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("Test ", 0) == 0) {
      Case c;
      c.id = int(strtol(line.c_str() + 5, nullptr, 16));
      c.text = line.substr(line.find(':') + 2);
      cases.push_back(c);
    } else if (!cases.empty() && line.find("Input:") != std::string::npos) {
      cases.back().in = parse_regs(line.substr(line.find(':') + 1));
    } else if (!cases.empty() && line.find("Expected output:") != std::string::npos) {
      cases.back().out = parse_regs(line.substr(line.find(':') + 1));
    } else if (!cases.empty() && line.find("Additional initialization") != std::string::npos) {
      cases.back().additional = true;
    }
  }
  return cases;
}

// ---- assembling one instruction with the core's opcode table ------------------------------

std::string lower(std::string s) {
  for (char& ch : s) ch = char(tolower(static_cast<unsigned char>(ch)));
  return s;
}

// Replaces each hexadecimal number by 'h' per digit and collects the numbers.
std::string operand_shape(const std::string& operand, std::vector<unsigned>* nums, std::vector<int>* digits) {
  std::string shape;
  for (size_t k = 0; k < operand.size();) {
    if (operand[k] == '$') {
      size_t e = k + 1;
      while (e < operand.size() && isxdigit(static_cast<unsigned char>(operand[e]))) e++;
      nums->push_back(unsigned(strtoul(operand.substr(k + 1, e - k - 1).c_str(), nullptr, 16)));
      digits->push_back(int(e - k - 1));
      shape += '$';
      shape.append(size_t(e - k - 1), 'h');
      k = e;
    } else if (operand[k] != ' ') {
      shape += char(tolower(static_cast<unsigned char>(operand[k])));
      k++;
    } else {
      k++;
    }
  }
  return shape;
}

// Assembles `text` into bytes; false when no opcode of the table fits.
bool assemble(const std::string& text_in, std::vector<uint8_t>* bytes) {
  std::string text = text_in.substr(0, text_in.find(';'));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  const size_t sp = text.find(' ');
  const std::string mnem = lower(text.substr(0, sp));
  const std::string operand = sp == std::string::npos ? "" : text.substr(sp + 1);
  std::vector<unsigned> nums;
  std::vector<int> digits;
  std::string shape = operand_shape(operand, &nums, &digits);

  std::vector<int> modes;
  int rel = 0;
  if (shape.empty()) modes = {kLleImplied, kLleImm8};  // "brk" stands for "brk #$00"
  else if (shape == "a") modes = {kLleAccumulator};
  else if (shape == "#$hh") modes = {kLleImmM, kLleImmX, kLleImm8};
  else if (shape == "#$hhhh") modes = {kLleImmM, kLleImmX};
  else if (shape == "$hh") modes = {kLleDp, kLleByte};
  else if (shape == "$hhhh") modes = {kLleAbs, kLleImm16};
  else if (shape == "$hhhhhh") modes = {kLleLong};
  else if (shape == "$hh,x") modes = {kLleDpX};
  else if (shape == "$hh,y") modes = {kLleDpY};
  else if (shape == "$hh,s") modes = {kLleSr};
  else if (shape == "$hhhh,x") modes = {kLleAbsX};
  else if (shape == "$hhhh,y") modes = {kLleAbsY};
  else if (shape == "$hhhhhh,x") modes = {kLleLongX};
  else if (shape == "($hh)") modes = {kLleDpInd};
  else if (shape == "($hh,x)") modes = {kLleDpIndX};
  else if (shape == "($hh),y") modes = {kLleDpIndY};
  else if (shape == "($hh,s),y") modes = {kLleSrIndY};
  else if (shape == "[$hh]") modes = {kLleDpIndLong};
  else if (shape == "[$hh],y") modes = {kLleDpIndLongY};
  else if (shape == "($hhhh)") modes = {kLleAbsInd};
  else if (shape == "($hhhh,x)") modes = {kLleAbsIndX};
  else if (shape == "[$hhhh]") modes = {kLleAbsIndLong};
  else if (shape == "#$hh,#$hh") modes = {kLleBlockMove};
  else if (shape == "@not_ok") { modes = {kLleRel8}; rel = 0x10; }
  else if (shape[0] == '+' || shape[0] == '-') {
    const int sign = shape[0] == '-' ? -1 : 1;
    const int mag = nums.empty() ? atoi(operand.c_str() + 1) : int(nums[0]);
    rel = sign * mag;
    modes = {nums.empty() ? kLleRel8 : kLleRel16};
  } else {
    return false;
  }
  for (int op = 0; op < 256; op++) {
    const LleOpInfo& info = lle_op_info[op];
    if (mnem != info.mnemonic) continue;
    for (int m : modes) {
      if (info.mode != m) continue;
      bytes->clear();
      bytes->push_back(uint8_t(op));
      if (m == kLleRel8) {
        bytes->push_back(uint8_t(rel));
      } else if (m == kLleRel16) {
        bytes->push_back(uint8_t(rel));
        bytes->push_back(uint8_t(rel >> 8));
      } else if (m == kLleBlockMove) {  // written source, destination; stored destination first
        bytes->push_back(uint8_t(nums[1]));
        bytes->push_back(uint8_t(nums[0]));
      } else if (m == kLleImm8 && nums.empty()) {
        bytes->push_back(0);
      } else if (!nums.empty()) {
        const int n = (digits[0] + 1) / 2;
        for (int k = 0; k < n; k++) bytes->push_back(uint8_t(nums[0] >> (8 * k)));
      }
      return true;
    }
  }
  return false;
}

// ---- cases the harness treats specially -----------------------------------------------------

constexpr uint32_t kNoCheck = 0xFFFFFFFF;

// Vector words the harness places in bank 0 for every case.
constexpr uint16_t kCopVector = 0x1C0C, kCopEmuVector = 0x1D0D, kBrkVector = 0x1B0B, kBrkEmuVector = 0x1E0E;

// Cases whose set-up or check the vectors leave to their own assembly: where the instruction
// sits, what the harness pokes besides the case's memory, and where the program continues.
struct Special {
  int id;
  uint32_t start;     // address of the instruction (kNoCheck: $7E:8000)
  uint32_t continue_at;  // PB:PC expected after the step (kNoCheck: not checked)
  std::vector<std::pair<uint32_t, uint8_t>> pokes;
  bool registers_are_harness_artifacts;  // compare only A
  bool label_differs = false;  // the case's own bytes hold another instruction than its label
};

const std::vector<Special>& specials() {
  static const std::vector<Special> list = [] {
    std::vector<Special> v;
    v.push_back({0x0000, 0x7EFFFF, 0x7E0000, {}, false});  // PC wraps inside the program bank
    // Taken branches forward across the end and backward across the start of the bank.
    for (int id : {0x00e6, 0x00e8, 0x00eb, 0x00ee, 0x00f1, 0x00f4, 0x00f7, 0x00fa, 0x00fd})
      v.push_back({id, 0x7EFFC0, 0x7E0041, {}, false});
    for (int id : {0x00e7, 0x00e9, 0x00ec, 0x00ef, 0x00f2, 0x00f5, 0x00f8, 0x00fb, 0x00fe})
      v.push_back({id, 0x7F0040, 0x7FFFC2, {}, false});
    for (int id : {0x00ea, 0x00ed, 0x00f0, 0x00f3, 0x00f6, 0x00f9, 0x00fc, 0x00ff})
      v.push_back({id, kNoCheck, 0x7E8002, {}, false});  // not taken
    v.push_back({0x0100, 0x7E8000, kBrkVector, {}, false});
    v.push_back({0x0101, 0x7E8000, kBrkEmuVector, {}, false});
    v.push_back({0x0102, 0x7E8000, kCopVector, {}, false});
    v.push_back({0x0103, 0x7E8000, kCopEmuVector, {}, false});
    v.push_back({0x0104, 0x7EF000, 0x7E7002, {}, false});  // BRL wraps inside the bank
    v.push_back({0x026a, 0x7E7000, 0x7E8000, {}, false});
    v.push_back({0x026b, 0x7F1000, 0x7E8000, {}, false});
    // JMP (abs) and JML [abs] read their pointer from bank 0, not from the data bank.
    v.push_back({0x026c, 0x7E7000, 0x7E1234, {{0x00FFA2, 0x34}, {0x00FFA3, 0x12}, {0x7FFFA2, 0x99}, {0x7FFFA3, 0x99}},
                 false});
    v.push_back({0x026d, kNoCheck, 0x7D1234,
                 {{0x00FFA4, 0x34}, {0x00FFA5, 0x12}, {0x00FFA6, 0x7D}, {0x7FFFA4, 0x99}, {0x7FFFA5, 0x99},
                  {0x7FFFA6, 0x99}},
                 false});
    for (int id : {0x026e, 0x026f, 0x0270, 0x0271, 0x0272, 0x0275, 0x0276, 0x0277})
      v.push_back({id, 0x7E7000, 0x7E8000, {}, false});
    for (int id : {0x0273, 0x0274}) v.push_back({id, 0x7F7000, 0x7E8000, {}, false});
    for (int id : {0x03c5, 0x03c6, 0x03c7}) v.push_back({id, 0x7E7000, 0x7E7003, {}, false});
    for (int id : {0x03ee, 0x03ef}) v.push_back({id, 0x7E8000, 0x7E8001, {}, false});
    for (int id : {0x0443, 0x0444, 0x0445, 0x0447}) v.push_back({id, kNoCheck, 0x7E0000, {}, false});
    // RTL in emulation mode pulls from page 1 here ($0100-$0102: $7F:0FFF + 1).
    v.push_back({0x0446, kNoCheck, 0x7F1000, {}, false});
    // RTI in emulation mode pulls P and PC only; PB stays $7E.
    // The case is labelled "rts" but its bytes at $7E:8000 hold RTI ($40).
    v.push_back({0x0448, kNoCheck, 0x7E0000, {}, false, true});
    // TSC with S = $0000 / $8000: the vectors' X, Y and P hold what their own check code left.
    for (int id : {0x0599, 0x059a}) v.push_back({id, kNoCheck, kNoCheck, {}, true});
    return v;
  }();
  return list;
}

// Cases where this core deliberately departs from the silicon; the replacement expectation is
// this core's documented behaviour (see the departure list beside the opcode table).
struct Departure {
  int id;
  const char* expected;  // replaces the vectors' "Expected output"
  const char* why;
};

// In emulation mode this core never wraps direct-page addresses or their pointer bytes inside a
// page (D + operand + index modulo $10000, pointers at consecutive addresses).
constexpr const char* kNoDpWrap = "emulation mode: no direct-page wrap inside the page";
// In emulation mode every push and pull keeps S in page 1 byte by byte, also for the
// instructions the silicon lets run over page 1.
constexpr const char* kStackPage1 = "emulation mode: the stack stays in page 1 for every instruction";

const std::vector<Departure>& departures() {
  static const std::vector<Departure> list = {
      {0x0024, "A=$1113 X=$0010 Y=$0078 P=$30 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$ed", kNoDpWrap},
      {0x0025, "A=$1113 X=$0010 Y=$0078 P=$30 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$ed", kNoDpWrap},
      {0x0027, "A=$1113 X=$00ee Y=$0078 P=$30 E=1 S=$01ef D=$011a DBR=$7f ($7f1234)=$ed", kNoDpWrap},
      {0x0034, "A=$1113 X=$0056 Y=$0010 P=$30 E=1 S=$01ef D=$0100 DBR=$7f ($7f1244)=$ed", kNoDpWrap},
      {0x0037, "A=$1113 X=$0056 Y=$0078 P=$30 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$ed", kNoDpWrap},
      {0x003f, "A=$1113 X=$0034 Y=$0078 P=$30 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$ed", kNoDpWrap},
      {0x0071, "A=$1200 X=$0010 Y=$0078 P=$32 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$df", kNoDpWrap},
      {0x0072, "A=$1200 X=$0010 Y=$0078 P=$32 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$df", kNoDpWrap},
      {0x0074, "A=$1200 X=$00ee Y=$0078 P=$32 E=1 S=$01ef D=$011a DBR=$7f ($7f1234)=$df", kNoDpWrap},
      {0x0081, "A=$1200 X=$0056 Y=$0010 P=$32 E=1 S=$01ef D=$0100 DBR=$7f ($7f1244)=$df", kNoDpWrap},
      {0x0084, "A=$1200 X=$0056 Y=$0078 P=$32 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$df", kNoDpWrap},
      {0x008c, "A=$1200 X=$0034 Y=$0078 P=$32 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$df", kNoDpWrap},
      {0x00b0, "A=$1234 X=$0034 Y=$0078 P=$32 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$80 ($000233)=$00", kNoDpWrap},
      {0x00bc, "A=$1234 X=$0034 Y=$0078 P=$7e E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$41 ($000233)=$00", kNoDpWrap},
      {0x00d7, "A=$0093 X=$0034 Y=$0078 P=$32 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$52", kNoDpWrap},
      {0x00e2, "A=$0055 X=$0034 Y=$0078 P=$32 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$aa", kNoDpWrap},
      {0x015c, "A=$abcd X=$0010 Y=$0078 P=$b1 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$cd", kNoDpWrap},
      {0x015d, "A=$abcd X=$0010 Y=$0078 P=$b1 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$cd", kNoDpWrap},
      {0x015f, "A=$abcd X=$00ee Y=$0078 P=$b1 E=1 S=$01ef D=$011a DBR=$7f ($7f1234)=$cd", kNoDpWrap},
      {0x016c, "A=$abcd X=$0056 Y=$0010 P=$b1 E=1 S=$01ef D=$0100 DBR=$7f ($7f1244)=$cd", kNoDpWrap},
      {0x016f, "A=$abcd X=$0056 Y=$0078 P=$b1 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$cd", kNoDpWrap},
      {0x0177, "A=$abcd X=$0034 Y=$0078 P=$b1 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$cd", kNoDpWrap},
      {0x0191, "A=$abcc X=$0010 Y=$0078 P=$fd E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$cd", kNoDpWrap},
      {0x0192, "A=$abcc X=$0010 Y=$0078 P=$fd E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$cd", kNoDpWrap},
      {0x0194, "A=$abcc X=$00ee Y=$0078 P=$fd E=1 S=$01ef D=$011a DBR=$7f ($7f1234)=$cd", kNoDpWrap},
      {0x01a1, "A=$abcc X=$0056 Y=$0010 P=$fd E=1 S=$01ef D=$0100 DBR=$7f ($7f1244)=$cd", kNoDpWrap},
      {0x01a4, "A=$abcc X=$0056 Y=$0078 P=$fd E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$cd", kNoDpWrap},
      {0x01ac, "A=$abcc X=$0034 Y=$0078 P=$fd E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$cd", kNoDpWrap},
      {0x01dd, "A=$1234 X=$0034 Y=$0078 P=$b0 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$01 ($000233)=$ff", kNoDpWrap},
      {0x01eb, "A=$1234 X=$0034 Y=$0078 P=$fd E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$00 ($000233)=$ff", kNoDpWrap},
      {0x0213, "A=$12fe X=$0010 Y=$0078 P=$b0 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$6f", kNoDpWrap},
      {0x0214, "A=$12fe X=$0010 Y=$0078 P=$b0 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$6f", kNoDpWrap},
      {0x0216, "A=$12fe X=$00ee Y=$0078 P=$b0 E=1 S=$01ef D=$011a DBR=$7f ($7f1234)=$6f", kNoDpWrap},
      {0x0223, "A=$12fe X=$0056 Y=$0010 P=$b0 E=1 S=$01ef D=$0100 DBR=$7f ($7f1244)=$6f", kNoDpWrap},
      {0x0226, "A=$12fe X=$0056 Y=$0078 P=$b0 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$6f", kNoDpWrap},
      {0x022e, "A=$12fe X=$0034 Y=$0078 P=$b0 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$6f", kNoDpWrap},
      {0x0256, "A=$1234 X=$0034 Y=$0078 P=$30 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$ff ($000233)=$01", kNoDpWrap},
      {0x0264, "A=$1234 X=$0034 Y=$0078 P=$7d E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$7f ($000233)=$01", kNoDpWrap},
      {0x0274, "A=$1234 X=$0056 Y=$0078 P=$ff E=1 S=$01fd D=$0000 DBR=$00 ($0000fe)=$00 ($0000ff)=$00 ($000100)=$7f ($0001fe)=$03 ($0001ff)=$70", kStackPage1},
      {0x0277, "A=$1234 X=$0081 Y=$0078 P=$30 E=1 S=$01fe D=$0000 DBR=$7f ($0000ff)=$00 ($000100)=$70 ($0001ff)=$02", kStackPage1},
      {0x02c9, "A=$1200 X=$0010 Y=$0078 P=$32 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$80", kNoDpWrap},
      {0x02ca, "A=$1200 X=$0010 Y=$0078 P=$32 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$80", kNoDpWrap},
      {0x02cc, "A=$1200 X=$00ee Y=$0078 P=$32 E=1 S=$01ef D=$011a DBR=$7f ($7f1234)=$80", kNoDpWrap},
      {0x02d9, "A=$1200 X=$0056 Y=$0010 P=$32 E=1 S=$01ef D=$0100 DBR=$7f ($7f1244)=$80", kNoDpWrap},
      {0x02dc, "A=$1200 X=$0056 Y=$0078 P=$32 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$80", kNoDpWrap},
      {0x02e4, "A=$1200 X=$0034 Y=$0078 P=$32 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$80", kNoDpWrap},
      {0x02f8, "A=$1234 X=$0000 Y=$0034 P=$32 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$80", kNoDpWrap},
      {0x0302, "A=$1234 X=$0034 Y=$0000 P=$32 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$80", kNoDpWrap},
      {0x035a, "A=$1234 X=$0034 Y=$0078 P=$32 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$01 ($000233)=$00", kNoDpWrap},
      {0x0366, "A=$1234 X=$0034 Y=$0078 P=$7e E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$42 ($000233)=$00", kNoDpWrap},
      {0x0394, "A=$1298 X=$0010 Y=$0078 P=$b0 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$39", kNoDpWrap},
      {0x0395, "A=$1298 X=$0010 Y=$0078 P=$b0 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$39", kNoDpWrap},
      {0x0397, "A=$1298 X=$00ee Y=$0078 P=$b0 E=1 S=$01ef D=$011a DBR=$7f ($7f1234)=$39", kNoDpWrap},
      {0x03a4, "A=$1298 X=$0056 Y=$0010 P=$b0 E=1 S=$01ef D=$0100 DBR=$7f ($7f1244)=$39", kNoDpWrap},
      {0x03a7, "A=$1298 X=$0056 Y=$0078 P=$b0 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$39", kNoDpWrap},
      {0x03af, "A=$1298 X=$0034 Y=$0078 P=$b0 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$39", kNoDpWrap},
      {0x03c2, "A=$1234 X=$0056 Y=$0078 P=$ff E=1 S=$01fe D=$0000 DBR=$00 ($0000ff)=$00 ($000100)=$98 ($0001ff)=$76", kStackPage1},
      {0x03c4, "A=$1234 X=$0056 Y=$0078 P=$ff E=1 S=$01fe D=$0200 DBR=$7f ($0000ff)=$00 ($000100)=$76 ($0001ff)=$54", kStackPage1},
      {0x03c7, "A=$1234 X=$0056 Y=$0078 P=$ff E=1 S=$01fe D=$0000 DBR=$00 ($0000ff)=$00 ($000100)=$f0 ($0001ff)=$03", kStackPage1},
      {0x03d9, "A=$1234 X=$0056 Y=$0078 P=$32 E=1 S=$0100 D=$0000 DBR=$00", kStackPage1},
      {0x03dc, "A=$1234 X=$0056 Y=$0078 P=$32 E=1 S=$0101 D=$0000 DBR=$00", kStackPage1},
      {0x03ed, "A=$1234 X=$0056 Y=$0078 P=$ff E=1 S=$01fe D=$1357 DBR=$00 ($0000ff)=$00 ($000100)=$13 ($0001ff)=$57", kStackPage1},
      {0x040d, "A=$1234 X=$0034 Y=$0078 P=$32 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$80 ($000233)=$00", kNoDpWrap},
      {0x0419, "A=$1234 X=$0034 Y=$0078 P=$7c E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$41 ($000233)=$01", kNoDpWrap},
      {0x0433, "A=$1234 X=$0034 Y=$0078 P=$32 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$01 ($000233)=$00", kNoDpWrap},
      {0x043f, "A=$1234 X=$0034 Y=$0078 P=$fc E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$42 ($000233)=$80", kNoDpWrap},
      {0x0446, "A=$1234 X=$0056 Y=$0078 P=$ff E=1 S=$0102", kStackPage1},
      {0x046c, "A=$cc8f X=$0010 Y=$0078 P=$b1 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$8f", kNoDpWrap},
      {0x046d, "A=$cc8f X=$0010 Y=$0078 P=$b1 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$8f", kNoDpWrap},
      {0x046f, "A=$cc8f X=$00ee Y=$0078 P=$b1 E=1 S=$01ef D=$011a DBR=$7f ($7f1234)=$8f", kNoDpWrap},
      {0x047c, "A=$cc8f X=$0056 Y=$0010 P=$b1 E=1 S=$01ef D=$0100 DBR=$7f ($7f1244)=$8f", kNoDpWrap},
      {0x047f, "A=$cc8f X=$0056 Y=$0078 P=$b1 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$8f", kNoDpWrap},
      {0x0487, "A=$cc8f X=$0034 Y=$0078 P=$b1 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$8f", kNoDpWrap},
      {0x04dd, "A=$5500 X=$0010 Y=$0078 P=$30 E=1 S=$01ef D=$0100 DBR=$7f ($7f0034)=$00 ($7f1234)=$12", kNoDpWrap},
      {0x04de, "A=$5500 X=$0010 Y=$0078 P=$30 E=1 S=$01ef D=$0100 DBR=$7f ($7f0000)=$00 ($7f1234)=$12", kNoDpWrap},
      {0x04e0, "A=$5500 X=$00ee Y=$0078 P=$30 E=1 S=$01ef D=$011a DBR=$7f ($7f0034)=$00 ($7f1234)=$12", kNoDpWrap},
      {0x04ed, "A=$5500 X=$0056 Y=$0010 P=$30 E=1 S=$01ef D=$0100 DBR=$7f ($7f0044)=$00 ($7f1244)=$12", kNoDpWrap},
      {0x04f0, "A=$5500 X=$0056 Y=$0078 P=$30 E=1 S=$01ef D=$0100 DBR=$7f ($7f0034)=$00 ($7f1234)=$12", kNoDpWrap},
      {0x04f8, "A=$5500 X=$0034 Y=$0078 P=$30 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$12 ($000233)=$00", kNoDpWrap},
      {0x050b, "A=$1234 X=$0000 Y=$0034 P=$30 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$12 ($000233)=$00", kNoDpWrap},
      {0x0512, "A=$1234 X=$0034 Y=$0000 P=$30 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$12 ($000233)=$00", kNoDpWrap},
      {0x0515, "A=$5500 X=$0010 Y=$0078 P=$ff E=1 S=$01ef D=$0100 DBR=$7f ($7f0034)=$00 ($7f1234)=$12", kNoDpWrap},
      {0x0516, "A=$5500 X=$0010 Y=$0078 P=$ff E=1 S=$01ef D=$0100 DBR=$7f ($7f0000)=$00 ($7f1234)=$12", kNoDpWrap},
      {0x0518, "A=$5500 X=$00ee Y=$0078 P=$ff E=1 S=$01ef D=$011a DBR=$7f ($7f0034)=$00 ($7f1234)=$12", kNoDpWrap},
      {0x0525, "A=$5500 X=$0056 Y=$0010 P=$ff E=1 S=$01ef D=$0100 DBR=$7f ($7f0044)=$00 ($7f1244)=$12", kNoDpWrap},
      {0x0528, "A=$5500 X=$0056 Y=$0078 P=$ff E=1 S=$01ef D=$0100 DBR=$7f ($7f0034)=$00 ($7f1234)=$12", kNoDpWrap},
      {0x0530, "A=$5500 X=$0034 Y=$0078 P=$ff E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$12 ($000233)=$00", kNoDpWrap},
      {0x0543, "A=$1234 X=$0000 Y=$0034 P=$ff E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$12 ($000233)=$00", kNoDpWrap},
      {0x054a, "A=$1234 X=$0034 Y=$0000 P=$ff E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$12 ($000233)=$00", kNoDpWrap},
      {0x055c, "A=$1234 X=$0034 Y=$0078 P=$30 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$12 ($000233)=$00", kNoDpWrap},
      {0x05cf, "A=$cc13 X=$0010 Y=$0078 P=$38 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$87", kNoDpWrap},
      {0x05d0, "A=$cc13 X=$0010 Y=$0078 P=$38 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$87", kNoDpWrap},
      {0x05d2, "A=$cc13 X=$00ee Y=$0078 P=$38 E=1 S=$01ef D=$011a DBR=$7f ($7f1234)=$87", kNoDpWrap},
      {0x05df, "A=$cc13 X=$0056 Y=$0010 P=$38 E=1 S=$01ef D=$0100 DBR=$7f ($7f1244)=$87", kNoDpWrap},
      {0x05e2, "A=$cc13 X=$0056 Y=$0078 P=$38 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$87", kNoDpWrap},
      {0x05ea, "A=$cc13 X=$0034 Y=$0078 P=$38 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$87", kNoDpWrap},
      {0x061e, "A=$cc89 X=$0010 Y=$0078 P=$b9 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$89", kNoDpWrap},
      {0x061f, "A=$cc89 X=$0010 Y=$0078 P=$b9 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$89", kNoDpWrap},
      {0x0621, "A=$cc89 X=$00ee Y=$0078 P=$b9 E=1 S=$01ef D=$011a DBR=$7f ($7f1234)=$89", kNoDpWrap},
      {0x062e, "A=$cc89 X=$0056 Y=$0010 P=$b9 E=1 S=$01ef D=$0100 DBR=$7f ($7f1244)=$89", kNoDpWrap},
      {0x0631, "A=$cc89 X=$0056 Y=$0078 P=$b9 E=1 S=$01ef D=$0100 DBR=$7f ($7f1234)=$89", kNoDpWrap},
      {0x0639, "A=$cc89 X=$0034 Y=$0078 P=$b9 E=1 S=$01ef D=$0100 DBR=$7f ($000133)=$89", kNoDpWrap},
  };
  return list;
}

const Special* find_special(int id) {
  for (const Special& s : specials())
    if (s.id == id) return &s;
  return nullptr;
}
const Departure* find_departure(int id) {
  for (const Departure& d : departures())
    if (d.id == id) return &d;
  return nullptr;
}

// Page crossing of an indexed read with 8-bit index registers, from the state before the step.
int index_page_cross(const LleCpu& c, const FlatBus& bus, const std::vector<uint8_t>& code) {
  const LleOpInfo& info = lle_op_info[code[0]];
  if (!(info.rules & kLleCycIndexRead) || !c.xf) return 0;
  switch (info.mode) {
    case kLleAbsX: return (code[1] + (c.x & 0xFF)) > 0xFF;
    case kLleAbsY: return (code[1] + (c.y & 0xFF)) > 0xFF;
    case kLleDpIndY: return (bus.mem[(c.dp + code[1]) & 0xFFFF] + (c.y & 0xFF)) > 0xFF;
    default: return 0;
  }
}

std::string hex(int v) {
  char b[16];
  snprintf(b, sizeof b, "$%X", v);
  return b;
}

}  // namespace

TEST(CpuVectors, EveryCaseMatchesOrIsADocumentedDeparture) {
  std::vector<Case> cases = load_cases();
  ASSERT_EQ(cases.size(), 1610u) << "cannot read " << test_testdata_path("65816/cpu-vectors.txt");

  static FlatBus bus;  // 16 MiB, kept between cases; only touched bytes are cleared
  LleCpu* cpu = lle_cpu_create(&bus, flat_read, flat_write);
  ASSERT_NE(cpu, nullptr);
  struct Free {
    LleCpu* c;
    ~Free() { lle_cpu_destroy(c); }
  } free_cpu{cpu};
  lle_cpu_set_brk_report(cpu, 0);
  auto poke = [&](uint32_t a, uint8_t v) {
    bus.mem[a] = v;
    bus.touched.push_back(a);
  };

  int departures_seen = 0;
  std::string failed_ids;
  int parts_before = 0;
  for (const Case& tc : cases) {
    const Special* sp = find_special(tc.id);
    const Departure* dep = find_departure(tc.id);
    SCOPED_TRACE("Test " + hex(tc.id) + ": " + tc.text + (dep ? std::string(" (departure: ") + dep->why + ")" : ""));
    if (tc.additional) {
      ASSERT_NE(sp, nullptr) << "a case with its own set-up has no harness entry";
    }
    const RegSet& want = dep ? parse_regs(dep->expected) : tc.out;
    if (dep) departures_seen++;

    // Memory: vectors, the case's bytes, the harness's pokes, the instruction.
    poke(0x00FFE4, uint8_t(kCopVector));
    poke(0x00FFE5, uint8_t(kCopVector >> 8));
    poke(0x00FFF4, uint8_t(kCopEmuVector));
    poke(0x00FFF5, uint8_t(kCopEmuVector >> 8));
    poke(0x00FFE6, uint8_t(kBrkVector));
    poke(0x00FFE7, uint8_t(kBrkVector >> 8));
    poke(0x00FFFE, uint8_t(kBrkEmuVector));
    poke(0x00FFFF, uint8_t(kBrkEmuVector >> 8));
    // The vectors' own test program keeps a pointer to $1212 at $00:FFA0 in its ROM.
    poke(0x00FFA0, 0x12);
    poke(0x00FFA1, 0x12);
    for (auto [a, v] : tc.in.mem) poke(a, v);
    if (sp)
      for (auto [a, v] : sp->pokes) poke(a, v);
    const uint32_t start = sp && sp->start != kNoCheck ? sp->start : 0x7E8000;
    std::vector<uint8_t> code;
    ASSERT_TRUE(assemble(tc.text, &code)) << "no opcode fits";
    bool code_given = false;
    for (auto [a, v] : tc.in.mem)
      if (a == start) code_given = true;
    if (code_given) {
      if (sp && sp->label_differs) code[0] = bus.mem[start];
      ASSERT_EQ(bus.mem[start], code[0]) << "the case's own bytes hold another instruction";
      for (size_t k = 1; k < 4; k++) code.push_back(bus.mem[(start & 0xFF0000) | ((start + k) & 0xFFFF)]);
    } else {
      for (size_t k = 0; k < code.size(); k++) poke((start & 0xFF0000) | ((start + k) & 0xFFFF), code[k]);
      while (code.size() < 4) code.push_back(0);
    }

    // The disassembler reads the instruction back as the vectors write it.
    const uint8_t opcode = code[0];
    const int mode = lle_op_info[opcode].mode;
    const int mf0 = tc.in.e == 1 ? 1 : (tc.in.p >> 5) & 1, xf0 = tc.in.e == 1 ? 1 : (tc.in.p >> 4) & 1;
    // (A case may write "lda #$00" for a 16-bit load and rely on the zero byte after it.)
    const bool short_form = !code_given && int(code.size()) == 4 && lle_op_length(opcode, mf0, xf0) > 2 &&
                            (mode == kLleImmM || mode == kLleImmX) && tc.text.find('#') != std::string::npos &&
                            tc.text.size() - tc.text.find('#') == 4;
    if (!tc.additional && !short_form) {
      char line[64];
      lle_disasm(line, sizeof line, start, code.data(), mf0, xf0);
      std::string want_text = lower(tc.text);
      if (mode == kLleBlockMove) want_text.erase(want_text.find(", ") + 1, 1);  // "mvn #$7e, #$7f"
      EXPECT_EQ(std::string(line), want_text);
    }

    // Registers: native first, then P (with its width rules), then emulation.
    memset(reinterpret_cast<uint8_t*>(cpu) + offsetof(LleCpu, a), 0, sizeof(LleCpu) - offsetof(LleCpu, a));
    cpu->brk_report = 0;
    cpu->a = uint16_t(tc.in.a);
    cpu->x = uint16_t(tc.in.x);
    cpu->y = uint16_t(tc.in.y);
    cpu->sp = uint16_t(tc.in.s >= 0 ? tc.in.s : 0x01EF);
    cpu->dp = uint16_t(tc.in.d >= 0 ? tc.in.d : 0);
    cpu->db = uint8_t(tc.in.dbr >= 0 ? tc.in.dbr : 0);
    cpu->pb = uint8_t(start >> 16);
    cpu->pc = uint16_t(start);
    lle_cpu_set_p(cpu, uint8_t(tc.in.p));
    if (tc.in.e == 1) {
      cpu->e = 1;
      lle_cpu_set_p(cpu, lle_cpu_get_p(cpu));
    }
    const LleCpu before = *cpu;
    bus.written.clear();

    // Run: one step, a block move until it is done.
    const uint32_t cycles = runOpcode(cpu);
    int guard = 0;
    while ((opcode == 0x44 || opcode == 0x54) && cpu->pc == uint16_t(start) && guard++ < 0x20000) {
      EXPECT_EQ(runOpcode(cpu), 7u);
    }

    // Cycles from the decoding data: static rules plus the two data-dependent ones.
    const uint32_t fallthrough = (start & 0xFF0000) | ((start + lle_op_length(opcode, mf0, xf0)) & 0xFFFF);
    const uint32_t now = (uint32_t(cpu->pb) << 16) | cpu->pc;
    int predicted = lle_op_cycles(opcode, before.mf, before.xf, before.e, (before.dp & 0xFF) != 0);
    if ((lle_op_info[opcode].rules & kLleCycBranch) && now != fallthrough) predicted++;
    predicted += index_page_cross(before, bus, code);
    EXPECT_EQ(int(cycles), predicted);

    // Registers.
    const bool artifacts = sp && sp->registers_are_harness_artifacts;
    EXPECT_EQ(cpu->a, want.a) << "A";
    if (!artifacts) {
      EXPECT_EQ(cpu->x, want.x) << "X";
      EXPECT_EQ(cpu->y, want.y) << "Y";
      EXPECT_EQ(cpu->sp, want.s >= 0 ? want.s : before.sp) << "S";
      EXPECT_EQ(lle_cpu_get_p(cpu), want.p) << "P";
    }
    EXPECT_EQ(cpu->e, want.e) << "E";
    EXPECT_EQ(cpu->dp, want.d >= 0 ? want.d : before.dp) << "D";
    EXPECT_EQ(cpu->db, want.dbr >= 0 ? want.dbr : before.db) << "DBR";
    if (sp && sp->continue_at != kNoCheck) {
      EXPECT_EQ(now, sp->continue_at) << "continues at";
    }
    if (!sp && opcode != 0x44 && opcode != 0x54) {
      EXPECT_EQ(now, fallthrough) << "continues at";
    }

    // Memory: every listed byte, and no write outside the listed bytes.
    std::map<uint32_t, uint8_t> listed(want.mem.begin(), want.mem.end());
    for (auto [a, v] : listed) EXPECT_EQ(int(bus.mem[a]), int(v)) << "memory at " << hex(int(a));
    if (mode != kLleBlockMove) {  // the block-move cases list only the bytes at their edges
      for (uint32_t a : bus.written) EXPECT_TRUE(listed.count(a)) << "unexpected write at " << hex(int(a));
    }
    for (uint32_t a : bus.touched) bus.mem[a] = 0;
    for (uint32_t a : bus.written) bus.mem[a] = 0;
    bus.touched.clear();
    const int parts = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    if (parts != parts_before) failed_ids += " " + hex(tc.id);
    parts_before = parts;
  }
  EXPECT_TRUE(failed_ids.empty()) << "failing cases:" << failed_ids;
  EXPECT_EQ(departures_seen, int(departures().size()));
}
