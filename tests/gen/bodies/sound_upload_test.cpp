// The sound program upload ($82:8593, its twin $02:8593 and the 16-bit decoding M0X1) with the
// console's own sound unit and its boot program. The image's set 0 ($9E:8000) holds 300 bytes for
// $0300 (a program that puts $5A and $A5 on its ports 0 and 1), 253 for $0600 and 17 for $0700,
// then the start at $0300; set 1 ($9C:D800) starts at $0300 at once.
#include <algorithm>

#include "console/audio/apu.h"
#include "console/audio/apu_sync.h"
#include "gen_entries.h"
#include "road_fixture.h"
#include "runtime/dispatch.h"

namespace {
// A responder in the unit's place: the ready signature, then port 0 echoing what the CPU last
// wrote there, each answer at the k-th read after the CPU's last change of port 0.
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
  if (++g_resp_reads < g_resp_k) return 0x01;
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
    // A fresh console, reset, the same RAM pattern; the unit itself answers that run.
    const ApuPortReadHook hook = g_apu_port_read_hook;
    g_apu_port_read_hook = nullptr;
    run(upload_call("reset", 0x828593, 0), false);
    g_apu_port_read_hook = hook;
    g_resp_seen = -1;
    g_resp_kicked = false;
    native_runtime_reset();
    snes_reset(console, true);
    bus_attach_console(console);
    cpu_state_init(&g_cpu, g_ram);
    bind_tree();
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
    const uint32_t r = body(&g_cpu);
    return {r, g_cpu.S};
  }
  uint16_t d = 0;  // D at the call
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
}  // namespace
