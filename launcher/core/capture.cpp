/*
 * Captures the next key, mouse button or pad input for the binding row the launcher is listening
 * on, storing it either as a raw code in settings or through the binds services. A *_begin call
 * sets which capture is live: keyboard, pad (when capture_armed is set), assist row, hotkey or
 * camera. While any is live, zivo_capture_event consumes every SDL event, and zivo_capture_upkeep
 * polls held pad state between events. Raw pad codes share one int: 0 is unbound, small codes are
 * a button plus one, 100 to 999 an axis direction, and 1000 upward a mask of held buttons.
 * Keyboard codes are scancodes, with 513 to 517 for mouse buttons. For the psx profile, a sequence
 * walks row after row, each finished capture calling zivo_capture_sequence_next.
 */
#include "launcher/core/capture.h"

#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/services/binds.h"
#include "launcher/services/binds_nes.h"
#include "launcher/services/pad_slots.h"
#include "platform/sdl_adapter.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
// Profiles are capped at 24 rows, and 12 are assumed when there is no profile.
int button_cap(const ZivoModel* m) {
  return m->profile ? clampi(m->profile->button_count, 0, 24) : 12;
}
bool profile_is(const ZivoModel* m, const char* id) {
  return m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}
// Raw codes go straight into settings; the psx profile always binds through the binds services.
bool raw(const ZivoModel* m) { return m->gate_raw_codes && !profile_is(m, "psx"); }
int key_slots(const ZivoModel* m) { return m->profile ? m->profile->keys_per_button : 1; }

// Runs after every stored capture: inside a sequence it moves to the next row, otherwise it stops
// listening.
void finish(ZivoModel* m) {
  if (m->capture_sequence)
    zivo_capture_sequence_next(m);
  else
    zivo_capture_stop(m);
}

// The player's pad and whether an event from instance WHICH counts for it.
bool from_player_pad(const ZivoModel* m, int64_t which) {
  int64_t pad = zivo_capture_player_pad(m);
  // A known pad accepts only events from its own instance id.
  if (pad >= 0) return which == pad;
  // No pad known: any pad counts, except where a family binds per device.
  return !profile_is(m, "psx") && !profile_is(m, "n64");
}

bool is_dpad(int b) { return b >= 11 && b <= 14; }

// Stored raw as button + 1, so that code 0 stays "unbound"; the binds services receive the plain
// button index.
void bind_pad_button(ZivoModel* m, int player, int button) {
  if (raw(m))
    zivo_raw_pad_store(m, button + 1);
  else
    zivo_binds_set_pad_input(m, player, m->capture_button, 1, button, 0);
  finish(m);
}

void bind_key(ZivoModel* m, int player, int code) {
  if (m->capture_assist || raw(m)) {
    zivo_raw_key_store(m, code);
    // The assist rows' own [KeyMap] keys are the psx family's, which join with its binding files.
  } else if (key_slots(m) >= 2) {
    zivo_binds_set_key_slot(m, player, m->capture_button, m->capture_slot, code);
  } else {
    zivo_binds_set_key(m, player, m->capture_button, code);
  }
  finish(m);
}

}  // namespace

int zivo_player_button_count(const ZivoModel* m, int p) {
  if (!m->profile) return 12;
  int rows = m->profile->button_count;
  // A profile with controller kinds shows the rows of the kind on the player's port (players 3 to
  // 8 share the second port).
  int port = clampi(p, 0, 1);
  // If no controller kind matches the port's setting, the profile's own button_count is kept. For
  // example, player index 5 reads controller_kind[1].
  for (int k = 0; k < m->profile->controller_kind_count; ++k)
    if (m->profile->controller_kinds[k].id == m->settings.controller_kind[port]) {
      rows = m->profile->controller_kinds[k].button_count;
      break;
    }
  return clampi(rows, 0, 24);
}

void zivo_capture_sequence_begin(ZivoModel* m) {
  // Only the psx profile captures a sequence; other profiles bind one row at a time.
  if (!profile_is(m, "psx")) return;
  m->capture_sequence = 1;
  m->capture_wait_release = 0;
  m->capture_step = 0;
  int p = clampi(m->controller_player, 0, 7);
  // Input source 2 with a device id starts row 0 as a pad capture; otherwise it starts as a key
  // capture, provided the profile has rows.
  if (m->settings.input_source[p] == 2 && m->settings.device_id[p][0])
    zivo_capture_pad_begin(m, 0);
  else if (button_cap(m) > 0)
    zivo_capture_key_begin(m, 0);
}

