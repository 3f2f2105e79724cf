#include "platform/file_dialog.h"

#include "platform/fs.h"
#include "platform/process.h"

#include <cstdio>
#include <cstring>
#include <string>

int platform_open_file_dialog(const char* title, const char* filter_label, const char* const patterns[], char* out,
                              size_t out_size) {
  if (!out || out_size == 0) return 0;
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
  if (status != 0) {
    if (status < 0) fprintf(stderr, "The file chooser (zenity) could not be started; give the game file with --rom <path>.\n");
    return 0;
  }
  size_t n = strlen(path);
  while (n > 0 && (path[n - 1] == '\n' || path[n - 1] == '\r')) path[--n] = 0;
  if (n == 0 || n >= out_size || !platform_file_exists(path)) return 0;
  memcpy(out, path, n + 1);
  return 1;
}
