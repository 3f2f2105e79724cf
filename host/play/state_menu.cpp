/*
 * Runs the save-state slot menu and the on-screen toasts. Pad samples go through
 * savestate_menu_gesture and savestate_menu_pad: the edge of Select+R opens the menu, up and down
 * move with auto-repeat, A loads and X saves. Keys only choose slots. The menu picture is redrawn
 * into g_picture only when redraw is set and the picture is asked for. Thumbnails live in .thumb
 * files next to each state. The current one is built lazily from the last frame handed over. After
 * closing, the buttons still down are kept from the game until released.
 */
#include "host/play/state_menu.h"

#include "common/capped_read.h"

#include "host/play/overlay_draw.h"
#include "host/play/saves.h"
#include "host/play/savestate.h"
#include "host/play/status_overlays.h"
#include "platform/fs.h"
#include "platform/sdl_adapter.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr uint16_t kPadB = 0x1, kPadUp = 0x10, kPadDown = 0x20, kPadA = 0x100, kPadX = 0x200;
constexpr uint16_t kGesture = 0x804;  // Select and R
// A held direction moves once at once, again after 350 ms, then every 90 ms.
constexpr uint64_t kFirstRepeatMs = 350, kRepeatMs = 90;
// The largest picture, in pixels, the picture hook may return; savestate_menu_save drops anything
// larger.
constexpr int kHookPixels = 262144;

struct Thumb {
  uint32_t pixels[kThumbW * kThumbH];
  bool valid;
};

// previous is the last pad sample, used to find newly pressed buttons. direction is the direction
// now held (0 none). held masks buttons from the game after the menu closes.
struct Menu {
  bool open;
  int selected;
  char status[48];
  bool redraw;
  uint16_t previous;
  int direction;
  uint64_t next_repeat;
  uint16_t held;
};
Menu g_menu;
Thumb g_thumbs[kMenuEntries + 1];  // the slots, then the current thumbnail
bool g_thumbs_loaded = false;
uint32_t g_picture[kMenuW * kMenuH];
OverlayBox g_text_boxes[32];  // where the picture's texts are, for what is drawn over it
int g_text_count = 0;
MenuPictureHook g_picture_hook = nullptr;
uint32_t g_hook_pixels[kHookPixels];

struct Toast {
  char text[64];
  bool active;
  uint64_t expiry;
} g_toast;
// Replaced through overlay_set_clock so toasts can expire on a clock the caller drives.
uint64_t (*g_clock)() = nullptr;

uint64_t now_ms() { return g_clock ? g_clock() : SDL_GetTicks64(); }

// The picture handed over last while the menu was closed, made into the current thumbnail only
// when something looks at it (a save with no shown picture, the menu opening).
const uint32_t* g_current_source = nullptr;
int g_current_w = 0, g_current_h = 0;

// Builds the pending picture into the thumbnail exactly once, clearing the pointer first. The
// pointer given to savestate_menu_thumb must therefore still hold that picture until this runs.
Thumb& current() {
  if (const uint32_t* source = g_current_source) {
    g_current_source = nullptr;
    state_thumb_from_picture(source, g_current_w, g_current_h);
  }
  return g_thumbs[kMenuEntries];
}

void thumb_path(int slot, char* out, size_t size) {
  char path[480];
  savestate_path(slot, path, sizeof path);
  snprintf(out, size, "%s.thumb", path);
}

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// Formats without a number simply ignore N.
void set_status(const char* fmt, int n) {
  snprintf(g_menu.status, sizeof g_menu.status, fmt, n);
  g_menu.redraw = true;
}

// Draws a text of the menu picture and notes its box.
void menu_text(int x, int y, const char* text, uint32_t colour, int scale) {
  overlay_text(g_picture, kMenuW, kMenuH, x, y, text, colour, scale);
  if (g_text_count < (int)(sizeof g_text_boxes / sizeof g_text_boxes[0]))
    g_text_boxes[g_text_count++] = {x, y, 8 * scale * (int)strlen(text), 8 * scale};
}

