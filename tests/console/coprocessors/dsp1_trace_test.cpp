// The DSP-1 timing trace of a two-input command: each completed host word advances the stage
// and marks the instruction count; each rise of RQM prints the cycles since the mark, and the
// rise after the last input also prints the inputs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/env.h"
#include "console/coprocessors/dsp1.h"
#include "support/dsp1_builder.h"

namespace {

using namespace dsp1b;

TEST(Dsp1Trace, TwoInputCommandPrintsItsStagesAndInputs) {
  setenv("QUARTZLINE_DSP1_TIMING_TRACE", "1", 1);
  env_cache_clear_for_tests();
  ASSERT_TRUE(dsp1_timing_trace_enabled());
  Dsp1State* d = dsp1_create();
  std::vector<uint8_t> img = image({
      ld(0x0400, kToSR),         // 0: 8-bit transfers for the command byte
      mov(kDRSetRqm, kToNone),   // 1: ready
      jp(kIfRqm, 2),             // 2
      ld(0x0000, kToSR),         // 3: 16-bit transfers for the inputs
      mov(kDRSetRqm, kToTR),     // 4: TR = command, ask for input 1
      jp(kIfRqm, 5),             // 5
      mov(kDRSetRqm, kToK),      // 6: K = input 1, ask for input 2
      jp(kIfRqm, 7),             // 7
      mov(kDR, kToL),            // 8: L = input 2
      mov(0, kToNone),           // 9
      ld(0, kToA),               // 10
      op({2, 1, 0, 0, 0, 0, 0, 0}),  // 11: A = M
      mov(kA, kToDR),            // 12: answer, RQM up
      jp(kJmp, 13),              // 13
  });
  dsp1_load_image(d, img.data());
  // 2,684,659 master cycles are exactly 950,000 instructions: long enough for the chip to
  // settle in its wait loop between host accesses.
  uint64_t t = 0;
  auto settle = [&] { dsp1_run(d, t += 2684659); };
  testing::internal::CaptureStdout();
  settle();
  dsp1_write(d, 0, 0x20);
  settle();
  dsp1_write(d, 0, 0x00);
  dsp1_write(d, 0, 0x40);
  settle();
  dsp1_write(d, 0, 0x00);
  dsp1_write(d, 0, 0xC0);
  settle();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "[dsp1-timing] command=00 stage=0 dsp_cycles=2\n"
            "[dsp1-timing] command=20 stage=1 dsp_cycles=3\n"
            "[dsp1-timing] command=20 stage=2 dsp_cycles=2\n"
            "[dsp1-timing] command=20 stage=3 dsp_cycles=6\n"
            "[dsp1-compute] command=20 input=4000,c000 dsp_cycles=6\n");
  // The answer: M of $4000 x -$4000 (a quarter times minus a half in the chip's fractions).
  EXPECT_EQ(d->dr, 0xE000);
  dsp1_free(d);
}

}  // namespace
