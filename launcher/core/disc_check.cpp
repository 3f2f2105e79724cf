// The disc of a disc-based platform: the title's check of the selected image (or a placeholder
// verdict without one), and the current disc of a multi-disc set.
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"

#include <cstdio>
#include <cstring>

namespace {

// "Disc %d" labels for rows that give none.
char g_labels[8][32];

bool in_set(const ZivoModel* m, int index) { return m->disc_set && index >= 0 && index < m->disc_count; }

}  // namespace

void zivo_check_disc(ZivoModel* m) {
  if (!(m->profile && m->profile->disc_based)) return;
  memset(&m->disc, 0, sizeof m->disc);
  m->disc_verdict = 0;
  const ZivoDescriptor* d = m->descriptor;
  if (d && d->disc_check_hook && m->game_selected) {
    ZivoDiscCheckResult r;
    memset(&r, 0, sizeof r);
    if (d->disc_check_hook(m->game_path, &r)) {
      if (r.close_launcher) {
        m->closed_by_disc_check = 1;
        m->action = kZivoActionClose;
      }
      snprintf(m->disc.serial, sizeof m->disc.serial, "%.15s", r.serial);
      snprintf(m->disc.region, sizeof m->disc.region, "%.7s", r.region);
      m->disc.header_ok = r.header_ok ? 1 : 0;
      m->disc_verdict = r.verdict;
      m->disc.sbi_state = r.sbi_state;
      m->disc.track_count = r.track_count;
      m->disc.tracks_ok = r.tracks_ok;
      snprintf(m->disc.title_text, sizeof m->disc.title_text, "%.64s", r.title_text);
      snprintf(m->disc.message, sizeof m->disc.message, "%.159s", r.message);
      return;
    }
  }
  if (!m->game_selected) return;
  // No check to ask: a placeholder serial in the disc console's format, the title's region.
  snprintf(m->disc.serial, sizeof m->disc.serial, "SLUS-00000");
  snprintf(m->disc.region, sizeof m->disc.region, "%.7s", m->subtitle && *m->subtitle ? m->subtitle : "NTSC-U");
  m->disc.header_ok = 1;
  m->disc_verdict = 1;
}

int zivo_current_disc(const ZivoModel* m) {
  if (!m->disc_set || m->disc_count < 1) return -1;
  return m->disc_index < 0 ? 0 : (m->disc_index >= m->disc_count ? m->disc_count - 1 : m->disc_index);
}

int zivo_disc_number(const ZivoModel* m, int row) {
  if (!in_set(m, row)) return 0;
  return m->disc_set[row].number > 0 ? m->disc_set[row].number : row + 1;
}

const char* zivo_disc_label(ZivoModel* m, int index) {
  if (!in_set(m, index)) return "";
  const char* label = m->disc_set[index].label;
  if (label && *label) return label;
  snprintf(g_labels[index], sizeof g_labels[index], "Disc %d", zivo_disc_number(m, index));
  return g_labels[index];
}

const char* zivo_disc_path(const ZivoModel* m, int index) {
  if (!in_set(m, index)) return "";
  if (m->disc_paths[index][0]) return m->disc_paths[index];
  const char* p = m->disc_set[index].default_path;
  return p ? p : "";
}

void zivo_switch_disc(ZivoModel* m, int index) {
  if (!in_set(m, index) || index == m->disc_index) return;
  m->disc_index = index;
  m->settings.disc_number = zivo_disc_number(m, index);
  char path[512];
  snprintf(path, sizeof path, "%s", zivo_disc_path(m, index));
  zivo_select_game_file(m, path);
}
