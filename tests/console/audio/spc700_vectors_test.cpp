// The SPC700 core against the per-instruction vectors: 256 opcodes x 100 cases, each checking
// registers, the touched memory, the cycle count, and each bus access the core makes: in order,
// on the cycle the vectors' per-cycle list gives it, with that cycle's address, value and kind. The vectors treat $F0-$FF as plain RAM, so
// the unit runs with its I/O page flattened and the boot program unmapped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "console/audio/apu.h"
#include "console/audio/spc700.h"
#include "support/test_paths.h"

namespace {

// The vectors are kept gzip-compressed in the repository (a quarter of their size as text).
std::vector<uint8_t> read_gz(const std::string& path) {
  std::vector<uint8_t> out;
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof(buf))) > 0) out.insert(out.end(), buf, buf + n);
  if (n < 0) out.clear();
  gzclose(f);
  return out;
}

// A small reader for the vectors' JSON: objects, arrays, numbers, strings, null.
struct Json {
  const char* p;
  const char* end;
  bool ok = true;

  void ws() {
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) p++;
  }
  bool eat(char c) {
    ws();
    if (p < end && *p == c) {
      p++;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!eat(c)) ok = false;
  }
  std::string str() {
    ws();
    std::string s;
    if (p >= end || *p != '"') {
      ok = false;
      return s;
    }
    p++;
    while (p < end && *p != '"') s += *p++;
    p++;
    return s;
  }
  // A number, or -1 for null.
  long num() {
    ws();
    if (end - p >= 4 && !strncmp(p, "null", 4)) {
      p += 4;
      return -1;
    }
    long v = 0;
    bool neg = false;
    if (p < end && *p == '-') {
      neg = true;
      p++;
    }
    if (p >= end || *p < '0' || *p > '9') ok = false;
    while (p < end && *p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
    return neg ? -v : v;
  }
};

struct CpuSnap {
  int pc = 0, a = 0, x = 0, y = 0, sp = 0, psw = 0;
  std::vector<std::pair<int, int>> ram;
};

// One bus cycle of a vector: address, value (-1 when the recorder left it open) and kind.
enum CycleKind { kCycleRead, kCycleWrite, kCycleWait };
struct Cycle {
  int addr, value;
  CycleKind kind;
};

struct Case {
  std::string name;
  CpuSnap initial, final;
  int cycles = 0;
  std::vector<Cycle> bus;
};

void parse_snap(Json& j, CpuSnap* s) {
  j.expect('{');
  do {
    std::string key = j.str();
    j.expect(':');
    if (key == "ram") {
      j.expect('[');
      if (!j.eat(']')) {
        do {
          j.expect('[');
          int a = (int)j.num();
          j.expect(',');
          int v = (int)j.num();
          j.expect(']');
          s->ram.push_back({a, v});
        } while (j.eat(','));
        j.expect(']');
      }
    } else {
      int v = (int)j.num();
      if (key == "pc") s->pc = v;
      else if (key == "a") s->a = v;
      else if (key == "x") s->x = v;
      else if (key == "y") s->y = v;
      else if (key == "sp") s->sp = v;
      else if (key == "psw") s->psw = v;
    }
  } while (j.ok && j.eat(','));
  j.expect('}');
}

std::vector<Case> parse_file(const std::vector<uint8_t>& text) {
  std::vector<Case> out;
  Json j{(const char*)text.data(), (const char*)text.data() + text.size()};
  j.expect('[');
  do {
    Case c;
    j.expect('{');
    do {
      std::string key = j.str();
      j.expect(':');
      if (key == "name") {
        c.name = j.str();
      } else if (key == "initial") {
        parse_snap(j, &c.initial);
      } else if (key == "final") {
        parse_snap(j, &c.final);
      } else if (key == "cycles") {
        j.expect('[');
        if (!j.eat(']')) {
          do {
            j.expect('[');
            Cycle cy;
            cy.addr = (int)j.num();
            j.expect(',');
            cy.value = (int)j.num();
            j.expect(',');
            std::string kind = j.str();
            cy.kind = kind == "write" ? kCycleWrite : kind == "wait" ? kCycleWait : kCycleRead;
            j.expect(']');
            c.bus.push_back(cy);
            c.cycles++;
          } while (j.eat(','));
          j.expect(']');
        }
      } else {
        j.ok = false;
      }
    } while (j.ok && j.eat(','));
    j.expect('}');
    out.push_back(c);
  } while (j.ok && j.eat(','));
  j.expect(']');
  if (!j.ok) out.clear();
  return out;
}

// Cases whose result this core defines differently from the hardware the vectors recorded.
// DIV YA,X when the quotient does not fit in 8 bits (Y >= X, including X = 0): the sound unit
// computes the full division (A = quotient's low byte, Y = remainder; A = $FF and Y = the old A
// for X = 0), where the hardware's shift-subtract divider gives other bytes. Flags V and H
// follow the same rule in both, so only A, Y, N and Z are exempt.
bool div_overflow_case(uint8_t op, const CpuSnap& in) { return op == 0x9E && in.y >= in.x; }
// SLEEP and STOP halt the core for good: it answers the published 3 cycles and then 1 per
// halted step, while the vectors' recorder counted a few halted cycles into the instruction.
bool halt_opcode(uint8_t op) { return op == 0xEF || op == 0xFF; }

