// Memory cards: the two card slots of a title that keeps its saves on removable cards (enabled
// switch and image path in the host settings, a used-block row from the title's probe), the blank
// card image that New writes, and the Memory Card Manager's side that needs no window: the card
// service's requests and the launcher's copy of each card, the confirmations, the pending action
// that waits for unsaved drafts, and the one-place queue of file dialogs.
//
// Everything here runs on the launcher's UI thread; the manager state is process-wide.
#pragma once
#include "host/startup/launcher_records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ZivoModel;

// What the launcher sends the title's card service (filled here, read by the service).
struct CardRequest {
  int32_t kind;    // 0 open .. 9 secondary backup folder (see below)
  int32_t card;    // 0 or 1
  int32_t target;  // the destination card of a copy, else 0
  int32_t flag;    // 1 on the requests that follow a confirming button (kinds 1, 3, 6, 7)
  uint64_t value;  // the save's index in the card's save list, else 0
  uint64_t revision;
  const char* path;  // UTF-8, empty when the kind needs none
};
static_assert(sizeof(CardRequest) == 40, "CardRequest is 40 bytes");

enum ZivoCardRequestKind : int32_t {
  kCardOpen = 0,
  kCardRevert = 1,
  kCardCopy = 2,
  kCardRemove = 3,
  kCardImport = 4,
  kCardExport = 5,
  kCardSave = 6,
  kCardSaveAs = 7,
  kCardBackupPrimary = 8,
  kCardBackupSecondary = 9,
};

struct ZivoSaveInfo {
  const char* file_name;  // the save's directory name on the card
  const char* title;      // readable, UTF-8
  const char* region;
  const char* game_id;
  const char* raw_title;  // the card's Shift-JIS bytes unchanged
  uint64_t size;
  uint32_t blocks;
  uint32_t icon_frame_count;  // 0..3
  uint32_t icons[3][256];     // 16 x 16 colour words, red in the low byte, alpha in the high byte
};
static_assert(sizeof(ZivoSaveInfo) == 3128, "ZivoSaveInfo is 3,128 bytes");

struct ZivoCardInfo {
  const char* path;
  const char* unavailable;  // non-empty when opening the card failed
  const char* note;
  uint32_t loaded;
  uint32_t format_valid;
  uint32_t structure_valid;
  uint32_t writable;
  uint32_t dirty;
  int32_t free_blocks;
  uint16_t used;  // bit n: block n + 1 used
  uint8_t unused[6];
  uint64_t revision;
  uint64_t save_count;
  const ZivoSaveInfo* saves;
};
static_assert(sizeof(ZivoCardInfo) == 80, "ZivoCardInfo is 80 bytes");
static_assert(offsetof(ZivoCardInfo, revision) == 56, "the revision sits at byte 56");

struct ZivoSaveEntry {
  std::string file_name, title, region, game_id, raw_title;
  uint64_t size = 0;
  uint32_t blocks = 0;
  std::vector<std::array<uint32_t, 256>> icon_frames;
};

// The launcher's copy of one card, as the service last reported it.
struct ZivoCardSnapshot {
  std::string path;
  uint8_t read_only = 0;
  std::vector<ZivoSaveEntry> saves;
  std::vector<std::string> notes;
  uint8_t used[15] = {};
  int32_t free_blocks = 0;
  uint8_t format_valid = 0, structure_valid = 0;
  std::string unavailable;
  int32_t selected = -1;
  uint64_t revision = 0;
  uint8_t loaded = 0, dirty = 0, writable = 0;
};

// The card probe's answer (the launcher zero-fills it before the call).
struct ZivoCardProbeResult {
  int32_t usable;
  uint8_t unread0[4];
  uint8_t block_used[15];  // blocks 1..15
  uint8_t unread1;
};
static_assert(sizeof(ZivoCardProbeResult) == 24, "the probe's record is 24 bytes");

// Dialog kinds of the manager: 0 "Open Card", 1 "Save Card As", 2 "Export PS1 save", 3 "Import PS1 save".
enum ZivoCardDialogKind : int32_t { kCardDialogOpen = 0, kCardDialogSaveAs = 1, kCardDialogExport = 2, kCardDialogImport = 3 };

// Pending manager actions.
enum ZivoCardPendingKind : int32_t { kPendingNone = 0, kPendingOpen = 1, kPendingReread = 2, kPendingClose = 3, kPendingQuit = 4 };

// Copy of a save between drafts (also the drag payload "PS1_CARD_SAVE").
struct ZivoCardCopy {
  int32_t card;
  uint64_t index;
  uint64_t revision;
};

