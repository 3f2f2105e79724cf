// What lies between a click in the Memory Card Manager and a request to the card service: the
// one-place queue of file dialogs, the pending action that waits until the affected draft has no
// unsaved changes, and the save and delete confirmations. A draft is written or replaced only
// after the player confirmed it against the revision they saw.
#include "launcher/services/cards.h"

#include <sys/stat.h>

#include <cstdio>
#include <utility>

namespace {

// Hooks installed by zivo_card_set_dialog. When g_dialog is empty and g_platform is set, the pump
// uses g_platform instead.
ZivoCardDialogFn g_dialog;
ZivoCardErrorCodeFn g_error_code;
std::function<void(int32_t, const std::string&, std::function<void(const std::string&)>)> g_platform;

// The shared manager state; every function here reads and writes it through this.
ZivoCardManagerState& st() { return zivo_card_state(); }

// An empty path or a failed stat counts as not a folder.
bool is_folder(const std::string& path) {
  struct stat sb;
  return !path.empty() && stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

}  // namespace

// ---- Dialogs -----------------------------------------------------------------------------------

ZivoCardDialogResult zivo_card_run_dialog(int32_t kind, const std::string& start, const ZivoCardDialogFn& dialog,
                                          const ZivoCardErrorCodeFn& error_code) {
  ZivoCardDialogResult r;
  // A start path naming a folder opens inside it with no file name proposed.
  std::string begin = is_folder(start) ? start + "/" : start;
  std::string chosen;
  // Without a dialog hook the answer is 0. Only answer 1 yields a path. Any other answer returns
  // an empty result, with an error only when error_code reports a non-zero code, so a cancel
  // leaves both fields empty.
  int answer = dialog ? dialog(kind, begin, &chosen) : 0;
  if (answer == 1) {
    r.path = chosen;
    return r;
  }
  int code = error_code ? error_code() : 0;
  if (code != 0) {
    char text[96];
    snprintf(text, sizeof text, "The file dialog failed (code %d). No card was changed.", code);
    r.error = text;
  }
  return r;
}

void zivo_card_set_dialog(ZivoCardDialogFn dialog, ZivoCardErrorCodeFn error_code) {
  g_dialog = std::move(dialog);
  g_error_code = std::move(error_code);
}

void zivo_card_set_platform_dialog(
    std::function<void(int32_t, const std::string&, std::function<void(const std::string&)>)> run) {
  g_platform = std::move(run);
}

// Only one dialog can be queued. A second request while one waits is refused with a status
// message, and its callback is dropped.
bool zivo_card_queue_dialog(int32_t kind, const std::string& start, std::function<void(const std::string&)> callback) {
  if (st().dialog.queued) {
    st().card_status = "A file selection is already pending";
    return false;
  }
  st().dialog.queued = 1;
  st().dialog.kind = kind;
  st().dialog.start = start;
  st().dialog.callback = std::move(callback);
  return true;
}

void zivo_card_dialog_pump() {
  if (!st().dialog.queued) return;
  // Moved out first: the callback may queue the next dialog.
  int32_t kind = st().dialog.kind;
  std::string start = std::move(st().dialog.start);
  std::function<void(const std::string&)> callback = std::move(st().dialog.callback);
  st().dialog.queued = 0;
  st().dialog.start.clear();
  st().dialog.callback = nullptr;
  // The platform hook is used only when no direct dialog hook is set.
  if (!g_dialog && g_platform) {
    // The desktop's chooser or the built-in browser, which may answer in a later frame.
    g_platform(kind, start, [callback](const std::string& path) {
      // An empty path counts as a cancel, so the callback does not run.
      if (!path.empty() && callback) callback(path);
    });
    return;
  }
  ZivoCardDialogResult r = zivo_card_run_dialog(kind, start, g_dialog, g_error_code);
  // An error goes to the status line and the callback does not run.
  if (!r.error.empty())
    st().card_status = r.error;
  else if (!r.path.empty() && callback)
    callback(r.path);
}

// ---- Pending action ----------------------------------------------------------------------------

void zivo_card_manager_request_action(int card, int32_t kind, const std::string& path, std::function<void()> follow_up) {
  // Replaces any earlier pending action.
  st().pending.kind = kind;
  st().pending.card = card;
  st().pending.path = path;
  st().pending.follow_up = std::move(follow_up);
  st().pending.prompt_shown = 0;
  // A clean draft runs the action at once. A dirty one waits until it is discarded or saved, or
  // until the player keeps editing.
  if (!zivo_card_snapshot(card).dirty) zivo_card_manager_run_pending();
}

void zivo_card_manager_request_close(bool quit) {
  st().pending.kind = quit ? kPendingQuit : kPendingClose;
  st().pending.card = 0;
  st().pending.path.clear();
  st().pending.follow_up = nullptr;
  st().pending.prompt_shown = 0;
  // The manager is forced open so a dirty-draft prompt can be shown.
  st().manager_open = 1;
  zivo_card_manager_run_pending();
}

void zivo_card_manager_run_pending() {
  auto& p = st().pending;
  // Card 0 is checked before card 1. The first dirty card becomes pending.card and the action
  // stays pending; the run after its discard or save moves on to the next card.
  if (p.kind == kPendingClose || p.kind == kPendingQuit) {
    if (zivo_card_snapshot(0).dirty) {
      p.card = 0;
      return;
    }
    if (zivo_card_snapshot(1).dirty) {
      p.card = 1;
      return;
    }
    st().quit_after_close = p.kind == kPendingQuit;
    st().manager_open = 0;
    st().details_open = 0;
    p.kind = kPendingNone;
    return;
  }
  if (p.kind == kPendingOpen || p.kind == kPendingReread) {
    // The follow-up is copied before p.follow_up is cleared below. Other kinds do nothing here.
    std::function<void()> follow_up = p.follow_up;
    // Success or not, the attempt ends the action: a failed open is already on the status line
    // and the card's pane, and a prompt about a card that did not change would only repeat it.
    bool ok = zivo_card_request_open(p.card, p.path);
    p.kind = kPendingNone;
    p.follow_up = nullptr;
    if (ok && follow_up) follow_up();
  }
}

// The dialog starts at the card's current path. The chosen file goes through the pending action,
// so a dirty draft is resolved before it is replaced.
void zivo_card_open_then(int card, std::function<void()> follow_up) {
  zivo_card_queue_dialog(kCardDialogOpen, zivo_card_snapshot(card).path,
                         [card, follow_up](const std::string& chosen) {
                           zivo_card_manager_request_action(card, kPendingOpen, chosen, follow_up);
                         });
}

// Drops the pending action; dirty drafts stay as they are.
void zivo_card_keep_editing() {
  st().pending.kind = kPendingNone;
  st().pending.follow_up = nullptr;
  st().pending.prompt_shown = 0;
}

// ---- Save and delete ---------------------------------------------------------------------------

void zivo_card_save_requested(int card, bool save_as) {
  if (save_as) {
    // For Save As, the save request is recorded only once a file is chosen, with the revision
    // current at that moment.
    zivo_card_queue_dialog(kCardDialogSaveAs, zivo_card_snapshot(card).path, [card](const std::string& chosen) {
      st().save.requested = 1;
      st().save.shown = 0;
      st().save.card = card;
      st().save.revision = zivo_card_snapshot(card).revision;
      st().save.target = chosen;
    });
    return;
  }
  st().save.requested = 1;
  st().save.shown = 0;
  st().save.card = card;
  st().save.revision = zivo_card_snapshot(card).revision;
  // An empty target means saving to the card's own file, through kCardSave.
  st().save.target.clear();
}

bool zivo_card_save(int card, const std::string& target) {
  std::string error;
  if (!zivo_card_request(target.empty() ? kCardSave : kCardSaveAs, card, 0, 0, target, 1, -1, &error)) {
    st().card_status = error;
    return false;
  }
  char text[80];
  snprintf(text, sizeof text, "Memory Card %d saved. Backups verified.", card + 1);
  st().card_status = text;
  return true;
}

void zivo_card_save_confirmed() {
  int card = st().save.card;
  // Comparing revisions keeps edits made after the confirmation opened from being saved
  // unconfirmed. Either way, the request ends.
  if (zivo_card_snapshot(card).revision == st().save.revision)
    zivo_card_save(card, st().save.target);
  else
    st().card_status = "Draft changed after confirmation was opened; review and save again.";
  st().save.requested = 0;
}

void zivo_card_delete_confirmed() {
  auto& d = st().remove;
  // Like saving, the delete runs only if the draft is still at the revision captured by
  // zivo_card_confirm_delete.
  if (zivo_card_snapshot(d.card).revision == d.revision) {
    std::string error;
    if (zivo_card_request(kCardRemove, d.card, d.index, 0, "", 1, (int64_t)d.revision, &error))
      st().card_status = "Save removed from the draft. Use Save Card to write changes.";
    else
      st().card_status = error;
  } else {
    st().card_status = "Save selection changed; select it again";
  }
  d.requested = 0;
}

// On failure the action stays pending. On success, the selection is cleared and the pending action
// continues, which may stop again at the other card.
void zivo_card_discard_draft() {
  int card = st().pending.card;
  std::string error;
  if (!zivo_card_request(kCardRevert, card, 0, 0, "", 1, -1, &error)) {
    st().card_status = error;
    return;
  }
  zivo_card_snapshot(card).selected = -1;
  zivo_card_manager_run_pending();
}

void zivo_card_save_and_continue() {
  // The pending action continues only when the save succeeds.
  if (zivo_card_save(st().pending.card, "")) zivo_card_manager_run_pending();
}

void zivo_card_save_as_and_continue() {
  int card = st().pending.card;
  // The action continues only after the chosen save succeeds; a cancelled dialog leaves it
  // pending.
  zivo_card_queue_dialog(kCardDialogSaveAs, zivo_card_snapshot(card).path, [card](const std::string& chosen) {
    if (zivo_card_save(card, chosen)) zivo_card_manager_run_pending();
  });
}

// ---- Copy, export, import, delete --------------------------------------------------------------

void zivo_card_copy_to_other_draft(const ZivoCardCopy& copy, int target) {
  std::string error;
  if (zivo_card_request(kCardCopy, copy.card, copy.index, target, "", 0, (int64_t)copy.revision, &error))
    st().card_status = "Save copied to the other card draft. Use Save Card to write it.";
  else
    st().card_status = error;
}

void zivo_card_copy_selected(int card) {
  if (!zivo_card_has_selection(card)) return;
  // The copy carries card, index and revision, and the request receives that revision.
  ZivoCardCopy copy{card, (uint64_t)zivo_card_snapshot(card).selected, zivo_card_snapshot(card).revision};
  // Cards are 0 and 1, so this picks the other card.
  int other = 1 - card;
  if (zivo_card_snapshot(other).loaded) {
    zivo_card_copy_to_other_draft(copy, other);
    return;
  }
  // The other slot has no card yet: the player picks one, and the copy runs once it opened.
  zivo_card_open_then(other, [copy, other]() { zivo_card_copy_to_other_draft(copy, other); });
}

void zivo_card_export_selected(int card) {
  if (!zivo_card_has_selection(card)) return;
  const ZivoCardSnapshot& s = zivo_card_snapshot(card);
  uint64_t index = (uint64_t)s.selected;
  uint64_t revision = s.revision;
  std::string folder = zivo_card_folder(card);
  // For example, folder "/m" and file name "SAVE" propose "/m/SAVE.mcs". The revision is captured
  // before the dialog opens, and the request receives it.
  std::string proposed = (folder.empty() ? "" : folder + "/") + s.saves[index].file_name + ".mcs";
  zivo_card_queue_dialog(kCardDialogExport, proposed, [card, index, revision](const std::string& chosen) {
    std::string error;
    if (zivo_card_request(kCardExport, card, index, 0, chosen, 0, (int64_t)revision, &error))
      st().card_status = "MCS exported. No card changed and no backup created.";
    else
      st().card_status = error;
  });
}

void zivo_card_import(int card) {
  // The import dialog starts in the card's folder.
  zivo_card_queue_dialog(kCardDialogImport, zivo_card_folder(card), [card](const std::string& chosen) {
    std::string error;
    if (zivo_card_request(kCardImport, card, 0, 0, chosen, 0, -1, &error))
      st().card_status = "Save imported into the draft. Use Save Card to write changes.";
    else
      st().card_status = error;
  });
}

// Records the index, the revision and the save's names for the confirmation.
// zivo_card_delete_confirmed compares the revision before removing anything.
void zivo_card_confirm_delete(int card) {
  if (!zivo_card_has_selection(card)) return;
  const ZivoCardSnapshot& s = zivo_card_snapshot(card);
  auto& d = st().remove;
  d.requested = 1;
  d.shown = 0;
  d.card = card;
  d.index = (uint64_t)s.selected;
  d.revision = s.revision;
  d.file_name = s.saves[d.index].file_name;
  d.title = s.saves[d.index].title;
}
