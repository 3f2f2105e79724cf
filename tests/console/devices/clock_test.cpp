// Console clock: lines and frames, NMI at vblank, H/V timer IRQs, the catch-up rules and the
// automatic joypad read's busy time.
#include "console_fixture.h"

using ClockTest = ConsoleFixture;

TEST_F(ClockTest, AFrameIs357368CyclesWithNmiFromLine225) {
  EXPECT_EQ(kMasterCyclesPerFrame, 357368u);
  ppu_journal_begin(c->ppu);
  // Up to the last cycle of line 224 there is no NMI; the next cycle starts vblank.
  EXPECT_EQ(snes_run_cycles(c, 225 * 1364 - 1), 225u * 1364 - 1);
  EXPECT_EQ(c->line, 224);
  EXPECT_EQ(c->nmi_flag, 0);
  EXPECT_EQ(c->vblank, 0);
  snes_run_cycles(c, 1);
  EXPECT_EQ(c->line, 225);
  EXPECT_EQ(c->position, 0);
  EXPECT_EQ(c->nmi_flag, 1);
  EXPECT_EQ(c->vblank, 1);
  EXPECT_EQ(g_ppu_journal.flipped, 1u);  // the picture processor's journal switched banks
  EXPECT_EQ(g_ppu_journal.current, 1u);
  // The rest of the frame: back at line 0, NMI flag cleared, one HDMA frame start.
  snes_run_cycles(c, 37 * 1364);
  EXPECT_EQ(c->line, 0);
  EXPECT_EQ(c->position, 0);
  EXPECT_EQ(c->nmi_flag, 0);
  EXPECT_EQ(c->vblank, 0);
  EXPECT_EQ(c->clock, 357368u);
  EXPECT_EQ(g_device_link_trace.hdma_frames, 1u);
  EXPECT_EQ(g_device_link_trace.hdma_lines, 225u);
}

TEST_F(ClockTest, ConsoleHdmaOffRunsNoHdma) {
  snes_enable_clock_hdma(c, false);
  snes_run_cycles(c, 357368);
  EXPECT_EQ(g_device_link_trace.hdma_lines, 0u);
  EXPECT_EQ(g_device_link_trace.hdma_frames, 0u);
  EXPECT_EQ(c->line, 0);
}

TEST_F(ClockTest, VTimerIrqStopsTheCatchUpJustAfterItsPoint) {
  c->v_irq_enable = 1;
  c->vtime = 100;
  snes_catch_up(c, 200000);
  EXPECT_EQ(c->clock, 136401u);
  EXPECT_EQ(c->line, 100);
  EXPECT_EQ(c->position, 1);
  EXPECT_EQ(c->irq_line, 1);
  EXPECT_EQ(c->irq_count, 1u);
  // Continuing runs to the target; the IRQ is not raised twice in the frame.
  snes_catch_up(c, 200000);
  EXPECT_EQ(c->clock, 200000u);
  EXPECT_EQ(c->irq_count, 1u);
}

TEST_F(ClockTest, HTimerAloneFiresOnEveryLine) {
  c->h_irq_enable = 1;
  c->htime = 50;
  for (int line = 0; line < 5; line++) {
    uint64_t before = c->clock;
    uint32_t ran = snes_run_cycles(c, 5000);
    EXPECT_EQ(c->line, line);
    EXPECT_EQ(c->position, 201);
    EXPECT_EQ(c->irq_line, 1);
    EXPECT_EQ(before + ran, c->clock);
    c->irq_line = 0;
    snes_run_cycles(c, 1364 - 201);  // to the start of the next line (the point lies behind)
  }
  EXPECT_EQ(c->irq_count, 5u);
}

TEST_F(ClockTest, HAndVTimerTogetherFireOnceAtTheirPoint) {
  c->h_irq_enable = c->v_irq_enable = 1;
  c->htime = 100;
  c->vtime = 10;
  EXPECT_EQ(snes_cycles_to_irq(c), 10u * 1364 + 400);
  snes_catch_up(c, 357368);
  EXPECT_EQ(c->line, 10);
  EXPECT_EQ(c->position, 401);
  EXPECT_EQ(snes_cycles_to_irq(c), 0u);  // IRQ line set
  c->irq_line = 0;
  EXPECT_EQ(snes_cycles_to_irq(c), 262u * 1364 - 1);
}

