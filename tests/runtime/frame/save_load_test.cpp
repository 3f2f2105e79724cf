// The whole console saved at frame K of a CPU-bound cartridge and loaded into a fresh console
// must continue exactly as an uninterrupted run: at frame 2K work RAM, the registers and the
// frame driver's record agree. The runtime's own bookkeeping travels through a small runtime
// part installed here (the registers, the clocks, the bridge chunk), as the runtime state
// record will once it exists. Also: the payload check refuses a payload one byte too long.
#include "common/state_stream.h"
#include "console/audio/apu.h"
#include "console/devices/dma.h"
#include "frame_fixture.h"
#include "runtime/bridge_state.h"
#include "test_state_payload.h"

namespace {

using namespace test_state;

struct Snapshot {
  std::vector<uint8_t> wram;
  CpuState cpu;
  uint32_t resume, waiting;
  std::vector<uint8_t> aram;
  uint64_t console_clock;
};

Snapshot snapshot() {
  Snapshot s;
  s.wram.assign(g_ram, g_ram + kRamSize);
  s.cpu = g_cpu;
  beam_state_get(&s.resume, &s.waiting);
  s.aram.assign(runtime_console()->apu->ram, runtime_console()->apu->ram + 65536);
  s.console_clock = runtime_console()->clock;
  return s;
}

using SaveLoad = FrameFixture;

TEST_F(SaveLoad, LoadIntoAFreshConsoleContinuesLikeAStraightRun) {
  constexpr int K = 25;
  beam_set_runtime_part(&kPart);
  load("frame_cpu");
  frames(K);
  ASSERT_EQ(ram16(0x0000), 0x600D);
  std::vector<uint8_t> payload = save_payload();
  EXPECT_TRUE(beam_state_verify(payload.data(), payload.size()));
  frames(K);
  Snapshot straight = snapshot();
  EXPECT_EQ(ram16(0x0010), 2 * K - 1);
  EXPECT_EQ(ram16(0x0012), 2 * K);

  // A fresh console: power-on state, then the saved payload.
  frame_runtime_reset();
  beam_set_runtime_part(&kPart);
  runtime_set_game_info(generic_title_info());
  load("frame_cpu");
  ASSERT_TRUE(load_payload(payload));
  EXPECT_EQ(g_frame_counter, (uint32_t)K);
  frames(K);
  Snapshot resumed = snapshot();
  EXPECT_EQ(resumed.resume, straight.resume);
  EXPECT_EQ(resumed.waiting, straight.waiting);
  EXPECT_EQ(resumed.console_clock, straight.console_clock);
  EXPECT_EQ(resumed.cpu.master_clock, straight.cpu.master_clock);
  EXPECT_EQ(resumed.cpu.A, straight.cpu.A);
  EXPECT_EQ(resumed.cpu.X, straight.cpu.X);
  EXPECT_EQ(resumed.cpu.Y, straight.cpu.Y);
  EXPECT_EQ(resumed.cpu.S, straight.cpu.S);
  EXPECT_EQ(resumed.cpu.D, straight.cpu.D);
  EXPECT_EQ(resumed.cpu.DB, straight.cpu.DB);
  EXPECT_EQ(cpu_state_pack_p(&resumed.cpu), cpu_state_pack_p(&straight.cpu));
  EXPECT_EQ(resumed.cpu.E, straight.cpu.E);
  EXPECT_TRUE(resumed.wram == straight.wram);
  EXPECT_TRUE(resumed.aram == straight.aram);
}

TEST_F(SaveLoad, PayloadCheckAndRefusedLoads) {
  load("frame_irq");
  frames(3);
  std::vector<uint8_t> payload = save_payload();
  EXPECT_TRUE(beam_state_verify(payload.data(), payload.size()));
  std::vector<uint8_t> longer = payload;
  longer.push_back(0);
  EXPECT_FALSE(beam_state_verify(longer.data(), longer.size()));
  std::vector<uint8_t> version = payload;
  version[4] = 10;
  EXPECT_FALSE(beam_state_verify(version.data(), version.size()));
  EXPECT_FALSE(beam_state_verify(payload.data(), 7));

  // A record whose resume address lies on the vectors is refused, and nothing changes.
  uint64_t a = beam_console_part_size();
  std::vector<uint8_t> bad = payload;
  bad[a + 8] = 0xF0;
  bad[a + 9] = 0xFF;
  bad[a + 10] = 0x00;
  EXPECT_FALSE(beam_state_verify(bad.data(), bad.size()));
  uint32_t resume_before, waiting_before;
  beam_state_get(&resume_before, &waiting_before);
  StateStream r = state_stream_memory_reader(bad.data() + a, bad.size() - a);
  beam_state_load(&r);
  EXPECT_TRUE(r.failed);
  uint32_t resume_after, waiting_after;
  beam_state_get(&resume_after, &waiting_after);
  EXPECT_EQ(resume_after, resume_before);
  EXPECT_EQ(waiting_after, waiting_before);
}

}  // namespace
