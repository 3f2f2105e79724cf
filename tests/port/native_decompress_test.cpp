// The graphics data decompressor on a real console, with packed streams from a test encoder:
// the format's edge cases by hand, random buffers round-tripped through both unpack entries as
// the routine table reaches them, streams across a ROM bank's end, and the stream readers through
// their bridges and natively.
#include <random>

#include "game/native/frame/kernel.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "routine_standin.h"

namespace {

// A packer for the game's format, independent of the unpacking code: runs, counting runs,
// alternating pairs and copies from earlier output where they pay, literals elsewhere, in
// short or long headers.
struct TestEncoder {
  std::mt19937 rng{7};
  std::vector<uint8_t> out;

  void header(int command, size_t length, bool force_long = false) {
    const size_t l = length - 1;
    if (!force_long && length <= 32 && command <= 6) {
      out.push_back((uint8_t)(command << 5 | l));
    } else {
      out.push_back((uint8_t)(0xE0 | command << 2 | l >> 8));
      out.push_back((uint8_t)l);
    }
  }
  bool long_form() { return rng() % 4 == 0; }

  std::vector<uint8_t> encode(const std::vector<uint8_t>& in) {
    out.clear();
    size_t i = 0, lit = 0;  // lit: start of the pending literals
    auto flush = [&](size_t to) {
      while (lit < to) {
        const size_t n = std::min<size_t>(to - lit, 1024);
        header(0, n, n <= 32 && long_form());
        out.insert(out.end(), in.begin() + lit, in.begin() + lit + n);
        lit += n;
      }
    };
    while (i < in.size()) {
      const size_t room = std::min<size_t>(in.size() - i, 1024);
      size_t run = 1, up = 1, alt = 2, best_len = 0, best_off = 0;
      while (run < room && in[i + run] == in[i]) run++;
      while (up < room && in[i + up] == (uint8_t)(in[i] + up)) up++;
      if (room >= 2) {
        while (alt < room && in[i + alt] == in[i + (alt & 1)]) alt++;
      } else {
        alt = 0;
      }
      for (size_t j = (i > 4096 ? i - 4096 : 0); j < i; j++) {
        size_t n = 0;
        while (n < room && in[j + n] == in[i + n]) n++;
        if (n > best_len) best_len = n, best_off = j;
      }
      const size_t best = std::max({run, up, alt, best_len});
      if (best < 4) {
        i++;
        continue;
      }
      flush(i);
      if (best == run) {
        header(1, run, long_form());
        out.push_back(in[i]);
      } else if (best == up) {
        header(3, up, long_form());
        out.push_back(in[i]);
      } else if (best == alt) {
        header(2, alt, long_form());
        out.push_back(in[i]);
        out.push_back(in[i + 1]);
      } else {
        int command = 4 + (int)(rng() % 4);
        if (command == 7 && best_len > 768) command = 6;  // $FF would end the set
        header(command, best_len, long_form());
        out.push_back((uint8_t)(best_off >> 8));
        out.push_back((uint8_t)best_off);
      }
      i += best;
      lit = i;
    }
    flush(in.size());
    out.push_back(0xFF);
    return out;
  }
};

struct NativeDecompressTest : NativePortFixture {
  uint32_t next_stream = 0x838000;