struct ZivoCardManagerState {
  uint8_t manager_open = 0, details_open = 0, quit_after_close = 0;
  int32_t details_card = 0;
  std::string card_status;
  struct {
    uint8_t requested = 0, shown = 0;
    int32_t card = 0;
    uint64_t revision = 0;
    std::string target;  // empty: the card's own file
  } save;
  struct {
    uint8_t requested = 0, shown = 0;
    int32_t card = 0;
    uint64_t index = 0, revision = 0;
    std::string file_name, title;
  } remove;
  struct {
    int32_t kind = kPendingNone;
    int32_t card = 0;
    std::string path;
    std::function<void()> follow_up;
    uint8_t prompt_shown = 0;
  } pending;
  struct {
    uint8_t queued = 0;
    int32_t kind = 0;
    std::string start;
    std::function<void(const std::string&)> callback;
  } dialog;
};

// ---- Blank card image --------------------------------------------------------------------------
constexpr size_t kCardImageSize = 131072;
void zivo_card_format_blank(uint8_t* image);
// 0 when a new file of that name was written whole, -1 otherwise. Never opens an existing file;
// a file this call created but could not write whole is removed again.
int zivo_card_create_blank_file(const char* path);

// ---- Slots (model fields; any slot but 0 and 1 does nothing and reads 0) -----------------------
uint16_t zivo_card_block_mask(const ZivoModel* m, int slot);
void zivo_card_slot_probe(ZivoModel* m, int slot);
void zivo_card_slot_set_path(ZivoModel* m, int slot, const char* path);
void zivo_card_slot_create_new(ZivoModel* m, int slot, const char* path);
void zivo_toggle_card_slot(ZivoModel* m, int slot);
// The slot's card name: the image path's last component, or "Memory Card N"; at most 39 characters.
std::string zivo_card_slot_name(const ZivoModel* m, int slot);

// ---- Service -----------------------------------------------------------------------------------
ZivoCardManagerState& zivo_card_state();
ZivoCardSnapshot& zivo_card_snapshot(int card);
// One request; revision -1 stands for the card's snapshot revision now. False with the failure's
// text in ERROR; on success both snapshots are read again.
bool zivo_card_request(int32_t kind, int32_t card, uint64_t value, int32_t target, const std::string& path,
                       int32_t flag, int64_t revision, std::string* error);
bool zivo_card_request_open(int card, const std::string& path);
void zivo_card_snapshot_refresh();
void zivo_card_service_close();
void zivo_card_set_backup_folder(int index, const char* path);
// The service's backup folder (0 primary, 1 secondary); null when none is set or no service runs.
const char* zivo_card_backup_folder(int which);
// The save page's "Open Memory Card Manager": closes any service, creates the model's and opens
// both slots' cards. False (with "Cannot create card service") when the service gives no handle.
bool zivo_card_manager_open(ZivoModel* m);
// Whether either card's draft has unsaved changes.
bool zivo_card_any_dirty();
bool zivo_card_editable(int card);
bool zivo_card_has_selection(int card);

// ---- Dialogs -----------------------------------------------------------------------------------
// One file dialog: 1 chosen (CHOSEN filled), 0 cancelled or failed (the error-code function then
// tells which: 0 cancelled).
using ZivoCardDialogFn = std::function<int(int32_t kind, const std::string& start, std::string* chosen)>;
using ZivoCardErrorCodeFn = std::function<int()>;
struct ZivoCardDialogResult {
  std::string path;
  std::string error;
};
ZivoCardDialogResult zivo_card_run_dialog(int32_t kind, const std::string& start, const ZivoCardDialogFn& dialog,
                                          const ZivoCardErrorCodeFn& error_code);
// Replaces the platform's chooser for every later pump (null: the platform's again).
void zivo_card_set_dialog(ZivoCardDialogFn dialog, ZivoCardErrorCodeFn error_code);
// The platform's chooser for a kind (installed by the window; absent without one).
void zivo_card_set_platform_dialog(std::function<void(int32_t kind, const std::string& start,
                                                      std::function<void(const std::string&)> done)>
                                       run);
bool zivo_card_queue_dialog(int32_t kind, const std::string& start, std::function<void(const std::string&)> callback);
void zivo_card_dialog_pump();

// ---- Actions and pending work ------------------------------------------------------------------
void zivo_card_open_then(int card, std::function<void()> follow_up);
void zivo_card_manager_request_action(int card, int32_t kind, const std::string& path, std::function<void()> follow_up);
void zivo_card_manager_request_close(bool quit);
void zivo_card_manager_run_pending();
void zivo_card_save_requested(int card, bool save_as);
bool zivo_card_save(int card, const std::string& target);
void zivo_card_discard_draft();
void zivo_card_delete_confirmed();
// "Save" in the save confirmation: saves when the draft is still the confirmed one.
void zivo_card_save_confirmed();
// "Keep Editing": the pending action ends.
void zivo_card_keep_editing();
// "Save and Continue" / "Save As and Continue" of the unsaved-changes prompt.
void zivo_card_save_and_continue();
void zivo_card_save_as_and_continue();
void zivo_card_copy_selected(int card);
void zivo_card_copy_to_other_draft(const ZivoCardCopy& copy, int target);
void zivo_card_export_selected(int card);
void zivo_card_import(int card);
void zivo_card_confirm_delete(int card);
// The folder of a card's file (empty without one).
std::string zivo_card_folder(int card);
