// The programs' own frame beside headless's, counted in executed instructions under callgrind
// (a loaded machine does not move the counts). Each program runs a cartridge for a short and a
// long count of frames; the difference over the frames between is the cost of those frames alone.
// vortle (the program the player runs) and vortle-cart run from a script in turbo, with the
// picture settings of the configuration the program writes for a player and its defaults
// otherwise (rewind on); vortle with its sound on as shipped (into SDL's dummy device),
// vortle-cart with it off. vortle runs a second time at normal speed, as a player mostly plays:
// pacing on, every frame drawn and presented, the sound's back-pressure checked as it runs (the
// run's log must show as many presentations as frames, or the figure is not taken). The video
// library's own work (SDL and the graphics libraries) is left out of their counts. headless runs
// the same frames. The goal: each at most 1.15 times headless's frame (vortle, turbo and normal,
// on the CPU-bound, text and Mode 7 cartridges, vortle-cart on the CPU-bound one).
//
//   bench_program_frame [--frames SHORT LONG] [--base DIR] [--only NAME]
//
// --base DIR measures DIR/bin/vortle, DIR/bin/vortle-cart and DIR/bin/headless too (another build, such as the
// last landed commit's), on the same cartridges, in the same run.
#include "bench_spawn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Cart {
  const char* name;
  const char* path;
  bool cpu_bound;   // vortle-cart's goal holds here
  bool title_goal;  // vortle's goal holds here
};
const Cart kCarts[] = {
    {"cpu", QL_BENCH_CART_CPU, true, true},
    {"text", QL_BENCH_CART_TEXT, false, true},
    {"mode7", QL_BENCH_CART_MODE7, false, true},
    {"palette_rows", QL_BENCH_CART_PALETTE_ROWS, false, false},
};
constexpr double kGoal = 1.15;

bool video_library(const std::string& object) {
  for (const char* part : {"libSDL", "libGL", "libEGL", "libGLX", "libX", "libxcb", "libdrm", "dri", "libwayland"})
    if (object.find(part) != std::string::npos) return true;
  return false;
}

// The instructions of a callgrind profile (written with names uncompressed), without those the
// video library's objects executed themselves. Negative when the profile cannot be read.
long long counted(const std::string& path) {
  std::ifstream in(path);
  if (!in) return -1;
  std::string line, object;
  long long total = 0;
  bool call_cost = false, any = false;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line.rfind("ob=", 0) == 0) {
      object = line.substr(3);
      continue;
    }
    if (line.rfind("calls=", 0) == 0) {
      call_cost = true;  // the next cost line is the call's inclusive cost, counted where it ran
      continue;
    }
    const char c = line[0];
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '*') {
      if (call_cost) {
        call_cost = false;
        continue;
      }
      const size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      any = true;
      if (!video_library(object)) total += strtoll(line.c_str() + space + 1, nullptr, 10);
    }
  }
  return any ? total : -1;
}

long long profile(const std::string& dir, const std::string& tag, std::vector<std::string> args,
                  const std::vector<std::string>& env) {
  const std::string out = dir + "/" + tag + ".cg";
  std::vector<std::string> cmd = {"valgrind",          "--tool=callgrind",      "--callgrind-out-file=" + out,
                                  "--compress-strings=no", "--compress-pos=no", "--dump-line=no"};
  cmd.insert(cmd.end(), args.begin(), args.end());
  if (!spawn_in(dir, cmd, env)) {
    fprintf(stderr, "bench_program_frame: %s failed (see %s/output.txt)\n", tag.c_str(), dir.c_str());
    return -1;
  }
  long long n = counted(out);
  remove(out.c_str());
  return n;
}

struct Figures {
  // Instructions a frame: vortle in turbo and at normal speed, vortle-cart, headless.
  double title = -1, title_normal = -1, program = -1, headless = -1;
};

// Whether the run's log says it presented every frame it simulated (a normal-speed run that fell
// behind would skip presentations, and its count would leave them out).
bool presented_every_frame(const std::string& dir) {
  std::ifstream in(dir + "/output.txt");
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find("video totals: simulations=");
    if (at == std::string::npos) continue;
    unsigned long long sims = 0, shown = 0;
    if (sscanf(line.c_str() + at, "video totals: simulations=%llu presentations=%llu", &sims, &shown) != 2) return false;
    return sims > 0 && sims == shown;
  }
  return false;
}