  void SetUp() override {
    NativePortFixture::SetUp();
    native_routines_install();
    g_standin_calls.clear();
  }
  void TearDown() override {
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  // Bytes at a LoROM address, running on at $8000 of the next bank past $FFFF; gives the
  // address after them.
  uint32_t place(uint32_t at, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) {
      image.put8(at, b);
      at++;
      if (!(at & 0xFFFF)) at |= 0x8000;
    }
    return at;
  }
  // Set n's row of the table at $82:96A9 pointing at a stream placed at `at`.
  void set_stream(unsigned n, uint32_t at, const std::vector<uint8_t>& stream) {
    image.put(0x8296A9 + 3 * n, {(uint8_t)at, (uint8_t)(at >> 8), (uint8_t)(at >> 16)});
    place(at, stream);
  }
  void start() {
    boot();
    EngineMode = 1;
    NativeRegs.D = 0;
    NativeRegs.DB = 0x82;  // the loader's data bank
    NativeRegs.S = 0x1FF0;
  }
  // The game's JSR to an unpack entry for set n from bank $82 code; the entry's RTS must take the
  // two return bytes. Gives Y as left.
  uint16_t unpack(uint32_t entry, unsigned n) {
    NativeRegs.S = 0x1FF0;
    native_sep(0x30);
    NativeRegs.A = (uint16_t)(entry == 0x828BFE ? n : (0x3300 | n));
    g_ram[0] = (uint8_t)n;
    g_ram[1] = (uint8_t)(n >> 8);
    native_push16(0x9200);
    EXPECT_EQ(native_call_long(entry, 2), 1);
    EXPECT_EQ(NativeRegs.S, 0x1FF0);
    EXPECT_EQ(NativeRegs.fm, 1);
    EXPECT_EQ(NativeRegs.fx, 1);
    return NativeRegs.Y;
  }
};

}  // namespace

TEST_F(NativeDecompressTest, FormatEdgeCasesByHand) {
  std::vector<uint8_t> lit1024(1024);
  for (size_t k = 0; k < lit1024.size(); k++) lit1024[k] = (uint8_t)(k * 7 + 3);
  struct Case {
    std::vector<uint8_t> stream;
    std::vector<uint8_t> expected;
  };
  std::vector<Case> cases;
  cases.push_back({{0xFF}, {}});
  cases.push_back({{0xE0, 0x00, 0x5A, 0xFF}, {0x5A}});
  {
    Case c{{0xE3, 0xFF}, lit1024};
    c.stream.insert(c.stream.end(), lit1024.begin(), lit1024.end());
    c.stream.push_back(0xFF);
    cases.push_back(c);
  }
  cases.push_back({{0x01, 0xAB, 0xCD, 0x87, 0x00, 0x00, 0xFF}, {0xAB, 0xCD, 0xAB, 0xCD, 0xAB, 0xCD, 0xAB, 0xCD, 0xAB, 0xCD}});
  cases.push_back({{0x63, 0xFE, 0xFF}, {0xFE, 0xFF, 0x00, 0x01}});
  cases.push_back({{0x24, 0x11, 0x42, 0x12, 0x34, 0xFF}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x12, 0x34, 0x12}});
  {
    // $FB $FF: a copy (command 6) of 1,024 bytes from offset 1 after two bytes: the overlap
    // repeats the second byte.
    Case c{{0x01, 0x10, 0x20, 0xFB, 0xFF, 0x00, 0x01, 0xFF}, {0x10, 0x20}};
    c.expected.insert(c.expected.end(), 1024, 0x20);
    cases.push_back(c);
    // $FE $FF: command 7 with 768 bytes, here from offset 0 over a counting run of 4.
    Case d{{0x63, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0xFF}, {}};
    for (int k = 0; k < 772; k++) d.expected.push_back((uint8_t)(k & 3));
    cases.push_back(d);
  }
  uint32_t at = 0x848000;
  for (unsigned n = 0; n < cases.size(); n++) {
    set_stream(n, at, cases[n].stream);
    at += 0x800;
  }
  start();
  for (unsigned n = 0; n < cases.size(); n++) {
    memset(g_ram + 0x4000, 0xEE, 0x1000);
    const uint16_t y = unpack(0x828BFE, n);
    const std::vector<uint8_t>& e = cases[n].expected;
    EXPECT_EQ(y, e.size() & 0xFF) << n;  // Y's high byte goes with the 8-bit index registers
    EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x4000, g_ram + 0x4000 + e.size()), e) << "set " << n;
    EXPECT_EQ(g_ram[0x4000 + e.size()], 0xEE) << "set " << n << ": nothing past the end";
  }
}

