// Stand-in for the coverage capture's setting; the real capture replaces this file. The launch
// options outrank the coverage mod feature, which outranks the default (off); the feature switched
// off is no source of its own, so the capture then reads as off by default.
#include "mods/coverage_stand_in.h"

#include <stdexcept>
#include <string>

namespace {

struct CoverageSetting {
  int exposed = 0;
  int launch = -1;   // -1 not given
  int mod = 0;  // the coverage mod feature's last state
  bool resolved = false;
  bool enabled = false;
  const char* source = "default";
  std::string failure;  // thrown by coverage_set_mod_feature when not empty
};

CoverageSetting& setting() {
  static CoverageSetting s;
  return s;
}

void resolve() {
  CoverageSetting& s = setting();
  if (s.launch >= 0) {
    s.enabled = s.launch != 0;
    s.source = "launch";
  } else if (s.mod > 0) {
    s.enabled = true;
    s.source = "mod";
  } else {
    s.enabled = false;
    s.source = "default";
  }
  s.resolved = true;
}

}  // namespace

int coverage_capture_enabled() {
  if (!setting().resolved) resolve();
  return setting().enabled ? 1 : 0;
}

int coverage_mod_exposed() { return setting().exposed; }

const char* coverage_capture_source() { return setting().source; }

void coverage_set_mod_feature(int on) {
  if (!setting().failure.empty()) throw std::runtime_error(setting().failure);
  setting().mod = on ? 1 : 0;
  resolve();
}

void coverage_stand_in_set_launch(int exposed, int launch_capture) {
  setting().exposed = exposed ? 1 : 0;
  setting().launch = launch_capture < 0 ? -1 : (launch_capture ? 1 : 0);
  resolve();
}

void coverage_stand_in_reset() { setting() = CoverageSetting{}; }

void coverage_stand_in_fail_with(const char* message) { setting().failure = message ? message : ""; }
