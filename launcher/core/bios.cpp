/*
 * Decides whether the chosen BIOS lets a firmware title start, and walks the user through
 * switching to one. Every check goes through ask_hook, whose three-way result (no hook, rejected,
 * accepted) picks the branch in zivo_refresh_bios_status and zivo_select_bios. A choice that needs
 * a rebuild is parked in bios_pending_path. Confirming it moves the old path to bios_previous_path
 * and sets bios_restore_pending; zivo_keep_bios_switch or zivo_undo_bios_switch then ends the
 * trial, and both do nothing without that flag. Commits, undos and keeps are persisted through
 * zivo_save_cached_paths.
 */
#include "launcher/core/bios.h"

#include "common/capped_read.h"

#include "host/config/text_helpers.h"
#include "launcher/core/jobs.h"
#include "launcher/core/model.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Null and "" are treated alike, which matters for the verdict's message array: an empty message
// gets the fallback text.
const char* or_text(const char* text, const char* fallback) { return text && *text ? text : fallback; }

// 1 or 0 from the title's check of PATH, -1 without a check hook.
int ask_hook(const ZivoModel* m, const char* path, ZivoBiosVerdict* v) {
  // Zeroed first, so a hook that fills only some fields, or no hook at all, leaves the rest false
  // and the message empty.
  memset(v, 0, sizeof *v);
  const ZivoDescriptor* d = m->descriptor;
  if (!d) return -1;
  // The hook with user data is preferred and also receives the selected game's path, or "" when no
  // game is selected. Any non-zero return counts as accepted.
  if (d->bios_check_hook)
    return d->bios_check_hook(d->bios_check_user, path, m->game_selected ? m->game_path : "", v) != 0;
  if (d->bios_check_hook_plain) return d->bios_check_hook_plain(path, v) != 0;
  return -1;
}

void apply_verdict(ZivoModel* m, const ZivoBiosVerdict& v) {
  m->bios_user_not_needed = v.no_user_bios_needed != 0;
  // A title that needs no user BIOS is ready even when the file itself is not usable.
  m->bios_ready = v.usable || v.no_user_bios_needed;
  m->bios_warning = v.warning != 0;
}

bool file_opens(const char* path) {
  FILE* f = fopen_capped(path, kCapAnySize);
  if (!f) return false;
  fclose(f);
  return true;
}

}  // namespace

void zivo_bios_full_path(const char* path, char* out, unsigned capacity) {
  size_t n = path ? strlen(path) : 0;
  if (n == 0) {
    out[0] = 0;
    return;
  }
  std::string full = path;
  // Paths of 260 characters or more are kept as given, and so is any path std::filesystem cannot
  // make absolute; the error_code overload keeps that case from throwing.
  if (n <= 259) {
    std::error_code ec;
    std::filesystem::path a = std::filesystem::absolute(path, ec);
    if (!ec) full = a.string();
  }
  // The 512 cap bounds the result to 511 characters plus the terminator even when OUT is larger,
  // and longer paths are cut.
  snprintf(out, capacity < 512 ? capacity : 512, "%s", full.c_str());
}

