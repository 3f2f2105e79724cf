#include "host/loop/main_loop.h"

#include "common/emulator_lock.h"
#include "common/hash.h"
#include "console/audio/apu_sync.h"
#include "console/devices/pads.h"
#include "console/video/ppu.h"
#include "host/startup/launcher_bridge.h"
#include "host/audio/audio_device.h"
#include "host/config/config_ini.h"
#include "host/startup/desktop_main.h"
#include "host/play/fps_counter.h"
#include "host/reports/post_mortem.h"
#include "host/play/rewind.h"
#include "host/play/runahead.h"
#include "host/play/records_file.h"
#include "host/play/saves.h"
#include "host/play/state_menu.h"
#include "host/play/status_overlays.h"
#include "host/loop/overlay_sessions.h"
#include "host/loop/ingame_launcher.h"
#include "host/loop/frame_pacer.h"
#include "host/input/gamepads.h"
#include "host/config/host_env.h"
#include "host/loop/host_profile.h"
#include "host/input/hotkeys.h"
#include "host/input/keybinds.h"
#include "host/video/present.h"
#include "host/startup/runtime_link.h"
#include "host/loop/script.h"
#include "host/play/selftest_pad.h"
#include "host/config/text_helpers.h"
#include "host/startup/title_descriptor.h"
#include "host/loop/window_services.h"
#include "platform/sdl_adapter.h"
#include "runtime/audio_output.h"
#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

LoopFlags g_loop_flags;

namespace {

PadGesture g_rewind_gesture, g_launcher_gesture;

struct LoopSwitches {
  long run_frames;  // 0 none
  FILE* state_trace;
  long trace_start;
};

void wait_until(double target) {
  for (;;) {
    double now = host_seconds();
    int ms = frame_pacer_sleep_ms(target, now);
    if (ms < 0) return;
    SDL_Delay((Uint32)ms);
  }
}

void state_trace_line(FILE* f, uint32_t frame) {
  uint32_t crc = crc32_compute(g_ram, kRamSize);
  const CpuState& c = g_cpu;
  fprintf(f, "%u,%08x,%04x,%04x,%04x,%04x,%04x,%02x,%02x,%02x\n", frame, crc, c.A, c.X, c.Y, c.S, c.D, c.DB, c.PB,
          cpu_state_pack_p(&c));
}

// Run-ahead renders the frames it runs through this hook; CONTEXT is the loop's frame counter,
// which counts the frame only after it ran.
void runahead_render(void* context, int phase) {
  uint32_t frame = *static_cast<uint32_t*>(context) + 1;
  if (phase == 1) {
    frame_end_hooks(frame);
    return;
  }
  g_video.skip_picture = phase == 2;  // a look-ahead frame that is never shown
  frame_geometry_update();
  host_runtime_render_frame();
  g_video.skip_picture = false;
}

// The save-state menu's slot picture: a copy of the last presented picture.
int menu_picture(uint32_t* buffer, int capacity, int* width, int* height) {
  int w = 0, h = 0;
  const uint32_t* last = present_last_picture(&w, &h);
  if (!last || w <= 0 || h <= 0 || (long)w * h > capacity) return 0;
  memcpy(buffer, last, (size_t)w * h * 4);
  *width = w;
  *height = h;
  return 1;
}

}  // namespace

int pad_gesture_tokens(const char* text, PadGesture* g, const char* tag, const char* key_name) {
  static const struct {
    const char* name;
    uint16_t bit;
  } kNames[] = {{"b", 0x1},    {"y", 0x2},     {"select", 0x4}, {"back", 0x4},  {"start", 0x8},
                {"up", 0x10},  {"down", 0x20}, {"left", 0x40},  {"right", 0x80}, {"a", 0x100},
                {"x", 0x200},  {"l", 0x400},   {"r", 0x800}};
  int count = 0;
  bool bad = false;
  const char* p = text;
  while (*p) {
    while (*p == '+' || *p == ' ') ++p;
    if (!*p) break;
    size_t n = strcspn(p, "+ ");
    char token[24];
    size_t keep = n < sizeof(token) - 1 ? n : sizeof(token) - 1;
    memcpy(token, p, keep);
    token[keep] = 0;
    p += n;
    if (!strcmp(token, "r3")) {
      g->raw_mask |= 0x100;
      ++count;
      continue;
    }
    if (!strcmp(token, "l3")) {
      g->raw_mask |= 0x80;
      ++count;
      continue;
    }
    bool found = false;
    for (const auto& k : kNames)
      if (!strcmp(token, k.name)) {
        g->snes_mask |= k.bit;
        found = true;
      }
    if (found) {
      ++count;
    } else {
      fprintf(stderr, "[%s] unknown button \"%s\" in [Controller] %s\n", tag, token, key_name);
      bad = true;
    }
  }
  return bad ? -1 : count;
}

