// The controller page's blocks for the console families beyond the Super Nintendo: the n64 and psx
// device-profile rows with their rename dialogs, the psx binding tables (keys with two slots and
// duplicate marks, gamepad sources per device), the controller-kind buttons and the 3D camera
// section. The controller page draws them where its layout places them.
#pragma once

struct ZivoModel;
struct ZivoTheme;

// The n64 / psx rows under the input source (nothing for other profiles).
void zivo_family_profile_rows(ZivoModel* m, const ZivoTheme* t, int p);
// The psx binding tables of player P.
void zivo_psx_binding_tables(ZivoModel* m, const ZivoTheme* t, int p);
// Kind buttons over WIDTH: the profile's kinds, else Analog and D-Pad.
void zivo_controller_kind_buttons(ZivoModel* m, const ZivoTheme* t, int p, float width);
void zivo_set_controller_kind(ZivoModel* m, int p, int kind);
// True when an enabled mod feature drives the 3D camera (the section's gate).
bool zivo_camera_section_shown(const ZivoModel* m);
void zivo_camera_section(ZivoModel* m, const ZivoTheme* t);
