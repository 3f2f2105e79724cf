// The binding capture as the shortcut pages see it: which hotkey or assist row listens, and the
// label of a stored controller code. The capture itself lives in launcher/core/capture.
#include "launcher/core/capture.h"
#include "launcher/core/model.h"
#include "launcher/ui/settings_pages.h"

#include <cstdio>

int zivo_capture_listening_hotkey(const ZivoModel* m) { return m->capture_hotkey ? m->capture_hotkey_row : -1; }

bool zivo_capture_listening_assist(const ZivoModel* m, int row, int controller) {
  return m->capture_active && m->capture_assist && m->capture_button == row &&
         m->capture_armed == (controller ? 1 : 0);
}

bool zivo_capture_assist_active(const ZivoModel* m) { return m->capture_active && m->capture_assist; }

std::string zivo_pad_code_label(int code) {
  char text[64];
  zivo_pad_binding_label(code, text, sizeof text);
  return text;
}

// The assist rows' codes live in the settings the capture writes; nothing more to store here.
void zivo_binds_set_assist_key(ZivoModel*, int, int) {}
