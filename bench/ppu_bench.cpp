// Frame render time of the picture processor: a busy Mode 1 scene (three layers, 128 sprites,
// sub-screen colour math) and a Mode 7 perspective plane whose matrix changes every line
// through the journal. The per-pixel path renders the same scenes as the baseline.
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/video/ppu.h"
#include "console/video/ppu_journal.h"
#include "ppu_scenes.h"

namespace {

// Thread CPU time: time spent descheduled on a busy machine does not count.
double now_ms() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// One frame; a journal frame replays the bank completed at the last flip, every time.
void render_frame(PpuFixture& f, bool journal) {
  if (!journal) {
    f.render();
    return;
  }
  ppu_journal_rewind(f.ppu);
  for (int l = 1; l <= 224; l++) {
    ppu_journal_replay_to_line(f.ppu, l - 1);
    ppu_render_line(f.ppu, l);
  }
  ppu_journal_finish(f.ppu);
}

double ms_per_frame(PpuFixture& f, bool journal, int frames) {
  if (journal) ppu_journal_flip();  // completes the scene's frame of line-stamped writes
  // Warm the caches (and the processor clock) first.
  for (int i = 0; i < 50; i++) render_frame(f, journal);
  // The best of five batches: other work on the machine only ever adds time.
  double best = 1e30;
  for (int batch = 0; batch < 5; batch++) {
    double t0 = now_ms();
    for (int i = 0; i < frames; i++) render_frame(f, journal);
    double ms = (now_ms() - t0) / frames;
    if (ms < best) best = ms;
  }
  return best;
}

void run(const char* name, void (*build)(PpuFixture&), bool journal, int extra) {
  PpuFixture whole(extra, kPpuRenderWholeLine);
  build(whole);
  double w = ms_per_frame(whole, journal, 400);
  ppu_journal_clear();
  PpuFixture pixel(extra, 0);
  build(pixel);
  double p = ms_per_frame(pixel, journal, 10);
  ppu_journal_clear();
  std::printf("%-28s whole-line %7.4f ms/frame   per-pixel %7.3f ms/frame   ratio %5.1fx\n", name, w, p, p / w);
}

}  // namespace

int main(int argc, char** argv) {
  // "whole": only the whole-line figures (for counting cycles with an external profiler).
  if (argc > 1 && std::string(argv[1]) == "whole") {
    int frames = argc > 2 ? std::atoi(argv[2]) : 1000;
    const char* only = argc > 3 ? argv[3] : "";
    if (std::string(only) != "m7") {
      PpuFixture a(0, kPpuRenderWholeLine);
      scenes::mode1_busy(a);
      std::printf("mode 1 busy whole-line %.4f ms/frame\n", ms_per_frame(a, false, frames));
    }
    if (std::string(only) != "m1") {
      PpuFixture b(0, kPpuRenderWholeLine);
      scenes::mode7_perspective_frame(b);
      std::printf("mode 7 perspective whole-line %.4f ms/frame\n", ms_per_frame(b, true, frames));
    }
    return 0;
  }
  run("mode 1 busy", [](PpuFixture& f) { scenes::mode1_busy(f); }, false, 0);
  run("mode 7 perspective", [](PpuFixture& f) { scenes::mode7_perspective_frame(f); }, true, 0);
  run("mode 1 busy, widescreen 64", [](PpuFixture& f) { scenes::mode1_busy(f); }, false, 64);
  run("mode 7 perspective, ws 64", [](PpuFixture& f) { scenes::mode7_perspective_frame(f); }, true, 64);
  return 0;
}
