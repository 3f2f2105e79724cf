// A driver's wait loop that nothing can end while the sound unit runs on its own has its whole
// turns counted at once. Against the reference (spc_set_spin_skip(false): every turn
// interpreted) the unit must end identical after every run: the saved state (sound RAM, the
// SPC700, the S-DSP, timers, ports) and the S-DSP's output ring. Over the boot program's wait
// and seeded hostile programs: loops of every shape reading the ports, the timers, the S-DSP,
// plain RAM and RAM inside the echo window with echo writes on, loops that write, random code
// around them, port writes arriving in the middle of a run, and runs of every length. The same
// for the loop remembered from one run to the next (spc_set_spin_recall) against finding it anew.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "apu_test_util.h"
#include "common/state_stream.h"

namespace {

struct Pair {
  ApuState* fast;
  ApuState* plain;
};

std::vector<uint8_t> snapshot(ApuState* apu) {
  StateStream counter = state_stream_counter();
  apu_state(apu, &counter);
  std::vector<uint8_t> buf(counter.position + kDspOutputCopySize);
  StateStream w = state_stream_memory_writer(buf.data(), counter.position);
  apu_state(apu, &w);
  EXPECT_FALSE(w.failed);
  dsp_capture_output(apu->sound_generator, buf.data() + counter.position);
  return buf;
}

ApuState* make_unit() {
  ApuState* apu = apu_create();
  apu->sound_generator->per_clock = 1;
  apu->dsp_per_clock = 1;
  apu_reset(apu);
  return apu;
}

// The switch the pair differs by: the spin skip itself, or its recall of the loop last counted
// (spc_set_spin_recall: the fast unit resumes a remembered loop, the plain one finds it anew).
void (*g_switch)(bool on) = spc_set_spin_skip;

// Runs both units by n ticks, each its own way, and compares them.
void run_both(Pair& p, uint64_t n) {
  g_switch(true);
  apu_run(p.fast, n);
  g_switch(false);
  apu_run(p.plain, n);
  g_switch(true);
  ASSERT_EQ(p.fast->tick, p.plain->tick);
  ASSERT_TRUE(snapshot(p.fast) == snapshot(p.plain)) << "at tick " << p.fast->tick;
}

// A queued port write for both units at the same tick.
void queue_both(Pair& p, int port, uint8_t value, uint64_t tick) {
  apu_queue_port_write(p.fast, port, value, tick);
  apu_queue_port_write(p.plain, port, value, tick);
}

void boot_program_case(uint64_t (*taken)()) {
  Pair p{make_unit(), make_unit()};
  const uint64_t skipped = taken();
  // The boot program waits for the kick: runs of many lengths (short ones the way the console's
  // catch-ups come, each ending at another cycle of the loop's turn), then the kick mid-run.
  for (uint64_t n : {1u, 2u, 9u, 10u, 17u, 1000u, 4097u, 33u, 20000u}) run_both(p, n);
  for (uint64_t n = 40; n < 70; n++) run_both(p, n);
  EXPECT_GT(taken(), skipped) << "the wait was never counted whole";
  queue_both(p, 0, 0xCC, p.fast->tick + 700);
  run_both(p, 3000);
  EXPECT_EQ(apu_read_port(p.fast, 0), 0xCC);  // the boot program took the kick
  run_both(p, 5000);
  apu_destroy(p.fast);
  apu_destroy(p.plain);
}

TEST(SpinSkip, BootProgramWaitAndItsUploadEndAsEveryTurnInterpreted) { boot_program_case(spc_spin_ticks); }

// One hostile set-up: random RAM with a wait loop at `at`, S-DSP and timers through the SPC700's
// own bus.
struct Hostile {
  std::vector<uint8_t> ram;
  uint16_t at;
  int len;
  uint8_t ipl, page, timer0, control, dsp_regs[12][2];
  uint32_t seed;