void zivo_refresh_bios_status(ZivoModel* m) {
  // Every flag and the status text start cleared, so each branch below only sets what it finds.
  // For example, a rejected file leaves bios_ready at 0 with "BIOS verification failed."
  m->bios_ready = m->bios_warning = m->bios_needs_rebuild = m->bios_user_not_needed = m->bios_error_shown = 0;
  m->bios_status[0] = 0;
  if (!m->bios_required) {
    m->bios_ready = 1;
    return;
  }
  ZivoBiosVerdict v;
  const char* path = m->settings.bios_path;
  int result = ask_hook(m, path, &v);
  // The hook may fill all 160 bytes of message, so the last byte is forced to zero before the text
  // is copied.
  v.message[sizeof v.message - 1] = 0;
  // An empty path means the built-in firmware, which is taken as ready when there is no hook.
  if (!path[0]) {
    if (result < 0) {
      m->bios_ready = 1;
      text_copy(m->bios_status, sizeof m->bios_status, "Using OpenBIOS.");
    } else if (result == 0) {
      text_copy(m->bios_status, sizeof m->bios_status, "BIOS verification failed.");
    } else {
      apply_verdict(m, v);
      // The hook's message is shown when it gave one. Otherwise "Using OpenBIOS." appears only for
      // a ready verdict when the model has no bios_name.
      if (v.message[0])
        text_copy(m->bios_status, sizeof m->bios_status, v.message);
      else if (m->bios_ready && !m->bios_name)
        text_copy(m->bios_status, sizeof m->bios_status, "Using OpenBIOS.");
    }
    return;
  }
  // A non-empty path with no hook is ready as soon as the file opens; its contents are not
  // checked.
  if (result < 0) {
    if (file_opens(path))
      m->bios_ready = 1;
    else
      text_copy(m->bios_status, sizeof m->bios_status, "BIOS file not found.");
  } else if (result == 0) {
    text_copy(m->bios_status, sizeof m->bios_status, "BIOS verification failed.");
  } else {
    apply_verdict(m, v);
    m->bios_needs_rebuild = v.needs_rebuild != 0;
    text_copy(m->bios_status, sizeof m->bios_status, v.message);
  }
}

void zivo_select_bios(ZivoModel* m, const char* path) {
  char chosen[512];
  zivo_bios_full_path(path, chosen, sizeof chosen);
  // Byte for byte: on this system two names that differ only in case are two files.
  if (strcmp(chosen, m->settings.bios_path) == 0) return;
  ZivoBiosVerdict v;
  int result = ask_hook(m, chosen, &v);
  // Without a check hook, any choice, including "", is committed at once.
  if (result < 0) {
    zivo_commit_bios(m, chosen);
    return;
  }
  // A rejection becomes a verdict asking for a rebuild whenever a file was chosen, so a rejected
  // file takes the prepare path below rather than the not-usable error.
  if (result == 0) {
    memset(&v, 0, sizeof v);
    v.needs_rebuild = chosen[0] != 0;
    text_copy(v.message, sizeof v.message, "BIOS verification failed.");
  }
  v.message[sizeof v.message - 1] = 0;
  // Choosing "" (the built-in firmware) is committed whatever the hook said.
  if (!chosen[0]) {
    zivo_commit_bios(m, "");
    return;
  }
  // When the file is not usable and no rebuild is offered, the error stays on screen and the
  // setting is left unchanged.
  if (!v.usable && !v.needs_rebuild) {
    text_copy(m->bios_status, sizeof m->bios_status, or_text(v.message, "That file is not a usable BIOS."));
    m->bios_error_shown = 1;
    return;
  }
  if (!v.needs_rebuild) {
    zivo_commit_bios(m, chosen);
    return;
  }
  // Held until the switch is confirmed or cancelled; zivo_bios_switch_confirm reads it.
  text_copy(m->bios_pending_path, sizeof m->bios_pending_path, chosen);
  const char* why = or_text(v.message,
                            "This retail BIOS is not compiled into the current build. Generate & rebuild to add it "
                            "(or Use OpenBIOS).");
  // Kept in a local copy so it can be put back if the refresh below leaves the status empty.
  char reason[256];
  text_copy(reason, sizeof reason, why);
  text_copy(m->bios_status, sizeof m->bios_status, reason);
  // During setup the switch is tried at once, without a prompt. The previous path is taken only on
  // the first try, so after trying A and then B, an undo still returns to the path from before A.
  // Nothing is saved here.
  if (m->setup_needed) {
    if (!m->bios_restore_pending) text_copy(m->bios_previous_path, sizeof m->bios_previous_path, m->settings.bios_path);
    text_copy(m->settings.bios_path, sizeof m->settings.bios_path, chosen);
    m->bios_restore_pending = 1;
    zivo_refresh_bios_status(m);
    if (!m->bios_status[0]) text_copy(m->bios_status, sizeof m->bios_status, reason);
    return;
  }
  // Outside setup the user is asked first, and zivo_bios_switch_confirm or zivo_bios_switch_cancel
  // resolves the prompt.
  m->bios_switch_prompt = 1;
}

