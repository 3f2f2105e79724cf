// The sound program upload ($82:8593, its twin $02:8593 and the 16-bit decoding M0X1) with the
// console's own sound unit and its boot program. The image's set 0 ($9E:8000) holds 300 bytes for
// $0300 (a program that puts $5A and $A5 on its ports 0 and 1), 253 for $0600 and 17 for $0700,
// then the start at $0300; set 1 ($9C:D800) starts at $0300 at once.
#include <algorithm>
#include <functional>
#include <vector>

#include "console/audio/apu.h"
#include "console/audio/apu_sync.h"
#include "gen_entries.h"
#include "road_fixture.h"
#include "runtime/apu_glue.h"
#include "runtime/bus.h"
#include "runtime/call_stack.h"
#include "runtime/dispatch.h"
#include "runtime/scheduler.h"

namespace {
// A responder in the unit's place: the ready signature, then port 0 echoing what the CPU last
// wrote there, each answer at the k-th read after the CPU's last change of port 0 (the reads
// before it show the complement, so that no index is taken for its echo early).
SnesConsole* g_resp_console = nullptr;
int g_resp_k = 1;
int g_resp_reads = 0;
int g_resp_seen = -1;
bool g_resp_kicked = false;  // the first kick ($CC) has come: the signature is over
uint8_t respond(uint16_t address, uint8_t) {
  const uint8_t w0 = g_resp_console->apu->cpu_to_apu[0];
  if (w0 != g_resp_seen) g_resp_seen = w0, g_resp_reads = 0;
  if (w0 == 0xCC) g_resp_kicked = true;
  if ((address & 3) == 1) return 0xBB;
  if ((address & 3) != 0) return 0;
  if (++g_resp_reads < g_resp_k) return (uint8_t)~w0;  // never the value awaited
  return g_resp_kicked ? w0 : 0xAA;
}

// The runtime's sound link over a still host clock: the unit answers each wait after its own
// time, never after the host's.
struct SoundUpload : RoadFixture {
  SoundUpload() { sound_link = true; }
};

RoadEntry upload_call(const std::string& what, uint32_t routine, uint8_t set) {
  RoadEntry e{what, routine, 1, 1, 0x12FF, set, 0x0077, 0x0000, 0x80, 0, nullptr};
  e.caller = {0x22, (uint8_t)routine, (uint8_t)(routine >> 8), (uint8_t)(routine >> 16), 0xCB};
  return e;
}

// Inside a slice the body gives the slice back at its entry, touching nothing, and the
// interpreter runs the routine from there. The sound unit answers each wait after its own time,
// which differs from run to run, so the cycles are not compared; everything else is, and sound
// RAM holds every block.
TEST_F(SoundUpload, InsideASliceTheInterpreterRunsIt) {
  auto block0 = [](int i) {
    static const uint8_t program[38] = {0xCD, 0x00, 0x1D, 0xD0, 0xFD, 0x8F, 0xA5, 0xF5, 0x8F, 0x5A,
                                        0xF4, 0xE4, 0xF4, 0x68, 0xE7, 0xD0, 0xFA, 0x8F, 0x00, 0xF4,
                                        0x8F, 0x00, 0xF5, 0x8F, 0x00, 0xF6, 0x8F, 0x00, 0xF7, 0xE4,
                                        0xF4, 0x68, 0xFF, 0xD0, 0xFA, 0x5F, 0xC0, 0xFF};
    return i < 38 ? program[i] : (uint8_t)((i - 38) * 7 + 3);
  };
  for (uint32_t routine : {0x828593u, 0x028593u}) {
    for (uint8_t set : {0, 1}) {
      const RoadEntry k = upload_call("set " + std::to_string(set) + " inside a slice", routine, set);
      const RoadEnd interp = run(k, false);
      RoadEnd body = run(k, true);
      EXPECT_EQ(road_bodies_entered(routine), 1) << k.what << ": the body did not run";
      EXPECT_TRUE(std::count(resumes.begin(), resumes.end(), routine)) << k.what << ": no resume at the entry";
      body.cycles = interp.cycles;
      body.master_clock = interp.master_clock;
      road_expect_same(interp, body, k.what);
      EXPECT_EQ(body.s, RoadFixture::kEntryS + 2) << k.what;
      EXPECT_EQ(body.ram[0x1978], 0) << k.what;
      EXPECT_EQ(body.db, 0x80) << k.what;
      for (int p = 0; p < 4; ++p) EXPECT_EQ(console->apu->cpu_to_apu[p], 0) << k.what << " port " << p;
      if (set == 0) {
        const uint8_t* aram = console->apu->ram;
        for (int i = 0; i < 300; ++i) ASSERT_EQ(aram[0x0300 + i], block0(i)) << k.what << " " << i;
        for (int i = 0; i < 253; ++i) ASSERT_EQ(aram[0x0600 + i], (uint8_t)(i * 11 + 1)) << k.what << " " << i;
        for (int i = 0; i < 17; ++i) ASSERT_EQ(aram[0x0700 + i], (uint8_t)(i + 0x40)) << k.what << " " << i;
        // The unit runs the program at $0300: its ports show $5A and $A5.
        apu_run(console->apu, 20000);
        EXPECT_EQ(apu_read_port(console->apu, 0), 0x5A) << k.what;
        EXPECT_EQ(apu_read_port(console->apu, 1), 0xA5) << k.what;
      }
    }
  }
}

// The 16-bit decoding, called as dispatch calls it (outside a slice).
struct Direct {
  uint32_t result;
  uint16_t s;
};

class SoundUploadDirect : public RoadFixture {
 protected:
  SoundUploadDirect() { sound_link = true; }
  // The state of a run just after the caller's JSL, then the body called outside any slice.
  Direct call(RecompFunc body, uint8_t pb, uint8_t set, uint8_t m, uint8_t e_flag) {
    // A fresh console from a hard reset (the unit in its boot program), the runtime's link.
    if (!console) {
      console = snes_create(g_ram);
      EXPECT_TRUE(snes_load(console, rom.data(), rom.size()));
    }
    g_resp_seen = -1;
    g_resp_kicked = false;
    native_runtime_reset();
    snes_reset(console, true);
    bus_attach_console(console);
    cpu_state_init(&g_cpu, g_ram);
    road_sound_link();
    bind_tree();
    if (ram_setup) ram_setup();
    g_cpu.E = e_flag;
    g_cpu.M = m;
    g_cpu.Xf = 1;
    g_cpu.A = 0x1234;
    g_cpu.X = set;
    g_cpu.Y = 0x77;
    g_cpu.D = d;
    g_cpu.DB = 0x80;
    g_cpu.PB = pb;
    g_cpu.I = 1;
    g_cpu.S = 0x1E80;
    g_ram[0x1978] = 0x99;
    // The JSL's return bytes: PB, then $1F03 - 1.
    g_ram[0x1E80] = pb;
    g_ram[0x1E7F] = 0x1F;
    g_ram[0x1E7E] = 0x02;
    g_cpu.S = 0x1E7D;
    g_cpu.host_return_valid = 3;
    deadline_set(0);
    cycles_before = g_cpu.cycles;
    const uint32_t r = body(&g_cpu);
    return {r, g_cpu.S};
  }
  uint16_t d = 0;  // D at the call
  std::function<void()> ram_setup;  // work RAM after the pattern, before the call
  uint64_t cycles_before = 0;
};

// With a 16-bit accumulator the bytes read LDA #$8DFF, RTI.
TEST_F(SoundUploadDirect, TheWideDecodingLoadsAndReturnsFromInterrupt) {
  for (uint8_t e : {0, 1}) {
    const Direct r = call(bank_82_8593_M0X1, 0x82, 0, 0, e);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.s, 0x1E7D + (e ? 3 : 4)) << (int)e;
    // P was pulled from the return's low byte ($02): only Z set, so M is 0 and A keeps $8DFF.
    EXPECT_EQ(g_cpu.A, 0x8DFF);
    EXPECT_EQ(g_cpu.Z, 1);
    EXPECT_EQ(console->apu->cpu_to_apu[0], 0) << "no port written";
  }
}
// Outside a slice the body speaks the protocol itself: against the responder, each set ends as
// the interpreter's run of the routine inside a slice ends (the bytes the unit was sent go to a
// responder that does not store them, so sound RAM is not compared here).
TEST_F(SoundUploadDirect, OutsideASliceTheBodyEndsAsTheInterpreter) {
  g_resp_console = nullptr;
  for (int k : {1, 3}) {
    for (uint8_t set : {0, 1}) {
      const std::string what = "set " + std::to_string(set) + ", answers at read " + std::to_string(k);
      // The console the runs reset and reuse (each run starts it again from a hard reset).
      if (!console) {
        console = snes_create(g_ram);
        ASSERT_TRUE(snes_load(console, rom.data(), rom.size()));
      }
      g_resp_console = console;
      g_resp_k = k;
      g_resp_seen = -1;
      g_resp_kicked = false;
      g_apu_port_read_hook = respond;
      const RoadEnd interp = run(upload_call(what, 0x828593, set), false);
      const Direct r = call(bank_82_8593_M1X1, 0x82, set, 1, 0);
      g_apu_port_read_hook = nullptr;
      EXPECT_EQ(r.result, 0u) << what;
      EXPECT_EQ(r.s, 0x1E80) << what << ": S + 3";
      EXPECT_EQ(g_cpu.A, interp.a) << what;
      EXPECT_EQ(g_cpu.X, interp.x) << what;
      EXPECT_EQ(g_cpu.Y, interp.y) << what;
      EXPECT_EQ(g_cpu.DB, interp.db) << what;
      EXPECT_EQ(g_cpu.D, interp.d) << what;
      const uint8_t fl[9] = {g_cpu.C, g_cpu.Z, g_cpu.V, g_cpu.N, g_cpu.I, g_cpu.Df, g_cpu.M, g_cpu.Xf, g_cpu.E};
      for (int i = 0; i < 9; ++i) EXPECT_EQ(fl[i], interp.flags[i]) << what << " flag " << i;
      for (uint32_t a : {0x00u, 0x01u, 0x02u, 0x1978u}) EXPECT_EQ(g_ram[a], interp.ram[a]) << what << std::hex << " $" << a;
      for (int p = 0; p < 4; ++p) EXPECT_EQ(console->apu->cpu_to_apu[p], 0) << what << " port " << p;
    }
  }
}

