/*
 * Runs the rewind filmstrip as a modal session: the guest stays frozen and sound paused while the
 * loop polls events and the pad word, steps through snapshots, and redraws the strip each pump.
 * filmstrip_pad turns the pad word into edge-triggered commit or close and auto-repeating left and
 * right steps, and rewind_browser_keys does the same for keys. Both end the session through g_open
 * and g_commit, which rewind_browser_session reads once per pump. On close, a committed snapshot
 * is resumed, browsing is always cancelled, and sound is resynchronised.
 */
#include "host/loop/filmstrip.h"

#include "host/audio/audio_device.h"
#include "host/config/host_env.h"
#include "host/input/gamepads.h"
#include "host/input/hotkeys.h"
#include "host/play/overlay_draw.h"
#include "host/play/rewind.h"
#include "host/play/selftest_pad.h"
#include "host/video/present.h"
#include "host/loop/window_services.h"
#include "platform/sdl_adapter.h"
#include "runtime/audio_output.h"

#include <cstdio>

namespace {

// The pad-word bits filmstrip_pad tests: Left and Right scrub, A commits, B closes.
constexpr uint16_t kLeft = 0x40, kRight = 0x80, kA = 0x100, kB = 0x1;
// A held direction steps at once, again 350 ms later, then every 90 ms.
constexpr uint64_t kFirstRepeatMs = 350, kRepeatMs = 90;

// Cleared by either input path to end the session loop; g_commit says whether the chosen snapshot
// is resumed.
bool g_open = false;
bool g_commit = false;
// Set once per process, so REWIND_DUMP is written by the first drawn pump only.
bool g_dumped = false;

// Shows the filmstrip over the last picture: the picture at twice its size, the band along the
// bottom. REWIND_DUMP takes the band's picture once a run.
void overlay_dump(const uint32_t* strip, int sw, int sh) {
  int pw = 0, ph = 0;
  const uint32_t* last = present_last_picture(&pw, &ph);
  // Before any picture has been presented, the frame size (or 256x224) sizes the output and the
  // background stays opaque black.
  if (!last) {
    pw = g_video.frame_width > 0 ? g_video.frame_width : 256;
    ph = g_video.frame_height > 0 ? g_video.frame_height : 224;
  }
  int ow = 2 * pw, oh = 2 * ph;
  if (g_renderer_ops.begin_draw && g_renderer_ops.end_draw) {
    uint32_t* pixels = nullptr;
    int pitch = 0;
    g_renderer_ops.begin_draw(ow, oh, &pixels, &pitch);
    // A pitch too small for OW pixels skips the drawing, but end_draw still runs to balance
    // begin_draw.
    if (pixels && pitch >= ow * 4) {
      int stride = pitch / 4;
      for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) pixels[(long)y * stride + x] = last ? last[(y / 2) * pw + x / 2] : 0xFF000000u;
      // The band keeps the strip's height when it fits in half the output, else takes a third:
      // with oh 448, sh 60 gives 60 and sh 300 gives 149.
      int band = sh > 0 && sh <= oh / 2 ? sh : oh / 3;
      overlay_blit_scaled(pixels, pitch, ow, oh, strip, sw, sh, 0, oh - band, ow, band);
    }
    g_renderer_ops.end_draw();
  }
  const char* path = host_getenv("REWIND_DUMP");
  if (path && !g_dumped) {
    g_dumped = true;
    if (screenshot_write_ppm(path, strip, sw * 4, sw, sh, g_video.guest_frame, false))
      fprintf(stderr, "[overlay_dump] wrote %s (%dx%d, %s)\n", path, sw, sh, "rewind filmstrip");
  }
}

}  // namespace

