// The page registry and the two screens assembled from it every frame: the dashboard (screen 0)
// and the settings screen (screen 1), filtered by the platform profile's page lists and each
// row's visibility test, in one or two columns by the width there is. Beside them the game card.
// Rows whose pages are not part of this launcher yet are absent: a profile naming them simply
// shows less.
#pragma once
#include <cstdint>

struct ZivoModel;
struct ZivoTheme;

struct ZivoPageRow {
  const char* id;
  int32_t screen;  // 0 dashboard, 1 settings, 2 controller configuration
  int32_t column;  // 0 left, 1 right, 2 full width below (the settings screen's right stack)
  bool (*visible)(const ZivoModel* m);
  void (*draw)(ZivoModel* m, const ZivoTheme* theme);
};

// The registry, ended by a row whose id is null.
const ZivoPageRow* zivo_page_registry();
// The row of ID when LIST (null-terminated) names it and its visibility test passes; else null.
const ZivoPageRow* zivo_page_find(const char* const* list, const char* id, const ZivoModel* m);

void zivo_dashboard(ZivoModel* m, const ZivoTheme* theme, int width);
void zivo_settings_screen(ZivoModel* m, const ZivoTheme* theme);
// Whether the settings screen of AVAILABLE width with gap G takes two columns: half its width,
// (AVAILABLE - G) / 2, reaches the width of "Affine background smoothing" + 150 + 3 G.
bool zivo_settings_fits_two_columns(float available, float g);
// The last settings screen's choice.
bool zivo_settings_two_columns();

// The game card: picture, verdict line, details, file rows and the save section.
void zivo_game_page(ZivoModel* m, const ZivoTheme* theme, bool fixed_height);
bool zivo_rom_verified(const ZivoModel* m);
// The Quick Mods card's body: the service's Quick Mods features with their switches.
void zivo_quick_mods_card(ZivoModel* m);
// The game card's MSU-1 patch offer (while `msu1_offer_ready`), WIDTH wide.
void zivo_msu1_offer_block(ZivoModel* m, const ZivoTheme* theme, float width);
// The password and SRAM rows at the foot of the game card.
void zivo_save_page(ZivoModel* m, const ZivoTheme* theme);
// "Import": asks for a battery save to copy over the save file.
void zivo_sram_import_request(ZivoModel* m);
bool zivo_bios_note_needed(const ZivoModel* m);

// The identity page and the Transfer Pak page with its per-player panel.
void zivo_identity_page(ZivoModel* m, const ZivoTheme* theme);
void zivo_tpak_page(ZivoModel* m, const ZivoTheme* theme);
void zivo_tpak_panel(ZivoModel* m, const ZivoTheme* theme, int player);
