// Sound unit: boot program protocol, timers, the port queue, the dry run and the SPC700's bus.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "apu_test_util.h"
#include "common/env.h"

namespace {

struct Unit {
  ApuState* apu;
  Unit() {
    apu = apu_create();
    apu_reset(apu);
  }
  ~Unit() { apu_destroy(apu); }
};

// The SPC700's bus between instructions (access index 0).
void poke(ApuState* apu, uint16_t addr, uint8_t v) {
  apu->processor->last_access_index = 0;
  apu_spc_write(apu, addr, v);
}
uint8_t peek(ApuState* apu, uint16_t addr) {
  apu->processor->last_access_index = 0;
  return apu_spc_read(apu, addr);
}
ApuTimer* timer(ApuState* apu, int i) {
  apu_timers_sync(apu);
  return &apu->timers[i];
}

std::vector<std::pair<int, int>> g_applied;
void record_apply(int port, uint8_t value) { g_applied.push_back({port, value}); }

}  // namespace

TEST(ApuBoot, ReadySignatureUploadAndJump) {
  Unit u;
  ASSERT_EQ(kApuIplRom[62], 0xC0);
  ASSERT_EQ(kApuIplRom[63], 0xFF);
  EXPECT_TRUE(apu_wait_ipl_ready(u.apu, 0, 0, 5000));
  // A program longer than 256 bytes (the loader steps its address high byte) that announces
  // itself: mov $F4,#$5A ; mov a,$0301 ; mov $F5,a ; bra *.
  std::vector<uint8_t> data(300, 0);
  const uint8_t code[] = {0x8F, 0x5A, 0xF4, 0xE5, 0x01, 0x03, 0xC4, 0xF5, 0x2F, 0xFE};
  for (int i = 0; i < 300; i++) data[i] = (uint8_t)(i * 7);
  memcpy(data.data(), code, sizeof(code));
  ASSERT_TRUE(apu_test_upload(u.apu, 0x0200, data, 0x0200));
  for (int i = 10; i < 300; i++) ASSERT_EQ(u.apu->ram[0x200 + i], (uint8_t)(i * 7)) << i;
  ASSERT_TRUE(apu_test_port_handshake(u.apu, 0x5A));
  apu_run(u.apu, 200);
  EXPECT_EQ(apu_read_port(u.apu, 1), (uint8_t)(0x101 * 7));
}

// The console's boot program first clears $01-$EF: mov x,#$EF, mov sp,x and mov a,#0 (6 cycles),
// then 239 passes of mov (x),a, dec x, bne (10 cycles, 8 for the last): the $AA store starts
// 3 + 6 + 2,388 = 2,397 ticks after reset. With the CPU side answering each counter at once,
// a block byte takes cmp y,$F4 (3), bne (2), mov a,$F5 (3), mov $F4,y (4), mov [$00]+y,a (7),
// inc y (2) and a taken bne (4): 25 ticks.
TEST(ApuBoot, ClearsItsPageThenTakes25TicksAByte) {
  Unit u;
  memset(u.apu->ram, 0x5A, 0xF0);
  while (apu_read_port(u.apu, 0) != 0xAA && u.apu->tick < 5000) apu_tick(u.apu);
  EXPECT_EQ(u.apu->tick, 2398u) << "the $AA store ran at tick 2,397";
  apu_run(u.apu, 5);
  EXPECT_EQ(apu_read_port(u.apu, 1), 0xBB);
  EXPECT_EQ(u.apu->ram[0x00], 0x5A);
  for (int a = 0x01; a < 0xF0; a++) ASSERT_EQ(u.apu->ram[a], 0) << a;

  auto put = [&](int port, uint8_t v) { return apu_queue_port_write(u.apu, port, v, u.apu->tick); };
  put(2, 0x00);
  put(3, 0x02);
  put(1, 1);
  put(0, 0xCC);
  ASSERT_TRUE(apu_test_port_handshake(u.apu, 0xCC));
  std::vector<uint64_t> echoed;
  for (int i = 0; i < 400; i++) {
    put(1, (uint8_t)(i * 3));
    put(0, (uint8_t)i);
    ASSERT_TRUE(apu_test_port_handshake(u.apu, (uint8_t)i));
    echoed.push_back(u.apu->tick);
  }
  EXPECT_EQ(echoed[250] - echoed[100], 150u * 25u);
  // Where Y wraps, the bne falls through (2 fewer) into inc $01 (4) and a taken bpl (4).
  EXPECT_EQ(echoed[356] - echoed[100], 256u * 25u + 6u);
  for (int i = 0; i < 399; i++) ASSERT_EQ(u.apu->ram[0x200 + i], (uint8_t)(i * 3)) << i;
}

