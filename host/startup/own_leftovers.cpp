#include "host/startup/own_leftovers.h"

#include "host/play/saves.h"
#include "host/startup/title_descriptor.h"
#include "platform/fs.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The files of the working folder that the program writes itself, each through a replacing write
// that leaves NAME.tmpXXXXXX behind when a run is killed inside it.
const char* const kHostFiles[] = {"config.ini", "keybinds.ini", "rom.cfg", "launcher-window.ini",
                                  "last_run_report.json"};

// Whether NAME is the temporary a replacing write of STEM makes: STEM.tmp and the six letters and
// digits of its unique name, nothing else.
bool temporary_of(const std::string& name, const std::string& stem) {
  const size_t head = stem.size() + 4;
  if (name.size() != head + 6 || name.compare(0, stem.size(), stem) != 0 || name.compare(stem.size(), 4, ".tmp") != 0)
    return false;
  for (size_t i = head; i < name.size(); ++i)
    if (!isalnum((unsigned char)name[i])) return false;
  return true;
}

}  // namespace

void own_files_remove_leftovers(const TitleDescriptor* title, const char* config_path) {
  if (!saves_folder_held()) return;  // another copy of the game may be writing its files now
  std::vector<std::string> own(std::begin(kHostFiles), std::end(kHostFiles));
  if (config_path && *config_path) {
    const char* slash = strrchr(config_path, '/');
    own.push_back(slash ? slash + 1 : config_path);
  }
  if (title && title->own_files)
    for (const char* const* name = title->own_files; *name; ++name) own.push_back(*name);
  std::vector<PlatformDirEntry> entries;
  if (!platform_list_dir(".", &entries)) return;
  for (const PlatformDirEntry& e : entries) {
    if (e.is_dir || e.is_link) continue;
    for (const std::string& stem : own) {
      if (stem.empty() || !temporary_of(e.name, stem)) continue;
      if (platform_remove(e.name.c_str()))
        fprintf(stderr, "[startup] removed %s, left by a write of %s that was cut short\n", e.name.c_str(),
                stem.c_str());
      break;
    }
  }
}
