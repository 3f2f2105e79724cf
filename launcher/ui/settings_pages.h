// The settings pages: DISPLAY (with its shader presets), AUDIO, HOTKEYS, INPUT, the fast-forward and
// assist sections and the assist tools screen, and the labelled-row helpers every settings page
// lays its rows out with (a muted label on the left, a control ending at the row's right edge).
// Every page reads the model each frame and writes the working settings copy at once; nothing
// reaches the host before the launcher closes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ZivoModel;
struct ZivoTheme;

// --- Row helpers ----------------------------------------------------------------------------

struct ZivoChoice {
  int32_t value;
  const char* text;
};

// A cycling row's value: NAME writes the caption of the model's current value, STEP moves it on.
typedef void (*ZivoCycleStep)(ZivoModel* m);
typedef void (*ZivoCycleName)(const ZivoModel* m, char* out, size_t capacity);
typedef void (*ZivoCycleMeasure)(const char* text, float* out);

// The label in the muted colour; X > 0 puts the control X pixels after the label's start, else
// one gap after its end.
void zivo_row_label(const char* label, const ZivoTheme* theme, float x);
// The label with its fixed help text (shown at once on hover); the cursor then stands where a
// control of WIDTH ends at the row's right edge, never closer than the gap to the label.
void zivo_row_label_help(const char* label, const ZivoTheme* theme, float width);
// The fixed help text of a row label, or null.
const char* zivo_row_help_text(const char* label);
// 2 x frame padding + CONTENT (+ frame height), at least 150; cut to what the row leaves beside
// its label (never below 150).
float zivo_control_width(const char* label, const ZivoTheme* theme, float content, bool with_frame);
// A labelled drop-down over (value, text) choices: the chosen value, or CURRENT unchanged.
int zivo_choice_combo(const char* label, const ZivoTheme* theme, const char* id, const ZivoChoice* choices, int count,
                      int current);
// Steps a scratch copy of the model through a cycling row's values (at most 64, until a caption
// repeats), measuring each caption into OUT; the number of distinct captions.
int zivo_widest_cycle_label(const ZivoModel* m, ZivoCycleStep step, ZivoCycleName name, ZivoCycleMeasure measure,
                            float* out);

// The cycling rows of the display and audio pages by their scope name: "window_size",
// "supersampling", "screen_layout", "aspect_ratio", "scaling_filter", "texture_filter",
// "antialiasing", "fmv_filter", "screen_model", "presentation_target", "rewind_depth",
// "rewind_interval", "sample_rate", "language". Null for another name.
struct ZivoCycle {
  const char* id;
  ZivoCycleStep step;
  ZivoCycleName name;
};
const ZivoCycle* zivo_cycle_find(const char* id);

// --- DISPLAY page ---------------------------------------------------------------------------

void zivo_display_page(ZivoModel* m, const ZivoTheme* theme);
// The full layout (any of the display offers that need it), else the compact one.
bool zivo_display_full_layout(const ZivoModel* m);
// The display page is tall (its card grows with its content rather than filling 240 pixels).
bool zivo_display_page_tall(const ZivoModel* m);
bool zivo_audio_page_tall(const ZivoModel* m);
void zivo_fullscreen_row(ZivoModel* m, const ZivoTheme* theme);
void zivo_aspect_row(ZivoModel* m, const ZivoTheme* theme);
void zivo_render_thread_rows(ZivoModel* m, const ZivoTheme* theme);
void zivo_run_ahead_row(ZivoModel* m, const ZivoTheme* theme);
bool zivo_vsync_override_row(ZivoModel* m, const ZivoTheme* theme);
float zivo_vsync_combo_width(const ZivoModel* m, const ZivoTheme* theme);
void zivo_set_renderer(ZivoModel* m, int index);
// The first enabled mod feature that needs VSync off: its name (or id); empty when none.
std::string zivo_mod_vsync_override(const ZivoModel* m);

// --- Shader presets -------------------------------------------------------------------------

