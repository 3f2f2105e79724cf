// The vortle-cart program, run from a script with its audio statistics installed (as it always
// installs them), takes the sound unit's two frame shortcuts on a CPU-bound cartridge: the held
// S-DSP and the catch-up of a unit parked in its wait loop. Its exit line counts both, beside the
// statistics' sample counts.
#include "desk_run.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(SoundShortcutsRun, ProgramWithStatisticsHoldsTheSoundGeneratorAndLandsParkedCatchUps) {
  const std::string dir = test_temp_dir("desk_sound_shortcuts");
  // The program runs from a copy in the test's own folder: what it remembers stays there.
  const std::string program = dir + "/vortle-cart";
  std::filesystem::copy_file(test_bin_path("vortle-cart"), program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  std::ofstream(dir + "/config.ini") << "[Sound]\nEnableAudio = 1\n";
  std::ofstream(dir + "/t.txt") << "turbo on\nwait 120\nquit\n";
  DeskRun r = desk_run_program(program,
                               {"--no-launcher", "--config", dir + "/config.ini", "--script", dir + "/t.txt", "--rom",
                                test_cart_path("frame_cpu")},
                               {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const size_t at = r.output.find("sound totals: ");
  ASSERT_NE(at, std::string::npos) << r.output;
  unsigned long long parked = 0, held = 0, produced = 0, produced_cpu = 0;
  ASSERT_EQ(sscanf(r.output.c_str() + at, "sound totals: parked_landings=%llu held_runs=%llu produced=%llu produced_cpu=%llu",
                   &parked, &held, &produced, &produced_cpu),
            4)
      << r.output.substr(at, 200);
  EXPECT_GT(parked, 0u) << "no catch-up of the parked unit was landed";
  EXPECT_GT(held, 0u) << "no run ended with the S-DSP held";
  // 120 frames of 17,088 ticks at 32 ticks a sample: 64,080 samples, less the first frame's few.
  EXPECT_GE(produced, 60000u);
  EXPECT_LE(produced, 64080u);
  EXPECT_GT(produced_cpu, 0u);
  EXPECT_LE(produced_cpu, produced);
  // Every sample comes from a sync's run and is counted with it, whoever worked it out: the held
  // S-DSP brought forward later, or a landing that stood for the run.
  EXPECT_EQ(produced, produced_cpu);
}

}  // namespace
