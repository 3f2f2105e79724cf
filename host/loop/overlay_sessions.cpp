/*
 * Runs the overlays that freeze the guest and take over the loop until they close. Each session
 * pauses the audio device, then pumps SDL events, folds player 1's stick, gamepad and keyboard
 * bits into one 12-bit word and feeds it to the save-state menu or to filmstrip_pad, presents
 * through overlay_dump and sleeps 8 ms while still open. The filmstrip's keys, pad and quit share
 * g_open and g_commit, which the session reads after its loop to commit or cancel. On close audio
 * is resynced and resumed unless the game is paused. The self-tests drive the browser at frames
 * read from the environment.
 */
#include "host/loop/overlay_sessions.h"

#include "host/audio/audio_device.h"
#include "host/config/host_env.h"
#include "host/input/gamepads.h"
#include "host/input/hotkeys.h"
#include "host/play/overlay_draw.h"
#include "host/play/rewind.h"
#include "host/play/selftest_pad.h"
#include "host/play/state_menu.h"
#include "host/play/status_overlays.h"
#include "host/video/present.h"
#include "host/loop/window_services.h"
#include "platform/sdl_adapter.h"
#include "runtime/audio_output.h"

#include <cstdio>

namespace {

// Player 1 pad bits this file reads: Left, Right, A and B.
constexpr uint16_t kLeft = 0x40, kRight = 0x80, kA = 0x100, kB = 0x1;
// Hold-repeat timing in ms: the first repeat 350 ms after the press, then one every 90 ms.
constexpr uint64_t kFirstRepeatMs = 350, kRepeatMs = 90;

// The filmstrip session loops while this holds; keys, pad, quit or the self-test clear it.
bool g_open = false;
// Set together with closing when the chosen snapshot is to be resumed; read after the loop ends.
bool g_commit = false;
// One flag per dump kind, indexed by the browser flag (0 filmstrip, 1 browser), so each dump file
// is written once a run.
bool g_dumped[2] = {};

// Masks to 0xFFF, player 1's bits of the input word.
void player1_bits(uint16_t* bits) {
  *bits = (uint16_t)((pad_stick_bits(0) | g_pad_words.gamepad12 | g_pad_words.keyboard12) & 0xFFF);
}

// Keys while an overlay is open: a key going up releases whatever it holds (so a pad key or Turbo
// let go meanwhile is not stuck), and with PAD_KEYS a key bound to one of player 1's pad buttons
// presses it, so the keyboard's pad drives the browser as a gamepad does.
void overlay_key_binding(const SDL_Event& ev, bool pad_keys) {
  if (ev.type != SDL_KEYDOWN && ev.type != SDL_KEYUP) return;
  // Key-downs that repeat, or any key-down without PAD_KEYS, go no further; key-ups always pass so
  // releases reach hotkey_command.
  if (ev.type == SDL_KEYDOWN && (ev.key.repeat || !pad_keys)) return;
  int cmd = hotkey_lookup(ev.key.keysym.sym, (uint16_t)ev.key.keysym.mod);
  // A key-up releases any command; a key-down presses only the 12 pad commands from kCmdControls
  // on.
  if (ev.type == SDL_KEYUP)
    hotkey_command(cmd, false);
  else if (cmd >= kCmdControls && cmd < kCmdControls + 12)
    hotkey_command(cmd, true);
}

}  // namespace

