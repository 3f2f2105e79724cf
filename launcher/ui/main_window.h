// The launcher's one full-window ImGui window: themed background, header, the body of the current
// screen, the footer with PLAY and its readiness reasons, and the confirmation modals.
#pragma once
#include <cstddef>

struct ZivoModel;
struct ZivoTheme;
struct ImVec2;

// The theme the accent buttons and the background draw with (set by the UI loop).
void zivo_set_active_theme(const ZivoTheme* theme);
const ZivoTheme* zivo_active_theme();

void zivo_main_window(ZivoModel* m, const ZivoTheme* theme, int width);
void zivo_paint_background(const ImVec2& pos, const ImVec2& size);
void zivo_footer(ZivoModel* m, const ZivoTheme* theme, float height);
bool zivo_accent_button(const char* id, const char* label, const ImVec2& size, bool enabled, bool play_mark);
// Why PLAY is disabled: the first reason that applies (the tooltip's text). Rich reasons (the
// verdict label before the game file's message) are written the same way.
void zivo_play_disabled_reason(const ZivoModel* m, char* out, size_t capacity);

// A test rig can watch where labelled controls were drawn (screen rectangle in logical units).
typedef void (*ZivoItemRecorder)(const char* label, float x0, float y0, float x1, float y1);
void zivo_set_item_recorder(ZivoItemRecorder recorder);
void zivo_record_item(const char* label);
