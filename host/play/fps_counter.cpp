/*
 * Keeps a running frame rate over the last 64 main-loop frames and the status text built from it
 * and the turbo flag, all in the shared g_line. Call overlay_fps_sample once a frame; the text is
 * rebuilt only when a flag or sample changes it.
 */
#include "host/play/fps_counter.h"

#include "host/play/status_overlays.h"
#include "platform/sdl_adapter.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kSamples = 64;

struct CounterLine {
  bool fps_on;
  bool turbo_on;
  char text[64];
  double samples[kSamples];
  double mean;
  int index;
  bool wrapped;
  uint64_t previous;
  bool has_previous;
};
CounterLine g_line;

void rebuild_text() {
  char text[64];
  if (g_line.fps_on && g_line.turbo_on)
    snprintf(text, sizeof text, "%d FPS  TURBO", overlay_fps_shown());
  else if (g_line.fps_on)
    snprintf(text, sizeof text, "%d FPS", overlay_fps_shown());
  else if (g_line.turbo_on)
    snprintf(text, sizeof text, "TURBO");
  else
    text[0] = 0;
  // The status picture is redrawn only when the text changes, and empty text also marks the
  // overlay gone.
  if (strcmp(text, g_line.text) != 0) {
    memcpy(g_line.text, text, sizeof text);
    overlay_status_redraw();
    if (!text[0]) overlay_gone_set();
  }
}

void clear_measurement() {
  memset(g_line.samples, 0, sizeof g_line.samples);
  g_line.mean = 0;
  g_line.index = 0;
  g_line.wrapped = false;
  g_line.has_previous = false;
}

}  // namespace

void overlay_fps_set(bool on) {
  g_line.fps_on = on;
  if (on) clear_measurement();
  rebuild_text();
}

void overlay_fps_toggle() { overlay_fps_set(!g_line.fps_on); }
bool overlay_fps_on() { return g_line.fps_on; }

void overlay_turbo_set(bool on) {
  g_line.turbo_on = on;
  rebuild_text();
}

double overlay_fps_sample_at(uint64_t counter, uint64_t frequency) {
  // The first call, a zero frequency or no elapsed ticks add no sample, which avoids dividing by
  // zero.
  if (g_line.has_previous && frequency != 0 && counter != g_line.previous) {
    double sample = (double)frequency / (double)(counter - g_line.previous);
    double old = g_line.samples[g_line.index];
    g_line.samples[g_line.index] = sample;
    // The replaced slot's share leaves the mean and the new one enters: frequency 1000000 over
    // 16667 ticks adds 60.0/64.
    g_line.mean += (sample - old) / kSamples;
    g_line.index = (g_line.index + 1) % kSamples;
    if (g_line.index == 0) g_line.wrapped = true;
    if (g_line.fps_on) rebuild_text();
  }
  g_line.previous = counter;
  g_line.has_previous = true;
  return g_line.mean;
}

double overlay_fps_sample() {
  return overlay_fps_sample_at(SDL_GetPerformanceCounter(), SDL_GetPerformanceFrequency());
}

int overlay_fps_shown() {
  // Before wrapping, the mean spreads filled slots over 64: ten samples of 60 give 9.375, scaled
  // by 64/10 back to 60.
  double v = g_line.wrapped ? g_line.mean : (g_line.index ? g_line.mean * kSamples / g_line.index : 0.0);
  return (int)(v + 0.5);
}

const char* overlay_counter_text() { return g_line.text; }