struct BodyAt {
  RecompFunc body;
  uint8_t pb;
};
const BodyAt kBodies[2] = {{bank_82_8593_M1X1, 0x82}, {sub_828593_M1X1, 0x02}};

// ---- the CPU's port writes, in order, as the runtime's port journal sees them ----
std::vector<uint16_t> g_port_writes;  // port << 8 | value
void note_port_write(int port, uint8_t value) { g_port_writes.push_back((uint16_t)(port << 8 | value)); }
struct PortWrites {
  PortWrites() {
    g_port_writes.clear();
    runtime_apu_sync_link()->journal_cpu_write = note_port_write;
    runtime_apu_sync_install();
  }
  ~PortWrites() {
    runtime_apu_sync_link()->journal_cpu_write = nullptr;
    runtime_apu_sync_install();
  }
};

// The kick values: a header writes ports 3 and 2 (the address, high byte first), port 1, then
// the kick to port 0; a data byte writes port 1 then port 0.
std::vector<uint8_t> kicks_of(const std::vector<uint16_t>& w) {
  std::vector<uint8_t> k;
  for (size_t i = 3; i < w.size(); ++i)
    if (w[i] >> 8 == 0 && w[i - 1] >> 8 == 1 && w[i - 2] >> 8 == 2 && w[i - 3] >> 8 == 3) k.push_back((uint8_t)w[i]);
  return k;
}
// Each block's data bytes as sent: the port-1 value of every port-1/port-0 pair outside a header.
std::vector<std::vector<uint8_t>> blocks_of(const std::vector<uint16_t>& w) {
  std::vector<std::vector<uint8_t>> b;
  for (size_t i = 1; i < w.size(); ++i) {
    if (w[i] >> 8 != 0 || w[i - 1] >> 8 != 1) continue;
    const bool header = i >= 3 && w[i - 2] >> 8 == 2;
    if (header) b.emplace_back();
    else if (!b.empty()) b.back().push_back((uint8_t)w[i - 1]);
  }
  return b;
}