void overlay_dump(const uint32_t* picture, int pw_, int ph_, bool browser) {
  int pw = 0, ph = 0;
  // The backdrop is the last presented picture; without one, the frame size (256x224 when unknown)
  // is filled opaque black.
  const uint32_t* last = present_last_picture(&pw, &ph);
  if (!last) {
    pw = g_video.frame_width > 0 ? g_video.frame_width : 256;
    ph = g_video.frame_height > 0 ? g_video.frame_height : 224;
  }
  // Doubled, so each backdrop pixel becomes a 2x2 block (source index y/2, x/2).
  int ow = 2 * pw, oh = 2 * ph;
  if (g_renderer_ops.begin_draw && g_renderer_ops.end_draw) {
    uint32_t* pixels = nullptr;
    int pitch = 0;
    g_renderer_ops.begin_draw(ow, oh, &pixels, &pitch);
    // Drawn only when the renderer gave a buffer whose rows hold at least OW pixels; the stride is
    // counted in pixels.
    if (pixels && pitch >= ow * 4) {
      int stride = pitch / 4;
      for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) pixels[(long)y * stride + x] = last ? last[(y / 2) * pw + x / 2] : 0xFF000000u;
      // What the meter keeps clear of: the browser's texts, or the whole filmstrip (its title, its
      // time and its pictures).
      OverlayBox clear[32];
      int n = 0;
      if (browser) {
        // The largest size with the picture's aspect that fits, centred.
        int w = ow, h = ph_ * ow / pw_;
        // E.g. ow 512, oh 448, picture 320x240: 512*240 < 448*320, so width-bound, w 512, h 384,
        // x0 0, y0 32.
        if ((long)ow * ph_ >= (long)oh * pw_) w = oh * pw_ / ph_, h = ph_ * w / pw_;
        if (h > oh) h = oh, w = oh * pw_ / ph_;
        int x0 = (ow - w) / 2, y0 = (oh - h) / 2;
        overlay_blit_scaled(pixels, pitch, ow, oh, picture, pw_, ph_, x0, y0, w, h);
        const OverlayBox* texts = nullptr;
        int count = savestate_menu_text_boxes(&texts);
        for (int i = 0; i < count && n < 32; ++i) {
          const OverlayBox& b = texts[i];
          // Each text box is mapped from picture coordinates into the fitted rectangle, right and
          // bottom edges rounded up so the cleared box covers the text.
          int left = x0 + b.x * w / pw_, top = y0 + b.y * h / ph_;
          clear[n++] = {left, top, x0 + ((b.x + b.w) * w + pw_ - 1) / pw_ - left,
                        y0 + ((b.y + b.h) * h + ph_ - 1) / ph_ - top};
        }
      } else {
        // The band is the strip's own height when it fits in half the output, else a third of it.
        int band = ph_ > 0 && ph_ <= oh / 2 ? ph_ : oh / 3;
        overlay_blit_scaled(pixels, pitch, ow, oh, picture, pw_, ph_, 0, oh - band, ow, band);
        clear[n++] = {0, oh - band, ow, band};
      }
      // The counter line, a toast (a save made in the browser) and the volume meter stay on top,
      // at the size the game's frames show them (this picture is twice the frame's size); the
      // meter where it hides none of the overlay's text.
      overlay_compose(pixels, pitch, ow, oh, 1, nullptr, 0, clear, n);
      present_overlay_picture(pixels, pitch, ow, oh);
    }
    g_renderer_ops.end_draw();
  }
  const char* path = host_getenv(browser ? "OVERLAY_DUMP" : "REWIND_DUMP");
  if (path && !g_dumped[browser]) {
    g_dumped[browser] = true;
    // The row stride passed is PW_ times 4 bytes.
    if (screenshot_write_ppm(path, picture, pw_ * 4, pw_, ph_, g_video.guest_frame, false))
      fprintf(stderr, "[overlay_dump] wrote %s (%dx%d, %s)\n", path, pw_, ph_,
              browser ? "save-state browser" : "rewind filmstrip");
  }
}

namespace {

// Presses and releases BUTTONS on the open menu at the clock's tick and the next.
void menu_press(uint16_t buttons) {
  uint64_t t = SDL_GetTicks64();
  savestate_menu_pad(buttons, t);
  // The release a tick later lets the menu see a press and then a release at distinct times.
  savestate_menu_pad(0, t + 1);
}

// Opens the browser as Select+R does; false (and the failure line) when it did not open.
bool selftest_open() {
  // Clearing the gesture first makes the Select+R word a fresh hold.
  savestate_menu_gesture(0);
  savestate_menu_gesture(0x804);
  if (savestate_menu_open()) return true;
  fprintf(stderr, "[overlay_selftest] FAILED: gesture did not open it\n");
  return false;
}

void selftest_present() {
  const uint32_t* picture = nullptr;
  int w = 0, h = 0;
  if (savestate_menu_picture(&picture, &w, &h)) overlay_dump(picture, w, h, true);
}

}  // namespace

void overlay_selftest_frame(uint32_t frame) {
  // -2 means not yet read; -1 means off or already run, so each test fires at most once.
  static long at = -2, load_at = -2;
  if (at < -1) at = host_getenv_long("OVERLAY_SELFTEST", -1, true);
  if (load_at < -1) load_at = host_getenv_long("OVERLAY_SELFTEST_LOADAT", -1, true);
  if (at >= 0 && (long)frame == at) {
    at = -1;
    fprintf(stderr, "[overlay_selftest] opening save-state browser at frame %ld\n", (long)frame);
    if (selftest_open()) {
      // Presents the open browser 30 times before any save or load.
      for (int i = 0; i < 30; ++i) selftest_present();
      if (host_getenv("OVERLAY_SELFTEST_SAVEONLY") || getenv("QUARTZLINE_OVERLAY_SELFTEST_SAVEONLY")) {
        fprintf(stderr, "[overlay_selftest] pad X (save) only\n");
        menu_press(0x200);
      } else if (host_getenv("OVERLAY_SELFTEST_SAVELOAD") || getenv("QUARTZLINE_OVERLAY_SELFTEST_SAVELOAD")) {
        fprintf(stderr, "[overlay_selftest] pad X (save)...\n");
        menu_press(0x200);
        selftest_present();
        fprintf(stderr, "[overlay_selftest] pad A (load)...\n");
        menu_press(0x100);
        fprintf(stderr, "[overlay_selftest] after load, menu is %s\n", savestate_menu_open() ? "open" : "closed");
      }
      if (savestate_menu_open()) savestate_menu_close();
      fprintf(stderr, "[overlay_selftest] pumped 30 present passes, closed: %s\n",
              savestate_menu_open() ? "STILL OPEN" : "ok");
      // Reset once the browser has closed, before the guest runs on.
      frame_blend_history_reset();
    }
  }
  if (load_at >= 0 && (long)frame == load_at) {
    load_at = -1;
    fprintf(stderr, "[overlay_selftest] loading the state saved earlier, at frame %ld\n", (long)frame);
    if (selftest_open()) {
      menu_press(0x100);
      if (savestate_menu_open()) savestate_menu_close();
      frame_blend_history_reset();
      fprintf(stderr, "[overlay_selftest] load issued\n");
    }
  }
}