void pad_gesture_parse(PadGesture* g, const char* setting, const char* default_text, const char* tag,
                       const char* key_name) {
  *g = PadGesture{};
  const char* src = setting && *setting ? setting : default_text;
  char lower[64];
  size_t i = 0;
  for (; src[i] && i < 63; ++i) lower[i] = (char)tolower((unsigned char)src[i]);
  lower[i] = 0;
  if (!strcmp(lower, "none")) {
    fprintf(stderr, "[%s] pad gesture disabled ([Controller] %s = none)\n", tag, key_name);
    return;
  }
  if (pad_gesture_tokens(lower, g, tag, key_name) < 2) {
    fprintf(stderr, "[%s] \"%s\" is not a usable gesture; using %s\n", tag, src, default_text);
    *g = PadGesture{};
    for (i = 0; default_text[i] && i < 63; ++i) lower[i] = (char)tolower((unsigned char)default_text[i]);
    lower[i] = 0;
    pad_gesture_tokens(lower, g, tag, key_name);
  }
  g->enabled = true;
}

bool pad_gesture_fire(PadGesture* g, uint16_t pad_word, uint32_t raw_buttons) {
  if (!g->enabled) return false;
  bool held = (pad_word & g->snes_mask) == g->snes_mask && (raw_buttons & g->raw_mask) == g->raw_mask;
  if (!held) {
    g->latch = false;
    return false;
  }
  if (g->latch) return false;
  g->latch = true;
  return true;
}

void pad_gestures_parse() {
  pad_gesture_parse(&g_rewind_gesture, g_config.rewind_gesture, "Select+R3", "rewind", "RewindGesture");
  if (launcher_ingame_available(g_title))
    pad_gesture_parse(&g_launcher_gesture, g_config.launcher_gesture, "Select+L3", "launcher", "LauncherGesture");
}

uint32_t host_input_word(uint32_t p1_word, uint8_t p2_stick, uint32_t script_buttons, bool p1_present,
                         bool p2_present) {
  uint32_t w = ((uint32_t)p2_stick << 12) | script_buttons | p1_word;
  if (p1_present) w |= 1u << 30;
  if (p2_present) w |= 1u << 31;
  return w;
}

void keyboard_clears_sticks(const uint8_t* keys) {
  for (int p = 0; p < 2; ++p) {
    uint32_t kb = (g_pad_words.keyboard12 >> (12 * p)) & 0xFFF;
    if (g_config.source[p] == 1 && keys) kb |= keybinds_pad_word(keys, p + 1);
    if (kb & 0xF0) pad_clear_stick_bits(p);
  }
}

