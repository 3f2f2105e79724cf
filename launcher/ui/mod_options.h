// The rows that edit a mod option on the Mods screen: boolean, choice, integer (step field,
// slider or a decimal slider over a scaled integer), text and an input binding of up to three
// keys, mouse buttons or wheel directions; each hands its new value text to the provider.
#pragma once
#include "mods/launcher_provider.h"

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>

struct ZivoModel;

void zivo_mod_draw_option(ZivoModel* m, const ProviderFeatureInfo* feature, const ProviderOptionInfo* option);
void zivo_mod_draw_package_option(ZivoModel* m, const ProviderPackageInfo* package, const ProviderOptionInfo* option);
// The option rows drawn between a begin and zivo_mod_option_rows_end are laid out one way for the
// whole panel, from all of its rows: every control starts at the same place, and either every
// label sits beside its control or every label is above it.
void zivo_mod_feature_option_rows_begin(ZivoModel* m, const ProviderFeatureInfo* feature);
void zivo_mod_package_option_rows_begin(ZivoModel* m, const ProviderPackageInfo* package);
void zivo_mod_option_rows_end();
// Draws an option's label and sets the width of the control that follows, which it returns: WANT
// wide (at most the free width), beside the label when the row has room for both, else on a line
// of its own under the wrapped label.
float zivo_mod_option_label(const char* label, float want = 230);
bool zivo_mod_integer_editor(const ProviderOptionInfo* option, char out[128], bool audio);
bool zivo_mod_text_editor(const ProviderOptionInfo* option, char out[128]);
bool zivo_mod_binding_editor(const ProviderOptionInfo* option, char out[128]);
// The UI loop hands every event here first; true when the binding capture took it.
bool zivo_mod_binding_capture_event(const SDL_Event* event);
void zivo_mod_binding_capture_clear();
std::string zivo_mod_binding_label(const std::string& slot);

// The pieces without a window (tests): an integer value text read and clamped, a value put on
// the step grid, the decimals a scale shows, and binding slots joined back into a value.
int64_t zivo_mod_integer_value(const char* text, int64_t min, int64_t max);
int64_t zivo_mod_integer_on_grid(int64_t value, int64_t min, int64_t max, int64_t step);
int zivo_mod_scale_decimals(int64_t scale);
std::string zivo_mod_binding_join(const std::string slots[3]);

// A feature's resource files: the request for one (a folder or a file of its patterns), what the
// answer does (an import job, or the provider's path setter), and the chain that asks for each
// required file still missing after a feature is turned on.
using ZivoResourceDone = std::function<void(const char* path, bool ok)>;
void zivo_mod_request_resource_file(ZivoModel* m, const char* package_id, const char* feature_id,
                                    const ProviderResourceInfo* resource, ZivoResourceDone done);
void zivo_mod_pick_next_resource(ZivoModel* m, const std::string& package_id, const std::string& feature_id,
                                 int first);
bool zivo_mod_resource_is_folder(const ProviderResourceInfo* resource);
