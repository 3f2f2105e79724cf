#include "launcher/ui/debug_script.h"

#include "launcher/core/capture.h"
#include "launcher/core/jobs.h"
#include "launcher/core/model.h"
#include "mods/launcher_provider.h"
#include "launcher/services/pad_slots.h"
#include "platform/sdl_adapter.h"
#include "launcher/ui/platform_window.h"

#include <GL/gl.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

char g_buffer[2048];
char* g_commands[64];
int g_count;
bool g_enabled;
// Kept for the process: a later opening of the launcher continues where the script stopped.
int g_next;
int g_wait;
char g_text[256];
// A running "wait-item:": the label, whether it was drawn since the command ran, when it ran and
// how many frames have passed since. It gives up only when both limits have passed, so a machine
// too busy to draw 60 frames a second waits its 1,200 frames all the same.
char g_wait_item[256];
bool g_wait_item_seen;
Uint32 g_wait_item_since;
int g_wait_item_frames;
// Where the waited item was last drawn (logical units), and whether the wait ends in a click at
// its middle ("click-item:").
float g_wait_item_rect[4];
bool g_wait_item_click;
constexpr Uint32 kWaitItemLimitMs = 20000;
constexpr int kWaitItemLimitFrames = 1200;

void click(ZivoPlatform* p, float x, float y, Uint8 button = SDL_BUTTON_LEFT);

// True while a "wait-item:" still waits; reports giving up. An item found is reported with the
// rectangle it was drawn at in window units ("[dbg] item LABEL @ X0,Y0,X1,Y1"), and a
// "click-item:" then clicks its middle.
bool waiting_for_item(ZivoPlatform* p) {
  if (!g_wait_item[0]) return false;
  if (!g_wait_item_seen &&
      (++g_wait_item_frames < kWaitItemLimitFrames || SDL_GetTicks() - g_wait_item_since < kWaitItemLimitMs))
    return true;
  if (!g_wait_item_seen) {
    fprintf(stderr, "[dbg] wait-item gave up: %s\n", g_wait_item);
  } else {
    float s = p && p->event_scale > 0 ? p->event_scale : 1.0f;
    const float* r = g_wait_item_rect;
    fprintf(stderr, "[dbg] item %s @ %d,%d,%d,%d\n", g_wait_item, (int)(r[0] * s), (int)(r[1] * s), (int)(r[2] * s),
            (int)(r[3] * s));
    if (g_wait_item_click) click(p, (r[0] + r[2]) / 2 * s, (r[1] + r[3]) / 2 * s);
  }
  g_wait_item[0] = 0;
  g_wait_item_click = false;
  return false;
}

bool starts(const char* s, const char* prefix, const char** rest) {
  size_t n = strlen(prefix);
  if (strncmp(s, prefix, n) != 0) return false;
  *rest = s + n;
  return true;
}

Uint32 window_id(ZivoPlatform* p) { return p && p->window ? SDL_GetWindowID(p->window) : 0; }

void push_text(ZivoPlatform* p, const char* text) {
  // SDL2's text event holds 31 bytes and a zero: long text goes in pieces cut at character starts.
  size_t len = strlen(text), at = 0;
  while (at < len) {
    size_t n = len - at;
    if (n > SDL_TEXTINPUTEVENT_TEXT_SIZE - 1) {
      n = SDL_TEXTINPUTEVENT_TEXT_SIZE - 1;
      while (n > 0 && ((unsigned char)text[at + n] & 0xC0) == 0x80) --n;
    }
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window_id(p);
    memcpy(e.text.text, text + at, n);
    e.text.text[n] = 0;
    SDL_PushEvent(&e);
    at += n;
  }
}

void click(ZivoPlatform* p, float x, float y, Uint8 button) {
  if (p && p->window) SDL_WarpMouseInWindow(p->window, (int)x, (int)y);
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window_id(p);
  e.motion.x = (int)x;
  e.motion.y = (int)y;
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = window_id(p);
  e.button.button = button;
  e.button.state = SDL_PRESSED;
  e.button.clicks = 1;
  e.button.x = (int)x;
  e.button.y = (int)y;
  SDL_PushEvent(&e);
  e.type = SDL_MOUSEBUTTONUP;
  e.button.state = SDL_RELEASED;
  SDL_PushEvent(&e);
}