void zivo_capture_key_slot_begin(ZivoModel* m, int row, int slot) {
  // An out-of-range row leaves the current capture untouched, which zivo_capture_pad_begin relies
  // on so that it arms nothing.
  if (row < 0 || row >= button_cap(m)) return;
  m->capture_assist = 0;
  m->capture_hotkey = 0;
  m->capture_mouse = 1;
  m->capture_camera = 0;
  m->capture_active = 1;
  m->capture_button = row;
  // Any slot other than 1 becomes slot 0.
  m->capture_slot = slot == 1 ? 1 : 0;
  m->capture_armed = 0;
}

void zivo_capture_key_begin(ZivoModel* m, int row) { zivo_capture_key_slot_begin(m, row, 0); }

void zivo_capture_pad_begin(ZivoModel* m, int row) {
  zivo_capture_key_begin(m, row);
  // Setting capture_armed switches zivo_capture_event from keyboard input to pad input for the
  // same row.
  if (m->capture_active) m->capture_armed = 1;
}

void zivo_capture_camera_begin(ZivoModel* m, int row) {
  // Camera rows run from 0 to 11, and starting one ends key, pad and hotkey capture.
  if (row < 0 || row > 11) return;
  m->capture_active = m->capture_armed = m->capture_hotkey = 0;
  m->capture_camera = 1;
  m->capture_camera_row = row;
}
void zivo_capture_camera_end(ZivoModel* m) { m->capture_camera = 0; }

void zivo_capture_hotkey(ZivoModel* m, int row) {
  if (row < 0 || row >= kZivoHotkeyCount) return;
  m->capture_active = m->capture_camera = 0;
  m->capture_hotkey = 1;
  m->capture_hotkey_row = row;
}
void zivo_capture_hotkey_end(ZivoModel* m) { m->capture_hotkey = 0; }

void zivo_capture_assist_key(ZivoModel* m, int row, bool pad) {
  if (row < 0 || row >= m->assist_count) return;
  m->capture_assist = 1;
  m->capture_hotkey = 0;
  m->capture_active = 1;
  // An assist row listens to the keyboard, or to pad input when PAD is set.
  m->capture_armed = pad ? 1 : 0;
  m->capture_button = row;
  m->capture_slot = 0;
}

bool zivo_capture_listening(const ZivoModel* m) { return m->capture_active || m->capture_hotkey || m->capture_camera; }

void zivo_raw_key_store(ZivoModel* m, int code) {
  // Keyboard codes are taken only while unarmed and pad codes only while armed, so a key pressed
  // during pad capture cannot land in pad_codes. Rows beyond the player's current row count are
  // dropped silently.
  if (!m->capture_active || m->capture_armed || m->capture_button < 0) return;
  int row = m->capture_button, p = clampi(m->controller_player, 0, 7);
  if (m->capture_assist) {
    if (row < m->assist_count) m->settings.assist_key_codes[row] = code;
  } else if (row < zivo_player_button_count(m, p)) {
    m->settings.key_codes[p][row] = code;
  }
}

void zivo_raw_pad_store(ZivoModel* m, int code) {
  if (!m->capture_active || !m->capture_armed || m->capture_button < 0) return;
  int row = m->capture_button, p = clampi(m->controller_player, 0, 7);
  if (m->capture_assist) {
    if (row < m->assist_count) m->settings.assist_pad_codes[row] = code;
  } else if (row < zivo_player_button_count(m, p)) {
    m->settings.pad_codes[p][row] = code;
  }
}

int zivo_pad_button_code(const ZivoModel* m, int row, int button) {
  if (button < 0 || button >= 32) return 0;
  // On the assist chord row, even a single button is stored in mask form: button 3 gives 1000 + 8
  // = 1008 instead of 4.
  if (m->assist_chord_row >= 0 && row == m->assist_chord_row) return 1000 + (int)(1u << button);
  return button + 1;
}

int64_t zivo_capture_player_pad(const ZivoModel* m) {
  int p = clampi(m->controller_player, 0, 7);
  // A live instance id wins; otherwise the pad is found by the GUID saved for the player. -1 means
  // no such pad is connected.
  if (m->players[p].pad_instance != 0) return m->players[p].pad_instance;
  if (m->settings.input_source[p] == 2 && m->settings.device_id[p][0]) {
    int count = 0;
    const ZivoPadInfo* pads = zivo_pad_list(&count);
    for (int k = 0; k < count; ++k)
      if (strcmp(pads[k].guid, m->settings.device_id[p]) == 0) return pads[k].instance_id;
  }
  return -1;
}