TEST_F(ClockTest, TimerEvaluationOffRaisesNothing) {
  snes_enable_timer_irq(false);
  c->v_irq_enable = 1;
  c->vtime = 5;
  snes_catch_up(c, 357368);
  EXPECT_EQ(c->irq_line, 0);
  EXPECT_EQ(c->clock, 357368u);
  EXPECT_EQ(c->silent_frames, 1u);  // an IRQ was enabled but none came
  EXPECT_EQ(c->silent_vtime, 5);
}

TEST_F(ClockTest, OutOfRangeTimersNeverMatch) {
  c->h_irq_enable = 1;
  c->htime = 341;  // point 1,364: beyond the line
  snes_catch_up(c, 357368);
  EXPECT_EQ(c->irq_count, 0u);
  c->h_irq_enable = 0;
  c->v_irq_enable = 1;
  c->vtime = 262;
  EXPECT_EQ(snes_cycles_to_irq(c), 0u);
  snes_catch_up(c, 2 * 357368);
  EXPECT_EQ(c->irq_count, 0u);
}

TEST_F(ClockTest, CatchUpBehindTheClockOnlyMovesTheClock) {
  snes_catch_up(c, 5000);
  uint16_t line = c->line, pos = c->position;
  snes_catch_up(c, 100);
  EXPECT_EQ(c->clock, 100u);
  EXPECT_EQ(c->line, line);
  EXPECT_EQ(c->position, pos);
}

TEST_F(ClockTest, CyclesToLine) {
  c->line = 225;
  c->position = 0;
  EXPECT_EQ(snes_cycles_to_line(c, 225), 0u);
  c->position = 1;
  EXPECT_EQ(snes_cycles_to_line(c, 225), 357367u);
  c->line = 10;
  c->position = 100;
  EXPECT_EQ(snes_cycles_to_line(c, 12), 2u * 1364 - 100);
  EXPECT_EQ(snes_cycles_to_line(c, 5), 257u * 1364 - 100);
  EXPECT_EQ(snes_cycles_to_line(c, 262), 0u);
}

TEST_F(ClockTest, AutoJoypadIsBusyFor4224CyclesFromLine225) {
  c->auto_joypad_enable = 1;
  snes_run_cycles(c, 225 * 1364);
  EXPECT_EQ(c->auto_joypad_busy, 0);  // starts with the first cycle run at line 225
  snes_run_cycles(c, 1);
  EXPECT_EQ(g_device_link_trace.auto_reads, 1u);
  EXPECT_EQ(c->auto_joypad_busy, 4223);
  snes_run_cycles(c, 4222);
  EXPECT_EQ(snes_read(c, 0x4212) & 1, 1);
  snes_run_cycles(c, 1);
  EXPECT_EQ(snes_read(c, 0x4212) & 1, 0);
  EXPECT_EQ(g_device_link_trace.auto_reads, 1u);
}

TEST_F(ClockTest, JoypadCountdownLosesOnlyTheCyclesRunBeforeAnIrq) {
  c->auto_joypad_enable = 1;
  c->h_irq_enable = c->v_irq_enable = 1;
  c->vtime = 225;
  c->htime = 25;  // point 100
  snes_catch_up(c, 225u * 1364 + 1000);
  EXPECT_EQ(c->line, 225);
  EXPECT_EQ(c->position, 101);
  EXPECT_EQ(c->auto_joypad_busy, 4224 - 101);
}

TEST_F(ClockTest, MissedIrqPointIsCountedOnce) {
  snes_run_cycles(c, 600);  // position 600 of line 0
  c->h_irq_enable = c->v_irq_enable = 1;
  c->vtime = 0;
  c->htime = 10;  // point 40, already behind
  snes_run_cycles(c, 10);
  snes_run_cycles(c, 10);
  EXPECT_EQ(c->missed_irqs, 1u);
  EXPECT_EQ(c->missed_line, 0);
  EXPECT_EQ(c->missed_by, 560);
  EXPECT_EQ(c->last_missed_key, 40u);
}