void mouse_event(ZivoPlatform* p, Uint32 type, float x, float y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    if (p && p->window) SDL_WarpMouseInWindow(p->window, (int)x, (int)y);
    e.motion.windowID = window_id(p);
    e.motion.x = (int)x;
    e.motion.y = (int)y;
    e.motion.state = SDL_BUTTON_LMASK;
  } else {
    e.button.windowID = window_id(p);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = (int)x;
    e.button.y = (int)y;
  }
  SDL_PushEvent(&e);
}

// A drag with the left button: pressed at the start, moved over a few frames, released at the end.
struct Drag {
  int step = -1;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
Drag g_drag;
constexpr int kDragMoves = 6;

// One frame of a running drag; false when none runs.
bool drag_step(ZivoPlatform* p) {
  if (g_drag.step < 0) return false;
  int k = g_drag.step++;
  if (k == 0) {
    mouse_event(p, SDL_MOUSEMOTION, g_drag.x0, g_drag.y0);
    mouse_event(p, SDL_MOUSEBUTTONDOWN, g_drag.x0, g_drag.y0);
  } else if (k <= kDragMoves) {
    float f = (float)k / kDragMoves;
    mouse_event(p, SDL_MOUSEMOTION, g_drag.x0 + (g_drag.x1 - g_drag.x0) * f, g_drag.y0 + (g_drag.y1 - g_drag.y0) * f);
  } else {
    mouse_event(p, SDL_MOUSEBUTTONUP, g_drag.x1, g_drag.y1);
    g_drag.step = -1;
  }
  return true;
}

// Synthetic pad input comes from instance 42, which no launcher pad slot holds: the capture takes
// it only where it accepts any pad.
void push_pad_button(ZivoPlatform* p, int button) {
  (void)p;
  if (button < 0 || button > 31) return;
  SDL_Event e{};
  e.type = SDL_CONTROLLERBUTTONDOWN;
  e.cbutton.which = 42;
  e.cbutton.button = (Uint8)button;
  e.cbutton.state = SDL_PRESSED;
  SDL_PushEvent(&e);
  e.type = SDL_CONTROLLERBUTTONUP;
  e.cbutton.state = SDL_RELEASED;
  SDL_PushEvent(&e);
}

// Holds (DOWN 1) or lets go of BUTTON on the first listed pad when it is an SDL virtual joystick,
// so a capture sees a pad that is really held, not only its events.
void hold_pad_button(int button, int down) {
  int count = 0;
  const ZivoPadInfo* pads = zivo_pad_list(&count);
  void* handle = count > 0 ? zivo_pad_find(pads[0].instance_id) : nullptr;
  SDL_Joystick* joystick = handle ? SDL_GetGamepadJoystick(static_cast<SDL_Gamepad*>(handle)) : nullptr;
  if (!joystick || !SDL_SetJoystickVirtualButton(joystick, button, down != 0))
    fprintf(stderr, "[dbg] no virtual pad to hold button %d\n", button);
}

void push_pad_axis(int axis, int value) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.which = 42;
  e.caxis.axis = (Uint8)axis;
  e.caxis.value = (Sint16)value;
  SDL_PushEvent(&e);
}

bool run_view(ZivoModel* m, const char* name) {
  static const struct {
    const char* name;
    int screen;
  } views[] = {{"dashboard", 0}, {"settings", 1}, {"controller", 2}, {"mods", 4},        {"assist_tools", 5},
               {"credits", 6},   {"lobby", 7},    {"netplay_mode", 8}, {"netplay", 3}};
  for (const auto& v : views)
    if (strcmp(name, v.name) == 0) {
      zivo_set_screen(m, v.screen);
      return true;
    }
  return false;
}

}  // namespace

bool zivo_script_mouse_held() { return g_drag.step >= 1; }

void zivo_script_rewind() {
  g_next = 0;
  g_wait = 0;
  g_drag = Drag{};
  g_wait_item[0] = 0;
  g_wait_item_click = false;
}

void zivo_script_load() {
  g_count = 0;
  g_enabled = false;
  const char* v = getenv("ORP_SCRIPT");
  if (!v || !*v) return;
  snprintf(g_buffer, sizeof g_buffer, "%s", v);
  char* s = g_buffer;
  while (s && g_count < 64) {
    char* semi = strchr(s, ';');
    if (semi) *semi = 0;
    while (*s == ' ' || *s == '\t') ++s;
    if (*s) g_commands[g_count++] = s;
    s = semi ? semi + 1 : nullptr;
  }
  g_enabled = g_count > 0;
  if (g_enabled) fprintf(stderr, "[dbg] script: %d commands\n", g_count);
}