  void apply(ApuState* apu) const {
    memcpy(apu->ram, ram.data(), ram.size());
    apu->ipl_mapped = ipl;
    for (const auto& d : dsp_regs) {
      apu_spc_write(apu, 0xF2, d[0]);
      apu_spc_write(apu, 0xF3, d[1]);
    }
    apu_spc_write(apu, 0xFA, timer0);
    apu_spc_write(apu, 0xF1, control);
    apu_spc_write(apu, 0xF2, dsp_regs[11][0]);  // the S-DSP address the loop may read through $F3
    apu->processor->p = page;
    apu->processor->a = (uint8_t)(seed * 37);
    apu->processor->pc = at;
    apu->cycles_left = 0;
    for (int port = 0; port < 4; port++) apu->cpu_to_apu[port] = (uint8_t)(seed * 11 + port);
  }
  bool in_loop(const ApuState* apu) const { return (uint16_t)(apu->processor->pc - at) < (uint16_t)(len + 2); }
};

// A hostile set-up for the seed, from its generator (which the caller goes on drawing from).
Hostile hostile_setup(uint32_t seed, std::mt19937& rng) {
  // The first seven qualify; the others write or read twice.
  const uint8_t reads[] = {0xE4, 0xF8, 0xEB, 0x64, 0x3E, 0x7E, 0x78, 0x69, 0xFA, 0xAB, 0x8F, 0xC4};
  // Bytes that change under the loop (timer outputs, the S-DSP through $F3) or do not (ports,
  // plain RAM), and echo-window RAM below.
  const uint8_t data_bytes[] = {0xF4, 0xF5, 0xF6, 0xF7, 0xF3, 0xFD, 0xFE, 0xFF, 0xF2, 0x10, 0x80};
  auto r = [&](uint32_t n) { return (uint32_t)(rng() % n); };
  Hostile h;
  h.seed = seed;
  h.ram.resize(65536);
  for (auto& b : h.ram) b = (uint8_t)rng();
  h.at = (uint16_t)(0x0200 + r(0xFC00));
  // Every third seed reads a byte of a four-byte echo buffer that the feedback keeps changing.
  const bool echo_case = seed % 3 == 0;
  const uint8_t op = reads[echo_case ? r(7) : r(sizeof reads)];
  const bool three = op == 0x78 || op == 0x69 || op == 0xFA || op == 0x8F;
  h.len = three ? 3 : 2;
  const int dp_at = three ? 2 : 1;
  const uint8_t dp = echo_case ? (uint8_t)r(4) : r(4) ? data_bytes[r(sizeof data_bytes)] : (uint8_t)rng();
  h.ram[h.at] = op;
  h.ram[(uint16_t)(h.at + dp_at)] = dp;
  const uint8_t branches[] = {0x10, 0x50, 0x90, 0xD0};
  h.ram[(uint16_t)(h.at + h.len)] = branches[r(4)];
  h.ram[(uint16_t)(h.at + h.len + 1)] = (uint8_t)(-(h.len + 2));
  h.ipl = r(4) == 0 ? 1 : 0;
  h.page = (uint8_t)r(2);
  h.timer0 = (uint8_t)(1 + r(4));
  h.control = (uint8_t)r(8);
  // Echo writes on half the time, the window now and then over the loop's data page; a few
  // voices keyed on so that their envelope and output registers move.
  const uint8_t esa = echo_case || r(2) ? h.page : (uint8_t)rng();
  const uint8_t flg = echo_case || r(2) ? 0x00 : 0x20;
  const uint8_t edl = echo_case ? 0 : (uint8_t)r(3);
  const uint8_t dsp[12][2] = {{0x6C, flg}, {0x6D, esa}, {0x7D, edl}, {0x5D, (uint8_t)rng()}, {0x0C, 0x40},
                              {0x2C, 0x30}, {0x0D, 0x60}, {0x0F, 0x7F}, {0x4D, 0xFF}, {0x07, 0x9F},
                              {0x4C, (uint8_t)rng()}, {(uint8_t)(r(2) ? 0x7C : (r(8) << 4 | 8 | r(2))), 0}};
  memcpy(h.dsp_regs, dsp, sizeof dsp);
  // The branch that keeps the loop going at first: found on a probe unit run the plain way.
  ApuState* probe = make_unit();
  h.apply(probe);
  spc_set_spin_skip(false);
  apu_run(probe, 40);
  spc_set_spin_skip(true);
  if (!h.in_loop(probe)) h.ram[(uint16_t)(h.at + h.len)] ^= 0x20;
  apu_destroy(probe);
  return h;
}

void seeded_hostile_case(uint64_t (*taken)()) {
  const uint64_t skipped = taken();
  for (uint32_t seed = 1; seed <= 40; seed++) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto r = [&](uint32_t n) { return (uint32_t)(rng() % n); };
    const Hostile h = hostile_setup(seed, rng);
    Pair p{make_unit(), make_unit()};
    h.apply(p.fast);
    h.apply(p.plain);
    for (int chunk = 0; chunk < 40 && !testing::Test::HasFatalFailure(); chunk++) {
      if (r(6) == 0) queue_both(p, (int)r(4), (uint8_t)rng(), p.fast->tick + r(3000));
      uint64_t n = r(3) ? 1 + r(40) : 100 + r(6000);
      run_both(p, n);
    }
    apu_destroy(p.fast);
    apu_destroy(p.plain);
  }
  EXPECT_GT(taken(), skipped) << "no hostile loop was ever counted whole";
}