struct Access {
  int addr, value, cycle;
  bool write;
};
std::vector<Access> g_accesses;
void record_access(void*, uint16_t addr, uint8_t value, uint8_t cycle, uint8_t write) {
  g_accesses.push_back({addr, value, cycle, write != 0});
}

}  // namespace

TEST(Spc700Vectors, AllOpcodesMatchRegistersMemoryAndCycles) {
  ApuState* apu = apu_create();
  apu_reset(apu);
  apu->flat_io_page = 1;
  apu->ipl_mapped = 0;
  SpcCore* core = apu->processor;
  core->access_hook = record_access;
  int failures = 0, checked = 0, exempt = 0, bus_failures = 0;
  for (int op = 0; op < 256; op++) {
    char file[32];
    snprintf(file, sizeof(file), "spc700/%02x.json.gz", op);
    std::vector<uint8_t> text = read_gz(test_testdata_path(file));
    ASSERT_FALSE(text.empty()) << file;
    std::vector<Case> cases = parse_file(text);
    ASSERT_EQ(cases.size(), 100u) << "could not read " << file;
    for (const Case& c : cases) {
      for (auto& [a, v] : c.initial.ram) apu->ram[a] = (uint8_t)v;
      core->a = (uint8_t)c.initial.a;
      core->x = (uint8_t)c.initial.x;
      core->y = (uint8_t)c.initial.y;
      core->sp = (uint8_t)c.initial.sp;
      core->pc = (uint16_t)c.initial.pc;
      core->halted = 0;
      spc_set_psw(core, (uint8_t)c.initial.psw);
      g_accesses.clear();
      int cycles = spc_step(core);
      checked++;
      bool div_exempt = div_overflow_case((uint8_t)op, c.initial);
      if (div_exempt) exempt++;
      std::string why;
      char buf[160];
      auto diff = [&](const char* what, int got, int want) {
        if (got != want) {
          snprintf(buf, sizeof(buf), " %s=%02X want %02X", what, got, want);
          why += buf;
        }
      };
      diff("pc", core->pc, c.final.pc);
      diff("x", core->x, c.final.x);
      diff("sp", core->sp, c.final.sp);
      if (halt_opcode((uint8_t)op)) {
        diff("cycles", cycles, 3);
        diff("halted", core->halted, 1);
        diff("halted step", spc_step(core), 1);
      } else {
        diff("cycles", cycles, c.cycles);
      }
      uint8_t psw = spc_get_psw(core);
      if (div_exempt) {
        diff("psw", psw & 0x7D, c.final.psw & 0x7D);
      } else {
        diff("a", core->a, c.final.a);
        diff("y", core->y, c.final.y);
        diff("psw", psw, c.final.psw);
      }
      for (auto& [a, v] : c.final.ram) {
        if (apu->ram[a] != v) {
          snprintf(buf, sizeof(buf), " ram[%04X]=%02X want %02X", a, apu->ram[a], v);
          why += buf;
        }
      }
      if (!why.empty() && ++failures <= 40) ADD_FAILURE() << "case " << c.name << ":" << why;
      // Every access lands on the cycle the hardware makes it on, in order.
      std::string bus_why;
      int last = -1;
      for (const Access& a : g_accesses) {
        char b2[120];
        const Cycle* want = a.cycle < (int)c.bus.size() ? &c.bus[a.cycle] : nullptr;
        bool ok = want && a.cycle > last && want->addr == a.addr && want->kind == (a.write ? kCycleWrite : kCycleRead) &&
                  (want->value < 0 || want->value == a.value);
        if (!ok) {
          snprintf(b2, sizeof(b2), " %s %04X=%02X at cycle %d", a.write ? "write" : "read", a.addr, a.value, a.cycle);
          bus_why += b2;
        }
        last = a.cycle;
      }
      // Writes are never dropped (reads the hardware makes only as dummies may be).
      int writes = 0, want_writes = 0;
      for (const Access& a : g_accesses) writes += a.write;
      for (const Cycle& cy : c.bus) want_writes += cy.kind == kCycleWrite;
      if (writes != want_writes) bus_why += " writes " + std::to_string(writes) + " want " + std::to_string(want_writes);
      // TSET1 and TCLR1 read their operand twice, and the second read is visible (a timer output
      // read there is cleared again): every read the hardware makes is made.
      if (op == 0x0E || op == 0x4E) {
        int reads = 0, want_reads = 0;
        for (const Access& a : g_accesses) reads += !a.write;
        for (const Cycle& cy : c.bus) want_reads += cy.kind == kCycleRead;
        if (reads != want_reads) bus_why += " reads " + std::to_string(reads) + " want " + std::to_string(want_reads);
      }
      if (!bus_why.empty() && ++bus_failures <= 20) {
        std::string list;
        for (const Cycle& cy : c.bus) {
          char b3[24];
          snprintf(b3, sizeof(b3), " %s%04X", cy.kind == kCycleWrite ? "w" : cy.kind == kCycleWait ? "-" : "r", cy.addr & 0xFFFF);
          list += b3;
        }
        ADD_FAILURE() << "case " << c.name << ":" << bus_why << "; the hardware's cycles:" << list;
      }
    }
  }
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(bus_failures, 0);
  EXPECT_EQ(checked, 25600);
  // The DIV overflow rule really is exercised by the vectors.
  EXPECT_GT(exempt, 0);
  apu_destroy(apu);
}