TEST_F(ClockTest, HvPositionFollowsTheCpuClock) {
  uint64_t cpu_clock = 0;
  SnesCpuLink link{&cpu_clock, nullptr, nullptr, nullptr};
  snes_set_cpu_link(&link);
  snes_catch_up(c, 1364 * 3 + 40);
  cpu_clock = c->clock + 1364 + 8;  // one line and two dots further
  uint16_t dot, line;
  snes_hv_position(&dot, &line);
  EXPECT_EQ(line, 4);
  EXPECT_EQ(dot, 12);
  cpu_clock = c->clock - 100;  // behind the console: the previous line
  snes_hv_position(&dot, &line);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(dot, 325);  // H = 1,304 lies in the first long dot: (H - 2) / 4
  snes_set_cpu_link(nullptr);
}

// The CPU catches the console up after every instruction, a few dozen cycles at a time; the
// inline path may move only the position, but never over an H-IRQ point: the IRQ still comes
// exactly one cycle after its point.
TEST_F(ClockTest, SmallCatchUpStepsStillRaiseTheHIrqJustAfterItsPoint) {
  c->h_irq_enable = 1;
  c->htime = 50;  // point 200
  snes_catch_up(c, 150);
  EXPECT_EQ(c->irq_line, 0);
  snes_catch_up(c, 200);
  EXPECT_EQ(c->irq_line, 0);
  EXPECT_EQ(c->position, 200);
  snes_catch_up(c, 230);
  EXPECT_EQ(c->irq_line, 1);
  EXPECT_EQ(c->position, 201);
  EXPECT_EQ(c->irq_count, 1u);
}

// HDMA runs once per visible line when the position reaches 1,024 exactly; a catch-up that ends
// on that cycle, or crosses it in one step, runs it.
TEST_F(ClockTest, HdmaRunsWhenTheCatchUpReachesPosition1024) {
  const struct {
    uint32_t first, second;  // catch-up targets within line 0
    uint32_t lines_after_first, lines_after_second;
  } cases[] = {{1023, 1024, 0, 1}, {1000, 1100, 0, 1}, {1024, 1300, 1, 1}, {500, 1023, 0, 0}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.first);
    snes_destroy(c);
    device_link_trace_clear();
    c = snes_create(wram.data());
    ASSERT_NE(c, nullptr);
    snes_enable_clock_hdma(c, true);
    snes_catch_up(c, t.first);
    EXPECT_EQ(g_device_link_trace.hdma_lines, t.lines_after_first);
    snes_catch_up(c, t.second);
    EXPECT_EQ(g_device_link_trace.hdma_lines, t.lines_after_second);
  }
}

// A long stretch without sound-unit time (a DMA, a long native routine) buys at most 10,000
// ticks at once; the rest of the budget is dropped, the fraction with it.
TEST_F(ClockTest, SoundBudgetIsTakenInWholeTicksOfAtMost10000) {
  const struct {
    double budget;
    uint32_t ticks;
    double left;
  } cases[] = {{25000.75, 10000, 0.0}, {10000.0, 10000, 0.0}, {9999.5, 9999, 0.5}, {-3.0, 0, 0.0}, {0.25, 0, 0.25}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.budget);
    c->sound_budget = t.budget;
    uint64_t calls = g_snes_globals.sound_catch_up_calls, ticks = g_snes_globals.sound_catch_up_ticks;
    EXPECT_EQ(snes_apu_budget_take(c), t.ticks);
    EXPECT_DOUBLE_EQ(c->sound_budget, t.left);
    EXPECT_EQ(g_snes_globals.sound_catch_up_calls, calls + 1);
    EXPECT_EQ(g_snes_globals.sound_catch_up_ticks, ticks + t.ticks);
  }
}
