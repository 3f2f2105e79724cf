// Two small services of the netplay screens: host:port texts read and rewritten and a free local
// UDP port found by test-binding (nothing is ever sent), and the player's moderation list of
// ignored and blocked accounts, kept in "moderation.ini" beside the program.
#pragma once
#include <cstddef>

constexpr int kNetplayDefaultPort = 7777;

int zivo_netplay_parse_port(const char* text);
int zivo_netplay_set_port(char* text, size_t size, int port);
bool zivo_netplay_port_free(int port);
int zivo_netplay_find_free_port(int start, int count);
int zivo_netplay_default_bind_address(char* buffer, size_t size);

void zivo_moderation_load(const char* folder);
int zivo_moderation_save();
void zivo_moderation_set(const char* id, const char* name, int kind);
int zivo_moderation_kind(const char* id);
bool zivo_moderation_is_ignored(const char* id);
bool zivo_moderation_is_blocked(const char* id);
int zivo_moderation_count();
int zivo_moderation_get(int index, char* id, size_t id_size, char* name, size_t name_size, int* kind);
int zivo_moderation_blocked_list(char* buffer, size_t size);
void zivo_moderation_trim(char* text);
