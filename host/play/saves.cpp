#include "host/play/saves.h"

#include "common/capped_read.h"
#include "host/play/background_writer.h"
#include "common/hash.h"
#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "host/config/host_env.h"
#include "host/play/savestate.h"
#include "host/play/state_menu.h"
#include "host/config/text_helpers.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "runtime/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

const char* const kSavesDir = "saves";

void save_dirs_create() { host_mkdir(kSavesDir); }

const char* sram_default_path() { return "saves/save.srm"; }

namespace {

Cartridge* sram_cart() {
  SnesConsole* con = runtime_console();
  Cartridge* cart = con ? con->cart : nullptr;
  return cart && cart->sram && cart->sram_size ? cart : nullptr;
}

// A battery save is at most a few hundred KiB; anything far beyond is not one.
constexpr long kLegacyMax = 16L << 20;

SramImageKind g_image_kind = kSramImageUnknown;
char g_chosen[512];  // the running image's battery file, as last chosen
bool g_id_written = false;  // its identity file was written this start
// The SRAM as last written to (or read from) the battery file: a flush writes only a change.
uint8_t* g_written = nullptr;
uint32_t g_written_size = 0;
bool g_written_valid = false;
char g_sram_error[600];
// Why nothing may be written over the battery file this run ("" when it may be): it exists but
// could not be read, or another copy of the game plays from the same folder.
char g_blocked[400];
// save.srm was an empty file and its backup was loaded: the first write leaves the backup alone.
bool g_backup_is_newer = false;
// The lock that keeps a second copy of the game from writing into the same saves folder.
int g_lock_fd = -1;
// The failures already shown on screen this run, by reason: each kind is shown once.
std::set<std::string> g_failures_shown;

// The battery file's writer during play (defined with its outcome below).
PlayFileWriter& battery();
BackgroundWriter& battery_writer() { return battery().writer(); }

// Copies the older SRAM file to its current name. The copy is published in one step, so a start
// cut short during it neither leaves a partial save.srm nor loses the old file (it stays in
// place either way). Nothing is printed when the copy cannot be made.
void migrate_legacy(const char* legacy, const char* path) {
  std::vector<uint8_t> bytes;
  if (read_file_capped(legacy, kLegacyMax, &bytes) != CappedRead::kOk) return;
  save_dirs_create();
  if (platform_write_file_atomic(path, bytes.data(), bytes.size()))
    fprintf(stderr, "[saves] migrated legacy %s -> %s\n", legacy, path);
}

// Which image a battery file belongs to: the header's title (letters and digits, the rest '_'),
// a CRC-32 of the image and the SRAM size, kept in PATH.id beside it. Both are the cartridge's
// record of the file as it was loaded: a patch or the grown image of the roster changes neither.
using ImageId = SramImageIdentity;

ImageId image_id(const Cartridge* cart) {
  ImageId id{};
  size_t n = 0;
  for (uint8_t b : cart->image_title) {
    char c = (char)b;
    id.title[n++] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '_';
  }
  while (n > 0 && id.title[n - 1] == '_') --n;
  id.title[n] = 0;
  if (!n) snprintf(id.title, sizeof id.title, "game");
  id.crc = cart->image_crc32;
  id.sram_size = cart->sram_size;
  return id;
}

void id_text(const ImageId& id, char* out, size_t size) {
  snprintf(out, size, "title=%s\ncrc32=%08X\nsram=%u\n", id.title, id.crc, id.sram_size);
}

bool id_parse(const char* text, ImageId* id) {
  *id = ImageId{};
  char title[64] = "";
  unsigned crc = 0, size = 0;
  if (sscanf(text, "title=%63[^\n]\ncrc32=%X\nsram=%u", title, &crc, &size) != 3) return false;
  snprintf(id->title, sizeof id->title, "%s", title);
  id->crc = crc;
  id->sram_size = size;
  return true;
}

bool id_equal(const ImageId& a, const ImageId& b) {
  return a.crc == b.crc && a.sram_size == b.sram_size && strcmp(a.title, b.title) == 0;
}

// An image's own battery file when saves/save.srm is not its: saves/TITLE-CRC.srm.
void image_path(const ImageId& id, char* out, size_t size) {
  snprintf(out, size, "%s/%s-%08X.srm", kSavesDir, id.title, id.crc);
}

// Reads PATH.id; false when there is none (or it cannot be read).
bool read_id(const char* path, ImageId* id) {
  char name[600];
  snprintf(name, sizeof name, "%s.id", path);
  std::string text;
  if (read_file_capped(name, 255, &text) != CappedRead::kOk) return false;
  return id_parse(text.c_str(), id);
}

// The size of the regular file at PATH, -1 when there is none (a pipe or a device is never opened).
long file_size(const char* path) {
  std::vector<uint8_t> bytes;
  if (read_file_capped(path, kLegacyMax, &bytes) != CappedRead::kOk) return -1;
  return (long)bytes.size();
}

// Copies FROM to TO in one step; false when either side fails.
bool copy_whole(const char* from, const char* to) {
  std::vector<uint8_t> bytes;
  if (read_file_capped(from, kLegacyMax, &bytes) != CappedRead::kOk) return false;
  return platform_write_file_atomic(to, bytes.data(), bytes.size());
}

// Moves PATH (and its backup and identity file) to TO; false when the file itself could not move.
bool move_save(const char* path, const char* to) {
  if (platform_file_exists(to)) return false;  // never over another save
  if (platform_file_exists(path) && !platform_rename(path, to)) return false;
  char a[600], b[600];
  for (const char* suffix : {".bak", ".id"}) {
    snprintf(a, sizeof a, "%s%s", path, suffix);
    snprintf(b, sizeof b, "%s%s", to, suffix);
    if (platform_file_exists(a) && !platform_file_exists(b)) platform_rename(a, b);
  }
  return true;
}

// Chooses the running image's battery file. saves/save.srm is the title's own image's (or, when
// the title names no image, the first image's that writes it); a save there of another image, or
// of another size when nothing says whose it is, is never written over: the image gets a file of
// its own, and the line says so.
void choose_into(const Cartridge* cart, char* out, size_t out_size, char* note, size_t note_size) {
  const char* main = sram_default_path();
  char backup[600];
  snprintf(backup, sizeof backup, "%s.bak", main);
  ImageId own = image_id(cart);
  char own_path[512];
  image_path(own, own_path, sizeof own_path);
  if (g_image_kind == kSramImageOther) {
    snprintf(out, out_size, "%s", own_path);
    return;
  }
  bool taken = platform_file_exists(main) || platform_file_exists(backup);
  ImageId there;
  bool known = taken && read_id(main, &there);
  if (!taken || (known && id_equal(there, own))) {
    snprintf(out, out_size, "%s", main);
    return;
  }
  if (!known) {
    // A save from before the identity files is this image's; one of another size is loaded as
    // far as it goes, and kept whole beside it before anything writes over it.
    const char* file = platform_file_exists(main) ? main : backup;
    long n = file_size(file);
    if (n == (long)own.sram_size) {
      snprintf(out, out_size, "%s", main);
      return;
    }
    char kept[600];
    snprintf(kept, sizeof kept, "%s.%ld-bytes.kept", main, n);
    if (platform_file_exists(kept) || copy_whole(file, kept)) {
      snprintf(note, note_size, "[saves] %s holds %ld bytes, not this game's %u: a copy is kept as %s\n", file, n,
               own.sram_size, kept);
      snprintf(out, out_size, "%s", main);
    } else {
      snprintf(note, note_size, "[saves] %s holds %ld bytes, not this game's %u: it is left alone, and this game saves "
               "to %s\n", file, n, own.sram_size, own_path);
      snprintf(out, out_size, "%s", own_path);
    }
    return;
  }
  if (g_image_kind == kSramImageTitle) {
    // The title's own image takes its file back; the other image's save moves to that image's
    // own name.
    char other_path[512];
    image_path(there, other_path, sizeof other_path);
    if (move_save(main, other_path)) {
      snprintf(note, note_size, "[saves] %s was the save of %s; moved to %s\n", main, there.title, other_path);
      snprintf(out, out_size, "%s", main);
      return;
    }
  }
  snprintf(note, note_size, "[saves] %s is the save of %s: it is kept, and this game saves to %s\n", main, there.title, own_path);
  snprintf(out, out_size, "%s", own_path);
}

// Chooses again before every write (the files may have changed hands since), saying so when the
// choice differs from the last one.
const char* choose_battery(const Cartridge* cart) {
  char path[512], note[400] = "";
  choose_into(cart, path, sizeof path, note, sizeof note);
  if (strcmp(path, g_chosen) != 0) {
    if (note[0]) fputs(note, stderr);
    g_id_written = false;
  }
  snprintf(g_chosen, sizeof g_chosen, "%s", path);
  return g_chosen;
}

void remember_bytes(const uint8_t* bytes, uint32_t size) {
  if (g_written_size != size) {
    free(g_written);
    g_written = (uint8_t*)malloc(size);
    g_written_size = g_written ? size : 0;
  }
  if (!g_written) return;
  memcpy(g_written, bytes, size);
  g_written_valid = true;
}

void remember_written(const Cartridge* cart) { remember_bytes(cart->sram, cart->sram_size); }

bool sram_changed(const Cartridge* cart) {
  return !g_written_valid || g_written_size != cart->sram_size || memcmp(g_written, cart->sram, cart->sram_size) != 0;
}

// The state loads seen by the battery writer: the first write after a load keeps the file it
// replaces as PATH.before-load, since the loaded SRAM may be older than the save it replaces.
uint64_t g_loads_seen = 0;

void keep_before_load(const char* path) {
  uint64_t loads = savestate_load_count();
  if (loads == g_loads_seen) return;
  g_loads_seen = loads;
  char kept[600];
  snprintf(kept, sizeof kept, "%s.before-load", path);
  std::vector<uint8_t> bytes;
  std::string reason;
  CappedRead r = read_file_capped(path, kLegacyMax, &bytes, &reason);
  if (r == CappedRead::kMissing) return;  // nothing written yet: nothing to keep
  if (r != CappedRead::kOk || !platform_write_file_atomic(kept, bytes.data(), bytes.size()))
    fprintf(stderr, "[saves] %s could not be kept as %s before the loaded state's save replaces it%s%s\n", path, kept,
            reason.empty() ? "" : ": ", reason.c_str());
  else
    fprintf(stderr, "[saves] %s as it was before the state load is kept as %s\n", path, kept);
}

// A save.srm without an identity file is the title's own image's. When nothing says the running
// image is that one, the file is kept whole as save.srm.legacy before the first write over it
// (once: no write ever touches that copy), so a save of another image is never lost to this one.
void keep_unnamed_save(const Cartridge* cart, const char* path) {
  if (g_image_kind != kSramImageUnknown || strcmp(path, sram_default_path()) != 0) return;
  char id[600], kept[600], backup[600];
  snprintf(id, sizeof id, "%s.id", path);
  snprintf(kept, sizeof kept, "%s.legacy", path);
  snprintf(backup, sizeof backup, "%s.bak", path);
  if (platform_file_exists(id) || platform_file_exists(kept)) return;
  const char* file = platform_file_exists(path) ? path : backup;
  if (!platform_file_exists(file)) return;
  if (copy_whole(file, kept))
    fprintf(stderr, "[saves] %s names no game: it is kept as it was in %s before %s writes over it\n", file, kept,
            image_id(cart).title);
  else
    fprintf(stderr, "[saves] %s names no game and could not be kept as %s: %s\n", file, kept,
            strerror(errno ? errno : EIO));
}

// Writes PATH crash-safely; false with the line that says what failed in *LINE (naming the file at
// fault: the file itself when it cannot be replaced, else the temporary, the backup or the
// publishing rename) and the bare reason in *WHY.
bool write_with_reason(const char* path, const void* data, size_t length, std::string* line, std::string* why) {
  PlatformWriteStep failed = kWriteStepCreate;
  errno = 0;
  if (platform_write_file_with_backup(path, data, length, &failed)) return true;
  int err = errno ? errno : EIO;
  char text[1400], bare[1200];
  snprintf(bare, sizeof bare, "%s", strerror(err));
  const char* kind = platform_path_kind(path);
  char target[1024];
  if (failed == kWriteStepTarget && *kind) {
    snprintf(bare, sizeof bare, "%s stands there, not a file", kind);
    snprintf(text, sizeof text, "Unable to write %s: %s", path, bare);
  } else if (failed == kWriteStepTarget && platform_link_target(path, target, sizeof target) &&
             strcmp(target, path) != 0) {
    snprintf(bare, sizeof bare, "a link to %s, whose folder does not exist", target);
    snprintf(text, sizeof text, "Unable to write %s: %s", path, bare);
  } else if (failed == kWriteStepBackup) {
    snprintf(text, sizeof text, "Unable to rotate %s to %s.bak: %s", path, path, bare);
  } else if (failed == kWriteStepRename) {
    snprintf(text, sizeof text, "Unable to publish %s: %s", path, bare);
  } else {
    snprintf(text, sizeof text, "Unable to write %s.tmp: %s", path, bare);
  }
  *line = text;
  *why = bare;
  errno = err;
  return false;
}

// Makes the saves folder; false with the reason when it is not there afterwards.
bool saves_folder_ready(std::string* reason, const char* for_path = sram_default_path()) {
  errno = 0;
  if (platform_mkdir(kSavesDir) == 0) return true;
  int err = errno ? errno : EIO;
  if (platform_dir_exists(kSavesDir)) return true;
  *reason = std::string("the folder ") + kSavesDir + " cannot be made: " +
            (platform_path_exists(kSavesDir) ? "something other than a folder stands at its name" : strerror(err));
  fprintf(stderr, "Unable to write %s: %s\n", for_path, reason->c_str());
  errno = err;
  return false;
}

// Writes BYTES (the SRAM as it was when the write was asked for) to the image's battery file. Runs
// on the writer's thread during play, on the caller's at exit; the main thread leaves the chosen
// file's state alone while a write is under way.
bool write_battery_bytes(const Cartridge* cart, const std::vector<uint8_t>& bytes, std::string* error) {
  if (!saves_folder_ready(error)) return false;
  const char* path = choose_battery(cart);
  keep_before_load(path);
  keep_unnamed_save(cart, path);
  if (g_backup_is_newer) {
    // The empty file a cut-short write left would otherwise become the backup in place of the save
    // it replaced.
    std::vector<uint8_t> now;
    if (read_file_capped(path, kLegacyMax, &now) == CappedRead::kOk && now.empty()) platform_remove(path);
  }
  std::string line;
  if (!write_with_reason(path, bytes.data(), bytes.size(), &line, error)) {
    fprintf(stderr, "%s\n", line.c_str());
    return false;
  }
  g_backup_is_newer = false;
  if (!g_id_written) {
    char name[600], text[128];
    snprintf(name, sizeof name, "%s.id", path);
    id_text(image_id(cart), text, sizeof text);
    g_id_written = platform_write_file_atomic(name, text, strlen(text));
  }
  return true;
}

int write_battery(const Cartridge* cart) {
  g_sram_error[0] = 0;
  std::vector<uint8_t> bytes(cart->sram, cart->sram + cart->sram_size);
  std::string error;
  if (!write_battery_bytes(cart, bytes, &error)) {
    snprintf(g_sram_error, sizeof g_sram_error, "%s", error.c_str());
    return 0;
  }
  remember_bytes(bytes.data(), (uint32_t)bytes.size());
  return 1;
}

// Shown on screen (and in the log) once for each kind of failure, so a disk that stays full is
// not announced every half minute.
void show_failure(const char* what, const std::string& reason) {
  if (!g_failures_shown.insert(std::string(what) + ": " + reason).second) return;
  char text[300];
  snprintf(text, sizeof text, "%s: %s", what, reason.c_str());
  host_log("shown on screen: %s", text);
  overlay_toast(text, 6000);
}

// Stops every write of the battery file for this run, saying why on standard error and on screen.
void block_writes(const char* why) {
  snprintf(g_blocked, sizeof g_blocked, "%s", why);
  fprintf(stderr, "[saves] %s\n", why);
  show_failure("Battery save OFF", why);
}

// True when a write of PATH was cut short: a temporary of it is left in its folder (the fixed
// name older builds used, or a writer's own PATH.tmpXXXXXX).
bool write_was_cut_short(const char* path) {
  char target[1024];
  if (!platform_link_target(path, target, sizeof target)) snprintf(target, sizeof target, "%s", path);
  const char* slash = strrchr(target, '/');
  std::string folder = slash ? std::string(target, (size_t)(slash - target)) : std::string(".");
  std::string stem = std::string(slash ? slash + 1 : target) + ".tmp";
  std::vector<PlatformDirEntry> entries;
  if (!platform_list_dir(folder.empty() ? "/" : folder.c_str(), &entries)) return false;
  for (const PlatformDirEntry& e : entries)
    if (!e.is_dir && e.name.compare(0, stem.size(), stem) == 0) return true;
  return false;
}

// Takes the saves folder for this process; another copy of the game holding it leaves this one
// playing without writing.
void take_saves_folder() {
  if (g_lock_fd >= 0) return;
  char name[300];
  snprintf(name, sizeof name, "%s/save.lock", kSavesDir);
  g_lock_fd = platform_lock_file(name);
  int err = errno;
  // A process forked for a message box must not keep the lock after this one is gone.
  if (g_lock_fd >= 0) platform_fork_drops_descriptor(g_lock_fd);
  if (g_lock_fd < 0 && err == EWOULDBLOCK) {
    char why[400];
    snprintf(why, sizeof why,
             "another copy of the game is playing from this folder (%s is held): this one plays on, but writes no "
             "battery save",
             name);
    block_writes(why);
  } else if (g_lock_fd < 0 && !(err == ENOENT && !platform_dir_exists(kSavesDir))) {
    // The guard is off, not the saves: this copy writes as usual, and says that a second one
    // started on the same folder would not be told apart from it. (A saves folder that could not be
    // made leaves nothing to guard; its writes fail and say so.) The screen's line holds 64
    // characters: it names the file and the reason in short.
    std::string reason, shown;
    const char* kind = platform_path_kind(name);
    if (platform_is_link(name)) {
      reason = "a link stands at its name";
      shown = "save.lock is a link";
    } else if (*kind) {
      reason = std::string(kind) + " stands at its name";
      shown = std::string("save.lock is ") + kind;
    } else if (err == ENOLCK || err == EOPNOTSUPP) {
      reason = "this file system keeps no locks";
      shown = "no file locks on this disk";
    } else {
      reason = strerror(err);
      shown = std::string("save.lock: ") + strerror(err);
    }
    fprintf(stderr, "[saves] %s cannot be locked (%s): a second copy of the game playing from this folder would not "
            "be noticed, and the last one to write would win\n", name, reason.c_str());
    show_failure("Second copy would go unnoticed", shown);
  }
}

}  // namespace

