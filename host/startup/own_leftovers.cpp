#include "host/startup/own_leftovers.h"

#include "host/play/saves.h"
#include "host/startup/title_descriptor.h"
#include "platform/fs.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool ends_with(const std::string& s, const char* tail) {
  size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Whether NAME is a temporary of a write of STEM: STEM.tmp, or STEM.tmp and the six letters and
// digits a unique name takes.
bool temporary_of(const std::string& name, std::string* stem) {
  size_t at = name.rfind(".tmp");
  if (at == std::string::npos || at == 0) return false;
  size_t rest = name.size() - (at + 4);
  if (rest != 0 && rest != 6) return false;
  for (size_t i = at + 4; i < name.size(); ++i)
    if (!isalnum((unsigned char)name[i])) return false;
  *stem = name.substr(0, at);
  return true;
}

}  // namespace

void own_files_remove_leftovers(const TitleDescriptor* title, const char* config_path) {
  if (!saves_folder_held()) return;  // another copy of the game may be writing its files now
  std::string config_name;
  if (config_path && *config_path) {
    const char* slash = strrchr(config_path, '/');
    config_name = slash ? slash + 1 : config_path;
  }
  const std::string image = title && title->rom_file ? title->rom_file : "";
  std::vector<PlatformDirEntry> entries;
  if (!platform_list_dir(".", &entries)) return;
  for (const PlatformDirEntry& e : entries) {
    std::string stem;
    if (e.is_dir || e.is_link || !temporary_of(e.name, &stem)) continue;
    bool own = ends_with(stem, ".ini") || ends_with(stem, ".cfg") || stem == "last_run_report.json" ||
               (!config_name.empty() && stem == config_name) || (!image.empty() && stem == image);
    if (!own) continue;
    if (platform_remove(e.name.c_str()))
      fprintf(stderr, "[startup] removed %s, left by a write of %s that was cut short\n", e.name.c_str(), stem.c_str());
  }
}
