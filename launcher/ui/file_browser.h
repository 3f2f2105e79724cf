// The launcher's own file browser: serves a file request when no desktop chooser can. One folder
// at a time; Up, Home, a typed folder, a picked entry and a confirm; the request's callback runs
// exactly once, with the chosen path or null.
#pragma once
#include "launcher/ui/file_requests.h"

#include <string>

struct ZivoModel;
struct ZivoTheme;

// The least room kept between the browser's modal and each edge of the launcher window.
constexpr float kZivoBrowserMargin = 16;

void zivo_browser_open(ZivoModel* m, ZivoFileRequest request);
bool zivo_browser_is_open();
bool zivo_browser_embedded();
// Draws one frame; CLOSE_POPUP when it sits in a modal of its own, which is closed on finishing.
void zivo_browser_draw(ZivoModel* m, const ZivoTheme* theme, bool close_popup);
void zivo_browser_finish(const char* path);
// Closes the browser without calling its callback (the UI loop's start).
void zivo_browser_reset();
// Where the browser opens: the start path, the game file, beside RECOMP_APPIMAGE_PATH, HOME, or
// the working folder, the first that exists.
std::string zivo_browser_start_folder(const ZivoModel* m, const char* start);
bool zivo_browser_matches(const std::string& path);
// Folders first, then by lower-cased name (a prefix first).
bool zivo_browser_entry_less(const std::string& a, bool a_folder, const std::string& b, bool b_folder);
std::string zivo_to_lower(const std::string& text);
// The browser's filter test for an explicit pattern list (used by the one above).
bool zivo_name_matches(const std::vector<std::string>& patterns, const std::string& path);