void sram_set_image_kind(SramImageKind kind) {
  g_image_kind = kind;
  g_chosen[0] = 0;  // the choice of file depends on it
}

bool sram_image_identity(SramImageIdentity* out) {
  SnesConsole* con = runtime_console();
  if (!out || !con || !con->cart || !con->cart->rom) return false;
  *out = image_id(con->cart);
  return true;
}

bool sram_plain_names_owned() {
  if (g_image_kind == kSramImageOther) return false;
  if (!sram_cart()) return true;
  return strcmp(sram_battery_path(), sram_default_path()) == 0;
}

const char* sram_battery_path() {
  battery_writer().wait();
  Cartridge* cart = sram_cart();
  if (cart && !g_chosen[0]) choose_battery(cart);
  return g_chosen[0] ? g_chosen : sram_default_path();
}

const char* sram_last_error() { return g_sram_error; }

const char* sram_write_blocked() { return g_blocked; }

void sram_release_folder() {
  battery_writer().wait();
  platform_fork_drops_descriptor(-1);
  platform_unlock_file(g_lock_fd);
  g_lock_fd = -1;
}

void sram_load() {
  battery_writer().wait();
  BackgroundWriter::Outcome stale;
  battery_writer().take(&stale);
  g_written_valid = false;
  g_chosen[0] = 0;
  battery().restart();
  g_loads_seen = savestate_load_count();
  g_blocked[0] = 0;
  g_backup_is_newer = false;
  Cartridge* cart = sram_cart();
  if (!cart) return;
  take_saves_folder();  // the folder the start-up made (without one there is nothing to take yet)
  const char* path = choose_battery(cart);
  const GameInfo* info = runtime_game_info();
  char backup[600];
  snprintf(backup, sizeof backup, "%s.bak", path);
  // A backup is newer than any file under the older name (it was made from a save.srm), so it
  // wins over the migration.
  if (strcmp(path, sram_default_path()) == 0 && info && info->title_id && *info->title_id &&
      !platform_file_exists(path) && !platform_file_exists(backup)) {
    char legacy[256];
    snprintf(legacy, sizeof legacy, "%s/%s.srm", kSavesDir, info->title_id);
    if (strcmp(legacy, path) != 0 && platform_file_exists(legacy)) migrate_legacy(legacy, path);
  }
  // Opened without blocking and bounded: a pipe or a device at the save's name is refused with the
  // reason, and the run goes on with the SRAM the loader set up.
  const char* name = path;
  std::vector<uint8_t> bytes;
  std::string reason;
  CappedRead r = read_file_capped(path, kLegacyMax, &bytes, &reason);
  if (r == CappedRead::kMissing && platform_path_exists(backup)) {
    // The backup stands in for the file only after a write that was cut short (its temporary is
    // still there); a file removed on purpose (the launcher's Clear, or by hand) stays removed.
    if (!write_was_cut_short(path)) {
      fprintf(stderr, "[saves] %s is missing; its backup %s is left as it is (no write was cut short)\n", path,
              backup);
      return;
    }
    r = read_file_capped(backup, kLegacyMax, &bytes, &reason);
    name = backup;
    if (r == CappedRead::kOk) fprintf(stderr, "[saves] %s is missing; loading its backup %s\n", path, backup);
  } else if (r == CappedRead::kOk && bytes.empty() && cart->sram_size) {
    // An empty file where the save was: a write whose data never reached the disk. The backup
    // holds the save it replaced.
    std::vector<uint8_t> kept;
    if (read_file_capped(backup, kLegacyMax, &kept) == CappedRead::kOk && kept.size() == cart->sram_size) {
      fprintf(stderr, "[saves] %s is empty; loading its backup %s\n", path, backup);
      bytes.swap(kept);
      name = backup;
      g_backup_is_newer = true;
    }
  }
  if (r == CappedRead::kMissing) return;  // no save yet: SRAM keeps what the loader put there
  if (r != CappedRead::kOk) {
    // The player's save is there but could not be read (a failing disk, a pipe, a folder): the
    // game plays from the SRAM the loader set up, and nothing is written over the file or its
    // backup this run.
    fprintf(stderr, "[saves] battery save not loaded: %s\n", reason.c_str());
    char why[400];
    snprintf(why, sizeof why, "%s could not be read, so nothing is written over it or its backup this run",
             name);
    block_writes(why);
    snprintf(g_sram_error, sizeof g_sram_error, "not read at start (%s); nothing was written over it",
             reason.c_str());
    return;
  }
  size_t n = bytes.size() < cart->sram_size ? bytes.size() : cart->sram_size;
  if (n) memcpy(cart->sram, bytes.data(), n);
  if (n != cart->sram_size) fprintf(stderr, "Error reading %s\n", name);
  else if (name == path) remember_written(cart);  // the file holds this SRAM: nothing to write yet
}

