/*
 * Accumulates per-stage loop timings in one global record, which profile_init must set up first.
 * Once profile_frame_begin starts the window, profile_add adds each stage's seconds to its totals
 * and to a per-row sum, and profile_present_row turns those sums into one table row per present.
 * profile_finish writes the table as CSV, logs a summary line per stage and frees the table.
 */
#include "host/loop/host_profile.h"

#include "host/config/host_env.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// In ProfileStage order; profile_finish logs each stage under its name.
const char* const kStageNames[kStageCount] = {"guest",  "raster-capture", "surface-acquire",
                                              "compose", "upload-present", "state-trace",
                                              "game-hook", "event-pump",   "deadline-wait"};

struct StageTotals {
  double total, max;
  uint32_t max_frame, count;
};

struct Profile {
  bool enabled, started;
  long start_frame;
  const char* timing_path;
  double start_time, last_time;
  uint32_t first_frame, last_frame, presentations;
  StageTotals stages[kStageCount];
  // Seconds per stage since the last row was written; each row takes them and resets them to zero.
  double since_row[kStageCount];
  double* rows;  // kFrameTimingRows x (3 + kStageCount)
  int row_count;
};
Profile g_prof;
// A row holds the frame, seconds since start and guest periods, then one millisecond value per
// stage.
constexpr int kRowWidth = 3 + kStageCount;

}  // namespace

void profile_init() {
  memset(&g_prof, 0, sizeof(g_prof));
  g_prof.timing_path = host_getenv("FRAME_TIMING");
  // On when FRAME_TIMING names a file or HOST_PROFILE is non-zero.
  g_prof.enabled = g_prof.timing_path || host_getenv_long("HOST_PROFILE", 0, false) != 0;
  long start = host_getenv_long("HOST_PROFILE_START_FRAME", 1, false);
  // A start frame of 0 or below counts as 1.
  g_prof.start_frame = start <= 0 ? 1 : start;
  if (g_prof.timing_path)
    g_prof.rows = static_cast<double*>(calloc((size_t)kFrameTimingRows * kRowWidth, sizeof(double)));
}

bool profile_active() { return g_prof.enabled && g_prof.started; }

void profile_frame_begin(uint32_t frame, double now) {
  // Starts once: with start frame 1, frame 0 qualifies, and first_frame counts from 1.
  if (!g_prof.enabled || g_prof.started || (long)frame + 1 < g_prof.start_frame) return;
  g_prof.started = true;
  g_prof.start_time = g_prof.last_time = now;
  g_prof.first_frame = frame + 1;
}

void profile_add(int stage, double seconds, uint32_t frame) {
  // Out-of-range stages are ignored, as is every call before the window starts.
  if (!profile_active() || stage < 0 || stage >= kStageCount) return;
  StageTotals& s = g_prof.stages[stage];
  s.total += seconds;
  s.count++;
  if (seconds > s.max) {
    s.max = seconds;
    s.max_frame = frame;
  }
  g_prof.since_row[stage] += seconds;
  g_prof.last_frame = frame;
}

void profile_present_row(uint32_t frame, double now, double guest_periods) {
  if (!profile_active()) return;
  g_prof.presentations++;
  g_prof.last_time = now;
  // Once 36000 rows are filled, presents are still counted but no more rows are kept.
  if (!g_prof.rows || g_prof.row_count >= kFrameTimingRows) return;
  double* r = g_prof.rows + (size_t)g_prof.row_count * kRowWidth;
  r[0] = frame;
  r[1] = now - g_prof.start_time;
  r[2] = guest_periods;
  for (int i = 0; i < kStageCount; ++i) {
    // Seconds become milliseconds here and the per-row sum restarts.
    r[3 + i] = g_prof.since_row[i] * 1000.0;
    g_prof.since_row[i] = 0;
  }
  g_prof.row_count++;
}

void profile_finish(uint32_t last_frame) {
  if (g_prof.timing_path && g_prof.rows) {
    FILE* f = fopen(g_prof.timing_path, "w");
    // A file that cannot be opened is only logged; the summary below still runs.
    if (!f) {
      host_log("could not write frame timing file: %s", g_prof.timing_path);
    } else {
      fputs("frame,present_seconds,guest_periods,guest_ms,raster_ms,acquire_ms,compose_ms,present_ms,trace_ms,hook_ms,"
            "events_ms,wait_ms\n",
            f);
      for (int i = 0; i < g_prof.row_count; ++i) {
        const double* r = g_prof.rows + (size_t)i * kRowWidth;
        fprintf(f, "%u,%.9f,%.6f", (unsigned)r[0], r[1], r[2]);
        for (int s = 0; s < kStageCount; ++s) fprintf(f, ",%.6f", r[3 + s]);
        fputc('\n', f);
      }
      fclose(f);
    }
  }
  if (g_prof.started) {
    host_log("video profile window: first=%u last=%u seconds=%.6f presentations=%u", g_prof.first_frame,
             last_frame, g_prof.last_time - g_prof.start_time, g_prof.presentations);
    for (int i = 0; i < kStageCount; ++i) {
      const StageTotals& s = g_prof.stages[i];
      // A stage never timed reports a mean of 0 rather than dividing by zero.
      host_log("video profile: stage=%s count=%u total_ms=%.3f mean_ms=%.3f max_ms=%.3f max_frame=%u", kStageNames[i],
               s.count, s.total * 1000.0, s.count ? s.total * 1000.0 / s.count : 0.0, s.max * 1000.0, s.max_frame);
    }
  }
  free(g_prof.rows);
  // Nulled after freeing, so a second finish frees nothing twice.
  g_prof.rows = nullptr;
}
