// Fast-forward with sound on: 600 frames (10 s of game time) of a cartridge that plays a tone,
// run by the vortle program from a script with turbo on, sound going to SDL's disk audio driver
// and the dummy video driver. The audio device must not pace a fast-forward: the target is at
// least 3 times real time. The figure is the best of three runs.
#include "bench_spawn.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 600;

// Seconds of one scripted run; negative when it did not finish with exit code 0.
double run(const std::string& dir) {
  std::string config = dir + "/config.ini", script = dir + "/turbo.txt";
  auto start = std::chrono::steady_clock::now();
  bool ok = spawn_in(dir, {QL_BENCH_VORTLE, "--no-launcher", "--config", config, "--script", script, "--rom", QL_BENCH_CART},
                     {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + dir + "/sound.raw"});
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return ok ? s : -1;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/ql-bench-turbo-XXXXXX";
  if (!mkdtemp(tmpl)) {
    fprintf(stderr, "bench_turbo: cannot make a working folder\n");
    return 1;
  }
  std::string dir = tmpl;
  if (!write_text(dir + "/config.ini", "[Sound]\nEnableAudio = 1\nAudioFreq = 48000\nVolume = 100\n") ||
      !write_text(dir + "/turbo.txt", "turbo on\nwait " + std::to_string(kFrames) + "\nquit\n")) {
    fprintf(stderr, "bench_turbo: cannot write into %s\n", dir.c_str());
    return 1;
  }
  double best = 0;
  for (int i = 0; i < 3; i++) {
    double s = run(dir);
    if (s <= 0) {
      fprintf(stderr, "bench_turbo: the scripted run failed (see %s/output.txt)\n", dir.c_str());
      return 1;
    }
    if (best == 0 || s < best) best = s;
  }
  const double game_seconds = kFrames * 357368.0 / 21477272.0;
  printf("bench_turbo: %d turbo frames with sound (%.2f s of game time) in %.2f s: %.1f times real time (target 3)\n",
         kFrames, game_seconds, best, game_seconds / best);
  return 0;
}