// Outside a slice, with the console's own sound unit and its boot program: every block of set
// 0 reaches sound RAM and the unit runs the program at $0300; the kick after a last index of
// $FC is $04, after $10 it is $14; the four ports are written 0 in order at the end; $1978 is 0,
// P and DB come back and S rises by the JSL's 3.
TEST_F(SoundUploadDirect, OutsideASliceTheSoundUnitTakesEveryBlock) {
  for (const auto& [body, pb] : kBodies) {
    for (uint8_t set : {0, 1}) {
      const std::string what = "bank $" + std::to_string(pb) + " set " + std::to_string(set);
      PortWrites writes;
      g_apu_port_read_hook = nullptr;
      const Direct r = call(body, pb, set, 1, 0);
      EXPECT_EQ(r.result, 0u) << what;
      EXPECT_EQ(r.s, 0x1E80) << what;
      EXPECT_EQ(g_cpu.DB, 0x80) << what;
      EXPECT_EQ(g_cpu.M, 1) << what;
      EXPECT_EQ(g_cpu.Xf, 1) << what;
      EXPECT_EQ(g_cpu.I, 1) << what;
      EXPECT_EQ(g_cpu.Df, 0) << what;
      EXPECT_EQ(g_ram[0x1978], 0) << what;
      ASSERT_GE(g_port_writes.size(), 4u) << what;
      const std::vector<uint16_t> tail(g_port_writes.end() - 4, g_port_writes.end());
      EXPECT_EQ(tail, (std::vector<uint16_t>{0x0000, 0x0100, 0x0200, 0x0300})) << what;
      const std::vector<uint8_t> kicks = kicks_of(g_port_writes);
      if (set == 1) {
        EXPECT_EQ(kicks, std::vector<uint8_t>{0xCC}) << what;
        continue;
      }
      // 300 bytes end at index $2B, 253 at $FC, 17 at $10.
      EXPECT_EQ(kicks, (std::vector<uint8_t>{0xCC, 0x2F, 0x04, 0x14})) << what;
      const uint8_t* aram = console->apu->ram;
      for (int i = 38; i < 300; ++i) ASSERT_EQ(aram[0x0300 + i], (uint8_t)((i - 38) * 7 + 3)) << what << " " << i;
      for (int i = 0; i < 253; ++i) ASSERT_EQ(aram[0x0600 + i], (uint8_t)(i * 11 + 1)) << what << " " << i;
      for (int i = 0; i < 17; ++i) ASSERT_EQ(aram[0x0700 + i], (uint8_t)(i + 0x40)) << what << " " << i;
      apu_run(console->apu, 20000);
      EXPECT_EQ(apu_read_port(console->apu, 0), 0x5A) << what;
      EXPECT_EQ(apu_read_port(console->apu, 1), 0xA5) << what;
    }
  }
}