TEST(ApuBoot, ExecuteHandshakeJumpsToEntry) {
  Unit u;
  // The entry is preloaded RAM (as after a direct upload): mov $F4,#$77 ; bra *.
  const uint8_t code[] = {0x8F, 0x77, 0xF4, 0x2F, 0xFE};
  memcpy(u.apu->ram + 0x0400, code, sizeof(code));
  ASSERT_TRUE(apu_wait_ipl_ready(u.apu, 0, 0, 5000));
  ASSERT_TRUE(apu_ipl_execute(u.apu, 0x0400, 1000));
  for (int p = 0; p < 4; p++) EXPECT_EQ(u.apu->cpu_to_apu[p], 0);
  EXPECT_TRUE(apu_test_port_handshake(u.apu, 0x77, 200));
  EXPECT_FALSE(apu_ipl_execute(u.apu, 0x0400, 50));  // nobody answers $CC any more
}

TEST(ApuBoot, ReadyWaitTimesOutWithoutTheSignature) {
  Unit u;
  apu_test_start(u.apu, 0x200, {0x2F, 0xFE});  // bra *
  EXPECT_FALSE(apu_wait_ipl_ready(u.apu, 2, 0x42, 100));
  EXPECT_EQ(u.apu->cpu_to_apu[2], 0x42);
}

// Timer steps: timers 0 and 1 every 128 ticks, timer 2 every 16; the output counts divider
// wraps at the target (0 means 256).
TEST(ApuTimers, TargetsZeroMeans256AndRestartRules) {
  struct Row {
    int timer;
    uint8_t target;
    uint64_t period;
  } rows[] = {{0, 1, 128}, {0, 4, 512}, {1, 0, 128 * 256}, {2, 3, 48}, {2, 0, 16 * 256}};
  for (const Row& r : rows) {
    Unit u;
    apu_test_start(u.apu, 0x200, {0x2F, 0xFE});  // the SPC700 idles
    apu_run(u.apu, 1);  // past the first stage's step at tick 0: a whole period starts now
    poke(u.apu, (uint16_t)(0xFA + r.timer), r.target);
    poke(u.apu, 0xF1, (uint8_t)(1 << r.timer));
    apu_run(u.apu, r.period - 1);
    EXPECT_EQ(timer(u.apu, r.timer)->output, 0) << "timer " << r.timer << " target " << (int)r.target;
    apu_run(u.apu, 1);
    EXPECT_EQ(timer(u.apu, r.timer)->output, 1) << "timer " << r.timer << " target " << (int)r.target;
    apu_run(u.apu, r.period * 15);
    EXPECT_EQ(timer(u.apu, r.timer)->output, 0) << "the output is 4 bits";
  }
  Unit u;
  apu_test_start(u.apu, 0x200, {0x2F, 0xFE});
  apu_run(u.apu, 1);
  poke(u.apu, 0xFC, 2);
  poke(u.apu, 0xF1, 0x04);
  apu_run(u.apu, 16 * 2 * 3);
  EXPECT_EQ(timer(u.apu, 2)->output, 3);
  poke(u.apu, 0xF1, 0x04);  // already enabled: no restart
  EXPECT_EQ(timer(u.apu, 2)->output, 3);
  EXPECT_EQ(peek(u.apu, 0xFF), 3);  // reading clears
  EXPECT_EQ(peek(u.apu, 0xFF), 0);
  apu_run(u.apu, 16);
  poke(u.apu, 0xF1, 0x00);
  poke(u.apu, 0xF1, 0x04);  // off then on: divider and output restart
  EXPECT_EQ(timer(u.apu, 2)->divider, 0);
  EXPECT_EQ(timer(u.apu, 2)->output, 0);
}

