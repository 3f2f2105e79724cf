// File-selection requests: every place of the launcher that asks for a file or a folder builds a
// `ZivoFileRequest` and runs it. The desktop's chooser (zenity, platform/file_dialog.h) serves it
// when there is one; otherwise, or when the chooser fails, the launcher's own browser does
// (file_browser.h). The callback receives the chosen path, or null on cancel, exactly once.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct ZivoModel;

struct ZivoFileRequest {
  int kind = 0;  // 0 open a file, 1 save a file, 2 choose a folder
  std::string title;
  std::vector<std::string> patterns;
  std::string pattern_description;
  std::string start_path;
  bool embed = false;
  std::function<void(const char*)> callback;
};

void zivo_request_open_file(ZivoModel* m, const char* title, std::vector<std::string> patterns,
                            const char* description, std::function<void(const char*)> callback);
void zivo_request_save_file(ZivoModel* m, const char* title, std::vector<std::string> patterns,
                            const char* description, std::function<void(const char*)> callback);
void zivo_request_select_folder(ZivoModel* m, const char* title, std::function<void(const char*)> callback);
void zivo_file_request_run(ZivoModel* m, ZivoFileRequest request);

// The native choosers: 1 chosen (and, for files to open, of an accepted type), 0 cancelled or
// refused, -1 when none could run.
int zivo_pick_native_file(const char* title, const std::vector<std::string>& patterns, const char* description,
                          char* out, size_t size);
int zivo_pick_native_save(const char* title, const std::vector<std::string>& patterns, const char* description,
                          char* out, size_t size);
int zivo_pick_native_folder(const char* title, const char* start, char* out, size_t size);
bool zivo_native_picker_available();
// 0 accepted; 1 refused: a warning is shown and PATH emptied.
int zivo_check_picked_type(const char* title, const std::vector<std::string>& patterns, char* path);
// The last native result, and whether a request fell back to the built-in browser.
const char* zivo_picker_result();
bool zivo_picker_failed();
// Forgets the fallback (the UI loop's start).
void zivo_file_requests_reset();

// The game-file request: its title ("Select game file" when none), patterns and start file (the
// game path when it is a file, else RECOMP_DISC_HINT's file when it is one).
ZivoFileRequest zivo_game_file_request(const ZivoModel* m, const char* title, const std::vector<std::string>& patterns,
                                       const char* description, bool setup);
void zivo_pick_game_file(ZivoModel* m);
void zivo_open_game_file_picker(ZivoModel* m, const char* title, const std::vector<std::string>& patterns,
                                const char* description);
// The title's own patterns when it gives some, else the profile's.
void zivo_game_file_patterns(const ZivoModel* m, std::vector<std::string>* patterns, std::string* description);

// ZIVOKIT_PICKER_SELFTEST set (not "0" or "false"): one open-file chooser and three lines on
// standard output; true when it ran (the launcher then opens no window).
bool zivo_picker_selftest();

std::string zivo_file_url(const char* path);
bool zivo_folder_url(const char* path, std::string* url, std::string* error);
// Paths are UTF-8 bytes here already.
inline std::string zivo_path_to_utf8(const char* path) { return path ? path : ""; }
