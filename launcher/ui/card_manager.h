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
// The dashboard's "save" page: the manager's button, then the battery-save rows or the card slots.
void zivo_dashboard_save_page(ZivoModel* m, const ZivoTheme* theme);
// Routes the manager's dialogs to the desktop chooser or the built-in browser (the UI loop's start).
void zivo_card_install_platform_dialog(ZivoModel* m);
// The card picture the slot widget shows (the UI loop loads it; none: an empty space).
void zivo_card_set_picture(const ZivoTexture* texture);
