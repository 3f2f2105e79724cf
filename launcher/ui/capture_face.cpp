// The binding capture as the shortcut pages see it: starting a hotkey or assist-row capture and
// asking which row listens. The capture's event handling, its model fields and the [KeyMap] writes
// belong to the binding capture; until those join, this file keeps the listening row itself and
// writes nothing, so that the pages draw and start captures as they will with it.
// (When the binding capture lands: these move onto its model fields, and this file goes.)
#include "launcher/core/model.h"
#include "launcher/ui/settings_pages.h"

#include <cstdio>

namespace {

int g_hotkey = -1;           // the hotkey row that listens
int g_assist_row = -1;       // the assist row that listens
int g_assist_controller;     // 0 its key, 1 its controller input
const ZivoModel* g_owner;    // the model the rows belong to

bool owned(const ZivoModel* m) { return m == g_owner; }

}  // namespace

void zivo_capture_hotkey(ZivoModel* m, int index) {
  if (index < 0 || index > 19) return;
  // At most one capture listens: starting this one stops the binding capture.
  zivo_capture_stop(m);
  g_owner = m;
  g_assist_row = -1;
  g_hotkey = index;
}

void zivo_capture_assist_key(ZivoModel* m, int row, int controller) {
  const ZivoDescriptor* d = m->descriptor;
  int count = d && d->assist_names ? d->assist_count : 0;
  if (row < 0 || row >= count || row >= 8) return;
  g_owner = m;
  g_hotkey = -1;
  g_assist_row = row;
  g_assist_controller = controller ? 1 : 0;
  m->capture_active = 1;
  m->capture_armed = controller ? 1 : 0;
  m->capture_button = row;
}

int zivo_capture_listening_hotkey(const ZivoModel* m) { return owned(m) ? g_hotkey : -1; }

bool zivo_capture_listening_assist(const ZivoModel* m, int row, int controller) {
  return owned(m) && m->capture_active && g_assist_row == row && g_assist_controller == (controller ? 1 : 0);
}

bool zivo_capture_assist_active(const ZivoModel* m) { return owned(m) && m->capture_active && g_assist_row >= 0; }

std::string zivo_pad_code_label(int code) {
  char text[48];
  if (code <= 0)
    return "(unbound)";
  else if (code < 100)
    snprintf(text, sizeof text, "Button %d", code - 1);
  else if (code < 1000)
    snprintf(text, sizeof text, "Axis %d%c", (code - 100) / 2, (code - 100) % 2 ? '+' : '-');
  else
    snprintf(text, sizeof text, "Chord %d", code - 1000);
  return text;
}

void zivo_binds_set_assist_key(ZivoModel*, int, int) {}
