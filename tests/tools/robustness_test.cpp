// The console survives any cartridge: hundreds of seeded hostile images (garbage code, I/O and
// DMA/HDMA storms, sound-unit uploads of random code, odd headers and boards, DSP-1 boards on
// random firmware, CX4 boards on random programs) each run for a few
// frames through SnesInit and run_frame, and a few through the headless program with its dump
// files. Under the sanitizer build any out-of-bounds access or undefined behaviour aborts; a hang
// runs into the test's time limit. ROBUST_IMAGES (images per kind) and ROBUST_SEED (the first
// seed) widen or move the search by hand.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(QL_SANITIZED)
#include <sanitizer/common_interface_defs.h>
#endif

#include "common/env.h"
#include "console/coprocessors/gsu.h"
#include "console/devices/pads.h"
#include "console/devices/snes_console.h"
#include "console/video/ppu.h"
#include "console/video/ppu_journal.h"
#include "robust_images.h"
#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/frame_driver.h"
#include "tools/headless/generic_title.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_bus.h"
#include "runtime/registries.h"
#include "runtime/scheduler.h"
#include "runtime/startup.h"
#include "runtime/wait_loops.h"
#include "runtime/watchdog.h"
#include "support/runtime_reset.h"
#include "support/test_paths.h"

extern char** environ;

namespace {

char g_current[96] = "";

#if defined(QL_SANITIZED)
void name_the_image() { fprintf(stderr, "robustness: the failing image is %s\n", g_current); }
#endif

long knob(const char* name, long fallback) {
  const char* v = getenv(name);
  return v && *v ? strtol(v, nullptr, 0) : fallback;
}

void runtime_fresh() {
  frame_runtime_reset();
  runtime_set_game_info(generic_title_info());
}

// Loads the image and runs it for `frames` frames with changing pads, drawing every frame. Gives
// false when SnesInit refused the image; nothing runs then. Every frame must end by itself, not
// through the watchdog's long jump (which leaves the watchdog disarmed).
bool run_image(const std::vector<uint8_t>& image, int frames, uint64_t seed) {
  static std::vector<uint32_t> pixels((size_t)(256 + 2 * kPpuMaxExtra) * 224);
  runtime_fresh();
  SnesConsole* con = SnesInit(image.data(), image.size());
  if (!con) {
    EXPECT_EQ(runtime_console(), nullptr);  // a refused image leaves no console to run
    return false;
  }
  ppu_set_output(con->ppu, pixels.data(), (256 + 2 * kPpuMaxExtra) * 4, kPpuRenderWholeLine);
  const GameInfo* info = runtime_game_info();
  for (int f = 0; f < frames; f++) {
    run_frame((uint32_t)(seed * 2654435761u >> (f & 7)) & 0xFFFFFF);
    EXPECT_TRUE(watchdog_armed()) << "frame " << f << " ran into the watchdog";
    EXPECT_EQ(g_frame_counter, (uint32_t)f + 1);
    info->render_fn();
  }
  return true;
}

struct Outcome {
  int code;
  std::string err;
};

Outcome run_headless(const std::vector<std::string>& args, const std::string& dir) {
  std::string out = dir + "/stdout", err = dir + "/stderr", bin = test_bin_path("headless");
  std::vector<std::string> all = args;
  all.insert(all.begin(), bin);
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  Outcome r{-1, ""};
  if (posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&fa);
  unsetenv("QUARTZLINE_DSP1_ROM");
  std::vector<uint8_t> e = test_read_file(err);
  r.err.assign(e.begin(), e.end());
  return r;
}

// A DSP-1 board finds its firmware through QUARTZLINE_DSP1_ROM; other kinds run with none.
void provide_firmware(RobustKind kind, uint64_t seed) {
  std::vector<uint8_t> fw = kind == RobustKind::kDsp1Board ? robust_dsp1_firmware(seed) : std::vector<uint8_t>{};
  if (fw.empty()) {
    unsetenv("QUARTZLINE_DSP1_ROM");
    return;
  }
  static const std::string path = test_temp_dir("robust_dsp1") + "/fw.rom";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  fwrite(fw.data(), 1, fw.size(), f);
  fclose(f);
  setenv("QUARTZLINE_DSP1_ROM", path.c_str(), 1);
}

class Robustness : public ::testing::TestWithParam<RobustKind> {};

TEST_P(Robustness, EveryImageRunsItsFramesInProcess) {
#if defined(QL_SANITIZED)
  __sanitizer_set_death_callback(name_the_image);
#endif
  const RobustKind kind = GetParam();
  const long count = knob("ROBUST_IMAGES", 60), first = knob("ROBUST_SEED", 1);
  const uint32_t gsu_launches = gsu_launch_count();
  for (long seed = first; seed < first + count; seed++) {
    snprintf(g_current, sizeof g_current, "%s seed %ld", robust_kind_name(kind), seed);
    SCOPED_TRACE(g_current);
    provide_firmware(kind, (uint64_t)seed);
    bool ran = run_image(robust_image(kind, (uint64_t)seed), 3, (uint64_t)seed);
    // Only random headers may be refused; the other kinds carry a valid header.
    if (kind != RobustKind::kOddHeader) {
      EXPECT_TRUE(ran);
    }
  }
  // The SuperFX images do start their GSU on whatever program they point it at.
  if (kind == RobustKind::kGsuBoard && count >= 10) EXPECT_GT(gsu_launch_count(), gsu_launches + (uint32_t)count);
}

// The program itself, dump files and all: it finishes with 0, or refuses the image with 1.
TEST_P(Robustness, HeadlessRunsImagesAndWritesItsDumps) {
  const RobustKind kind = GetParam();
  const long count = knob("ROBUST_HEADLESS", 2), first = knob("ROBUST_SEED", 1) + 1000;
  std::string dir = test_temp_dir("robust_headless");
  for (long seed = first; seed < first + count; seed++) {
    std::string name = std::string(robust_kind_name(kind)) + " seed " + std::to_string(seed);
    SCOPED_TRACE(name);
    std::vector<uint8_t> image = robust_image(kind, (uint64_t)seed);
    std::string rom = dir + "/image.sfc", prefix = dir + "/out";
    FILE* f = fopen(rom.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(image.data(), 1, image.size(), f), image.size());
    fclose(f);
    provide_firmware(kind, (uint64_t)seed);
    Outcome r = run_headless({"--rom", rom, "--frames", "2", "--out", prefix}, dir);
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    if (r.code == 1) {
      EXPECT_NE(r.err.find("was refused"), std::string::npos) << r.err;
    } else {
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(test_read_file(prefix + ".wram").size(), (size_t)kRamSize);
      EXPECT_GT(test_read_file(prefix + ".png").size(), 8u);
      // On an SA-1 board the sound unit follows the guest clock, whose mapping starts with the
      // program's first sound-port write; an image that never writes one leaves the header only.
      if (kind == RobustKind::kSa1Board) EXPECT_GE(test_read_file(prefix + ".wav").size(), 44u);
      else EXPECT_GT(test_read_file(prefix + ".wav").size(), 44u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Robustness,
                         ::testing::Values(RobustKind::kGarbage, RobustKind::kIoStores, RobustKind::kSoundUpload,
                                           RobustKind::kOddHeader, RobustKind::kDsp1Board, RobustKind::kCx4Board,
                                           RobustKind::kSa1Board, RobustKind::kSdd1Board, RobustKind::kGsuBoard),
                         [](const ::testing::TestParamInfo<RobustKind>& i) {
                           std::string n = robust_kind_name(i.param);
                           for (char& ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

}  // namespace