TEST(SpinSkip, SeededHostileWaitLoopsEndAsEveryTurnInterpreted) { seeded_hostile_case(spc_spin_ticks); }

// The loop last counted whole, resumed at the first instruction of a later run, against finding
// it anew in each run: the same cases.
TEST(SpinRecall, BootProgramWaitEndsAsFoundAnewInEachRun) {
  g_switch = spc_set_spin_recall;
  boot_program_case(spc_spin_recalls);
  g_switch = spc_set_spin_skip;
}

TEST(SpinRecall, SeededHostileWaitLoopsEndAsFoundAnewInEachRun) {
  g_switch = spc_set_spin_recall;
  seeded_hostile_case(spc_spin_recalls);
  g_switch = spc_set_spin_skip;
}

// The SPC700's port reads as the diagnostics journal takes them: a read is an event only when
// its value differs from the port's previous read. One list per unit of the pair.
struct PortReads {
  std::vector<std::pair<int, uint8_t>> events;
  uint8_t last[4] = {0, 0, 0, 0};
};
PortReads* g_reads = nullptr;

void journal_read(int port, uint8_t value) {
  if (!g_reads || g_reads->last[port & 3] == value) return;
  g_reads->last[port & 3] = value;
  g_reads->events.push_back({port, value});
}

// A wait loop whose read gives the same flags for 0 and 1 (`cmp $F4,#$80; bcc`): the core stands
// exactly as before whichever of them the port holds. Remembered with 0, the port goes to 1 for
// a read or two and back to 0 between runs; the run after that starts at the loop with the port
// as remembered, but the SPC700's latest read gave 1, so the next read is a change the journal
// must see. Runs of every length around the turn's 9 ticks, for the remembered loop against
// finding it anew.
TEST(SpinRecall, APortReadThatChangedAndCameBackIsNotSkipped) {
  const ApuJournalHooks hooks = {nullptr, journal_read, nullptr, nullptr, nullptr, nullptr};
  apu_set_journal_hooks(&hooks);
  const std::vector<uint8_t> loop = {0x78, 0x80, 0xF4,  // 0200 cmp $F4,#$80
                                     0x90, 0xFB};       // 0203 bcc $0200
  const uint64_t recalled = spc_spin_recalls();
  for (uint64_t settle = 1; settle <= 12; settle++) {
    for (uint64_t changed = 1; changed <= 20; changed++) {
      SCOPED_TRACE(testing::Message() << "settle " << settle << ", changed for " << changed);
      Pair p{make_unit(), make_unit()};
      PortReads fast, plain;
      auto run_pair = [&](uint64_t n) {
        g_reads = &fast;
        spc_set_spin_recall(true);
        apu_run(p.fast, n);
        g_reads = &plain;
        spc_set_spin_recall(false);
        apu_run(p.plain, n);
        spc_set_spin_recall(true);
        g_reads = nullptr;
      };
      auto write_both = [&](uint8_t v) {
        apu_write_port(p.fast, 0, v);
        apu_write_port(p.plain, 0, v);
      };
      for (ApuState* u : {p.fast, p.plain}) apu_test_start(u, 0x0200, loop);
      write_both(0);
      run_pair(200);  // the loop counted whole, remembered with 0
      run_pair(settle);
      write_both(1);
      run_pair(changed);
      write_both(0);
      run_pair(100);
      run_pair(100);
      EXPECT_EQ(fast.events, plain.events);
      EXPECT_EQ(p.fast->tick, p.plain->tick);
      EXPECT_TRUE(snapshot(p.fast) == snapshot(p.plain));
      apu_destroy(p.fast);
      apu_destroy(p.plain);
    }
  }
  EXPECT_GT(spc_spin_recalls(), recalled) << "the loop was never resumed as remembered";
  apu_set_journal_hooks(nullptr);
}

