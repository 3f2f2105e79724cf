// What the launcher knows of each console family it can serve (pages, buttons, file words and
// patterns) and the colour and metric sets it draws with. This program's descriptor names the
// Super Nintendo; the other families are carried for the other ports.
#pragma once
#include <cstdint>

struct ZivoDescriptor;

struct ZivoButton {
  const char* name;
  int32_t row;
};

struct ZivoControllerKind {
  int32_t id;
  const char* name;
  const char* note;
  int32_t button_count;  // binding rows of this kind
};

struct ZivoPlatformProfile {
  const char* id;
  const char* display_name;
  const char* file_word;
  const ZivoButton* buttons;
  int32_t button_count;
  const char* pad_image;
  const char* pad_image_analog;
  const char* pad_image_digital;
  int32_t max_players;
  int32_t keys_per_button;
  const ZivoControllerKind* controller_kinds;
  int32_t controller_kind_count;
  int32_t all_players_input;
  int32_t save_kind;  // 0 none, 1 battery saves, 2 memory cards
  int32_t card_slots;
  uint32_t (*card_mask_hook)(const char* card_path);
  int32_t pad_count_setting;
  int32_t disc_based;
  uint32_t hotkey_mask;
  const char* const* dashboard_pages;  // null-terminated page ids
  const char* const* settings_pages;
  const char* const* extra_pages;
  const char* const* palette_names;
  int32_t palette_count;
  const char* const* file_patterns;
  int32_t file_pattern_count;
  const char* file_description;
  const char* const* renderer_labels;  // two texts, or null: "Software" and "OpenGL"
  int32_t no_sample_rate;
  const char* brand_image;
  const char* wordmark_image;
};

// Never null: the "snes" profile without a descriptor.
const ZivoPlatformProfile* zivo_profile_for_console(const ZivoDescriptor* descriptor);
// The profile with ID ("snes", "psx", ...), or null.
const ZivoPlatformProfile* zivo_profile_by_id(const char* id);
// 1 PlayStation, 2 Game Boy Advance, 3 Super Nintendo, 0 other.
int zivo_console_kind_of(const char* text);

enum ZivoThemeColour : int {
  kThemeBackground, kThemeBackgroundMid, kThemePanel, kThemePanelRaised, kThemeControl, kThemeControlHover,
  kThemeBorder, kThemeAccent, kThemeAccentDeep, kThemeOnAccent, kThemeHighlight, kThemeText, kThemeTextDim,
  kThemeOk, kThemeWarn, kThemeInfo, kThemeShade, kThemeColourCount
};

struct ZivoTheme {
  float colours[kThemeColourCount][4];  // red, green, blue, alpha 0..1
  float metrics[11];
  int32_t scanlines;
};
static_assert(sizeof(ZivoTheme) == 320, "ZivoTheme is 320 bytes");

ZivoTheme* zivo_default_theme(ZivoTheme* out);
ZivoTheme* zivo_theme_for_console(ZivoTheme* out, const char* family_id);
