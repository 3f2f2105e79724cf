// The in-game save-state menu (Select+R): twelve numbered slots and the quick slot, each with the
// picture of the frame it was saved at ("%s.thumb" beside the state file), loaded with A, saved
// with X, left with B; and the short notices (toasts) its actions show. Main thread only.
#pragma once
#include <cstdint>

#include "host/play/overlay_draw.h"

constexpr int kMenuW = 512, kMenuH = 448;
constexpr int kThumbW = 128, kThumbH = 112;
constexpr int kMenuEntries = 13;  // slots 0-11 and the quick slot 12

// Slot thumbnails.
void state_thumbs_load();
void state_thumb_from_picture(const uint32_t* pixels, int width, int height);
bool state_slot_exists(int slot);
// Saves the slot and its thumbnail (from the host's picture hook); 1 or 0.
int savestate_menu_save(int slot);
// The host's copy of the presented frame: into BUFFER of CAPACITY pixels; 1 with the size or 0.
using MenuPictureHook = int (*)(uint32_t* buffer, int capacity, int* width, int* height);
void savestate_menu_set_picture_hook(MenuPictureHook hook);

// The menu.
bool savestate_menu_gesture(uint16_t pad);
// The SaveStateMenu hotkey: opens the menu as the gesture does, when it is closed.
void savestate_menu_request();
void savestate_menu_pad(uint16_t pad, uint64_t now_ms);
void savestate_menu_key(int key, bool repeat);
void savestate_menu_move(int delta);
void savestate_menu_close();
uint16_t savestate_menu_filter_pad(uint16_t pad);
// Adds buttons still held when another overlay closed (the rewind filmstrip) to the same mask.
void savestate_menu_suppress(uint16_t held);
bool savestate_menu_open();
// Once per drawn frame while the menu is closed: the current picture, made into the current
// thumbnail when a save or the menu opening needs it (the pixels must stay as they are until then
// or until the next picture is handed over).
void savestate_menu_thumb(const uint32_t* pixels, int width, int height);
// Whether a current picture has been handed over.
bool savestate_menu_thumb_taken();
bool savestate_menu_picture(const uint32_t** pixels, int* width, int* height);
// The boxes of the texts in the picture last drawn (its pixels), for what is laid over it.
int savestate_menu_text_boxes(const OverlayBox** boxes);
void savestate_menu_action(bool save);
// The selected entry and the status line (tests and the self-tests).
int savestate_menu_selected();
const char* savestate_menu_status();

// Toasts: the text (cut to 63 characters) for MS milliseconds (2,000 when 0 or less).
void overlay_toast(const char* text, int ms);
void overlay_toast_slot_saved(int n);
void overlay_toast_slot_loaded(int n);
void overlay_toast_slot_empty(int n);
// "Slot N save failed: REASON" (or load), cut to the toast's width.
void overlay_toast_slot_failed(int n, bool save, const char* reason);
// The toast still showing at NOW_MS, or "".
const char* overlay_toast_text(uint64_t now_ms);
// The millisecond clock the menu and the toasts read (tests inject one; null: SDL's).
void overlay_set_clock(uint64_t (*now_ms)());
uint64_t overlay_now_ms();
// Tests: the menu closed, nothing held, no toast, thumbnails to reload.
void savestate_menu_reset_for_tests();