struct ZivoShaderPreset {
  std::string name;
  std::string path;  // '/' separators
};
void zivo_shader_preset_rows(ZivoModel* m, const ZivoTheme* theme, float x);
void zivo_scan_shader_presets();
const std::vector<ZivoShaderPreset>& zivo_shader_presets();
// The presets' root, "assets/shaders" beside the program, resolved once per process.
const std::string& zivo_shaders_root();
// Tests point the root elsewhere (empty: back to the program's folder).
void zivo_set_shaders_root_for_test(const char* path);
bool zivo_is_shader_file(const std::string& path);
bool zivo_path_is_hidden(const std::string& relative);
std::string zivo_preset_display_name(const std::string& relative);
bool zivo_preset_is_current(const std::string& entry, const char* stored);
// The text a listed entry is stored as ("assets/shaders/..." on the Super Nintendo).
std::string zivo_shader_store_text(const ZivoModel* m, const std::string& entry);
void zivo_set_shader_preset(ZivoModel* m, const char* path);
void zivo_clear_shader_preset(ZivoModel* m);

// --- AUDIO page -----------------------------------------------------------------------------

void zivo_audio_page(ZivoModel* m, const ZivoTheme* theme);
void zivo_audio_buffer_row(ZivoModel* m, const ZivoTheme* theme);
bool zivo_audio_buffer_slider(const char* id, int* value);
// The slider's step index (0..32) and caption ("%d ms - %s") for a stored value.
int zivo_audio_buffer_step(int value);
std::string zivo_audio_buffer_caption(int value);

// --- HOTKEYS, fast-forward, assist tools and INPUT ------------------------------------------

const char* zivo_hotkey_name(int index);
// Bit n set: hotkey n is shown.
uint32_t zivo_hotkey_visible_mask(const ZivoModel* m);
// Columns of the hotkey table for an available width: width / 280, 1..3.
int zivo_hotkey_columns(float width);
// The first other visible hotkey with the same label (never for an empty or "(unbound)" one); -1.
int zivo_hotkey_duplicate_of(const ZivoModel* m, int index);
void zivo_hotkeys_page(ZivoModel* m, const ZivoTheme* theme);
void zivo_fast_forward_section(ZivoModel* m);
// What the speed field does with a typed speed V: stored as scale x V clamped to the title's range;
// a number that is not finite leaves the stored speed.
void zivo_fast_forward_set_speed(ZivoModel* m, float v);
void zivo_fast_forward_preset(ZivoModel* m, int times);
void zivo_assist_shortcuts_section(ZivoModel* m, const ZivoTheme* theme);
void zivo_assist_controls_table(ZivoModel* m, const ZivoTheme* theme, const char* table_id, int row_limit,
                                bool with_reset);
void zivo_assist_chord_note(ZivoModel* m, const ZivoTheme* theme);
void zivo_assist_tools_screen(ZivoModel* m, const ZivoTheme* theme);
void zivo_reset_assist_keys(ZivoModel* m);
void zivo_input_page(ZivoModel* m, const ZivoTheme* theme);
bool zivo_input_page_visible(const ZivoModel* m);
void zivo_input_toggle_multitap(ZivoModel* m);
void zivo_input_toggle_stylus(ZivoModel* m);

// --- The binding capture's face the shortcut pages use ---------------------------------------
// (The capture itself, its event handling and the [KeyMap] writes belong to the binding capture.)
// The hotkey the capture listens for, or -1.
int zivo_capture_listening_hotkey(const ZivoModel* m);
// Whether the capture listens for assist row ROW's key (CONTROLLER 0) or controller input (1).
bool zivo_capture_listening_assist(const ZivoModel* m, int row, int controller);
bool zivo_capture_assist_active(const ZivoModel* m);
// The text of a stored controller code (a button or chord), as the controller page shows it.
std::string zivo_pad_code_label(int code);
// Writes assist shortcut ROW's keyboard scancode to the binding file.
void zivo_binds_set_assist_key(ZivoModel* m, int row, int scancode);