// Entered inside a scheduler slice the body gives the slice back before any bus access: the
// yield's resume address is PB:$8593 and its call-stack frame is gone.
TEST_F(SoundUploadDirect, InsideASliceTheBodyYieldsBeforeAnyAccess) {
  for (const auto& [body, pb] : kBodies) {
    console = console ? console : snes_create(g_ram);
    snes_load(console, rom.data(), rom.size());
    bus_attach_console(console);
    cpu_state_init(&g_cpu, g_ram);
    g_cpu.M = g_cpu.Xf = 1;
    g_cpu.PB = pb;
    g_cpu.DB = 0x80;
    g_cpu.S = 0x1E7D;
    g_cpu.host_return_valid = 3;
    const uint64_t io = io_access_count, touches = apu_touch_count;
    const uint8_t port0 = console->apu->cpu_to_apu[0];
    const int depth = RecompCallStack.depth;
    sched_depth = 1;
    const uint32_t r = body(&g_cpu);
    sched_depth = 0;
    EXPECT_EQ(r, YIELD_UNWIND);
    EXPECT_EQ(g_yield.resume_pc, (uint32_t)pb << 16 | 0x8593);
    EXPECT_EQ(RecompCallStack.depth, depth);
    EXPECT_EQ(io_access_count, io);
    EXPECT_EQ(apu_touch_count, touches);
    EXPECT_EQ(console->apu->cpu_to_apu[0], port0);
    EXPECT_EQ(g_cpu.S, 0x1E7D);
    scheduler_reset_for_tests();
  }
}