namespace {

// A finished background write: what it wrote becomes the written state, a failure is shown.
void take_battery_outcome(const BackgroundWriter::Outcome& done) {
  if (done.ok) {
    remember_bytes(done.bytes.data(), (uint32_t)done.bytes.size());
    g_sram_error[0] = 0;
  } else {
    snprintf(g_sram_error, sizeof g_sram_error, "%s", done.error.c_str());
    show_failure("Battery save failed", done.error);
  }
}

PlayFileWriter& battery() {
  static PlayFileWriter* writer = new PlayFileWriter(take_battery_outcome);  // its thread outlives static destructors
  return *writer;
}

}  // namespace

int sram_save() {
  Cartridge* cart = sram_cart();
  if (!cart) return 1;
  // The write under way finishes first; this one then goes to the disk before the call returns.
  battery_writer().wait();
  bool ok = true;
  battery().take(&ok);
  if (g_blocked[0]) {
    if (!g_sram_error[0]) snprintf(g_sram_error, sizeof g_sram_error, "%s", g_blocked);
    return 0;
  }
  if (g_chosen[0] && !sram_changed(cart) && platform_file_exists(g_chosen)) return 1;
  return write_battery(cart);
}

int sram_flush_if_changed(double now_seconds) {
  // A failed write's half-minute wait leaves the exit's write to try once more.
  switch (battery().look(now_seconds, g_blocked[0] != 0)) {
    case PlayFileWriter::kWriteEnded: return 1;
    case PlayFileWriter::kWriteFailed: return 0;
    case PlayFileWriter::kWait: return 1;
    case PlayFileWriter::kDue: break;
  }
  Cartridge* cart = sram_cart();
  if (!cart || !sram_changed(cart)) return 1;
  // The SRAM as it is now goes to the writer's thread: the frame never waits for the disk.
  std::vector<uint8_t> snapshot(cart->sram, cart->sram + cart->sram_size);
  battery_writer().start(std::move(snapshot), [cart](const std::vector<uint8_t>& bytes, std::string* error) {
    return write_battery_bytes(cart, bytes, error);
  });
  return 1;
}