LoopResult main_loop_run() {
  LoopResult res{};
  res.reason = "loop ended";
  LoopSwitches sw{};
  sw.run_frames = host_getenv_long("RUN_FRAMES", 0, false);
  if (const char* path = host_getenv("STATE_TRACE")) {
    sw.state_trace = fopen(path, "w");
    if (!sw.state_trace) host_log("state trace: cannot open %s", path);
  }
  sw.trace_start = host_getenv_long("STATE_TRACE_START_FRAME", 1, false);
  profile_init();

  res.start_seconds = host_seconds();
  res.start_cpu = process_cpu_seconds();
  double display_rate = title_display_rate() > 0 ? title_display_rate() : g_run.sim_rate;
  FramePacer pacer;
  frame_pacer_init(&pacer, res.start_seconds, g_run.sim_rate, display_rate);
  double V = display_rate;
  double probe_time = 0;
  uint32_t frame = 0;
  bool running = true;
  bool was_paused = false;
  long volume_demo_frame = -2;  // read on first use
  long launcher_selftest_frame = -2;
  uint64_t epoch = state_epoch();
  runahead_set_capture_hook(runahead_render, &frame);
  savestate_menu_set_picture_hook(menu_picture);
  // The FPS display from the start: QUARTZLINE_OSD_FPS or DisplayPerfInTitle. Until the status
  // picture is drawn over the game, its counter line goes to the log once a second.
  if (host_getenv_long("OSD_FPS", 0, false) != 0 || g_config.display_perf_in_title) overlay_fps_set(true);
  double fps_logged = res.start_seconds;
  host_log("entering main loop");
  const uint64_t lines_drawn = ppu_lines_drawn(), lines_reused = ppu_lines_reused();

  while (running) {
    profile_frame_begin(frame, host_seconds());
    // A console reset (or a state load) started a new timeline: the HD Mode 7 models and the
    // sound queued for the old one are dropped and the device refills from the new; the rewind
    // ring starts again.
    if (uint64_t e = state_epoch(); e != epoch) {
      epoch = e;
      hd_capture_reset();
      audio_resync();
      rewind_reset();
      rewind_init();
      host_log("state epoch %llu: sound resynchronised", (unsigned long long)e);
    }
    crash_drill();
    // Events: the pad code first, then quit, hotkeys and the window gestures.
    double t_events = host_seconds();
    SDL_Event ev;
    while (platform_sdl_poll_event(&ev)) {
      if (pad_event(&ev)) continue;
      switch (ev.type) {
        case SDL_QUIT:
          res.reason = "SDL_QUIT event";
          running = false;
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          if (ev.key.repeat) break;
          int cmd = hotkey_lookup(ev.key.keysym.sym, (uint16_t)ev.key.keysym.mod);
          if (cmd) hotkey_command(cmd, ev.type == SDL_KEYDOWN);
          break;
        }
        case SDL_MOUSEBUTTONDOWN:
          if (ev.button.button == SDL_BUTTON_LEFT && ev.button.clicks == 2 && (SDL_GetModState() & SDL_KMOD_SHIFT))
            window_toggle_border();
          break;
        case SDL_MOUSEWHEEL:
          if (SDL_GetModState() & SDL_KMOD_CTRL) window_scale_step(ev.wheel.y > 0 ? 1 : (ev.wheel.y < 0 ? -1 : 0));
          break;
        default:
          break;
      }
    }
    profile_add(kStageEvents, host_seconds() - t_events, frame);
    if (!running) break;

    // The virtual-pad self-test (the save-state browser's and the filmstrip's own self-tests join
    // with those overlays); the volume demonstration:
    overlay_selftest_pad_frame(frame);
    if (volume_demo_frame < -1) volume_demo_frame = host_getenv_long("VOLUME_DEMO", -1, true);
    if (volume_demo_frame >= 0 && (long)frame == volume_demo_frame) {
      volume_demo_frame = -1;
      volume_step(-1);
    }

    bool paused = g_pad_words.paused;
    if (paused != was_paused) {
      audio_device_pause(paused);
      was_paused = paused;
    }
    double now = host_seconds();
    if (paused) {
      // The frozen picture still shows a toast or the volume meter coming and going.
      if (overlay_present_wanted()) host_present();
      frame_pacer_init(&pacer, now, g_run.sim_rate, V);
      SDL_Delay(16);
      continue;
    }
    const uint8_t* keys = platform_sdl_keyboard_state(nullptr);
    keyboard_clears_sticks(keys);
    bool turbo = g_pad_words.turbo_held || g_loop_flags.turbo;
    bool pacing = !turbo && !g_config.disable_frame_delay;
    bool display_paced = pacing && title_display_rate() > 0;

    if (now - probe_time >= 0.25) {
      probe_time = now;
      double hz = display_refresh_rate();
      double want = g_run.sim_rate;
      if (g_title && g_title->rate_for_display) {
        double r = g_title->rate_for_display(hz);
        if (r > 0) want = r;
      }
      if (want != V) {
        pacer.display_rate = want;
        pacer.next_present = now;
        V = want;
      }
    }
    if (g_pacer_resync_request) {
      g_pacer_resync_request = false;
      frame_pacer_init(&pacer, now, g_run.sim_rate, V);
    }

    if (!pacing || frame_pacer_guest_due(&pacer, now)) {
      // Input.
      uint32_t keyboard = g_pad_words.keyboard12;
      if (g_config.source[0] == 1) keyboard |= keybinds_pad_word(keys, 1);
      if (g_config.source[1] == 1) keyboard |= (uint32_t)keybinds_pad_word(keys, 2) << 12;
      overlay_selftest_frame(frame);
      uint32_t pad1 = pad_stick_bits(0) | keyboard | g_pad_words.gamepad12;
      // Buttons still held since the save-state menu closed reach the game only when pressed again.
      pad1 = (pad1 & ~0xFFFu) | savestate_menu_filter_pad((uint16_t)(pad1 & 0xFFF));
      uint32_t raw1 = g_pad_slots[0].instance_id >= 0 ? g_pad_slots[0].pressed : 0;
      bool launcher_gesture = pad_gesture_fire(&g_launcher_gesture, (uint16_t)(pad1 & 0xFFF), raw1);
      if (launcher_selftest_frame < -1) launcher_selftest_frame = host_getenv_long("INGAME_LAUNCHER_SELFTEST", -1, true);
      if (launcher_selftest_frame >= 0 && (long)frame >= launcher_selftest_frame && launcher_ingame_available(g_title)) {
        fprintf(stderr, "[ingame_launcher_selftest] opening the launcher at frame %ld\n", launcher_selftest_frame);
        launcher_selftest_frame = -1;
        g_loop_flags.launcher_request = true;
      }
      if ((g_loop_flags.launcher_request || launcher_gesture) && launcher_ingame_available(g_title)) {
        g_loop_flags.launcher_request = false;
        ingame_launcher_session(&running, &res.reason);
        continue;
      }
      bool rewind_gesture = pad_gesture_fire(&g_rewind_gesture, (uint16_t)(pad1 & 0xFFF), raw1);
      if ((g_loop_flags.rewind_request || rewind_gesture) && rewind_browse_open()) {
        g_loop_flags.rewind_request = false;
        rewind_browser_session(&running);
        epoch = state_epoch();  // a snapshot taken up keeps the ring
        continue;
      }
      bool menu_request = g_loop_flags.save_menu_request;
      g_loop_flags.launcher_request = g_loop_flags.rewind_request = g_loop_flags.save_menu_request = false;
      if (!savestate_menu_gesture((uint16_t)(pad1 & 0xFFF)) && menu_request) savestate_menu_request();
      if (savestate_menu_open()) {
        savestate_browser_session(&running);
        continue;
      }

      uint32_t script_buttons = script_step();
      if (script_ended()) {
        res.reason = script_timed_out() ? "script until timed out" : "script quit";
        break;
      }
      double t_hook = host_seconds();
      // Players 3 and up sit on the multitap seats.
      int players = config_player_count();
      if (players > input_seat_count()) players = input_seat_count();
      for (int p = 3; p <= players; ++p) {
        uint16_t kb = g_pad_words.keyboard[p - 1];
        if (g_config.source[p - 1] == 1) kb |= keybinds_pad_word(keys, p);
        input_set_pad(p - 1, (uint16_t)(pad_stick_bits(p - 1) | kb | pad_gamepad_word(p - 1)));
      }
      if (g_title && g_title->on_frame_begin) g_title->on_frame_begin(now);
      double frame_begin = host_seconds();
      profile_add(kStageHook, frame_begin - t_hook, frame);
      if (pacing && audio_device_is_open()) emulator_lock_thread_state()->audio_pacing = 1;
      bool p1 = g_pad_slots[0].instance_id >= 0 || g_config.source[0] == 1 || (script_players() & 1);
      bool p2 = g_pad_slots[1].instance_id >= 0 || g_config.source[1] == 1 || (script_players() & 2);
      uint32_t word = host_input_word(pad1, pad_stick_bits(1), script_buttons, p1, p2);
      // Run-ahead gets the word first (not in turbo, which shows few frames anyway); it renders
      // the frames it runs itself.
      bool rendered = !turbo && runahead_frame(word);
      if (!rendered) host_runtime_run_frame(word);
      profile_add(kStageGuest, host_seconds() - frame_begin, frame);
      forced_pokes_apply();
      overlay_fps_sample();
      ++frame;
      g_video.guest_frame = frame;
      if (g_title && g_title->on_frame_stats) {
        double t = host_seconds();
        TitleFrameStats st{frame, t - res.start_seconds, t - frame_begin, audio_device_rate()};
        g_title->on_frame_stats(&st, t - res.start_seconds);
      }
      if (frame == 1) host_log("first frame simulated");
      if (overlay_fps_on() && host_seconds() - fps_logged >= 1.0) {
        fps_logged = host_seconds();
        host_log("fps: %s", overlay_counter_text());
      }
      if (frame % 3600 == 0) host_log("heartbeat: frame=%u", frame);
      // Turbo shows every 16th frame; the others run their render pass without a picture (the
      // picture processor still replays the frame's registers and HDMA, so the run stays the
      // same as without turbo) and are not presented.
      bool show = !turbo || frame % 16 == 0;
      overlay_turbo_set(turbo);
      double t_raster = host_seconds();
      if (!rendered) {
        g_video.skip_picture = !show;
        frame_end_hooks(frame);
        g_video.skip_picture = false;
      }
      profile_add(kStageRaster, host_seconds() - t_raster, frame);
      int picture_w = g_video.has_extra ? g_video.frame_width : 256;
      // A frame whose picture was not drawn (turbo's skipped pictures) left the host buffer as it
      // was: its thumbnails would be those already taken from it.
      const bool drawn = rendered || show;
      if (drawn || !rewind_thumb_taken()) rewind_thumb_from_picture(g_host_frame, picture_w, g_video.frame_height);
      if (drawn || !savestate_menu_thumb_taken()) savestate_menu_thumb(g_host_frame, picture_w, g_video.frame_height);
      rewind_capture();
      emulator_lock_thread_state()->audio_pacing = 0;
      if (sw.state_trace && (long)frame >= sw.trace_start) {
        double t_trace = host_seconds();
        state_trace_line(sw.state_trace, frame);
        profile_add(kStageTrace, host_seconds() - t_trace, frame);
      }
      now = host_seconds();
      // The battery file follows the game's saves within about a second, so that a crash or a
      // killed process loses no more.
      sram_flush_if_changed(now);
      records_flush_if_changed(now);
      // A frame that ran longer than a frame's worth of master cycles took that much more sound
      // time: the next one is due that much later.
      const double periods = apu_frame_tick_ratio();
      if (pacing)
        frame_pacer_advance_guest(&pacer, now, g_title && g_title->is_display_synced && g_title->is_display_synced(),
                                  periods);
      else
        frame_pacer_init(&pacer, now, g_run.sim_rate, V);
      bool last = sw.run_frames > 0 && (long)frame >= sw.run_frames;
      if (show && (!display_paced || frame_pacer_present_due(&pacer, now) || last)) {
        g_video.alpha = display_paced && V != g_run.sim_rate ? frame_pacer_alpha(&pacer, now) : 1.0;
        host_present();
        profile_present_row(frame, host_seconds(), periods);
        frame_pacer_advance_present(&pacer, host_seconds());
      }
      if (last) {
        res.reason = "RUN_FRAMES reached";
        break;
      }
      continue;
    }
    // No guest frame due: present for a display-paced title, then wait.
    if (frame_pacer_present_due(&pacer, now) && display_paced) {
      g_video.alpha = V != g_run.sim_rate ? frame_pacer_alpha(&pacer, now) : 1.0;
      host_present();
      profile_present_row(frame, host_seconds(), 0.0);
      frame_pacer_advance_present(&pacer, host_seconds());
    }
    double t_wait = host_seconds();
    wait_until(display_paced ? frame_pacer_next_wake(&pacer) : pacer.next_guest);
    profile_add(kStageWait, host_seconds() - t_wait, frame);
  }
  res.frames = frame;
  // The picture processor's lines over the loop: drawn, and taken unchanged from the last drawing.
  host_log("video lines: drawn=%llu reused=%llu", (unsigned long long)(ppu_lines_drawn() - lines_drawn),
           (unsigned long long)(ppu_lines_reused() - lines_reused));
  res.end_seconds = host_seconds();
  res.end_cpu = process_cpu_seconds();
  runahead_set_capture_hook(nullptr, nullptr);
  if (sw.state_trace) fclose(sw.state_trace);
  profile_finish(frame);
  return res;
}
