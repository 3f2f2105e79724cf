#include "launcher/rig/rig_client.h"

#include "host/desktop/desk_run.h"
#include "support/test_paths.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

std::string RigOutcome::click(const std::string& label, float scale) const {
  auto it = items.find(label);
  if (it == items.end()) return "click:-1,-1";
  const RigRect& r = it->second;
  char text[64];
  snprintf(text, sizeof text, "click:%d,%d", (int)((r.x0 + r.x1) / 2 * scale), (int)((r.y0 + r.y1) / 2 * scale));
  return text;
}

std::string RigOutcome::tooltip() const {
  for (const auto& [label, r] : items)
    if (label.rfind("tooltip:", 0) == 0) return label.substr(8);
  return "";
}

// The launcher frees and allocates on every frame it draws: with the address checker's default
// 256 MB quarantine of freed memory each run touches fresh pages for a quarter of its time. A
// 16 MB quarantine still holds the last frames' blocks, so a use after free is still caught.
std::vector<std::string> rig_env(const XvfbServer& x, const std::string& script) {
  return {"DISPLAY=" + x.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
          "ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=16", "ORP_SCRIPT=" + script};
}

// The launcher remembers paths and its window beside the program (rom.cfg, disc.cfg, bios.cfg,
// launcher-window.ini). Each run starts the rig from a link in DIR's own program folder, so that
// tests running side by side never meet what another left beside the shared programs.
std::string rig_program_folder(const std::string& dir) { return dir + "/rig-program"; }

RigOutcome rig_run(const std::string& scenario, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const std::string& dir) {
  return rig_run_program(private_program(rig_program_folder(dir), "launcher_rig"), scenario, args, env, dir);
}

RigOutcome rig_run_program(const std::string& program, const std::string& scenario,
                           const std::vector<std::string>& args, const std::vector<std::string>& env,
                           const std::string& dir) {
  std::vector<std::string> all{scenario};
  all.insert(all.end(), args.begin(), args.end());
  DeskRun run = desk_run_program(program, all, env, dir);
  RigOutcome o;
  o.exit_code = run.exit_code;
  o.output = run.output;
  // Item labels may hold line breaks (a tooltip's text): an item runs until its " @ " rectangle.
  size_t at = 0;
  const std::string& s = run.output;
  while ((at = s.find("[rig] ", at)) != std::string::npos) {
    at += 6;
    size_t eol = s.find('\n', at);
    std::string line = s.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
    if (line.rfind("result=", 0) == 0) {
      o.result = atoi(line.c_str() + 7);
    } else if (line.rfind("path=", 0) == 0) {
      o.path = line.substr(5);
    } else if (line.rfind("changed ", 0) == 0) {
      size_t colon = line.find(": ");
      if (colon != std::string::npos) o.changed[line.substr(8, colon - 8)] = line.substr(colon + 2);
    } else if (line.rfind("item ", 0) == 0) {
      size_t mark = s.find(" @ ", at);
      if (mark == std::string::npos) break;
      std::string label = s.substr(at + 5, mark - at - 5);
      RigRect r;
      if (sscanf(s.c_str() + mark + 3, "%f,%f,%f,%f", &r.x0, &r.y0, &r.x1, &r.y1) == 4) o.items[label] = r;
      at = mark;
    }
  }
  return o;
}