// A timer brought forward by many ticks at once (a timer nobody reads catches up lazily) ends as
// the ticks taken one at a time leave it: at each tick a prescaler at 0 is reloaded and steps the
// divider when the timer is on, then counts down; the 8-bit divider reaching the target (0 means
// 256) restarts at 0 and raises the 4-bit output. Dividers above the target (a lowered target)
// wrap through 255 first.
TEST(ApuTimers, AStretchOfTicksEndsAsTheTicksOneByOne) {
  auto one_by_one = [](ApuTimer t, uint8_t reload, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) {
      if (t.prescaler == 0) {
        t.prescaler = reload;
        if (t.enabled && ++t.divider == t.target) {
          t.divider = 0;
          t.output = (uint8_t)((t.output + 1) & 15);
        }
      }
      t.prescaler--;
    }
    return t;
  };
  struct Row {
    ApuTimer t;  // prescaler, divider, target, output, enabled
    uint8_t reload;
    uint32_t n;
  } rows[] = {
      {{0, 0, 1, 0, 1}, 128, 1},           {{5, 0, 1, 0, 1}, 128, 5},         {{5, 0, 1, 0, 1}, 128, 6},
      {{0, 0, 0, 0, 1}, 16, 16 * 256},     {{0, 0, 0, 15, 1}, 16, 16 * 256 + 1}, {{3, 200, 100, 7, 1}, 128, 128 * 200},
      {{3, 9, 9, 2, 1}, 16, 16 * 300},     {{127, 4, 5, 0, 0}, 128, 1000000},  {{1, 254, 0, 14, 1}, 128, 4000000},
      {{15, 3, 2, 1, 1}, 16, 4000037},
  };
  for (const Row& r : rows) {
    ApuTimer got = r.t;
    apu_timer_advance(&got, r.reload, r.n);
    const ApuTimer want = one_by_one(r.t, r.reload, r.n);
    EXPECT_EQ(memcmp(&got, &want, sizeof got), 0)
        << "from prescaler " << (int)r.t.prescaler << " divider " << (int)r.t.divider << " target " << (int)r.t.target
        << " by " << r.n << ": prescaler " << (int)got.prescaler << "/" << (int)want.prescaler << " divider "
        << (int)got.divider << "/" << (int)want.divider << " output " << (int)got.output << "/" << (int)want.output;
  }
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int i = 0; i < 3000; i++) {
    const uint8_t reload = (next() & 1) ? 128 : 16;
    ApuTimer t = {(uint8_t)(next() % (reload + 1u)), (uint8_t)next(), (uint8_t)next(), (uint8_t)(next() & 15),
                  (uint8_t)(next() % 3 != 0)};
    const uint32_t n = next() % (i < 2000 ? 600u : 200000u);
    ApuTimer got = t;
    apu_timer_advance(&got, reload, n);
    const ApuTimer want = one_by_one(t, reload, n);
    ASSERT_EQ(memcmp(&got, &want, sizeof got), 0) << "case " << i;
  }
}

// The timers' first stage steps with the S-DSP's schedule: at clock 0 of a sample (timers 0
// and 1 every fourth sample, timer 2 every sample) and at clock 16 (timer 2). Tick 0 is clock 0 of
// sample 0 after reset, so timer 2 (target 1, on from tick 0) has stepped at ticks 0, 16 and 32:
// a read on tick 33 gives 3, one on tick 32 gives 2.
TEST(ApuTimers, FirstStageStepsOnTheSampleSchedule) {
  struct Row {
    std::vector<uint8_t> read;
    int read_tick;
    uint8_t want;
  } rows[] = {
      {{0xE5, 0xFF, 0x00}, 33, 3},  // mov a,!$00FF: the read on its cycle 3
      {{0xE4, 0xFF}, 32, 2},        // mov a,$FF: the read on its cycle 2
  };
  for (const Row& r : rows) {
    Unit u;
    for (int i = 0; i < 3; i++) EXPECT_EQ(u.apu->timers[i].prescaler, 0);
    std::vector<uint8_t> code(15, 0x00);  // 15 nops: 30 ticks
    code.insert(code.end(), r.read.begin(), r.read.end());
    code.insert(code.end(), {0x2F, 0xFE});
    apu_test_start(u.apu, 0x200, code);
    u.apu->timers[2].enabled = 1;
    u.apu->timers[2].target = 1;
    apu_run(u.apu, 40);
    EXPECT_EQ(u.apu->processor->a, r.want) << "read on tick " << r.read_tick;
  }
  // Timer 0 steps at tick 0 and then every 128 ticks.
  Unit u;
  apu_test_start(u.apu, 0x200, {0x2F, 0xFE});
  u.apu->timers[0].enabled = 1;
  u.apu->timers[0].target = 1;
  apu_run(u.apu, 1);
  EXPECT_EQ(timer(u.apu, 0)->output, 1);
  apu_run(u.apu, 127);
  EXPECT_EQ(timer(u.apu, 0)->output, 1);
  apu_run(u.apu, 1);
  EXPECT_EQ(timer(u.apu, 0)->output, 2);
}

