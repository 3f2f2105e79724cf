// The port's page in the launcher's Mods screen: a provider table over the mod runtime's that
// shows, ahead of the runtime's packages, the port's own package "vortle" (its game options, rider
// sheets, sample folder and custom courses, all kept in vortle.ini) and one package per folder of
// the mods root, which the page switches on and off with a "disabled" marker.
#pragma once
#include "mods/launcher_provider.h"

// The port's table over RUNTIME (null: the port's entries only). Rebuilt at each call; the table
// lives for the run.
const LauncherProvider* port_launcher_provider(const LauncherProvider* runtime);

// 0 "game", 1 "sprites", 2 "sound", 3 "courses", else -1.
int port_feature_index(const char* feature_id);
// The listed folder K whose package id is "folder." and its name, else -1.
int port_mods_folder_index(const char* package_id);
int port_mods_folder_enabled(int k);
int port_mods_folder_set_enabled(int k, int on);
// Lists the mods root's folders again (at most 64, never "preloaded", in the listing's order).
void port_mods_folder_scan();
int port_mods_folder_count();