int zivo_script_count() { return g_enabled ? g_count : 0; }
const char* zivo_script_command(int index) { return index >= 0 && index < zivo_script_count() ? g_commands[index] : nullptr; }

void zivo_push_key_press(ZivoPlatform* p, SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = window_id(p);
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  SDL_PushEvent(&e);
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  SDL_PushEvent(&e);
}

bool zivo_script_step(ZivoPlatform* p, ZivoModel* m) {
  if (!g_enabled || (m && m->action)) return false;
  if (g_wait >= 1) {
    --g_wait;
    return false;
  }
  if (drag_step(p)) return false;
  if (waiting_for_item(p)) return false;
  if (g_next >= g_count) return true;
  const char* c = g_commands[g_next];
  const char* a = nullptr;
  bool plain = strcmp(c, "quit") == 0 || strcmp(c, "close") == 0 || starts(c, "drag:", &a) || starts(c, "size:", &a) || starts(c, "click:", &a) || starts(c, "rclick:", &a) || starts(c, "wheel:", &a) ||
               starts(c, "key:", &a) || starts(c, "text:", &a) || starts(c, "wait:", &a) || starts(c, "shot:", &a);
  if (!m && !plain) return false;
  ++g_next;
  if (strcmp(c, "quit") == 0) return true;
  if (strcmp(c, "close") == 0) {
    // The window system's quit, as the window's close button sends it.
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    return false;
  }
  if (starts(c, "size:", &a)) {
    int w = 0, h = 0;
    if (sscanf(a, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && p && p->window) {
      SDL_SetWindowSize(p->window, w, h);
      zivo_platform_refresh(p);
    }
  } else if (starts(c, "drag:", &a)) {
    Drag d;
    if (sscanf(a, "%f,%f,%f,%f", &d.x0, &d.y0, &d.x1, &d.y1) == 4) {
      d.step = 0;
      g_drag = d;
    }
  } else if (starts(c, "click:", &a)) {
    float x = 0, y = 0;
    sscanf(a, "%f,%f", &x, &y);
    click(p, x, y);
  } else if (starts(c, "wheel:", &a)) {
    // X,Y,STEPS: the pointer moved to X,Y and the wheel turned STEPS notches (negative: down).
    float x = 0, y = 0;
    int steps = 0;
    sscanf(a, "%f,%f,%d", &x, &y, &steps);
    if (p && p->window) SDL_WarpMouseInWindow(p->window, (int)x, (int)y);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window_id(p);
    e.motion.x = (int)x;
    e.motion.y = (int)y;
    SDL_PushEvent(&e);
    // One event a notch: the UI takes each wheel event as one notch whatever its amount.
    for (int i = 0; i < (steps < 0 ? -steps : steps) && i < 100; ++i) {
      e = SDL_Event{};
      e.type = SDL_MOUSEWHEEL;
      e.wheel.windowID = window_id(p);
      e.wheel.y = steps < 0 ? -1 : 1;
      e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
      SDL_PushEvent(&e);
    }
  } else if (starts(c, "rclick:", &a)) {
    // The right button, which opens context menus (a player's name).
    float x = 0, y = 0;
    sscanf(a, "%f,%f", &x, &y);
    click(p, x, y, SDL_BUTTON_RIGHT);
  } else if (starts(c, "key:", &a)) {
    SDL_Keycode k = strcmp(a, "escape") == 0 ? SDLK_ESCAPE : SDL_GetKeyFromName(a);
    if (k != SDLK_UNKNOWN)
      zivo_push_key_press(p, k);
    else
      fprintf(stderr, "[dbg] unknown key: %s\n", a);
  } else if (starts(c, "text:", &a)) {
    snprintf(g_text, sizeof g_text, "%s", a);
    push_text(p, g_text);
  } else if (starts(c, "wait:", &a)) {
    g_wait = atoi(a);
  } else if (starts(c, "shot:", &a)) {
    zivo_screenshot_png(a, p ? p->pixel_width : 0, p ? p->pixel_height : 0);
  } else if (starts(c, "view:", &a)) {
    if (strcmp(a, "netplay") == 0) m->lobby_list_pending = 0;
    run_view(m, a);
  } else if (starts(c, "wait-item:", &a) || starts(c, "click-item:", &a)) {
    g_wait_item_click = c[0] == 'c';
    snprintf(g_wait_item, sizeof g_wait_item, "%s", a);
    g_wait_item_seen = false;
    g_wait_item_since = SDL_GetTicks();
    g_wait_item_frames = 0;
  } else if (strcmp(c, "wait-ready") == 0) {
    if (m->job_running) --g_next;
  } else if (starts(c, "player:", &a)) {
    int n = atoi(a);
    m->controller_player = n < 0 ? 0 : n > 7 ? 7 : n;
  } else if (starts(c, "capbtn:", &a)) {
    zivo_capture_key_begin(m, atoi(a));
  } else if (starts(c, "cappad:", &a)) {
    zivo_capture_pad_begin(m, atoi(a));
  } else if (starts(c, "caphk:", &a)) {
    zivo_capture_hotkey(m, atoi(a));
  } else if (starts(c, "capassist:", &a)) {
    int row = 0, pad = 0;
    sscanf(a, "%d,%d", &row, &pad);
    zivo_capture_assist_key(m, row, pad != 0);
  } else if (starts(c, "padbutton:", &a)) {
    push_pad_button(p, atoi(a));
  } else if (starts(c, "padhold:", &a)) {
    int button = 0, down = 1;
    sscanf(a, "%d,%d", &button, &down);
    if (button >= 0 && button < 32) hold_pad_button(button, down);
  } else if (starts(c, "padaxis:", &a)) {
    int axis = 0, value = 0;
    sscanf(a, "%d,%d", &axis, &value);
    if (axis >= 0 && axis <= 5 && value >= -32768 && value <= 32767) push_pad_axis(axis, value);
  } else if (starts(c, "mod-select:", &a)) {
    m->mods_feature_index = atoi(a);
  } else if (starts(c, "resource-import:", &a)) {
    // RESOURCE:PATH for the selected mod feature; nothing without the second ':'.
    const char* colon = strchr(a, ':');
    const LauncherProvider* provider = m->mods;
    if (colon && colon - a < 96 && provider && provider->feature_get) {
      std::string resource(a, (size_t)(colon - a));
      ProviderFeatureInfo info;
      memset(&info, 0, sizeof info);
      if (provider->feature_get(provider->user_data, m->mods_feature_index, &info))
        zivo_start_resource_import(m, info.package_id, info.feature_id, resource.c_str(), colon + 1);
    }
  } else {
    fprintf(stderr, "[dbg] unknown command: %s\n", c);
  }
  return false;
}

void zivo_script_note_item(const char* label) {
  if (!g_wait_item[0] || !label) return;
  // "LABEL*" waits for any label that starts with LABEL (a text holding the script's ';').
  size_t n = strlen(g_wait_item);
  if (n > 1 && g_wait_item[n - 1] == '*' ? strncmp(label, g_wait_item, n - 1) == 0 : strcmp(label, g_wait_item) == 0) {
    g_wait_item_seen = true;
    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    g_wait_item_rect[0] = a.x, g_wait_item_rect[1] = a.y, g_wait_item_rect[2] = b.x, g_wait_item_rect[3] = b.y;
  }
}

void zivo_script_step_model(ZivoPlatform* p, ZivoModel* m) {
  if (zivo_script_step(p, m)) m->action = kZivoActionClose;
}

bool zivo_script_step_plain(ZivoPlatform* p) { return zivo_script_step(p, nullptr); }

bool zivo_screenshot_png(const char* path, int w, int h) {
  if (w <= 0 || h <= 0) return false;
  unsigned char* px = (unsigned char*)malloc((size_t)w * h * 4);
  if (!px) return false;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px);
  for (size_t i = 0, n = (size_t)w * h; i < n; ++i) memmove(px + i * 3, px + i * 4, 3);
  size_t stride = (size_t)w * 3;
  unsigned char* row = (unsigned char*)malloc(stride);
  if (row) {
    for (int y = 0; y < h / 2; ++y) {
      memcpy(row, px + y * stride, stride);
      memcpy(px + y * stride, px + (h - 1 - y) * stride, stride);
      memcpy(px + (h - 1 - y) * stride, row, stride);
    }
    free(row);
  }
  int len = 0;
  unsigned char* png = stbi_write_png_to_mem(px, (int)stride, w, h, 3, &len);
  free(px);
  FILE* f = png ? fopen(path, "wb") : nullptr;
  bool ok = f && fwrite(png, 1, (size_t)len, f) == (size_t)len;
  if (f && fclose(f) != 0) ok = false;
  STBIW_FREE(png);
  if (ok)
    fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, w, h);
  else
    fprintf(stderr, "[dbg] shot FAILED -> %s\n", path);
  return ok;
}