// Instructions a frame of each program over frames short..long of the cartridge.
Figures measure(const std::string& dir, const std::string& bin, const Cart& cart, int short_run, int long_run) {
  Figures f;
  long long t[2], n[2], v[2], h[2];
  const int counts[2] = {short_run, long_run};
  const std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  for (int i = 0; i < 2; i++) {
    const std::string script = dir + "/run" + std::to_string(i) + ".txt";
    const std::string normal = dir + "/normal" + std::to_string(i) + ".txt";
    if (!write_text(script, "turbo on\nwait " + std::to_string(counts[i]) + "\nquit\n") ||
        !write_text(normal, "wait " + std::to_string(counts[i]) + "\nquit\n"))
      return f;
    v[i] = profile(dir, "vortle" + std::to_string(i),
                   {bin + "/vortle-cart", "--no-launcher", "--config", dir + "/config.ini", "--script", script, "--rom",
                    cart.path},
                   env);
    // The title program as shipped: its sound on, into the dummy device.
    t[i] = profile(dir, "title" + std::to_string(i),
                   {bin + "/vortle", "--no-launcher", "--config", dir + "/title/config.ini", "--script", script,
                    "--rom", cart.path},
                   env);
    // The same at normal speed.
    n[i] = profile(dir, "normal" + std::to_string(i),
                   {bin + "/vortle", "--no-launcher", "--config", dir + "/title/config.ini", "--script", normal,
                    "--rom", cart.path},
                   env);
    if (n[i] >= 0 && !presented_every_frame(dir)) {
      fprintf(stderr, "bench_program_frame: vortle at normal speed did not present every frame (see %s/output.txt)\n",
              dir.c_str());
      n[i] = -1;
    }
    h[i] = profile(dir, "headless" + std::to_string(i),
                   {bin + "/headless", "--rom", cart.path, "--frames", std::to_string(counts[i])}, {});
    if (t[i] < 0 || n[i] < 0 || v[i] < 0 || h[i] < 0) return f;
  }
  f.title = (double)(t[1] - t[0]) / (long_run - short_run);
  f.title_normal = (double)(n[1] - n[0]) / (long_run - short_run);
  f.program = (double)(v[1] - v[0]) / (long_run - short_run);
  f.headless = (double)(h[1] - h[0]) / (long_run - short_run);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  int short_run = 60, long_run = 360;
  std::string base, only;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--frames") && i + 2 < argc) {
      short_run = atoi(argv[++i]);
      long_run = atoi(argv[++i]);
    } else if (!strcmp(argv[i], "--base") && i + 1 < argc) {
      base = argv[++i];
    } else if (!strcmp(argv[i], "--only") && i + 1 < argc) {
      only = argv[++i];
    } else {
      fprintf(stderr, "usage: bench_program_frame [--frames SHORT LONG] [--base DIR] [--only NAME]\n");
      return 2;
    }
  }
  if (short_run < 1 || long_run <= short_run) {
    fprintf(stderr, "bench_program_frame: --frames needs 1 <= SHORT < LONG\n");
    return 2;
  }
  char tmpl[] = "/tmp/ql-bench-program-frame-XXXXXX";
  if (!mkdtemp(tmpl)) {
    fprintf(stderr, "bench_program_frame: cannot make a working folder\n");
    return 1;
  }
  const std::string dir = tmpl;
  // The picture settings of the configuration the program writes for a player (its template);
  // sound off for vortle-cart, on for vortle (in a folder of its own: it writes its data there).
  std::filesystem::create_directories(dir + "/title");
  if (!write_text(dir + "/config.ini",
                  "[Graphics]\nNewRenderer = 1\nNoSpriteLimits = 1\n[Sound]\nEnableAudio = 0\n") ||
      !write_text(dir + "/title/config.ini",
                  "[Graphics]\nNewRenderer = 1\nNoSpriteLimits = 1\n[Sound]\nEnableAudio = 1\n")) {
    fprintf(stderr, "bench_program_frame: cannot write into %s\n", dir.c_str());
    return 1;
  }
  struct Build {
    const char* label;
    std::string bin;
  };
  std::vector<Build> builds = {{"this build", QL_BENCH_BIN}};
  if (!base.empty()) builds.push_back({"base", base + "/bin"});
  printf("bench_program_frame: instructions a frame over frames %d..%d (callgrind; the video library left out)\n",
         short_run, long_run);
  int status = 0;
  for (const Cart& cart : kCarts) {
    if (!only.empty() && only != cart.name) continue;
    for (const Build& b : builds) {
      Figures f = measure(dir, b.bin, cart, short_run, long_run);
      if (f.title < 0 || f.title_normal < 0 || f.program < 0 || f.headless <= 0) {
        status = 1;
        continue;
      }
      const double title_ratio = f.title / f.headless, normal_ratio = f.title_normal / f.headless,
                   ratio = f.program / f.headless;
      auto goal = [](bool applies, double r) { return applies ? (r <= kGoal ? ", goal met" : ", goal NOT met") : ""; };
      printf("  %-12s %-10s vortle turbo %12.0f (%.3fx%s)  vortle normal %12.0f (%.3fx%s)  vortle-cart %12.0f (%.3fx%s)"
             "  headless %12.0f\n",
             cart.name, b.label, f.title, title_ratio, goal(cart.title_goal, title_ratio), f.title_normal, normal_ratio,
             goal(cart.title_goal, normal_ratio), f.program, ratio, goal(cart.cpu_bound, ratio), f.headless);
      fflush(stdout);
    }
  }
  if (status == 0) std::filesystem::remove_all(dir);
  return status;
}