// Where a catch-up leaves a unit whose SPC700 waits in the remembered loop, worked out without
// running it (apu_parked_loop, apu_parked_landing), against the catch-up itself: `owed` ticks without
// prediction, then the synchronisation's predicting run to the goal (apu_run_until_guest),
// which stops before a read of a port whose access, with the bias, falls past the goal. Goals
// 1-48 ticks on, biases 0-15 (up to the 16 ticks the run looks ahead); after each trial the
// fast unit is run to the landing in one go and must then equal the reference. Counts the
// trials worked out in *landed.
void parked_landing_trials(Pair& p, std::mt19937& rng, int trials, int* landed) {
  for (int i = 0; i < trials && !testing::Test::HasFatalFailure(); i++) {
    const uint64_t owed = rng() % 24, gap = 1 + rng() % 48;
    const int32_t bias = (int32_t)(rng() % 16);
    const uint64_t from = p.fast->tick + owed, goal = from + gap;
    for (ApuState* u : {p.fast, p.plain}) {
      u->read_bias = bias;
      u->guest_mapping_valid = 1;  // guest time is the unit's tick
      u->tick_base = u->guest_base = u->last_queued_tick = 0;
    }
    uint64_t landing = 0;
    SpcParkedLoop loop;
    const bool parked = apu_parked_loop(p.fast, &loop) && apu_parked_landing(p.fast, loop, from, goal, &landing);
    for (ApuState* u : {p.plain, parked ? nullptr : p.fast}) {
      if (!u) continue;
      apu_run(u, owed);
      apu_run_until_guest(u, goal, 1 << 20);
    }
    if (parked) {
      (*landed)++;
      ASSERT_EQ(landing, p.plain->tick) << "owed " << owed << ", goal " << gap << " on, bias " << bias;
      apu_run(p.fast, landing - p.fast->tick);
      p.fast->target_tick = goal;
    }
    ASSERT_EQ(p.fast->tick, p.plain->tick);
    ASSERT_TRUE(snapshot(p.fast) == snapshot(p.plain)) << "at tick " << p.fast->tick;
  }
}

TEST(ParkedLanding, BootProgramWaitLandsWhereTheCatchUpEnds) {
  Pair p{make_unit(), make_unit()};
  p.fast->access_exact = p.plain->access_exact = 1;
  run_both(p, 3000);  // into the wait for the kick
  std::mt19937 rng(7);
  int landed = 0;
  parked_landing_trials(p, rng, 400, &landed);
  EXPECT_GT(landed, 300);
  apu_destroy(p.fast);
  apu_destroy(p.plain);
}

// The seeded hostile loops: those that read a port or plain RAM are worked out, the others
// (timers, the S-DSP, echo-window RAM) refused and run.
TEST(ParkedLanding, SeededHostileWaitLoopsLandWhereTheCatchUpEnds) {
  int landed = 0;
  for (uint32_t seed = 1; seed <= 40; seed++) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    const Hostile h = hostile_setup(seed, rng);
    Pair p{make_unit(), make_unit()};
    h.apply(p.fast);
    h.apply(p.plain);
    p.fast->access_exact = p.plain->access_exact = 1;
    run_both(p, 200);
    parked_landing_trials(p, rng, 60, &landed);
    apu_destroy(p.fast);
    apu_destroy(p.plain);
  }
  EXPECT_GT(landed, 200);
}
}  // namespace