// The block sums of the upload against a responder that answers each wait at its k-th read:
// $8593 58, the ready wait 7 a pass (+1 a repeat), $85C0 8; a header $85F6 59, its kick wait 6 a
// pass (+1 a repeat), $861B 2 (+1 to a data block); a data block $85C6 16, $85E3 15 (+1 when
// bytes remain), then for every further byte $85CE 16 + 1, $85DC 3, the echo wait 6 a pass (+1
// a repeat), $85E2 2, $85E3 15 (+1 when bytes remain); the last echo wait, $85F2 4 (+1 and 4
// more when the kick wraps to 0); $861D 30. With the direct page off its page ($0001) each
// direct-page instruction costs one more: $8593 61, $85F6 61, $85C6 and $85CE 17.
uint64_t worked_cycles(const std::vector<int>& blocks, int k, int dd) {
  const uint64_t wait6 = 6 * k + (k - 1), wait7 = 7 * k + (k - 1);
  uint64_t c = 58 + 3 * dd + wait7 + 8;
  for (int n : blocks) {
    c += 59 + 2 * dd + wait6 + 3;
    c += 16 + dd + 15 + (n > 1);
    for (int j = 2; j <= n; ++j) c += 16 + dd + 1 + 3 + wait6 + 2 + 15 + (j < n);
    c += wait6 + 4;
    if ((uint8_t)((n - 1) + 4) == 0) c += 1 + 4;
  }
  c += 59 + 2 * dd + wait6 + 2;  // the end block's header
  return c + 30;
}

TEST_F(SoundUploadDirect, TheRespondersRowsCostTheBlockSumsOnBothSides) {
  console = snes_create(g_ram);
  ASSERT_TRUE(snes_load(console, rom.data(), rom.size()));
  g_resp_console = console;
  for (const auto& [body, pb] : kBodies) {
    for (uint16_t dp : {0x0000, 0x0001}) {
      for (int k : {1, 3}) {
        for (uint8_t set : {0, 1}) {
          const std::string what = "bank $" + std::to_string(pb) + " D " + std::to_string(dp) + " set " +
                                   std::to_string(set) + ", answers at read " + std::to_string(k);
          const uint64_t want = worked_cycles(set == 0 ? std::vector<int>{300, 253, 17} : std::vector<int>{}, k, dp & 1);
          g_resp_k = k;
          g_resp_seen = -1;
          g_resp_kicked = false;
          g_apu_port_read_hook = respond;
          RoadEntry e = upload_call(what, (uint32_t)pb << 16 | 0x8593, set);
          e.d = dp;
          PortWrites interp_writes;
          const RoadEnd interp = run(e, false);
          const std::vector<uint16_t> interp_order = g_port_writes;
          g_resp_seen = -1;
          g_resp_kicked = false;
          d = dp;
          PortWrites body_writes;
          const Direct r = call(body, pb, set, 1, 0);
          g_apu_port_read_hook = nullptr;
          EXPECT_EQ(r.result, 0u) << what;
          EXPECT_EQ(g_cpu.cycles - cycles_before, want) << what << ": the body";
          // The interpreter's run adds the caller's JSL (8) and WAI (3).
          EXPECT_EQ(interp.cycles, want + 8 + 3) << what << ": the interpreter";
          EXPECT_EQ(g_port_writes, interp_order) << what << ": the order of the port writes";
          EXPECT_EQ(g_cpu.D, dp) << what;
        }
      }
    }
  }
  g_resp_console = nullptr;
}

