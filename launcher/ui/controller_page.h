// The launcher's input pages: the dashboard's controller card (player tabs, the selected player's
// card with its input source and Configure button) and the controller configuration page of one
// player (input source and device profile, deadzone, mouse, motion sensor, the binding table with
// auto-map). Both edit the model's per-player input and call the binding files' operations.
#pragma once
#include <cstddef>

struct ZivoModel;
struct ZivoTheme;
struct ZivoPadInfo;

void zivo_controller_card(ZivoModel* m, const ZivoTheme* theme);
void zivo_controller_config_page(ZivoModel* m, const ZivoTheme* theme);
void zivo_open_controller_config(ZivoModel* m, int player);

// The input-source combo's preview text of player P.
void zivo_input_source_label(const ZivoModel* m, int p, char* out, size_t capacity);
int zivo_visible_player_count(const ZivoModel* m);

// The controller pak: the player's pak kind (0 none, 1 Transfer Pak), its combo, its panel and the
// letter-spaced player heading the panel opens with.
int zivo_pak_kind(const ZivoModel* m, int p);
void zivo_pak_kind_combo(ZivoModel* m, int p, float width);
void zivo_pak_panel(ZivoModel* m, const ZivoTheme* theme, int p, float width);
void zivo_player_heading(int player, const char* text);

// Setters the pages call (each clamps or ignores as its rule says).
void zivo_set_deadzone(ZivoModel* m, int p, int value);
void zivo_set_mouse_sensitivity(ZivoModel* m, float value);
void zivo_set_gyro_sensitivity(ZivoModel* m, float value);
void zivo_set_mouse_button(ZivoModel* m, int button, int row);
void zivo_toggle_mouse_invert_x(ZivoModel* m);
void zivo_toggle_mouse_invert_y(ZivoModel* m);
void zivo_set_player1_keyboard(ZivoModel* m, bool with_mouse);
// The light gun's two flags (zapper offered only): raw-code titles keep them as 1 / -1 in the
// settings, the others in the nes keybinds.ini [zapper].
void zivo_toggle_zapper_mouse(ZivoModel* m);
void zivo_toggle_zapper_crosshair(ZivoModel* m);

// The motion meter's output for a gyro reading (radians per second) at a sensitivity:
// clamp(-reading x 128 x sensitivity, -1536, 1536).
float zivo_gyro_meter_output(float reading, float sensitivity);
// The pad-list entry of player P's pad (the connected one, or the one with its device id), or null.
const ZivoPadInfo* zivo_player_pad_entry(const ZivoModel* m, int p, const ZivoPadInfo* pads, int count);

// The auto-map run: the next row and the player it runs for (-1 idle).
void zivo_auto_map_state(int* next, int* player);
