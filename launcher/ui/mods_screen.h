// Screen 4, "Mods": what the mod service offers, chosen before PLAY. Features grouped and
// searchable with their details and validation findings, installed packages with versions and
// removal, the install button, the packages that failed to load, and the ROM PATCH section.
#pragma once
#include "mods/launcher_provider.h"

struct ZivoModel;
struct ZivoTheme;

void zivo_mod_draw_screen(ZivoModel* m, const ZivoTheme* theme);
void zivo_mod_draw_validation(ZivoModel* m, const ZivoTheme* theme, const ProviderFeatureInfo* feature);
void zivo_draw_author_line(const char* author, const ProviderCredit* credits, int count, const ZivoTheme* theme);
void zivo_rom_patch_section(ZivoModel* m, const ZivoTheme* theme);