FilmstripAction filmstrip_pad(FilmstripPad* s, uint16_t pad, uint64_t now) {
  // Only bits newly set since the last call count as pressed: previous 0x40 and pad 0x140 give
  // 0x100, a commit.
  uint16_t pressed = pad & ~s->previous;
  s->previous = pad;
  // A is tested before B, so pressing both in one pump commits.
  if (pressed & kA) return kFilmstripCommit;
  if (pressed & kB) return kFilmstripClose;
  bool left = pad & kLeft, right = pad & kRight;
  // Both or neither direction held gives 0, which also forgets the direction so the next press is
  // fresh.
  int direction = left == right ? 0 : (left ? -1 : 1);
  if (direction == 0) {
    s->direction = 0;
    return kFilmstripNone;
  }
  // A new direction or a fresh press steps at once; pressing Right at 1000 ms steps then, and
  // holding steps again at 1350, 1440, 1530.
  bool fresh = direction != s->direction || (pressed & (kLeft | kRight));
  if (fresh) {
    s->direction = direction;
    s->next_repeat = now + kFirstRepeatMs;
    rewind_browse_step(direction);
  } else if (now >= s->next_repeat) {
    s->next_repeat = now + kRepeatMs;
    rewind_browse_step(direction);
  }
  return kFilmstripNone;
}

// Key equivalents: Enter or Space commit, Escape closes, each arrow key-down steps once.
void rewind_browser_keys(int key) {
  switch (key) {
    case SDLK_RETURN:
    case SDLK_SPACE:
      g_commit = true;
      g_open = false;
      break;
    case SDLK_ESCAPE:
      g_open = false;
      break;
    case SDLK_RIGHT:
      rewind_browse_step(1);
      break;
    case SDLK_LEFT:
      rewind_browse_step(-1);
      break;
    default:
      break;
  }
}

void rewind_browser_session(bool* running) {
  host_log("rewind filmstrip OPEN - guest frozen until it closes (pad B, or Escape; Left/Right scrub, A or Enter "
           "commits)");
  audio_device_pause(true);
  g_open = true;
  g_commit = false;
  FilmstripPad pad{};
  // Buttons already held when it opened (the gesture) count as pressed before.
  pad.previous = (uint16_t)((pad_stick_bits(0) | g_pad_words.gamepad12 | g_pad_words.keyboard12) & 0xFFF);
  uint32_t pumps = 0;
  while (g_open && *running) {
    SDL_Event ev;
    while (platform_sdl_poll_event(&ev)) {
      // Gamepad events go to the pad code first and never reach the key handling.
      if (pad_event(&ev)) continue;
      if (ev.type == SDL_QUIT) {
        *running = false;
        g_open = false;
      } else if (ev.type == SDL_KEYDOWN && !ev.key.repeat) {
        rewind_browser_keys(ev.key.keysym.sym);
      }
    }
    overlay_selftest_pad_step(kSelftestRewind, (int)pumps);
    uint16_t bits = (uint16_t)((pad_stick_bits(0) | g_pad_words.gamepad12 | g_pad_words.keyboard12) & 0xFFF);
    switch (filmstrip_pad(&pad, bits, SDL_GetTicks64())) {
      case kFilmstripCommit:
        g_commit = true;
        g_open = false;
        break;
      case kFilmstripClose:
        g_open = false;
        break;
      default:
        break;
    }
    // Only a session still open redraws, so the closing pump draws nothing.
    if (g_open) {
      const uint32_t* strip = nullptr;
      int w = 0, h = 0;
      if (rewind_browse_picture(&strip, &w, &h)) overlay_dump(strip, w, h);
    }
    ++pumps;
    // The 8 ms sleep paces the pumps and is skipped once the session has ended.
    if (g_open) SDL_Delay(8);
  }
  // The status is read before committing, and the log line appears only when the commit succeeds.
  if (g_commit && rewind_browsing()) {
    RewindStatus st = rewind_status();
    if (rewind_browse_commit()) host_log("rewind: resumed %d snapshot(s) back", st.position);
  }
  // Runs after a commit too, so browsing never outlives the session.
  rewind_browse_cancel();
  audio_resync();
  // Sound restarts only if the player's own pause is off.
  if (!g_pad_words.paused) audio_device_pause(false);
  host_log("rewind filmstrip CLOSED after %u pumps - guest resuming", pumps);
  host_after_state_restore();
}