// A timer read in the middle of an instruction sees the ticks up to its own cycle, and not
// one more. The cycle each instruction reads its operand on is the hardware's (from its
// per-cycle behaviour); timer 2 (target 1) is set so that its prescaler runs out c ticks into
// the instruction, and the read sees the step exactly when c is below the read's cycle.
TEST(ApuTimers, MidInstructionReadIsCycleExact) {
  struct Row {
    std::vector<uint8_t> code;
    uint8_t x;
    int read_cycle;
    const char* what;
  } rows[] = {
      {{0xE4, 0xFF}, 0, 2, "mov a,dp"},
      {{0xE5, 0xFF, 0x00}, 0, 3, "mov a,!abs"},
      {{0xF4, 0xF7}, 8, 3, "mov a,dp+x (an internal cycle before the read)"},
      {{0xF5, 0xF7, 0x00}, 8, 4, "mov a,!abs+x (an internal cycle before the read)"},
      {{0xE6}, 0xFF, 2, "mov a,(x)"},
      {{0x7E, 0xFF}, 0, 2, "cmp y,dp"},
  };
  for (const Row& r : rows) {
    for (int c = 0; c <= 6; c++) {
      Unit u;
      std::vector<uint8_t> code = r.code;
      code.push_back(0x2F);  // bra $ (the program stays put afterwards)
      code.push_back(0xFE);
      apu_test_start(u.apu, 0x200, code);
      u.apu->processor->x = r.x;
      u.apu->processor->a = 0x55;
      ApuTimer* t = timer(u.apu, 2);
      t->enabled = 1;
      t->target = 1;
      t->divider = 0;
      t->output = 0;
      t->prescaler = (uint8_t)c;  // runs out at tick c of the instruction
      apu_tick(u.apu);  // the instruction runs at its first tick
      int want = c < r.read_cycle ? 1 : 0;
      if (r.code[0] == 0x7E) {
        EXPECT_EQ(u.apu->processor->z, want == 0 ? 1 : 0) << r.what << ", prescaler " << c;  // Y is 0
      } else {
        EXPECT_EQ(u.apu->processor->a, want) << r.what << ", prescaler " << c;
      }
    }
  }
}

// TSET1 and TCLR1 !abs read their operand on cycles 3 and 4 and write it on cycle 5. On a timer
// output the second read clears a step the first one missed: with timer 2 (target 1) running
// out c ticks into the instruction, the output left afterwards is 0 for c <= 3 and 1 for c = 4, 5.
TEST(ApuTimers, TestAndSetReadsItsOperandTwice) {
  for (uint8_t op : {0x0E, 0x4E}) {
    for (int c = 0; c <= 5; c++) {
      Unit u;
      apu_test_start(u.apu, 0x200, {op, 0xFF, 0x00, 0x2F, 0xFE});  // tset1/tclr1 !$00FF; bra $
      ApuTimer* t = timer(u.apu, 2);
      t->enabled = 1;
      t->target = 1;
      t->divider = 0;
      t->output = 0;
      t->prescaler = (uint8_t)c;
      apu_run(u.apu, 6);
      EXPECT_EQ(timer(u.apu, 2)->output, c <= 3 ? 0 : 1) << "opcode " << (int)op << ", prescaler " << c;
      EXPECT_EQ(u.apu->processor->pc, 0x203);
    }
  }
}