// Clears any trial in progress, so a commit made mid-trial leaves nothing for undo to restore.
void zivo_commit_bios(ZivoModel* m, const char* path) {
  zivo_bios_full_path(path, m->settings.bios_path, sizeof m->settings.bios_path);
  m->bios_restore_pending = 0;
  m->bios_previous_path[0] = 0;
  m->bios_pending_path[0] = 0;
  zivo_refresh_bios_status(m);
  zivo_save_cached_paths(m);
}

// Puts back the path saved by zivo_bios_switch_confirm or by the setup branch of zivo_select_bios,
// then saves it.
void zivo_undo_bios_switch(ZivoModel* m) {
  if (!m->bios_restore_pending) return;
  text_copy(m->settings.bios_path, sizeof m->settings.bios_path, m->bios_previous_path);
  m->bios_restore_pending = 0;
  m->bios_previous_path[0] = 0;
  m->bios_pending_path[0] = 0;
  zivo_refresh_bios_status(m);
  zivo_save_cached_paths(m);
}

void zivo_keep_bios_switch(ZivoModel* m) {
  if (!m->bios_restore_pending) return;
  m->bios_restore_pending = 0;
  m->bios_previous_path[0] = 0;
  m->bios_pending_path[0] = 0;
  // The tried path is already in settings, so keeping it only forgets the old path and saves.
  zivo_save_cached_paths(m);
}

void zivo_bios_switch_confirm(ZivoModel* m) {
  // Ignored while a job runs, since this starts the prepare job itself. Unlike the setup branch of
  // zivo_select_bios, the previous path is overwritten every time.
  if (m->job_running) return;
  m->bios_switch_prompt = 0;
  text_copy(m->bios_previous_path, sizeof m->bios_previous_path, m->settings.bios_path);
  text_copy(m->settings.bios_path, sizeof m->settings.bios_path, m->bios_pending_path);
  m->bios_restore_pending = 1;
  zivo_refresh_bios_status(m);
  zivo_start_prepare_job(m);
}

void zivo_bios_switch_cancel(ZivoModel* m) {
  m->bios_switch_prompt = 0;
  m->bios_pending_path[0] = 0;
  // A switch cancelled on the way back from setup reopens setup.
  if (m->setup_return) {
    m->setup_return = 0;
    m->setup_needed = 1;
  }
  zivo_refresh_bios_status(m);
}

void zivo_bios_not_ready_rebuild(ZivoModel* m) {
  if (m->job_running) return;
  m->bios_prompt_open = 0;
  zivo_start_prepare_job(m);
}

void zivo_bios_not_ready_use_openbios(ZivoModel* m) {
  m->bios_prompt_open = 0;
  // Goes through zivo_select_bios with "", which commits the built-in firmware on every hook
  // result unless "" is already the setting, in which case nothing changes.
  zivo_select_bios(m, "");
}

void zivo_bios_not_ready_cancel(ZivoModel* m) { m->bios_prompt_open = 0; }

// Needs both a toolchain and a prepare hook; if either is missing, the prepare choice is not
// offered.
bool zivo_bios_prepare_available(const ZivoModel* m) { return m->toolchain_present && m->bios_prepare_hook; }

const char* zivo_bios_prepare_title(const ZivoModel* m) { return or_text(m->bios_prepare_title, "Prepare this BIOS"); }

const char* zivo_bios_prepare_prompt(const ZivoModel* m) {
  return or_text(m->bios_prepare_prompt,
                 "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on this "
                 "machine, once; no disc or rebuild is needed. Or switch back to OpenBIOS to play now.");
}

const char* zivo_bios_prepare_label(const ZivoModel* m) { return or_text(m->bios_prepare_label, "Prepare BIOS"); }