bool zivo_capture_event(ZivoModel* m, const SDL_Event* e) {
  // While any capture listens, every event is reported as handled, including ignored ones, so none
  // reaches the rest of the launcher.
  if (!zivo_capture_listening(m)) return false;
  int p = clampi(m->controller_player, 0, 7), player = p + 1;
  bool key_down = e->type == SDL_KEYDOWN;
  SDL_Keycode sym = key_down ? e->key.keysym.sym : 0;
  // Escape cancels all three kinds of capture without changing any binding.
  if (key_down && sym == SDLK_ESCAPE) {
    zivo_capture_stop(m);
    zivo_capture_hotkey_end(m);
    zivo_capture_camera_end(m);
    return true;
  }
  // Backspace clears the row being captured instead of binding it. Repeats are ignored, so one
  // press clears one row.
  if (key_down && sym == SDLK_BACKSPACE && !e->key.repeat) {
    if (m->capture_camera) {
      zivo_binds_nes_camera_set(m, m->capture_camera_row, 0);
      zivo_capture_camera_end(m);
    } else if (m->capture_hotkey) {
      zivo_binds_set_hotkey(m, m->capture_hotkey_row, 0, 0);
      zivo_capture_hotkey_end(m);
    } else if (m->capture_armed) {
      if (m->capture_assist || raw(m))
        zivo_raw_pad_store(m, 0);
      else
        zivo_binds_set_pad_input(m, player, m->capture_button, 0, 0, 0);
      finish(m);
    } else {
      bind_key(m, player, 0);
    }
    return true;
  }
  // A camera row takes the scancode of the next key pressed, and every other event is swallowed.
  if (m->capture_camera) {
    if (key_down) {
      zivo_binds_nes_camera_set(m, m->capture_camera_row, e->key.keysym.scancode);
      zivo_capture_camera_end(m);
    }
    return true;
  }
  if (m->capture_hotkey) {
    if (!key_down) return true;
    int sc = e->key.keysym.scancode;
    if (sc >= 224 && sc <= 231) return true;  // a modifier alone: keep listening for the key
    // The hotkey keeps the key code together with the modifiers held at that moment.
    zivo_binds_set_hotkey(m, m->capture_hotkey_row, sym, e->key.keysym.mod);
    zivo_capture_hotkey_end(m);
    return true;
  }
  if (m->capture_armed && m->capture_assist) {
    if (e->type == SDL_CONTROLLERBUTTONDOWN) {
      int b = e->cbutton.button;
      // The mask holds every button already down on that pad plus this one, so pressing one button
      // while holding another forms a chord.
      uint32_t mask = zivo_pad_buttons((uint32_t)e->cbutton.which);
      if (b < 32) mask |= 1u << b;
      int code;
      // More than one bit means a chord: with buttons 0 and 4 down, the code is 1000 + 17 = 1017.
      if ((mask & (mask - 1)) != 0) {
        code = 1000 + (int)mask;
      } else {
        // Select pressed alone is not bound, and listening goes on.
        if (strcmp(zivo_pad_button_name(b), "select") == 0) return true;
        code = zivo_pad_button_code(m, m->capture_button, b);
      }
      zivo_raw_pad_store(m, code);
      zivo_capture_stop(m);
    } else if (e->type == SDL_CONTROLLERAXISMOTION) {
      int v = e->caxis.value;
      // Axis motion inside ±20000 is ignored. Axis 1 at -30000 gives 100 + 2 + 0 = 102, and at
      // +30000 it gives 103.
      if (v > -20000 && v < 20000) return true;
      zivo_raw_pad_store(m, 100 + 2 * e->caxis.axis + (v > 0 ? 1 : 0));
      zivo_capture_stop(m);
    }
    return true;
  }
  if (m->capture_armed) {
    bool pad_event = e->type == SDL_CONTROLLERBUTTONDOWN || e->type == SDL_CONTROLLERBUTTONUP ||
                     e->type == SDL_CONTROLLERAXISMOTION;
    if (!pad_event) return true;
    int64_t which = e->type == SDL_CONTROLLERAXISMOTION ? e->caxis.which : e->cbutton.which;
    if (!from_player_pad(m, which)) return true;
    // While capture_wait_release is set, input is ignored until this pad reports idle; only a
    // later press binds.
    if (m->capture_wait_release) {
      if (zivo_pad_idle((uint32_t)which)) m->capture_wait_release = 0;
      return true;
    }
    bool psx = profile_is(m, "psx");
    int row = m->capture_button;
    // Button-up events get this far but bind nothing.
    if (e->type == SDL_CONTROLLERBUTTONDOWN) {
      int b = e->cbutton.button;
      // On psx, rows 0 to 3 accept only button 11 + row (row 2 takes only button 13), and rows
      // from 4 on refuse buttons 11 to 14.
      if (psx && row <= 3 && b != 11 + row) return true;
      if (psx && row >= 4 && is_dpad(b)) return true;
      bind_pad_button(m, player, b);
    } else if (e->type == SDL_CONTROLLERAXISMOTION) {
      int v = e->caxis.value, axis = e->caxis.axis;
      if (v > -20000 && v < 20000) return true;
      // On psx, axes 0 to 3 bind only on rows 16 to 23; other rows keep waiting for a button.
      if (psx && (row < 16 || row > 23) && axis <= 3) return true;
      // Raw codes use the same 100 + 2 × axis formula; the binds services receive the axis and its
      // direction as +1 or -1.
      if (raw(m))
        zivo_raw_pad_store(m, 100 + 2 * axis + (v > 0 ? 1 : 0));
      else
        zivo_binds_set_pad_input(m, player, row, 2, axis, v > 0 ? 1 : -1);
      finish(m);
    }
    return true;
  }
  // Keyboard capture.
  if (e->type == SDL_MOUSEBUTTONDOWN) {
    int b = e->button.button;
    // Mouse buttons 1 to 5 become codes 513 to 517, but only for two-key profiles with
    // capture_mouse set; other clicks are swallowed.
    if (key_slots(m) >= 2 && m->capture_mouse && b >= 1 && b <= 5) bind_key(m, player, 512 + b);
    return true;
  }
  if (key_down) {
    // Inside a sequence, a repeating held key would fill the following rows, so repeats are
    // skipped.
    if (e->key.repeat && m->capture_sequence) return true;
    // Keys are stored by scancode, not by key code.
    bind_key(m, player, e->key.keysym.scancode);
  }
  return true;
}

