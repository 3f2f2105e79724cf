// The memory cards' windows: the save page's card slots, the Memory Card Manager over the title's
// card service (two card panes side by side), its save-details modal and its confirmations.
#pragma once

struct ZivoModel;
struct ZivoTheme;
struct ZivoTexture;

void zivo_card_slot_draw(ZivoModel* m, const ZivoTheme* theme, int slot);
void zivo_card_manager_draw(ZivoModel* m);
void zivo_card_save_details_draw();
void zivo_card_confirmations_draw();
// The dashboard's "save" page: the manager's button, then the battery-save rows or the card row
// (the slots, and the Quick Mods card for a title that wants it).
void zivo_dashboard_save_page(ZivoModel* m, const ZivoTheme* theme);
// The save page's tall layout: the dashboard sets it around the page when three or more players
// leave the cards the right column's remaining height; the page keeps it only while that height
// is above 180 pixels, and the slot widgets read it. It holds for one frame's drawing.
void zivo_set_save_page_tall(bool tall);
bool zivo_save_page_tall();

// The card row's shape: cards of WIDTH, PER_ROW of them on a row.
struct ZivoCardRow {
  float width;
  int per_row;
};
// COUNT cards (at least 1) in AVAILABLE width with GAP between them: 300 wide, or the whole width
// when a single card fits and the width is below 300; as many per row as fit, at most COUNT.
ZivoCardRow zivo_card_row_layout(int count, float available, float gap);
// The slot picture's height: 108, or in the tall layout from the slot's WIDTH and the HEIGHT below
// it, kept between 92 and 200.
float zivo_card_picture_height(bool tall, float width, float height);
// Routes the manager's dialogs to the desktop chooser or the built-in browser (the UI loop's start).
void zivo_card_install_platform_dialog(ZivoModel* m);
// The card picture the slot widget shows (the UI loop loads it; none: an empty space).
void zivo_card_set_picture(const ZivoTexture* texture);
