// The SYSTEM page (the BIOS a firmware title runs with) and the SOLAR SENSOR page (how a
// handheld's light sensor is fed), the BIOS row and picker, and the two BIOS modals the main
// window draws every frame ("Switch BIOS?" and "BIOS not ready to Play").
#pragma once

struct ZivoModel;
struct ZivoTheme;

void zivo_system_page(ZivoModel* m, const ZivoTheme* theme);
void zivo_solar_page(ZivoModel* m, const ZivoTheme* theme);
void zivo_bios_row(ZivoModel* m, const ZivoTheme* theme);
void zivo_bios_switch_modal(ZivoModel* m, const ZivoTheme* theme);
void zivo_bios_not_ready_modal(ZivoModel* m, const ZivoTheme* theme);
// The BIOS file request (TITLE null: "Select BIOS file"); SETUP draws the built-in browser inside
// the first-run setup.
void zivo_pick_bios_file(ZivoModel* m, const char* title, bool setup);
void zivo_request_fmv_optimize(ZivoModel* m);