TEST_F(NativeDecompressTest, RandomBuffersRoundTripThroughBothEntries) {
  TestEncoder enc;
  std::mt19937 rng(2214);
  std::vector<std::vector<uint8_t>> buffers;
  // Mixed buffers: stretches of noise, runs, counts, pairs and repeats of earlier stretches.
  for (int b = 0; b < 6; b++) {
    std::vector<uint8_t> buf;
    const size_t size = b == 5 ? 512 : 1500 + rng() % 2500;  // the last fits the palette buffer
    while (buf.size() < size) {
      const int kind = rng() % 5;
      const size_t n = 1 + rng() % (rng() % 8 == 0 ? 1100 : 40);
      for (size_t k = 0; k < n && buf.size() < size; k++) {
        switch (kind) {
          case 0: buf.push_back((uint8_t)rng()); break;
          case 1: buf.push_back(buf.empty() ? 0 : buf.back()); break;
          case 2: buf.push_back((uint8_t)(buf.empty() ? 0 : buf.back() + 1)); break;
          case 3: buf.push_back(buf.size() < 2 ? 0x55 : buf[buf.size() - 2]); break;
          default: buf.push_back(buf.size() < 300 ? (uint8_t)rng() : buf[buf.size() - 300]); break;
        }
      }
    }
    buffers.push_back(buf);
  }
  // Streams laid end to end from $84:F000, so several cross a bank's end.
  uint32_t at = 0x84FA00;
  std::vector<std::vector<uint8_t>> streams;
  for (unsigned n = 0; n < buffers.size(); n++) {
    streams.push_back(enc.encode(buffers[n]));
    image.put(0x8296A9 + 3 * n, {(uint8_t)at, (uint8_t)(at >> 8), (uint8_t)(at >> 16)});
    at = place(at, streams[n]);
  }
  ASSERT_GE(at, 0x858000u);  // the streams crossed a bank end
  start();
  for (unsigned n = 0; n < buffers.size(); n++) {
    memset(g_ram + 0x4000, 0, 0x2000);
    unpack(0x828BFE, n);
    EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x4000, g_ram + 0x4000 + buffers[n].size()), buffers[n]) << "set " << n;
  }
  memset(g_ram + 0x1C00, 0, 0x200);
  unpack(0x828BD8, 5);
  EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x1C00, g_ram + 0x1E00), buffers[5]);
}

TEST_F(NativeDecompressTest, StreamCrossingABankEndRunsOnAtTheNextBank) {
  // A literal of 8 from $84:FFFC: four bytes before the bank end, the rest at $85:8000.
  set_stream(0, 0x84FFFC, {0x07, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF});
  set_stream(85, 0x858100, {0x61, 0x40, 0xFF});  // the palette entry's last reachable set
  start();
  unpack(0x828BFE, 0);
  EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x4000, g_ram + 0x4008), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(g_ram[0x0A], 0x85);
  EXPECT_EQ(g_ram[0x08] | g_ram[0x09] << 8, 0x8006);
  unpack(0x828BD8, 85);
  EXPECT_EQ(g_ram[0x1C00], 0x40);
  EXPECT_EQ(g_ram[0x1C01], 0x41);
  EXPECT_EQ(g_ram[0x02], 0x00);
  EXPECT_EQ(g_ram[0x01] << 8 | g_ram[0x00], 0x1C00);
}

