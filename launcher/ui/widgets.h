// Small drawing and text helpers every launcher page uses, and the widget style the launcher
// derives from its theme. They draw into the current ImGui window with the active theme's colours
// (main_window.h) and keep no state between calls.
#pragma once
#include <imgui.h>

#include <cstddef>
#include <string>

struct ZivoTheme;

// A picture the UI loop loaded (GL texture name 0: none).
struct ZivoTexture {
  unsigned int id;
  int width, height;
};

// A highlight bar and the letter-spaced upper-case words beside it.
void zivo_section_header(const char* text);
// The text when it fits WIDTH pixels, else shortened at a character boundary and ended with "...".
std::string zivo_fit_text(std::string text, float width);
// A fixed-width control's width: LEAST, or wider where the loaded font needs more room for LABEL
// (the part before "##") and the frame padding.
// Inside a modal with one button: Enter (either) or Escape was pressed while the modal has the
// keyboard and no text field takes it. The modal then does what its button does.
bool zivo_modal_key_dismissed();
// Inside a modal with a default button and a way out: Enter (either) takes the default button
// unless a text field has the keyboard (its own Enter is the field's), Escape cancels. None unless
// the modal, or a window inside it, has the keyboard.
enum ZivoModalKey { kZivoModalKeyNone, kZivoModalKeyAccept, kZivoModalKeyCancel };
ZivoModalKey zivo_modal_key();
float zivo_button_width(const char* label, float least);
// The text when it fits, else "…" and the longest tail that fits, starting on a character.
void zivo_ellipsize_front(const char* text, float width, char* out, size_t size);
// WIDTH grows to the translated text's width.
void zivo_widen_to_text(const char* text, float* width);
// The check mark (ok) or cross beside a verdict: a square of the font size at the cursor.
void zivo_draw_verdict_mark(bool ok, const ZivoTheme* theme);
// One row of a three-column table: dim label, value, and the verdict mark of KIND when wanted.
void zivo_info_row(const char* label, const char* value, const ZivoTheme* theme, bool mark, bool kind);
// The texture scaled into W x H keeping its shape, or an empty item of that size.
void zivo_image_fit(const ZivoTexture* texture, float w, float h);
// A framed picture of height H (narrowed to W), or the cartridge placeholder, centred in W.
void zivo_draw_cover(const ZivoTexture* texture, float h, float w);
// Filled layers around a box, the outermost the faintest.
void zivo_draw_glow(ImDrawList* list, ImVec2 min, ImVec2 max, float rounding, ImU32 colour, float strength, int layers);
ImU32 zivo_color_with_alpha(const ImVec4& colour, float factor);
// A link: its label in the link colour, the address as tooltip, opened on a click through the
// desktop's URL opener. Only http:// and https:// addresses open; any other is plain muted text.
void zivo_link(const char* label, const char* url, const ZivoTheme* theme);
// The theme's colour of a role as ImGui's vector.
ImVec4 zivo_theme_colour(const ZivoTheme* theme, int role);
// ImGui's dark style with the theme's sizes and colours; replaces the current style.
void zivo_widget_style(const ZivoTheme* theme);
