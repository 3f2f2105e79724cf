// The CX4 on its own: the data ROM and its check file, the main CPU's window and registers, the
// instruction groups, calls and the stack, bus reads with their waits, the program cache and its
// locks, DMA, and the clock. Programs are word tables; expected values are worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/env.h"
#include "common/state_stream.h"
#include "console/coprocessors/cx4.h"
#include "support/hg51b_words.h"
#include "support/test_paths.h"

namespace {

using namespace hg51b;

// A 64 KiB LoROM image whose programs start at $00:8000 (cache base), PB x 512 bytes further on.
struct Chip {
  std::vector<uint8_t> rom = std::vector<uint8_t>(0x10000, 0);
  std::vector<uint8_t> sram = std::vector<uint8_t>(0x2000, 0);
  Cx4State* c = nullptr;
  uint64_t t = 0;
  Chip() {
    c = cx4_create(rom.data(), (uint32_t)rom.size(), sram.data(), (uint32_t)sram.size());
    cx4_synthesize_data_rom(c->data_rom);
    c->data_rom_built = 1;
  }
  ~Chip() { cx4_free(c); }
  void put(unsigned pb, const std::vector<uint16_t>& words) {
    for (size_t i = 0; i < words.size(); i++) {
      rom[pb * 512 + 2 * i] = (uint8_t)words[i];
      rom[pb * 512 + 2 * i + 1] = (uint8_t)(words[i] >> 8);
    }
  }
  void reg(uint16_t addr, uint8_t v) { cx4_cpu_write(c, addr, v); }
  void start(unsigned pb = 0, unsigned pc = 0, uint8_t waits = 0x33) {
    reg(0x7F49, 0x00);
    reg(0x7F4A, 0x80);
    reg(0x7F4B, 0x00);
    reg(0x7F50, waits);
    reg(0x7F4D, (uint8_t)pb);
    reg(0x7F4E, (uint8_t)(pb >> 8));
    reg(0x7F4F, (uint8_t)pc);
  }
  void run_master(uint64_t master) { cx4_run(c, t += master); }
  // Runs a program at PB 0 to its halt.
  void run(const std::vector<uint16_t>& words) {
    put(0, words);
    start();
    for (int i = 0; i < 100 && !c->halt; i++) run_master(100000);
    ASSERT_TRUE(c->halt);
  }
};

TEST(Cx4DataRom, SpotValuesAndRowsComputedHere) {
  uint32_t t[1024];
  cx4_synthesize_data_rom(t);
  EXPECT_EQ(t[0], 0xFFFFFFu);
  EXPECT_EQ(t[1], 0x800000u);
  EXPECT_EQ(t[2], 0x400000u);
  EXPECT_EQ(t[3], 0x2AAAAAu);
  EXPECT_EQ(t[256 + 4], 0x200000u);        // sqrt(4 x 2^40) = 2^21
  EXPECT_EQ(t[512 + 64], 11863283u);       // sin(pi/4) x 2^24 = 11,863,283.2
  EXPECT_EQ(t[640 + 64], 2796202u);        // asin(1/2) x 5,340,353.7154... = 2,796,202.67
  EXPECT_EQ(t[768 + 64], 0x10000u);
  EXPECT_EQ(t[768 + 32], 27145u);          // tan(pi/8) x 65,536 = 27,145.996
  EXPECT_EQ(t[896], 0xFFFFFFu);            // cos(0) x 2^24 held below 2^24
  EXPECT_EQ(t[896 + 64], 11863283u);
  for (int k : {1, 37, 100, 127}) {
    SCOPED_TRACE(k);
    const double pi = 3.14159265358979323846;
    EXPECT_EQ(t[256 + k], (uint32_t)std::floor(std::sqrt((double)k) * 1048576.0));
    EXPECT_EQ(t[512 + k], (uint32_t)std::floor(std::sin(k * pi / 256) * 16777216.0));
    EXPECT_EQ(t[896 + k], (uint32_t)std::floor(std::cos(k * pi / 256) * 16777216.0));
    EXPECT_EQ(t[768 + k], (uint32_t)std::floor(std::tan(k * pi / 256) * 65536.0) & 0xFFFFFF);
  }
}

TEST(Cx4DataRom, CheckFileCases) {
  uint32_t table[1024];
  cx4_synthesize_data_rom(table);
  std::string dir = test_temp_dir("cx4_check");
  auto write = [&](const std::string& name, size_t size, int change) {
    std::vector<uint8_t> b(size, 0);
    for (int i = 0; i < 1024 && (size_t)(3 * i + 2) < size; i++) {
      uint32_t v = table[i] ^ (i == change ? 1u : 0u);
      b[3 * i] = (uint8_t)v;
      b[3 * i + 1] = (uint8_t)(v >> 8);
      b[3 * i + 2] = (uint8_t)(v >> 16);
    }
    std::string path = dir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
    return path;
  };
  struct Case {
    std::string path;
    std::string expect;
    uint32_t entry_700;
  } cases[] = {
      {write("exact.rom", 3072, -1), "VERIFIED bit-exact against " + dir + "/exact.rom (1024/1024)", table[700]},
      {write("long.rom", 4000, -1), "VERIFIED bit-exact against " + dir + "/long.rom (1024/1024)", table[700]},
      {write("short.rom", 3071, -1), dir + "/short.rom is 3071 bytes, expected 3072", table[700]},
      {write("changed.rom", 3072, 700), "1 of 1024 synthesized entries differ from " + dir + "/changed.rom (first at 700:",
       table[700] ^ 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    setenv("QUARTZLINE_CX4_ROM", k.path.c_str(), 1);
    env_cache_clear_for_tests();
    Cx4State* c = cx4_create(nullptr, 0, nullptr, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(cx4_load_firmware(c), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(k.expect), std::string::npos) << out;
    EXPECT_EQ(c->data_rom[700], k.entry_700);
    if (k.entry_700 != table[700]) {
      EXPECT_NE(out.find("[cx4] libm \xE2\x80\x94 please report it.\n\n"), std::string::npos) << out;
      EXPECT_EQ(out.find("test_cx4"), std::string::npos);
    }
    cx4_free(c);
  }
  unsetenv("QUARTZLINE_CX4_ROM");
  env_cache_clear_for_tests();
}

TEST(Cx4Window, DecodeOfTheMainCpuWindow) {
  Chip chip;
  Cx4State* c = chip.c;
  cx4_cpu_write(c, 0x6000, 0x11);
  cx4_cpu_write(c, 0x6BFF, 0x22);
  EXPECT_EQ(c->ram[0], 0x11);
  EXPECT_EQ(c->ram[0xBFF], 0x22);
  EXPECT_EQ(cx4_cpu_read(c, 0x7000), 0x11);  // the mirror
  EXPECT_EQ(cx4_cpu_read(c, 0x7BFF), 0x22);
  cx4_cpu_write(c, 0x6F4D, 0x34);             // $6C00-$6FFF reach the registers too
  EXPECT_EQ(cx4_cpu_read(c, 0x7F4D), 0x34);
  EXPECT_EQ(cx4_cpu_read(c, 0x6C00), 0x00);
  cx4_cpu_write(c, 0x7F80, 0xAB);             // R0 byte 0
  cx4_cpu_write(c, 0x7F85, 0xCD);             // R1 byte 2
  EXPECT_EQ(c->r[0], 0xABu);
  EXPECT_EQ(c->r[1], 0xCD0000u);
  EXPECT_EQ(cx4_cpu_read(c, 0x7FC5), 0xCD);   // $7FC0-$7FEF repeat the general registers
  cx4_cpu_write(c, 0x7F56, 0);                // suspend for 32 cycles
  EXPECT_EQ(c->suspend_duration, 32);
  EXPECT_EQ(cx4_cpu_read(c, 0x7F59), 0x01);
  EXPECT_EQ(cx4_cpu_read(c, 0x7F58), 0x00);
  EXPECT_EQ(cx4_cpu_read(c, 0x7F5A), 0x00);
  cx4_cpu_write(c, 0x7F5D, 0);
  EXPECT_EQ(cx4_cpu_read(c, 0x7F5F), 0x00);
  cx4_cpu_write(c, 0x7F50, 0x52);
  EXPECT_EQ(c->rom_wait, 5);
  EXPECT_EQ(c->ram_wait, 2);
  EXPECT_EQ(cx4_ram_pointer(c, 0x6123), &c->ram[0x123]);
  EXPECT_EQ(cx4_ram_pointer(c, 0x6C00), nullptr);
  // Busy (a cache load requested while halted): the status shows it, the vectors come from the chip.
  cx4_cpu_write(c, 0x7F6A, 0x77);
  cx4_cpu_write(c, 0x7F48, 1);
  EXPECT_TRUE(cx4_busy(c));
  EXPECT_EQ(cx4_cpu_read(c, 0x7F53) & 0xC0, 0xC0);
  EXPECT_EQ(cx4_vector_read(c, 0xFFEA), 0x77);
}

uint32_t run_a(const std::vector<uint16_t>& prog, Cx4State* out = nullptr) {
  Chip chip;
  chip.run(prog);
  if (out) *out = *chip.c;
  return chip.c->a;
}

TEST(Cx4Core, AluShiftsAndFlags) {
  struct Case {
    const char* what;
    std::vector<uint16_t> prog;
    uint32_t a;
    int n, z, c, v;  // -1: not checked
  } cases[] = {
      {"$7FFFFF + 1 sets V", {mov_a(kConst7FFFFF), add(1), halt()}, 0x800000, 1, 0, 0, 1},
      {"$800000 - 1 leaves V clear", {mov_a(kConst800000), sub(1), halt()}, 0x7FFFFF, 0, 0, 1, 0},
      {"$FFFFFF + 1 carries", {mov_a(kConstFFFFFF), add(1), halt()}, 0, 0, 1, 1, 0},
      {"0 - 1 borrows", {ld_a(0), sub(1), halt()}, 0xFFFFFF, 1, 0, 0, -1},
      {"imm - A", {ld_a(3), rsub(10), halt()}, 7, 0, 0, 1, -1},
      {"A << 8 + imm", {ld_a(0x12), add(0x34, 2), halt()}, 0x1234, 0, 0, 0, 0},
      {"ASR $800000 by 24", {mov_a(kConst800000), asr(24), halt()}, 0xFFFFFF, 1, 0, -1, -1},
      {"ASR $800000 by 4", {mov_a(kConst800000), asr(4), halt()}, 0xF80000, 1, 0, -1, -1},
      {"ASR above 24 leaves A", {mov_a(kConst800000), asr(25), halt()}, 0x800000, 1, 0, -1, -1},
      {"ROR by 24 unchanged", {ld_a(0x81), ror(24), halt()}, 0x81, 0, 0, -1, -1},
      {"ROR by 4", {ld_a(0x81), ror(4), halt()}, 0x100008, 0, 0, -1, -1},
      {"SHR by 24", {mov_a(kConstFFFFFF), shr(24), halt()}, 0, 0, 1, -1, -1},
      {"SHR above 24 leaves A", {ld_a(0x80), shr(30), halt()}, 0x80, 0, 0, -1, -1},
      {"SHL by 16", {ld_a(0x81), shl(16), halt()}, 0x810000, 1, 0, -1, -1},
      {"SHL above 24 leaves A", {ld_a(0x81), shl(31), halt()}, 0x81, 0, 0, -1, -1},
      {"signed multiply", {mov_a(kConstFFFFFF), mul(3), mov_a(kMulLow), halt()}, 0xFFFFFD, -1, -1, -1, -1},
      {"multiply high half", {mov_a(kConstFFFFFF), mul(3), mov_a(kMulHigh), halt()}, 0xFFFFFF, -1, -1, -1, -1},
      {"data ROM read", {rdrom(2), mov_a(kRomData), halt()}, 0x400000, -1, -1, -1, -1},
      {"swap with R5", {ld_a(9), st_a(reg(5)), ld_a(4), swap(5), add_op(reg(5)), halt()}, 13, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Cx4State s;
    EXPECT_EQ(run_a(k.prog, &s), k.a);
    if (k.n >= 0) EXPECT_EQ(s.n, k.n);
    if (k.z >= 0) EXPECT_EQ(s.z, k.z);
    if (k.c >= 0) EXPECT_EQ(s.c, k.c);
    if (k.v >= 0) EXPECT_EQ(s.v, k.v);
  }
}

TEST(Cx4Core, CallsReturnsSkipsAndTheStack) {
  // A near call and return, then a far call into PB 1 and back.
  {
    Chip chip;
    chip.put(1, {add(0x10), ret()});
    chip.run({call(4), ld_p(1), call(0, true), halt(), add(1), ret()});
    EXPECT_EQ(chip.c->a, 0x11u);
    EXPECT_EQ(chip.c->pb, 0);
  }
  // Nine nested calls: the first return address is lost (the last entry returns to 0).
  {
    std::vector<uint16_t> prog;
    for (int i = 0; i < 9; i++) prog.push_back(call(i + 1));
    prog.push_back(halt());
    Chip chip;
    chip.run(prog);
    EXPECT_EQ(chip.c->stack[0], 9u);
    EXPECT_EQ(chip.c->stack[7], 2u);  // the return address of the second call
  }
  // Skip: the next word is passed over when the flag equals bit 0.
  EXPECT_EQ(run_a({ld_a(0), add(0), skip_z(1), add(5), add(1), halt()}), 1u);
  EXPECT_EQ(run_a({ld_a(0), add(1), skip_z(1), add(5), add(1), halt()}), 7u);
  EXPECT_EQ(run_a({mov_a(kConstFFFFFF), add(1), skip_c(1), add(5), halt()}), 0u);
}

TEST(Cx4Core, BusReadLandsAfterTheRomWaitAndWaitGroupWaits) {
  Chip chip;
  chip.rom[0x100] = 0x5A;  // $00:8100
  // busAddress = $008100 (busData used as scratch), start a ROM read, then read busData at once
  // and after a wait.
  chip.run({ld_a(0x81), shl(8), st_a(kBusAddress), mov_a(kBusRom), mov_a(kBusData), st_a(reg(1)), wait(),
            mov_a(kBusData), halt()});
  EXPECT_EQ(chip.c->r[1], 0u);     // one cycle later the byte has not arrived (ROM wait 3: 4 cycles)
  EXPECT_EQ(chip.c->a, 0x5Au);     // after the wait it has
  EXPECT_EQ(chip.c->bus_active, 0);
}

TEST(Cx4Board, CachePagesAndLocks) {
  Chip chip;
  Cx4State* c = chip.c;
  chip.put(0, {0x1111});
  chip.put(1, {0x2222});
  chip.put(2, {0x3333});
  c->cache_base = 0x008000;
  c->pb = 0;
  ASSERT_TRUE(cx4_cache_page(c));
  EXPECT_EQ(c->page, 1);  // loads go to the other page
  EXPECT_EQ(c->cache[1][0], 0x1111);
  c->pb = 1;
  ASSERT_TRUE(cx4_cache_page(c));
  EXPECT_EQ(c->page, 0);
  EXPECT_EQ(c->cache[0][0], 0x2222);
  c->pb = 0;
  ASSERT_TRUE(cx4_cache_page(c));  // already cached: it becomes current, nothing loads
  EXPECT_EQ(c->page, 1);
  c->page_lock[0] = 1;
  c->pb = 2;
  ASSERT_TRUE(cx4_cache_page(c));  // the other page is locked: the current one takes it
  EXPECT_EQ(c->page, 1);
  EXPECT_EQ(c->cache[0][0], 0x2222);  // page 0 is locked and keeps its words...
  EXPECT_EQ(c->cache[1][0], 0x3333);  // ...page 1 (current) was replaced
  c->page_lock[1] = 1;
  c->pb = 3;
  EXPECT_FALSE(cx4_cache_page(c));
  // A program that cannot get its page halts and raises the IRQ line.
  Chip locked;
  locked.reg(0x7F4C, 3);
  locked.start();
  locked.run_master(10000);
  EXPECT_EQ(locked.c->halt, 1);
  EXPECT_EQ(cx4_irq_pending(locked.c), 1);
  locked.reg(0x7F51, 1);  // masking clears I and the line
  EXPECT_EQ(cx4_irq_pending(locked.c), 0);
}

TEST(Cx4Board, DmaMovesBytesAndRomToRomLocks) {
  Chip chip;
  Cx4State* c = chip.c;
  chip.rom[0x10] = 0xA1;
  chip.rom[0x11] = 0xB2;
  // ROM $00:8010 to data RAM $00:6020, 2 bytes.
  for (auto [addr, v] : std::vector<std::pair<uint16_t, uint8_t>>{
           {0x7F40, 0x10}, {0x7F41, 0x80}, {0x7F42, 0}, {0x7F43, 2}, {0x7F44, 0}, {0x7F45, 0x20}, {0x7F46, 0x60}, {0x7F47, 0}})
    chip.reg(addr, v);
  EXPECT_TRUE(cx4_busy(c));
  chip.run_master(1000);
  EXPECT_EQ(c->ram[0x20], 0xA1);
  EXPECT_EQ(c->ram[0x21], 0xB2);
  EXPECT_FALSE(cx4_busy(c));
  // ROM to ROM: the chip locks; the status shows it running, and catch-ups keep spending.
  chip.reg(0x7F45, 0x00);
  chip.reg(0x7F46, 0x90);
  chip.reg(0x7F47, 0x00);
  chip.run_master(1000);
  EXPECT_EQ(c->lock, 1);
  EXPECT_EQ(cx4_cpu_read(c, 0x7F53) & 0x40, 0x40);
  chip.run_master(1000);
  EXPECT_EQ(c->budget, 0);
  chip.reg(0x7F53, 0);  // stop: lock cleared, halted
  EXPECT_EQ(c->lock, 0);
}

TEST(Cx4Board, OneSecondOfMasterCyclesGrantsTwentyMillionCycles) {
  Chip chip;
  // A counting loop: ADD (1 cycle) and a jump (1 + 2 cycles), after a 256-cycle cache load at
  // zero wait states: (20,000,000 - 256) / 4 = 4,999,936 passes.
  chip.put(0, {add(1), jmp(0)});
  chip.start(0, 0, 0x00);
  chip.run_master(21477272);
  EXPECT_EQ(chip.c->a, 4999936u);
  EXPECT_EQ(chip.c->budget, 0);
  EXPECT_EQ(chip.c->remainder, 0u);
}

TEST(Cx4State, ChunkRoundTripsAndRefusesDamage) {
  Chip chip;
  chip.run({ld_a(0x42), st_a(reg(3)), call(3), halt()});
  std::vector<uint8_t> buf(kCx4StateSize);
  StateStream w = state_stream_memory_writer(buf.data(), buf.size());
  cx4_state(chip.c, &w);
  EXPECT_FALSE(w.failed);
  EXPECT_EQ(w.position, kCx4StateSize);
  Chip other;
  StateStream dry = state_stream_dry_reader(buf.data(), buf.size());
  cx4_state(other.c, &dry);
  EXPECT_FALSE(dry.failed);
  StateStream r = state_stream_memory_reader(buf.data(), buf.size());
  cx4_state(other.c, &r);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(other.c->r[3], 0x42u);
  EXPECT_EQ(other.c->stack[0], 3u);
  EXPECT_EQ(std::memcmp(other.c->cache, chip.c->cache, sizeof chip.c->cache), 0);
  std::vector<uint8_t> bad = buf;
  bad[1024 + 3072 + 3] = 2;  // flag N
  Chip target;
  target.c->a = 0x5555;
  StateStream br = state_stream_memory_reader(bad.data(), bad.size());
  cx4_state(target.c, &br);
  EXPECT_TRUE(br.failed);
  EXPECT_EQ(target.c->a, 0x5555u);
}

}  // namespace