void savestate_browser_session(bool* running) {
  host_log("save-state browser OPEN - guest frozen until it closes (pad B, or Escape/Backspace on the keyboard)");
  // Audio stays paused while the guest is frozen.
  audio_device_pause(true);
  uint32_t pumps = 0;
  // Ends when the menu closes (pad, keys, self-test or quit) or RUNNING drops.
  while (savestate_menu_open() && *running) {
    SDL_Event ev;
    while (platform_sdl_poll_event(&ev)) {
      // Events pad_event takes reach neither the menu keys nor the hotkeys.
      if (pad_event(&ev)) continue;
      if (ev.type == SDL_QUIT) {
        *running = false;
        savestate_menu_close();
      } else if (ev.type == SDL_KEYDOWN) {
        savestate_menu_key(ev.key.keysym.sym, ev.key.repeat != 0);
      }
      // PAD_KEYS true: keys bound to player 1's pad drive the menu as a gamepad does.
      overlay_key_binding(ev, true);
    }
    if (overlay_selftest_pad_step(kSelftestBrowser, (int)pumps)) savestate_menu_close();
    uint16_t bits;
    player1_bits(&bits);
    savestate_menu_pad(bits, SDL_GetTicks64());
    const uint32_t* picture = nullptr;
    int w = 0, h = 0;
    if (savestate_menu_picture(&picture, &w, &h)) overlay_dump(picture, w, h, true);
    ++pumps;
    // No sleep on the pass that closed it, so the session ends at once.
    if (savestate_menu_open()) SDL_Delay(8);
  }
  audio_resync();
  // Resumed only if the game was not paused before the browser opened.
  if (!g_pad_words.paused) audio_device_pause(false);
  host_log("save-state browser CLOSED after %u pumps - guest resuming", pumps);
  frame_blend_history_reset();
}

FilmstripAction filmstrip_pad(FilmstripPad* s, uint16_t pad, uint64_t now) {
  // Newly pressed buttons: those down now but not on the previous call.
  uint16_t pressed = pad & ~s->previous;
  s->previous = pad;
  // A is tested before B, so both pressed together commit.
  if (pressed & kA) return kFilmstripCommit;
  if (pressed & kB) return kFilmstripClose;
  bool left = pad & kLeft, right = pad & kRight;
  // Both or neither of Left and Right held gives 0, which also disarms the repeat.
  int direction = left == right ? 0 : (left ? -1 : 1);
  if (direction == 0) {
    s->direction = 0;
    return kFilmstripNone;
  }
  // E.g. Right pressed at 1000 ms steps at once and sets 1350; held on, it steps at 1350, 1440,
  // 1530 and so on.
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
  player1_bits(&pad.previous);
  uint32_t pumps = 0;
  while (g_open && *running) {
    SDL_Event ev;
    while (platform_sdl_poll_event(&ev)) {
      if (pad_event(&ev)) continue;
      if (ev.type == SDL_QUIT) {
        *running = false;
        g_open = false;
      } else if (ev.type == SDL_KEYDOWN && !ev.key.repeat) {
        rewind_browser_keys(ev.key.keysym.sym);
      }
      // PAD_KEYS false: keyboard pad presses are not forwarded (rewind_browser_keys handles keys),
      // only releases.
      overlay_key_binding(ev, false);
    }
    if (overlay_selftest_pad_step(kSelftestRewind, (int)pumps)) g_open = false;
    uint16_t bits;
    player1_bits(&bits);
    // Commit or close from the pad ends the loop like the keys do.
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
    if (g_open) {
      const uint32_t* strip = nullptr;
      int w = 0, h = 0;
      if (rewind_browse_picture(&strip, &w, &h)) overlay_dump(strip, w, h, false);
    }
    ++pumps;
    if (g_open) SDL_Delay(8);
  }
  // Commits only when a browse is still active; the position is read first, for the log line.
  if (g_commit && rewind_browsing()) {
    RewindStatus st = rewind_status();
    if (rewind_browse_commit()) host_log("rewind: resumed %d snapshot(s) back", st.position);
  }
  // Called after a commit attempt as well as on a plain close.
  rewind_browse_cancel();
  uint16_t held;
  player1_bits(&held);
  savestate_menu_suppress(held);
  audio_resync();
  if (!g_pad_words.paused) audio_device_pause(false);
  host_log("rewind filmstrip CLOSED after %u pumps - guest resuming", pumps);
  // Runs whether or not a snapshot was resumed.
  host_after_state_restore();
}