void draw() {
  uint32_t* p = g_picture;
  const int W = kMenuW, H = kMenuH;
  g_text_count = 0;
  overlay_fill_rect(p, W, H, 0, 0, W, H, 0xFF0F1118);
  overlay_fill_rect(p, W, H, 0, 0, 512, 40, 0xFF171B25);
  menu_text(20, 12, "SAVE STATES", 0xFFFFD24D, 2);
  menu_text(384, 16, "SELECT+R MENU", 0xFFB8BDC8, 1);
  if (!g_thumbs_loaded) state_thumbs_load();
  int s = g_menu.selected;
  // Three rows show, starting one above the selection and clamped to 0..10. Selection 0 shows
  // 01-03, selection 5 shows 05-07 and selection 12 shows 11-13.
  int b = s - 1 > 0 ? s - 1 : 0;
  if (b > 10) b = 10;
  char text[64];
  snprintf(text, sizeof text, "%02d-%02d / %02d", b + 1, b + 3, 13);
  menu_text(20, 42, text, 0xFF7F8796, 1);
  for (int j = b; j <= b + 2; ++j) {
    int y0 = 52 + 112 * (j - b);
    bool chosen = j == s;
    overlay_fill_rect(p, W, H, 20, y0, 472, 106, chosen ? 0xFF2B2830 : 0xFF191D27);
    overlay_frame_rect(p, W, H, 20, y0, 472, 106, chosen ? 0xFFFFD24D : 0xFF303746);
    if (j == kQuickSlot)
      snprintf(text, sizeof text, "QUICK");
    else
      snprintf(text, sizeof text, "SLOT %02d", j + 1);
    menu_text(32, y0 + 14, text, chosen ? 0xFFFFD24D : 0xFFE2E5EB, 1);
    bool present = state_slot_exists(j);
    if (g_thumbs[j].valid) {
      // Nearest-pixel scaling of the thumbnail into the 116 by 100 box, made opaque.
      for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 116; ++x)
          p[(y0 + 3 + y) * W + 108 + x] = g_thumbs[j].pixels[(y * kThumbH / 100) * kThumbW + x * kThumbW / 116] | 0xFF000000u;
    } else {
      overlay_fill_rect(p, W, H, 108, y0 + 3, 116, 100, 0xFF242A35);
      menu_text(142, y0 + 46, present ? "SAVED" : "NEW", present ? 0xFF9AA3B2 : 0xFF707887, 1);
    }
    overlay_frame_rect(p, W, H, 108, y0 + 3, 116, 100, 0xFF3A4352);
    char path[512];
    savestate_path(j, path, sizeof path);
    struct stat st;
    // The date shown is the state file's modification time. A slot missing or failing stat reads
    // NEW SLOT.
    if (present && stat(path, &st) == 0) {
      struct tm when;
      time_t t = st.st_mtime;
      localtime_r(&t, &when);
      strftime(text, sizeof text, "%Y-%m-%d %H:%M", &when);
    } else {
      snprintf(text, sizeof text, "NEW SLOT");
    }
    menu_text(242, y0 + 42, text, chosen ? 0xFFFFFFFF : 0xFFB2B8C2, 1);
    if (chosen) menu_text(420, y0 + 84, "SELECT", 0xFFFFD24D, 1);
  }
  overlay_fill_rect(p, W, H, 0, 388, 512, 60, 0xFF171B25);
  overlay_badge(p, W, H, 20, 398, 'A', 0xFF6BE06B);
  menu_text(44, 402, "LOAD", 0xFFE2E5EB, 1);
  overlay_badge(p, W, H, 116, 398, 'X', 0xFF5FA8FF);
  menu_text(140, 402, "SAVE", 0xFFE2E5EB, 1);
  overlay_badge(p, W, H, 212, 398, 'B', 0xFFFF6B6B);
  menu_text(236, 402, "BACK", 0xFFE2E5EB, 1);
  menu_text(316, 402, "UP DOWN SLOT", 0xFF7F8796, 1);
  menu_text(20, 422, "KEYS: ARROWS SLOT  X LOAD  S SAVE  ESC BACK  Q QUICK", 0xFFB8BDC8, 1);
  if (g_menu.status[0]) menu_text(20, 436, g_menu.status, 0xFFFFD24D, 1);
  g_menu.redraw = false;
}

}  // namespace