// Set 5 runs over two bank ends: in a data block, after a data byte at offset $7FFF, the next
// byte comes from $99:8000 (offset 0); later a header ends at offset $7FFF and the next block's
// first byte lies at offset $8000, which is read from $9A:0000 (work RAM) without the step, as
// are its second byte and the last header. D is $0100, so work RAM $0000-$0005 are free.
TEST_F(SoundUploadDirect, TheStreamStepsBankOnlyAfterADataByte) {
  console = snes_create(g_ram);
  ASSERT_TRUE(snes_load(console, rom.data(), rom.size()));
  g_resp_console = console;
  auto place = [] {
    const uint8_t tail[6] = {0x5C, 0xC5, 0x00, 0x00, 0x00, 0x04};  // two data bytes, length 0, start $0400
    std::copy(tail, tail + 6, g_ram);
  };
  for (const auto& [body, pb] : kBodies) {
    const std::string what = "bank $" + std::to_string(pb);
    g_resp_k = 1;
    g_resp_seen = -1;
    g_resp_kicked = false;
    g_apu_port_read_hook = respond;
    RoadEntry e = upload_call(what, (uint32_t)pb << 16 | 0x8593, 5);
    e.d = 0x0100;
    e.setup = [&](SnesConsole*) { place(); };
    PortWrites interp_writes;
    const RoadEnd interp = run(e, false);
    const std::vector<uint16_t> interp_order = g_port_writes;
    g_resp_seen = -1;
    g_resp_kicked = false;
    d = 0x0100;
    ram_setup = place;
    PortWrites body_writes;
    const Direct r = call(body, pb, 5, 1, 0);
    ram_setup = nullptr;
    g_apu_port_read_hook = nullptr;
    EXPECT_EQ(r.result, 0u) << what;
    EXPECT_TRUE(g_port_writes == interp_order) << what << ": the order of the port writes";
    EXPECT_EQ(g_cpu.cycles - cycles_before + 8 + 3, interp.cycles) << what;
    EXPECT_EQ(g_ram[0x0102], 0x99) << what << ": the pointer's bank stepped once";
    EXPECT_EQ(interp.ram[0x0102], 0x99) << what;
    const std::vector<std::vector<uint8_t>> b = blocks_of(g_port_writes);
    ASSERT_EQ(b.size(), 4u) << what;  // the last is the end block's, without data
    EXPECT_TRUE(b[3].empty()) << what;
    ASSERT_EQ(b[0].size(), 0x800Cu) << what;
    for (int i = 0; i < 0x800C; ++i) ASSERT_EQ(b[0][i], (uint8_t)(i * 3 + (i >> 8))) << what << " byte " << i;
    ASSERT_EQ(b[1].size(), 0x7FE8u) << what;
    for (int i = 0; i < 0x7FE8; ++i) ASSERT_EQ(b[1][i], (uint8_t)(i * 5 + 1)) << what << " byte " << i;
    EXPECT_EQ(b[2], (std::vector<uint8_t>{0x5C, 0xC5})) << what;
    // The last block went to $0400 and the start is $0400: ports 3 and 2 took $04 and $00.
    const std::vector<uint8_t> kicks = kicks_of(g_port_writes);
    EXPECT_EQ(kicks.size(), 4u) << what;
  }
  g_resp_console = nullptr;
}
}  // namespace
