// The launcher's own view of the connected gamepads (the game opens its pads only after the
// launcher closes): once a frame the UI loop lists them, opens each into one of eight slots and
// closes the slots of pads that left. The binding pages, the capture and the per-frame pad step
// read the list; the capture asks whether a pad is idle and which buttons it holds.
#pragma once
#include <cstdint>

struct ZivoPadInfo {
  uint32_t instance_id;
  char name[64];      // "Gamepad" when SDL has none
  char guid[40];      // SDL's GUID text
  int32_t has_gyro;   // 1 when a gyro reading was taken this frame
  float gyro_rate;    // the reading's third component, radians per second
};

// Refreshes LIST (at most CAPACITY, 8 used) and the slots; returns the entries written.
int zivo_pads_refresh(ZivoPadInfo* list, int capacity, bool gyro_wanted);
void zivo_pads_close();
// The used slot's gamepad handle of the id (null: none).
void* zivo_pad_find(uint32_t instance_id);
// True when no used slot has the id, or its pad holds no button and every axis lies in -7999..7999.
bool zivo_pad_idle(uint32_t instance_id);
// Bit n for each button n held; 0 when no used slot has the id.
uint32_t zivo_pad_buttons(uint32_t instance_id);

// The list the UI loop keeps (refreshed each frame) for the pages and the capture.
const ZivoPadInfo* zivo_pad_list(int* count);
void zivo_pad_list_refresh(bool gyro_wanted);