// Only the slot thumbnails are reloaded; the current one at index kMenuEntries is left as it is. A
// file whose size, tag STHB or stored width and height do not match leaves its slot invalid, and
// the menu then shows SAVED or NEW instead.
void state_thumbs_load() {
  for (int slot = 0; slot < kMenuEntries; ++slot) {
    g_thumbs[slot].valid = false;
    char path[512];
    thumb_path(slot, path, sizeof path);
    FILE* f = fopen_capped(path, 12 + 4 * kThumbW * kThumbH);
    if (!f) continue;
    uint8_t head[12];
    bool ok = fread(head, 1, 12, f) == 12 && memcmp(head, "STHB", 4) == 0 && get32(head + 4) == kThumbW &&
              get32(head + 8) == kThumbH;
    uint8_t bytes[4 * kThumbW * kThumbH];
    ok = ok && fread(bytes, 1, sizeof bytes, f) == sizeof bytes;
    fclose(f);
    if (!ok) continue;
    for (int i = 0; i < kThumbW * kThumbH; ++i) g_thumbs[slot].pixels[i] = get32(bytes + 4 * i);
    g_thumbs[slot].valid = true;
  }
  g_thumbs_loaded = true;
}

// Picks source pixels by nearest neighbour. With a 256-wide source and a 64-wide thumbnail, column
// 3 reads source x 12. Clearing the pending source keeps a later current() from replacing this
// picture with an older one.
void state_thumb_from_picture(const uint32_t* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return;
  g_current_source = nullptr;
  Thumb& t = g_thumbs[kMenuEntries];
  int column[kThumbW];
  for (int x = 0; x < kThumbW; ++x) column[x] = width * x / kThumbW;
  for (int y = 0; y < kThumbH; ++y) {
    const uint32_t* row = pixels + (long)(height * y / kThumbH) * width;
    uint32_t* out = t.pixels + y * kThumbW;
    for (int x = 0; x < kThumbW; ++x) out[x] = row[column[x]] | 0xFF000000u;
  }
  t.valid = true;
}

