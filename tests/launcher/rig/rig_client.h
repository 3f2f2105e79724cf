// Running the launcher test rig from a UI test: its result lines parsed, and the rectangles its
// item recorder saw, turned into click points in window coordinates.
#pragma once
#include "support/xvfb_server.h"

#include <map>
#include <string>
#include <vector>

struct RigRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct RigOutcome {
  int exit_code = -1;
  std::string output;             // everything the rig printed
  int result = -1;                // the run window's result
  std::string path;               // the returned game path
  std::map<std::string, std::string> changed;  // settings word -> "A -> B"
  std::map<std::string, RigRect> items;        // label -> last rectangle (logical units)
  bool has(const std::string& label) const { return items.count(label) != 0; }
  // "click:X,Y" at the middle of a recorded control, for a window whose logical units are SCALE
  // window pixels (the forced UI scale on an X server whose windows are drawable-sized).
  std::string click(const std::string& label, float scale = 1.0f) const;
  // The text of the first recorded tooltip ("" when none was drawn).
  std::string tooltip() const;
};

// The environment a UI run needs on the given X server, with the debug script.
std::vector<std::string> rig_env(const XvfbServer& x, const std::string& script);
// The folder rig_run starts the rig from for DIR: what the launcher keeps beside the program
// (rom.cfg, moderation.ini, launcher-window.ini) lands there.
std::string rig_program_folder(const std::string& dir);
// Runs `launcher_rig SCENARIO ARGS...` in DIR, from rig_program_folder(DIR).
RigOutcome rig_run(const std::string& scenario, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const std::string& dir);
// The same with a copy of the rig at PROGRAM (whose folder holds the assets it is to find).
RigOutcome rig_run_program(const std::string& program, const std::string& scenario,
                           const std::vector<std::string>& args, const std::vector<std::string>& env,
                           const std::string& dir);
