/*
 * Keeps up to eight SDL gamepads open, keyed by joystick instance id, and lists the connected pads
 * with name, GUID text and gyro rate. zivo_pads_refresh opens the slots and, apart from
 * zivo_pads_close, is the only place that closes them: a pad missing from the list it just built
 * loses its slot. zivo_pad_find, zivo_pad_idle and zivo_pad_buttons look pads up in those slots,
 * so they see only pads opened by the latest refresh.
 */
#include "launcher/services/pad_slots.h"

#include "platform/sdl_adapter.h"

#include <cstdio>
#include <cstring>

namespace {

// gyro is 1 while the gyro sensor is enabled on handle; a slot with a null handle is free.
struct Slot {
  uint32_t id;
  SDL_Gamepad* handle;
  int32_t gyro;
};
Slot g_slots[8];
// The list zivo_pad_list_refresh fills and zivo_pad_list returns.
ZivoPadInfo g_list[8];
int g_list_count;

void close_slot(Slot& s) {
  if (!s.handle) return;
  if (s.gyro) SDL_SetGamepadSensorEnabled(s.handle, SDL_SENSOR_GYRO, false);
  SDL_CloseGamepad(s.handle);
  s = Slot{};
}

Slot* slot_of(uint32_t id) {
  for (Slot& s : g_slots)
    if (s.handle && s.id == id) return &s;
  return nullptr;
}

}  // namespace

int zivo_pads_refresh(ZivoPadInfo* list, int capacity, bool gyro) {
  if (!list || capacity < 1) return 0;
  int n = capacity < 8 ? capacity : 8;
  memset(list, 0, sizeof(ZivoPadInfo) * (size_t)n);
  int count = 0, written = 0;
  SDL_JoystickID* ids = SDL_GetGamepads(&count);
  for (int i = 0; i < count && written < n; ++i) {
    ZivoPadInfo& e = list[written++];
    e.instance_id = (uint32_t)ids[i];
    const char* name = SDL_GetGamepadNameForID(ids[i]);
    // "Gamepad" stands in for a missing name, and pad_binds treats it as no name.
    snprintf(e.name, sizeof e.name, "%s", name && *name ? name : "Gamepad");
    SDL_GUIDToString(SDL_GetJoystickGUIDForID(ids[i]), e.guid, (int)sizeof e.guid);
    Slot* s = slot_of(e.instance_id);
    if (!s) {
      for (Slot& free_slot : g_slots)
        if (!free_slot.handle) {
          s = &free_slot;
          break;
        }
      if (!s) continue;  // eight pads open already: listed without a slot this frame
      s->handle = SDL_OpenGamepad(ids[i]);
      if (!s->handle) {
        s = nullptr;  // tried again next frame
        continue;
      }
      s->id = e.instance_id;
      s->gyro = 0;
      char* mapping = SDL_GetGamepadMapping(s->handle);
      fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n", e.instance_id, e.name,
              e.guid[0] ? e.guid : "unknown", mapping ? mapping : "");
      SDL_free(mapping);
    }
    // While enabling fails it is retried on each refresh, and it is turned off again once GYRO is
    // false.
    if (gyro && !s->gyro && SDL_GamepadHasSensor(s->handle, SDL_SENSOR_GYRO) &&
        SDL_SetGamepadSensorEnabled(s->handle, SDL_SENSOR_GYRO, true))
      s->gyro = 1;
    if (!gyro && s->gyro) {
      SDL_SetGamepadSensorEnabled(s->handle, SDL_SENSOR_GYRO, false);
      s->gyro = 0;
    }
    float data[3];
    if (gyro && s->gyro == 1 && SDL_GetGamepadSensorData(s->handle, SDL_SENSOR_GYRO, data, 3)) {
      e.gyro_rate = data[2];
      e.has_gyro = 1;
    }
  }
  SDL_free(ids);
  // Pads no longer connected, and connected pads beyond CAPACITY, lose their slots here, so a
  // refresh with a smaller capacity closes pads.
  for (Slot& s : g_slots) {
    if (!s.handle) continue;
    bool listed = false;
    for (int i = 0; i < written; ++i) listed |= list[i].instance_id == s.id;
    if (!listed) close_slot(s);
  }
  return written;
}

void zivo_pads_close() {
  for (Slot& s : g_slots) close_slot(s);
  g_list_count = 0;
}

void* zivo_pad_find(uint32_t id) {
  Slot* s = slot_of(id);
  return s ? s->handle : nullptr;
}

bool zivo_pad_idle(uint32_t id) {
  Slot* s = slot_of(id);
  // A pad with no open slot counts as idle.
  if (!s) return true;
  // SDL2 reads 21 buttons where SDL3 reads 26; the rest cannot be held.
  for (int b = 0; b < kPlatformGamepadButtons; ++b)
    if (SDL_GetGamepadButton(s->handle, b)) return false;
  for (int a = 0; a < kPlatformGamepadAxes; ++a) {
    int v = SDL_GetGamepadAxis(s->handle, a);
    // Example: an axis at 7999 still counts as idle, while 8000 or -8000 does not.
    if (v >= 8000 || v <= -8000) return false;
  }
  return true;
}

uint32_t zivo_pad_buttons(uint32_t id) {
  Slot* s = slot_of(id);
  if (!s) return 0;
  uint32_t mask = 0;
  for (int b = 0; b < kPlatformGamepadButtons; ++b)
    if (SDL_GetGamepadButton(s->handle, b)) mask |= 1u << b;
  return mask;
}

const ZivoPadInfo* zivo_pad_list(int* count) {
  if (count) *count = g_list_count;
  return g_list;
}

// Shares the slots with every other zivo_pads_refresh caller, so a refresh with a shorter list
// closes pads this list would keep.
void zivo_pad_list_refresh(bool gyro) { g_list_count = zivo_pads_refresh(g_list, 8, gyro); }