// A directory or an empty file counts as no state.
bool state_slot_exists(int slot) {
  char path[512];
  savestate_path(slot, path, sizeof path);
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

void savestate_menu_set_picture_hook(MenuPictureHook hook) { g_picture_hook = hook; }

// The thumbnail is written only after the state itself was written. A picture from the hook wins
// over the frame kept when the menu opened. Slots outside 0..kMenuEntries-1 get the state but no
// thumbnail. Returns 1 on success, 0 when the state write failed.
int savestate_menu_save(int slot) {
  save_dirs_create();
  char path[512];
  savestate_path(slot, path, sizeof path);
  if (!savestate_write_file(path)) return 0;
  int w = 0, h = 0;
  if (g_picture_hook && g_picture_hook(g_hook_pixels, kHookPixels, &w, &h) && w > 0 && h > 0 &&
      (long)w * h <= kHookPixels)
    state_thumb_from_picture(g_hook_pixels, w, h);
  if (slot >= 0 && slot < kMenuEntries && current().valid) {
    char tpath[512];
    thumb_path(slot, tpath, sizeof tpath);
    static uint8_t bytes[12 + 4 * kThumbW * kThumbH];
    memcpy(bytes, "STHB", 4);
    put32(bytes + 4, kThumbW);
    put32(bytes + 8, kThumbH);
    for (int i = 0; i < kThumbW * kThumbH; ++i) put32(bytes + 12 + 4 * i, current().pixels[i]);
    platform_write_file_atomic(tpath, bytes, sizeof bytes);  // a picture that is not written costs nothing else
  }
  state_thumbs_load();
  g_menu.redraw = true;
  return 1;
}

// Clearing g_thumbs_loaded makes the next draw reread every slot's thumbnail from disk.
void savestate_menu_request() {
  if (g_menu.open) return;
  current();  // the picture at the moment the menu opens: the frames under it change nothing
  g_menu.open = true;
  g_menu.status[0] = 0;
  g_thumbs_loaded = false;
  g_menu.direction = 0;
  g_menu.redraw = true;
}

// Opens only on the sample where Select and R become held together, so keeping them held never
// reopens the menu. previous is updated even while the menu is open.
bool savestate_menu_gesture(uint16_t pad) {
  uint16_t before = g_menu.previous;
  g_menu.previous = pad;
  if (g_menu.open) return false;
  if ((pad & kGesture) != kGesture || (before & kGesture) == kGesture) return false;
  savestate_menu_request();
  return true;
}

void savestate_menu_move(int delta) {
  // Wraps both ways. With 13 entries, 0 and -1 give (-1 % 13 + 13) % 13 = 12.
  g_menu.selected = ((g_menu.selected + delta) % kMenuEntries + kMenuEntries) % kMenuEntries;
  g_menu.status[0] = 0;
  g_menu.redraw = true;
}

// Priority is close (gesture again or B), then load (A), then save (X), then movement. When both
// directions are held, down wins.
void savestate_menu_pad(uint16_t pad, uint64_t now) {
  uint16_t before = g_menu.previous;
  g_menu.previous = pad;
  if (!g_menu.open) return;
  uint16_t pressed = pad & ~before;
  bool gesture_again = (pad & kGesture) == kGesture && (before & kGesture) != kGesture;
  if (gesture_again || (pressed & kPadB)) {
    savestate_menu_close();
    return;
  }
  if (pressed & kPadA) {
    savestate_menu_action(false);
    return;
  }
  if (pressed & kPadX) {
    savestate_menu_action(true);
    return;
  }
  int direction = (pad & kPadDown) ? 1 : ((pad & kPadUp) ? -1 : 0);
  if (direction == 0) {
    g_menu.direction = 0;
  } else if (direction != g_menu.direction) {
    g_menu.direction = direction;
    savestate_menu_move(direction);
    g_menu.next_repeat = now + kFirstRepeatMs;
  } else if (now >= g_menu.next_repeat) {
    savestate_menu_move(direction);
    g_menu.next_repeat = now + kRepeatMs;
  }
}

// Backspace (8) and Escape (27) close the menu. Digits 1-9 pick slots 0-8, 0 picks 9, - picks 10,
// = picks 11 and q picks the quick slot. A key only selects a slot; key repeats are ignored.
void savestate_menu_key(int key, bool repeat) {
  if (!g_menu.open || repeat) return;
  int slot = -1;
  if (key == 8 || key == 27) {
    savestate_menu_close();
    return;
  }
  if (key >= '1' && key <= '9') slot = key - '1';
  else if (key == '0') slot = 9;
  else if (key == '-') slot = 10;
  else if (key == '=') slot = 11;
  else if (key == 'q') slot = kQuickSlot;
  if (slot < 0) return;
  g_menu.selected = slot;
  g_menu.status[0] = 0;
  g_menu.redraw = true;
}

// Buttons held at closing, such as the B that closed it, go into held so the game does not see
// that press.
void savestate_menu_close() {
  g_menu.status[0] = 0;
  g_menu.open = false;
  g_menu.direction = 0;
  g_menu.held = g_menu.previous;
  g_menu.redraw = true;
}

// If B is in held and the sample still has B, it is removed. Once a sample without B comes, B
// leaves the mask and its next press reaches the game.
uint16_t savestate_menu_filter_pad(uint16_t pad) {
  g_menu.held &= pad;  // a released button leaves the mask
  return pad & ~g_menu.held;
}

void savestate_menu_suppress(uint16_t held) { g_menu.held |= held; }

bool savestate_menu_open() { return g_menu.open; }

bool savestate_menu_thumb_taken() { return g_current_source || g_thumbs[kMenuEntries].valid; }

// Ignored while the menu is open, so the picture frozen at opening stays the thumbnail.
void savestate_menu_thumb(const uint32_t* pixels, int width, int height) {
  if (g_menu.open || !pixels || width <= 0 || height <= 0) return;
  g_current_source = pixels;
  g_current_w = width;
  g_current_h = height;
}

int savestate_menu_text_boxes(const OverlayBox** boxes) {
  *boxes = g_text_boxes;
  return g_text_count;
}

bool savestate_menu_picture(const uint32_t** pixels, int* width, int* height) {
  if (!g_menu.open) return false;
  if (g_menu.redraw) draw();
  *pixels = g_picture;
  *width = kMenuW;
  *height = kMenuH;
  return true;
}

// A failed save keeps the menu open with a status and hands the slot to savestate_slot_failed. A
// load checks the file exists first, and only a successful load closes the menu.
void savestate_menu_action(bool save) {
  int s = g_menu.selected;
  bool quick = s == kQuickSlot;
  if (save) {
    if (savestate_menu_save(s)) {
      if (quick) {
        set_status("QUICK STATE SAVED", 0);
        overlay_toast("Quick state saved", 2000);
      } else {
        set_status("SAVED SLOT %02d", s + 1);
        overlay_toast_slot_saved(s);
      }
    } else {
      quick ? set_status("QUICK SAVE FAILED", 0) : set_status("SAVE FAILED: SLOT %02d", s + 1);
      char path[512];
      savestate_path(s, path, sizeof path);
      savestate_slot_failed(true, s, path);
    }
    return;
  }
  if (!state_slot_exists(s)) {
    if (quick) {
      set_status("QUICK SLOT IS EMPTY", 0);
      overlay_toast("Quick slot is empty", 2000);
    } else {
      set_status("SLOT %02d IS EMPTY", s + 1);
      overlay_toast_slot_empty(s);
    }
    return;
  }
  char path[512];
  savestate_path(s, path, sizeof path);
  if (savestate_load_file(path)) {
    quick ? overlay_toast("Quick state loaded", 2000) : overlay_toast_slot_loaded(s);
    savestate_menu_close();
  } else {
    quick ? set_status("QUICK LOAD FAILED", 0) : set_status("LOAD FAILED: SLOT %02d", s + 1);
    savestate_slot_failed(false, s, path);
  }
}

int savestate_menu_selected() { return g_menu.selected; }
const char* savestate_menu_status() { return g_menu.status; }

// Empty text is ignored. A duration of zero or less means 2000 ms, and text is cut to 63
// characters.
void overlay_toast(const char* text, int ms) {
  if (!text || !*text) return;
  snprintf(g_toast.text, sizeof g_toast.text, "%s", text);
  g_toast.active = true;
  g_toast.expiry = now_ms() + (uint64_t)(ms > 0 ? ms : 2000);
  overlay_gone_ack();
  overlay_status_redraw();
}

void overlay_toast_slot_saved(int n) {
  char t[32];
  snprintf(t, sizeof t, "Slot %d saved", n);
  overlay_toast(t, 2000);
}
void overlay_toast_slot_loaded(int n) {
  char t[32];
  snprintf(t, sizeof t, "Slot %d loaded", n);
  overlay_toast(t, 2000);
}
void overlay_toast_slot_failed(int n, bool save, const char* reason) {
  char t[sizeof g_toast.text];
  snprintf(t, sizeof t, "Slot %d %s failed: %s", n, save ? "save" : "load", reason && *reason ? reason : "unknown");
  overlay_toast(t, 4000);
}
void overlay_toast_slot_empty(int n) {
  char t[32];
  snprintf(t, sizeof t, "Slot %d empty", n);
  overlay_toast(t, 2000);
}

// Expiry is checked only when the text is asked for. The first call past the expiry clears the
// toast and signals once.
const char* overlay_toast_text(uint64_t now) {
  if (g_toast.active && now >= g_toast.expiry) {
    g_toast.active = false;
    overlay_gone_set();
    overlay_status_redraw();
  }
  return g_toast.active ? g_toast.text : "";
}

void overlay_set_clock(uint64_t (*fn)()) { g_clock = fn; }
uint64_t overlay_now_ms() { return now_ms(); }

void savestate_menu_reset_for_tests() {
  g_menu = Menu{};
  g_text_count = 0;
  g_toast = Toast{};
  g_thumbs_loaded = false;
  g_current_source = nullptr;
  for (Thumb& t : g_thumbs) t.valid = false;
}