TEST_F(NativeDecompressTest, LoopCallsTheReadersWithItsCallSitesReturnBytes) {
  set_stream(0, 0x848000, {0xE0, 0x00, 0x5A, 0x20, 0x11, 0x41, 0x12, 0x34, 0x60, 0x05, 0x81, 0x00, 0x00, 0xFF});
  start();
  *native_routine_slot(0x828CC5) = [] {
    routine_standin<0x828CC5, 0>();  // logs; the real reader pulls the bytes
    NativeRegs.S = (uint16_t)(NativeRegs.S - 2);
    return native_82_8CC5_body();
  };
  *native_routine_slot(0x828CD4) = [] {
    routine_standin<0x828CD4, 0>();
    NativeRegs.S = (uint16_t)(NativeRegs.S - 2);
    return native_82_8CD4_body();
  };
  unpack(0x828BFE, 0);
  const std::pair<uint32_t, uint16_t> expected[] = {
      {0x828CC5, 0x8C58}, {0x828CC5, 0x8C97}, {0x828CD4, 0x8CA4}, {0x828CC5, 0x8C72}, {0x828CD4, 0x8CB3}};
  ASSERT_EQ(g_standin_calls.size(), 5u);
  for (size_t k = 0; k < 5; k++) {
    EXPECT_EQ(g_standin_calls[k].addr, expected[k].first) << k;
    EXPECT_EQ(g_standin_calls[k].stacked[0] | g_standin_calls[k].stacked[1] << 8, expected[k].second) << k;
    EXPECT_EQ(g_standin_calls[k].s, 0x1FEC) << k;  // under the entry's own return bytes
  }
  EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x4000, g_ram + 0x4006), (std::vector<uint8_t>{0x5A, 0x11, 0x12, 0x34, 0x05, 0x5A}));
}

TEST_F(NativeDecompressTest, ReadersThroughTheirBridgesAndNatively) {
  image.put(0x85FFFF, {0xAB});
  image.put(0x868000, {0xCD});
  start();
  struct Run {
    uint16_t a, x;
    uint8_t p_lo, p_hi, bank;
    uint16_t s;
  };
  auto state = [] {
    g_ram[0x08] = 0xFF;
    g_ram[0x09] = 0xFF;
    g_ram[0x0A] = 0x85;
    g_ram[0x1FF1] = 0x00;
    g_ram[0x1FF2] = 0x8C;
  };
  for (uint32_t entry : {0x828CC5u, 0x828CD4u}) {
    // Bridge, from the recompiled engine's register record (M = 1, X = 0).
    state();
    EngineMode = 0;
    g_cpu = CpuState{};
    cpu_state_init(&g_cpu, g_ram);
    g_cpu.E = 0;
    g_cpu.M = 1;
    g_cpu.Xf = 0;
    g_cpu.S = 0x1FF0;
    g_cpu.DB = 0x82;
    g_cpu.PB = 0x82;
    g_cpu.A = 0x7700;
    const uint32_t r = entry == 0x828CC5 ? bridge_82_8CC5(&g_cpu) : bridge_82_8CD4(&g_cpu);
    EXPECT_EQ(r, 0u);
    const Run bridged{g_cpu.A, g_cpu.X, g_ram[0x08], g_ram[0x09], g_ram[0x0A], g_cpu.S};
    // Natively from the same state.
    state();
    native_regs_load(&g_cpu);
    NativeRegs.A = 0x7700;
    NativeRegs.S = 0x1FF0;
    native_rep(0x10);
    EngineMode = 1;
    if (entry == 0x828CC5) native_82_8CC5(); else native_82_8CD4();
    const Run native{NativeRegs.A, NativeRegs.X, g_ram[0x08], g_ram[0x09], g_ram[0x0A], NativeRegs.S};
    EXPECT_EQ(bridged.a, native.a);
    EXPECT_EQ(bridged.x, native.x);
    EXPECT_EQ(bridged.s, 0x1FF2);
    EXPECT_EQ(native.s, 0x1FF2);
    EXPECT_EQ(native.bank, 0x86);  // past $85:FFFF the pointer runs on at $86:8000
    EXPECT_EQ(bridged.bank, 0x86);
    if (entry == 0x828CC5) {
      EXPECT_EQ(native.a, 0x77AB);
      EXPECT_EQ(native.x, 0x8000);
    } else {
      EXPECT_EQ(native.a, 0xABCD);  // the first byte read is the high byte
      EXPECT_EQ(native.x, 0x8001);
      EXPECT_EQ(native.p_lo | native.p_hi << 8, 0x8001);
    }
  }
}