bool saves_write_file(const char* path, const void* data, size_t length, std::string* why) {
  if (!saves_folder_ready(why, path)) return false;
  std::string line;
  if (write_with_reason(path, data, length, &line, why)) return true;
  fprintf(stderr, "%s\n", line.c_str());
  return false;
}

void saves_show_failure(const char* what, const std::string& reason) { show_failure(what, reason); }

int sram_write_atomic(const char* path, const void* data, size_t length) {
  if (!path || !*path || (!data && length)) return 0;
  std::string line, why;
  if (write_with_reason(path, data, length, &line, &why)) return 1;
  int err = errno;
  fprintf(stderr, "%s\n", line.c_str());
  errno = err;
  return 0;
}

void savestate_path(int slot, char* buffer, size_t size) {
  if (!buffer || !size) return;
  // An image that does not own the plain names keys its slots by its battery file's name.
  char key[48] = "";
  SramImageIdentity id{};
  if (!sram_plain_names_owned() && sram_image_identity(&id)) snprintf(key, sizeof key, "%s-%08X-", id.title, id.crc);
  const GameInfo* info = runtime_game_info();
  const char* prefix = info && info->save_prefix && *info->save_prefix ? info->save_prefix : nullptr;
  const char* title = info && info->title_id && *info->title_id ? info->title_id : nullptr;
  if (slot == kQuickSlot) {
    if (prefix) snprintf(buffer, size, "%s/%s%squick.sav", kSavesDir, key, prefix);
    else if (title) snprintf(buffer, size, "%s/%s%s_quick.sav", kSavesDir, key, title);
    else snprintf(buffer, size, "%s/%squick.sav", kSavesDir, key);
  } else {
    if (prefix) snprintf(buffer, size, "%s/%s%s%d.sav", kSavesDir, key, prefix, slot);
    else if (title) snprintf(buffer, size, "%s/%s%s_save%d.sav", kSavesDir, key, title, slot);
    else snprintf(buffer, size, "%s/%ssave%d.sav", kSavesDir, key, slot);
  }
}

void savestate_slot_failed(bool save, int slot, const char* path) {
  const char* reason = savestate_last_error();
  if (!reason || !*reason) reason = "unknown";
  printf("*** %s slot %d failed: %s: %s\n", save ? "Saving" : "Loading", slot, path, reason);
  fflush(stdout);
  host_log("savestate %s FAILED: %s: %s", save ? "save" : "load", path, reason);
  overlay_toast_slot_failed(slot, save, reason);
}

bool savestate_slot(int operation, int slot) {
  save_dirs_create();
  char path[512];
  savestate_path(slot, path, sizeof path);
  bool save = operation == 1;
  printf("*** %s slot %d: %s\n", save ? "Saving" : "Loading", slot, path);
  host_log("savestate %s: %s", save ? "save" : "load", path);
  // The load asks the title's veto first.
  bool ok = save ? savestate_write_file(path) : savestate_load_file(path);
  if (!ok) savestate_slot_failed(save, slot, path);
  return ok;
}