// A RAM write reaches the S-DSP on its own cycle. Voice 0 plays a one-block looping sample at
// $0300 (header $C3) at GAIN $7F (level 2,032), keyed at tick 0. The SPC700 runs mov a,#$C1,
// 650 nops and mov !$0300,a, whose write falls on tick 1,306 (clock 26 of sample 40); the header
// is read at clock 25, so sample 40 still loops (level 2,032 after it) and sample 41 meets the
// end without loop (level 0 after it).
TEST(ApuDsp, RamWriteReachesTheDspOnItsOwnCycle) {
  Unit u;
  ASSERT_TRUE(u.apu->dsp_per_clock);
  uint8_t* ram = u.apu->ram;
  const uint8_t block[9] = {0xC3, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
  memcpy(ram + 0x300, block, sizeof(block));
  const uint8_t dir[4] = {0x00, 0x03, 0x00, 0x03};
  memcpy(ram + 0x700, dir, sizeof(dir));
  std::vector<uint8_t> code = {0xE8, 0xC1};  // mov a,#$C1
  code.insert(code.end(), 650, 0x00);       // nop
  code.insert(code.end(), {0xC5, 0x00, 0x03, 0x2F, 0xFE});  // mov !$0300,a; bra $
  apu_test_start(u.apu, 0x800, code);
  DspState* d = u.apu->sound_generator;
  const uint8_t regs[][2] = {{0x6C, 0x20}, {0x5D, 0x07}, {0x0C, 0x7F}, {0x1C, 0x7F}, {0x00, 0x7F}, {0x01, 0x7F},
                             {0x02, 0x00}, {0x03, 0x10}, {0x04, 0x00}, {0x05, 0x00}, {0x07, 0x7F}, {0x4C, 0x01}};
  for (const auto& r : regs) dsp_write(d, r[0], r[1]);
  apu_run(u.apu, 41 * 32);
  apu_dsp_sync(u.apu);
  EXPECT_EQ(ram[0x300], 0xC1);
  EXPECT_EQ(d->clock.voices[0].env, 2032) << "after sample 40";
  apu_run(u.apu, 32);
  apu_dsp_sync(u.apu);
  EXPECT_EQ(d->clock.voices[0].env, 0) << "after sample 41";
}

// The queue level the back-pressure check works out without running the held-back S-DSP is the
// one bringing it up to date leaves: after runs ending at every clock of a sample and over many
// samples, and with the ring one, two and three frames short of full (a full ring drops what is
// put out).
TEST(ApuDsp, OutputWaitingIsWhatBringingTheDspUpToDateLeaves) {
  Unit u;
  ASSERT_TRUE(u.apu->dsp_per_clock);
  apu_test_start(u.apu, 0x200, {0x2F, 0xFE});  // bra $
  DspState* d = u.apu->sound_generator;
  int behind = 0;
  for (uint32_t run : {1u, 2u, 5u, 26u, 27u, 28u, 31u, 32u, 33u, 64u, 100u, 1000u, 4097u}) {
    apu_dsp_hold(u.apu);
    apu_run(u.apu, run);
    if (u.apu->dsp_done != u.apu->phase) behind++;
    const uint32_t worked_out = apu_output_waiting(u.apu);
    apu_dsp_sync(u.apu);
    EXPECT_EQ(worked_out, d->written - d->read) << "after a run of " << run << " ticks";
  }
  EXPECT_GT(behind, 6) << "the runs must leave the S-DSP behind for the check to mean anything";
  for (uint32_t short_of_full : {1u, 2u, 3u}) {
    d->read = d->written - (kDspRingFrames - short_of_full);
    apu_dsp_hold(u.apu);
    apu_run(u.apu, 32 * 3 + 7);
    const uint32_t worked_out = apu_output_waiting(u.apu);
    apu_dsp_sync(u.apu);
    EXPECT_EQ(worked_out, d->written - d->read) << short_of_full << " short of full";
    EXPECT_EQ(worked_out, kDspRingFrames);
  }
  u.apu->dsp_held = 0;
}

// An SPC700 RAM read sees every S-DSP RAM write of the ticks before its own cycle, those after
// its instruction's first tick included. With ESA $00, EDL 0, EFB 0 and FLG $00 (no voice keyed)
// the echo unit writes 0 to $0000-$0001 at clock 29 and to $0002-$0003 at clock 30 of every
// sample. mov dp,#$FF writes on its cycle 4, at tick t (clock w = t mod 32); mov a,dp or
// mov x,dp right after reads on its cycle 2, at tick t + 3. The S-DSP's work of a tick comes
// after the SPC700's access on it, so the read finds the echo's 0 exactly when the echo write
// falls on tick t, t + 1 or t + 2: w = 27-29 for the left word, 28-30 for the right; $FF at the
// other 29 clocks. The same through each way the unit runs its instructions.
TEST(ApuDsp, RamReadSeesEchoWritesUpToItsOwnCycle) {
  enum Way { kBackToBack, kPredictingPorts, kPortWriteWaiting };
  const struct {
    Way way;
    const char* what;
  } ways[] = {{kBackToBack, "back to back"},
              {kPredictingPorts, "predicting port accesses"},
              {kPortWriteWaiting, "a port write waiting"}};
  const struct {
    uint8_t dp, load;
    int first_zero;
    const char* what;
  } reads[] = {{0x00, 0xE4, 27, "mov a,$00 (left echo word)"}, {0x02, 0xF8, 28, "mov x,$02 (right echo word)"}};
  for (const auto& way : ways) {
    for (const auto& r : reads) {
      for (int w = 0; w < 32; w++) {
        Unit u;
        ASSERT_TRUE(u.apu->dsp_per_clock);
        DspState* d = u.apu->sound_generator;
        const uint8_t regs[][2] = {{0x6C, 0x00}, {0x6D, 0x00}, {0x7D, 0x00}, {0x0D, 0x00}};
        for (const auto& reg : regs) dsp_write(d, reg[0], reg[1]);
        // The S-DSP runs 64 samples on its own (it takes the echo start and length then), and
        // mov dp,#$FF starts 4 ticks before clock w.
        const uint64_t start = 64 * 32 + (uint64_t)((w - 4) & 31);
        u.apu->processor->halted = 1;
        apu_run(u.apu, start);
        ASSERT_EQ(u.apu->tick, start);
        u.apu->processor->halted = 0;
        apu_test_start(u.apu, 0x200, {0x8F, 0xFF, r.dp, r.load, r.dp, 0x2F, 0xFE});  // ...; bra $
        u.apu->processor->a = u.apu->processor->x = 0x55;
        switch (way.way) {
          case kBackToBack: apu_run(u.apu, 12); break;
          case kPredictingPorts: ASSERT_TRUE(apu_run_until(u.apu, start + 12, 100)); break;
          case kPortWriteWaiting:
            ASSERT_TRUE(apu_queue_port_write(u.apu, 0, 0x12, start + 1000));
            apu_run(u.apu, 12);
            break;
        }
        ASSERT_GE(u.apu->tick, start + 8);
        ASSERT_EQ(u.apu->processor->pc, 0x205) << way.what;
        const uint8_t got = r.load == 0xE4 ? u.apu->processor->a : u.apu->processor->x;
        const bool zero = w >= r.first_zero && w <= r.first_zero + 2;
        EXPECT_EQ(got, zero ? 0x00 : 0xFF) << r.what << ", " << way.what << ", w = " << w;
      }
    }
  }
}

TEST(ApuPorts, QueueOrderingPastTicksAndFullQueue) {
  Unit u;
  apu_test_start(u.apu, 0x200, {0x2F, 0xFE});
  ApuJournalHooks hooks{};
  hooks.cpu_apply = record_apply;
  apu_set_journal_hooks(&hooks);
  g_applied.clear();
  apu_run(u.apu, 10);
  uint64_t now = u.apu->tick;
  ASSERT_TRUE(apu_queue_port_write(u.apu, 0, 0x30, now + 20));
  ASSERT_TRUE(apu_queue_port_write(u.apu, 0, 0x10, now + 5));
  ASSERT_TRUE(apu_queue_port_write(u.apu, 1, 0x11, now + 5));  // same tick: keeps its order
  ASSERT_TRUE(apu_queue_port_write(u.apu, 2, 0x22, 0));        // already passed: next tick
  EXPECT_EQ(u.apu->last_queued_tick, now + 20);
  apu_tick(u.apu);
  ASSERT_EQ(g_applied.size(), 1u);
  EXPECT_EQ(g_applied[0], std::make_pair(2, 0x22));
  apu_run(u.apu, 5);
  ASSERT_EQ(g_applied.size(), 3u);
  EXPECT_EQ(g_applied[1], std::make_pair(0, 0x10));
  EXPECT_EQ(g_applied[2], std::make_pair(1, 0x11));
  EXPECT_EQ(u.apu->cpu_to_apu[0], 0x10);
  EXPECT_TRUE(apu_drain_port_queue(u.apu, 100));
  EXPECT_EQ(u.apu->cpu_to_apu[0], 0x30);
  apu_set_journal_hooks(nullptr);

  for (uint32_t i = 0; i < kApuQueueSize; i++) ASSERT_TRUE(apu_queue_port_write(u.apu, 3, (uint8_t)i, now + 1000));
  EXPECT_FALSE(apu_queue_port_write(u.apu, 3, 0xEE, now + 1000));
  EXPECT_FALSE(apu_queue_port_write_guest(u.apu, 3, 0xEE, 5));
  EXPECT_EQ(apu_pending_port_writes(u.apu), kApuQueueSize);
  EXPECT_FALSE(apu_drain_port_queue(u.apu, 10));
  EXPECT_TRUE(apu_drain_port_queue(u.apu, 2000));
  EXPECT_EQ(u.apu->cpu_to_apu[3], (uint8_t)(kApuQueueSize - 1));
}

TEST(ApuPorts, GuestStampedWritesNeverGoBackwards) {
  Unit u;
  apu_test_start(u.apu, 0x200, {0x2F, 0xFE});
  // From reset the unit's tick 0 is guest time 0: it runs in step before any port write.
  EXPECT_TRUE(apu_run_until_guest(u.apu, 300, 1000));
  EXPECT_EQ(u.apu->tick, 300u);
  // A dropped pairing (a direct upload) is made again where the next sync finds the unit.
  apu_clear_port_queue(u.apu);
  EXPECT_TRUE(apu_run_until_guest(u.apu, 5000, 100));
  EXPECT_EQ(u.apu->tick, 300u);
  EXPECT_TRUE(apu_run_until_guest(u.apu, 5050, 100));
  EXPECT_EQ(u.apu->tick, 350u);
  apu_clear_port_queue(u.apu);
  apu_run(u.apu, 100);
  ASSERT_TRUE(apu_queue_port_write_guest(u.apu, 0, 1, 1000));  // maps guest 1000 to tick 450
  ASSERT_TRUE(apu_queue_port_write_guest(u.apu, 0, 2, 1050));
  EXPECT_EQ(u.apu->queue[1].tick, 500u);
  ASSERT_TRUE(apu_queue_port_write_guest(u.apu, 0, 3, 900));  // earlier guest time: re-based
  EXPECT_EQ(u.apu->queue[2].tick, 500u);
  EXPECT_TRUE(apu_run_until_guest(u.apu, 1100, 1000));
  EXPECT_GE(u.apu->tick, 500u);
  EXPECT_EQ(u.apu->cpu_to_apu[0], 3);
  EXPECT_FALSE(apu_run_until_guest(u.apu, 100000, 10));
}

TEST(ApuPorts, IoPageReadsAndWrites) {
  Unit u;
  apu_test_start(u.apu, 0x200, {0x2F, 0xFE});
  for (uint16_t a : {0xF0, 0xF1, 0xFA, 0xFB, 0xFC}) {
    apu_spc_write(u.apu, a, 0x12);
    EXPECT_EQ(apu_spc_read(u.apu, a), 0) << std::hex << a;
    EXPECT_EQ(u.apu->ram[a], 0x12);
  }
  apu_spc_write(u.apu, 0xF8, 0x55);
  EXPECT_EQ(apu_spc_read(u.apu, 0xF8), 0x55);
  apu_spc_write(u.apu, 0xF2, 0x0C);
  apu_spc_write(u.apu, 0xF3, 0x66);
  EXPECT_EQ(dsp_read(u.apu->sound_generator, 0x0C), 0x66);
  apu_spc_write(u.apu, 0xF2, 0x8C);  // address bit 7: only RAM takes the value
  apu_spc_write(u.apu, 0xF3, 0x77);
  EXPECT_EQ(dsp_read(u.apu->sound_generator, 0x0C), 0x66);
  EXPECT_EQ(u.apu->ram[0xF3], 0x77);
  EXPECT_EQ(apu_spc_read(u.apu, 0xF3), 0x66);  // reads mirror register $0C
  apu_write_port(u.apu, 1, 0x99);
  apu_write_port(u.apu, 2, 0x98);
  apu_spc_write(u.apu, 0xF1, 0x10);  // clears CPU-to-APU ports 0 and 1
  EXPECT_EQ(u.apu->cpu_to_apu[1], 0);
  EXPECT_EQ(u.apu->cpu_to_apu[2], 0x98);
  apu_spc_write(u.apu, 0xF1, 0x80);
  EXPECT_EQ(apu_spc_read(u.apu, 0xFFC0), kApuIplRom[0]);
  apu_spc_write(u.apu, 0xFFC0, 0x42);  // writes go to RAM beneath the boot program
  EXPECT_EQ(apu_spc_read(u.apu, 0xFFC0), kApuIplRom[0]);
  apu_spc_write(u.apu, 0xF1, 0x00);
  EXPECT_EQ(apu_spc_read(u.apu, 0xFFC0), 0x42);
}

// The dry run predicts the cycle of an instruction's last port access and changes nothing.
TEST(ApuDryRun, PredictsPortAccessCycles) {
  struct Row {
    std::vector<uint8_t> code;
    int expect;
    const char* what;
  } rows[] = {
      {{0xE4, 0xF4}, 2, "mov a,$F4 reads at cycle 2"},
      {{0xC4, 0xF5}, 3, "mov $F5,a writes on its last cycle"},
      {{0xDA, 0xF4}, 4, "movw $F4,ya: the later write on the last cycle"},
      {{0x09, 0xF4, 0x10}, 2, "or $10,$F4 reads its source at cycle 2"},
      {{0xE4, 0x10}, -1, "no port access"},
      {{0xE4, 0xFD}, -1, "timer read"},
  };
  for (const Row& r : rows) {
    Unit u;
    apu_test_start(u.apu, 0x200, r.code);
    u.apu->timers[0].output = 5;
    SpcCore before = *u.apu->processor;
    EXPECT_EQ(spc_dry_run(u.apu->processor), r.expect) << r.what;
    EXPECT_EQ(memcmp(&before, u.apu->processor, sizeof(SpcCore)), 0) << r.what;
    EXPECT_EQ(u.apu->timers[0].output, 5) << r.what;
  }
  // A halted core answers -1 to a dry run and 1 cycle per step.
  Unit u;
  apu_test_start(u.apu, 0x200, {0xEF});
  EXPECT_EQ(spc_step(u.apu->processor), 3);
  EXPECT_EQ(spc_dry_run(u.apu->processor), -1);
  EXPECT_EQ(spc_step(u.apu->processor), 1);
}

TEST(ApuDryRun, RunUntilStopsShortOfAPortWrite) {
  Unit u;
  // nop x4 ; mov $F4,#$21 ; bra *
  apu_test_start(u.apu, 0x200, {0x00, 0x00, 0x00, 0x00, 0x8F, 0x21, 0xF4, 0x2F, 0xFE});
  // The NOPs take ticks 0-7; the MOV starts at tick 8 and writes on its 5th cycle (tick 12).
  EXPECT_TRUE(apu_run_until(u.apu, 10, 1000));
  EXPECT_EQ(u.apu->tick, 8u);
  EXPECT_EQ(apu_read_port(u.apu, 0), 0);
  EXPECT_EQ(u.apu->predicting, 0);
  EXPECT_TRUE(apu_run_until(u.apu, 12, 1000));
  EXPECT_EQ(apu_read_port(u.apu, 0), 0x21);
  EXPECT_EQ(u.apu->tick, 13u);
  EXPECT_FALSE(apu_run_until(u.apu, 100000, 10));
}

// A queued write due in the middle of an instruction is seen by that instruction's port read.
TEST(ApuPorts, PortReadSeesWriteDueAtItsCycle) {
  Unit u;
  apu_test_start(u.apu, 0x200, {0xE4, 0xF4, 0xC4, 0x20, 0x2F, 0xFE});  // mov a,$F4 ; mov $20,a
  ASSERT_TRUE(apu_queue_port_write(u.apu, 0, 0x44, 2));  // due at the read's cycle
  apu_run(u.apu, 10);
  EXPECT_EQ(u.apu->ram[0x20], 0x44);
  Unit late;
  apu_test_start(late.apu, 0x200, {0xE4, 0xF4, 0xC4, 0x20, 0x2F, 0xFE});
  ASSERT_TRUE(apu_queue_port_write(late.apu, 0, 0x44, 3));  // one tick too late
  apu_run(late.apu, 10);
  EXPECT_EQ(late.apu->ram[0x20], 0x00);
}

TEST(ApuState, PortQueueRecordRoundTrip) {
  Unit a, b;
  apu_run(a.apu, 50);
  apu_clear_port_queue(a.apu);  // the next guest write pairs guest time 777 with tick 50
  apu_queue_port_write_guest(a.apu, 1, 0x5A, 777);
  apu_queue_port_write(a.apu, 2, 0x6B, 900);
  std::vector<uint8_t> rec(kApuPortQueueRecordSize);
  apu_capture_port_queue(a.apu, rec.data());
  apu_restore_port_queue(b.apu, rec.data());
  EXPECT_EQ(b.apu->tick, a.apu->tick);
  EXPECT_EQ(apu_pending_port_writes(b.apu), 2u);
  EXPECT_EQ(b.apu->guest_base, 777u);
  EXPECT_EQ(b.apu->guest_mapping_valid, 1);
  apu_capture_port_queue(nullptr, rec.data());
  apu_restore_port_queue(b.apu, nullptr);
}