void zivo_capture_upkeep(ZivoModel* m) {
  // Only an armed capture is polled.
  if (!m->capture_active || !m->capture_armed) return;
  int p = clampi(m->controller_player, 0, 7);
  // SDL numbers the first pad 0, so the player's pad is looked up by its device id as well.
  int64_t pad = zivo_capture_player_pad(m);
  if (m->capture_wait_release) {
    if (pad >= 0 && zivo_pad_idle((uint32_t)pad)) m->capture_wait_release = 0;
    return;
  }
  int row = m->capture_button;
  // Only psx direction rows 0 to 3 with a known pad take a direction that is already held.
  if (!profile_is(m, "psx") || row < 0 || row > 3 || pad < 0) return;
  // A direction already held when the capture starts is taken without a new press.
  if (zivo_pad_buttons((uint32_t)pad) & (1u << (11 + row))) bind_pad_button(m, p + 1, 11 + row);
}

const char* zivo_pad_button_name(int button) {
  const char* name = SDL_GetGamepadStringForButton(button);
  // SDL's own name, shortened for five buttons; a button SDL cannot name gives "button".
  if (!name) return "button";
  static const struct {
    const char* from;
    const char* to;
  } kShort[] = {{"back", "select"}, {"leftstick", "l3"}, {"rightstick", "r3"}, {"leftshoulder", "l1"},
                {"rightshoulder", "r1"}};
  for (const auto& s : kShort)
    if (strcmp(name, s.from) == 0) return s.to;
  return name;
}

void zivo_pad_binding_label(int code, char* out, size_t capacity) {
  if (!out || !capacity) return;
  char text[96];
  // Decodes the shared code ranges: 5 names button 4, 103 is axis 1 with '+', and 1003 lists
  // buttons 0 and 1 joined by " + ".
  if (code <= 0) {
    snprintf(text, sizeof text, "(unbound)");
  } else if (code < 100) {
    snprintf(text, sizeof text, "%s", zivo_pad_button_name(code - 1));
  } else if (code < 1000) {
    const char* axis = SDL_GetGamepadStringForAxis((code - 100) / 2);
    // Odd codes are the positive direction.
    snprintf(text, sizeof text, "%s%c", axis ? axis : "axis", (code & 1) ? '+' : '-');
  } else {
    uint32_t mask = (uint32_t)(code - 1000);
    text[0] = 0;
    size_t len = 0;
    for (int b = 0; b < 32; ++b) {
      if (!(mask & (1u << b))) continue;
      int n = snprintf(text + len, sizeof text - len, "%s%s", len ? " + " : "", zivo_pad_button_name(b));
      // Names that would not fit in the 96-byte buffer are left off, keeping those already
      // written.
      if (n < 0 || (size_t)n >= sizeof text - len) break;
      len += (size_t)n;
    }
    // A mask of zero (code 1000) reads as unbound.
    if (!text[0]) snprintf(text, sizeof text, "(unbound)");
  }
  snprintf(out, capacity, "%s", text);
}
