/*
 * Shows the desktop's choosers and a warning box by running zenity with an argument vector and
 * capturing what it prints. The chosen path arrives on zenity's output with a trailing newline,
 * which is stripped before the path is copied to the caller. platform_open_file_dialog returns 0
 * for every kind of failure. platform_file_dialog instead tells a cancel (zenity status 1) apart
 * from a failure (-1).
 */
#include "platform/file_dialog.h"

#include "platform/fs.h"
#include "platform/process.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int platform_open_file_dialog(const char* title, const char* filter_label, const char* const patterns[], char* out,
                              size_t out_size) {
  if (!out || out_size == 0) return 0;
  // OUT is emptied first, so every early return leaves the caller an empty string.
  out[0] = 0;
  if (!platform_find_program("zenity")) {
    fprintf(stderr,
            "No file chooser is available on this desktop (zenity is not installed); give the game file on the "
            "command line with --rom <path>.\n");
    return 0;
  }
  // zenity's filter is "label | pattern pattern ..."; everything travels as separate arguments.
  std::string title_arg = std::string("--title=") + (title ? title : "");
  std::string filter_arg = std::string("--file-filter=") + (filter_label ? filter_label : "") + " |";
  for (int i = 0; patterns && patterns[i]; ++i) filter_arg += std::string(" ") + patterns[i];
  const char* argv[] = {"zenity", "--file-selection", title_arg.c_str(), filter_arg.c_str(), nullptr};

  char path[4096];
  int status = platform_run_capture(argv, path, sizeof path);
  // Any non-zero status, a cancel included, returns 0; only a negative status, where zenity did
  // not start, gets a message.
  if (status != 0) {
    if (status < 0) fprintf(stderr, "The file chooser (zenity) could not be started; give the game file with --rom <path>.\n");
    return 0;
  }
  size_t n = strlen(path);
  while (n > 0 && (path[n - 1] == '\n' || path[n - 1] == '\r')) path[--n] = 0;
  // The path must fit with its terminator: with out_size 10, at most 9 characters are accepted. It
  // must also name an existing regular file.
  if (n == 0 || n >= out_size || !platform_file_exists(path)) return 0;
  memcpy(out, path, n + 1);
  return 1;
}

bool platform_file_dialog_available() { return platform_find_program("zenity"); }

int platform_file_dialog(PlatformDialogKind kind, const char* title, const char* filter_label,
                         const char* const patterns[], const char* start, char* out, size_t out_size) {
  if (!out || out_size == 0) return -1;
  out[0] = 0;
  if (!platform_file_dialog_available()) return -1;
  std::vector<std::string> args = {"zenity", "--file-selection", std::string("--title=") + (title ? title : "")};
  if (kind == kDialogSaveFile) args.push_back("--save");
  if (kind == kDialogFolder) {
    args.push_back("--directory");
    // An empty START is treated like a null one, and zenity opens at its default place.
    if (start && *start) {
      // zenity opens inside a folder given with its trailing separator.
      std::string s = start;
      if (s.back() != '/') s += '/';
      args.push_back("--filename=" + s);
    }
  }
  // The folder chooser takes no file filter, and an empty pattern list adds none either.
  if (kind != kDialogFolder && patterns && patterns[0]) {
    std::string filter = std::string("--file-filter=") + (filter_label ? filter_label : "") + " |";
    for (int i = 0; patterns[i]; ++i) filter += std::string(" ") + patterns[i];
    args.push_back(filter);
  }
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  char path[4096];
  int status = platform_run_capture(argv.data(), path, sizeof path);
  if (status == 1) return 0;  // the player cancelled
  if (status != 0) return -1;
  size_t n = strlen(path);
  while (n > 0 && (path[n - 1] == '\n' || path[n - 1] == '\r')) path[--n] = 0;
  if (n == 0) return 0;
  // An over-long choice counts as a failure rather than being cut short.
  if (n >= out_size) return -1;
  memcpy(out, path, n + 1);
  return 1;
}

bool platform_warning_dialog(const char* title, const char* text) {
  if (!platform_file_dialog_available()) return false;
  std::string title_arg = std::string("--title=") + (title ? title : "");
  std::string text_arg = std::string("--text=") + (text ? text : "");
  // No markup: the text is shown as it stands, whatever characters a file name brings.
  const char* argv[] = {"zenity", "--warning", "--no-markup", title_arg.c_str(), text_arg.c_str(), nullptr};
  char ignored[64];
  // Any exit status, whichever way the box was closed, counts as shown; only a failure to start
  // returns false.
  return platform_run_capture(argv, ignored, sizeof ignored) >= 0;
}
