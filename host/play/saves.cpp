#include "host/play/saves.h"

#include "common/capped_read.h"
#include "host/play/background_writer.h"
#include "host/play/kept_copies.h"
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

#include <sys/stat.h>

#include <atomic>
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
// g_chosen as it was when the write under way was started (the writer's thread may choose again;
// the main thread reads this one meanwhile).
char g_chosen_at_start[512];
bool g_id_written = false;  // its identity file was written this start
// The SRAM as last written to (or read from) the battery file: a flush writes only a change.
uint8_t* g_written = nullptr;
uint32_t g_written_size = 0;
bool g_written_valid = false;
char g_sram_error[1200];
// Why nothing may be written over the battery file this run ("" when it may be): it exists but
// could not be read, or another copy of the game plays from the same folder.
char g_blocked[1200];
// Writing was turned off by the start itself (another copy of the game holds the folder, the
// battery file could not be read or is torn without a whole backup): that run's play reaches no
// file at all, and a state load replaces it as it would any play.
bool g_blocked_from_start = false;
// save.srm was empty or of the wrong size and its backup was loaded: the first write leaves the
// backup alone.
bool g_backup_is_newer = false;
// A backup beside the battery file holds a save this run did not load (the file beside it was
// removed on purpose, or the backup is of the wrong size): the run's writes replace it, so the
// first keeps it under saves/kept/ first. The backup's name, or "".
std::string g_backup_to_keep;
// The SRAM was loaded from the battery file itself, whole.
bool g_loaded_from_file = false;
// sram_load chose the running cartridge's battery file: its SRAM is the player's from here on.
bool g_battery_chosen = false;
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

ImageId image_id(const Cartridge* cart) { return sram_identity_of(cart->image_title, cart->image_crc32, cart->sram_size); }

// The CRC-32 an earlier build named the image by: the image as patched in memory.
uint32_t patched_crc(const Cartridge* cart) {
  uint32_t size = cart->loaded_size ? cart->loaded_size : cart->rom_size;
  return cart->rom && size ? crc32_compute(cart->rom, size) : 0;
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

// Whether A was modified after B (false when either is missing).
bool written_after(const char* a, const char* b) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_mtim.tv_sec > sb.st_mtim.tv_sec ||
         (sa.st_mtim.tv_sec == sb.st_mtim.tv_sec && sa.st_mtim.tv_nsec > sb.st_mtim.tv_nsec);
}

// Keeps PATH under saves/kept/ (saying so with WHAT) and removes it once kept; false when it stays.
bool keep_and_remove(const char* path, const char* what) {
  KeptCopy copy = kept_copy_file(path);
  kept_copy_report(copy, what);
  if (copy.absent) return true;
  return copy.kept && platform_remove(path);
}

// save.srm's identity names this image as an earlier build patched it in memory, and OWN (this
// image's own name) is there too: a build in between took save.srm for another image's save and
// played in OWN. The battery file written last is continued in save.srm; the other one, with its
// records file, is kept under saves/kept/; each step is said. Nothing is removed that was not
// kept first: when a copy cannot be made, both files stay where they are.
void settle_upgrade(const char* main, const char* own) {
  if (!platform_file_exists(own)) return;
  const std::string main_records = records_path_beside(main), own_records = records_path_beside(own);
  char what[900];
  if (!written_after(own, main) && platform_file_exists(main)) {
    fprintf(stderr, "[saves] %s and %s both hold this game's play; %s was written last and is continued\n", main, own,
            main);
    snprintf(what, sizeof what, "%s, this game's play from an earlier build, is older than %s", own, main);
    if (!keep_and_remove(own, what)) return;
    snprintf(what, sizeof what, "%s, the records beside %s", own_records.c_str(), own);
    keep_and_remove(own_records.c_str(), what);
    return;
  }
  fprintf(stderr, "[saves] %s and %s both hold this game's play; %s was written last and is continued in %s\n", main,
          own, own, main);
  snprintf(what, sizeof what, "%s, older than this game's play in %s", main, own);
  KeptCopy a = kept_copy_file(main);
  kept_copy_report(a, what);
  snprintf(what, sizeof what, "%s, the records beside %s", main_records.c_str(), main);
  KeptCopy b = kept_copy_file(main_records.c_str());
  kept_copy_report(b, what);
  if (!(a.kept || a.absent) || !(b.kept || b.absent)) return;
  if (!platform_rename(own, main)) {
    fprintf(stderr, "[saves] %s could not take the place of %s (%s): both stay as they are\n", own, main,
            strerror(errno));
    return;
  }
  if (platform_file_exists(own_records.c_str()) && !platform_rename(own_records.c_str(), main_records.c_str()))
    fprintf(stderr, "[saves] %s could not take the place of %s (%s)\n", own_records.c_str(), main_records.c_str(),
            strerror(errno));
}

// Chooses the battery file of the image OWN (PATCHED: its CRC-32 as patched in memory, 0 when not
// known) of kind KIND. saves/save.srm is the title's own image's (or, when the title names no
// image, the first image's that writes it); a save there of another image, or of another size when
// nothing says whose it is, is never written over: the image gets a file of its own, and the line
// says so. SETTLE carries out what the choice asks for (an earlier build's identity written again,
// another image's save moved to its own name); without it nothing is changed on the disk and the
// answer is the file the image would play from.
void choose_for(const ImageId& own, uint32_t patched, SramImageKind kind, bool settle, char* out, size_t out_size,
                char* note, size_t note_size) {
  const char* main = sram_default_path();
  char backup[600];
  snprintf(backup, sizeof backup, "%s.bak", main);
  char own_path[512];
  image_path(own, own_path, sizeof own_path);
  if (kind == kSramImageOther) {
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
    // A save from before the identity files is this image's when it is of this image's size, or
    // when it is a torn copy of one (its backup is whole: the load reads the backup). Any other
    // is left alone, never loaded in part nor written over.
    const char* file = platform_file_exists(main) ? main : backup;
    long n = file_size(file);
    if (n == (long)own.sram_size || file_size(backup) == (long)own.sram_size) {
      snprintf(out, out_size, "%s", main);
      return;
    }
    snprintf(note, note_size, "[saves] %s holds %ld bytes, not this game's %u: it is left alone, and this game saves "
             "to %s\n", file, n, own.sram_size, own_path);
    snprintf(out, out_size, "%s", own_path);
    return;
  }
  if (patched && there.sram_size == own.sram_size && strcmp(there.title, own.title) == 0 && there.crc == patched) {
    // An identity written by an earlier build, which named the image as patched in memory: the
    // same image. Its identity file is kept and written again in today's form.
    if (!settle) {
      snprintf(out, out_size, "%s", main);
      return;
    }
    settle_upgrade(main, own_path);
    char id_name[600], text[128];
    snprintf(id_name, sizeof id_name, "%s.id", main);
    char what[700];
    snprintf(what, sizeof what, "%s names this game by its patched image (CRC-32 %08X), and is written again", id_name,
             there.crc);
    KeptCopy copy = kept_copy_file(id_name);
    kept_copy_report(copy, what);
    id_text(own, text, sizeof text);
    if (copy.kept && platform_write_file_atomic(id_name, text, strlen(text))) {
      snprintf(out, out_size, "%s", main);
      return;
    }
  }
  if (kind == kSramImageTitle) {
    // The title's own image takes its file back; the other image's save moves to that image's
    // own name.
    char other_path[512];
    image_path(there, other_path, sizeof other_path);
    if (!settle && !platform_file_exists(other_path)) {
      snprintf(out, out_size, "%s", main);
      return;
    }
    if (settle && move_save(main, other_path)) {
      snprintf(note, note_size, "[saves] %s was the save of %s; moved to %s\n", main, there.title, other_path);
      snprintf(out, out_size, "%s", main);
      return;
    }
  }
  snprintf(note, note_size, "[saves] %s is the save of %s: it is kept, and this game saves to %s\n", main, there.title, own_path);
  snprintf(out, out_size, "%s", own_path);
}

// The running image's choice, carried out.
void choose_into(const Cartridge* cart, char* out, size_t out_size, char* note, size_t note_size) {
  choose_for(image_id(cart), patched_crc(cart), g_image_kind, true, out, out_size, note, note_size);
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

// The state loads (a slot, the autosave resumed at start, a rewind) seen when the SRAM was last
// taken for a write: the first write of SRAM taken after a load keeps the file it replaces under
// saves/kept/, since the loaded SRAM may be older than the save it replaces. Decided on the main
// thread together with the SRAM it goes with, so a load landing while a write is under way is
// seen by the next write, never by the one under way.
uint64_t g_loads_seen = 0;

bool load_since_last_snapshot() {
  uint64_t loads = savestate_load_count();
  if (loads == g_loads_seen) return false;
  g_loads_seen = loads;
  return true;
}

// A write that could not keep the file it replaces (set on the writer's thread, taken with its
// outcome on the main thread): nothing is written over the file for the rest of the run.
std::atomic<bool> g_copy_failed{false};

// Keeps PATH before BYTES (SRAM taken after a load) replace it; false with the reason in *WHY
// when no copy could be made (the file is then not to be written over).
bool keep_before_load(const char* path, const std::vector<uint8_t>& bytes, std::string* why) {
  char what[700];
  snprintf(what, sizeof what, "%s as it was before the loaded state's battery RAM replaces it", path);
  KeptCopy copy = kept_copy_file(path, bytes.data(), bytes.size());
  kept_copy_report(copy, what);
  if (!copy.failed()) return true;
  *why = std::string("no copy of ") + path + " could be kept before the loaded state's battery RAM replaces it (" +
         copy.error + "), so nothing is written over it this run";
  return false;
}

// A save.srm without an identity file is the title's own image's. When nothing says the running
// image is that one, the file is kept under saves/kept/ before each first write over it, so a
// save of another image is never lost to this one: false with the reason in *WHY when no copy
// could be made (the file is then not to be written over).
bool keep_unnamed_save(const Cartridge* cart, const char* path, std::string* why) {
  if (g_image_kind != kSramImageUnknown || strcmp(path, sram_default_path()) != 0) return true;
  char id[600], backup[600];
  snprintf(id, sizeof id, "%s.id", path);
  snprintf(backup, sizeof backup, "%s.bak", path);
  if (platform_file_exists(id)) return true;
  const char* file = platform_file_exists(path) ? path : backup;
  if (!platform_file_exists(file)) return true;
  char what[700];
  snprintf(what, sizeof what, "%s names no game, and %s takes it on", file, image_id(cart).title);
  KeptCopy copy = kept_copy_file(file);
  kept_copy_report(copy, what);
  if (!copy.failed()) return true;
  *why = std::string("no copy of ") + file + ", which names no game, could be kept (" + copy.error +
         "), so nothing is written over it this run";
  return false;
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

// Writes BYTES (the SRAM as it was when the write was asked for) to the image's battery file,
// keeping the file first when KEEP (the SRAM was taken after a state load). Runs on the writer's
// thread during play, on the caller's at exit; the main thread leaves the chosen file's state
// alone while a write is under way.
bool write_battery_bytes(const Cartridge* cart, const std::vector<uint8_t>& bytes, bool keep, std::string* error) {
  if (!saves_folder_ready(error)) return false;
  const char* path = choose_battery(cart);
  if (keep && !keep_before_load(path, bytes, error)) {
    g_copy_failed = true;
    return false;
  }
  if (!keep_unnamed_save(cart, path, error)) {
    g_copy_failed = true;
    return false;
  }
  if (!g_backup_to_keep.empty()) {
    // The backup the run's second write replaces is a save this run never loaded.
    if (!kept_copy_before_writes(g_backup_to_keep, "a save this run did not load", error)) {
      g_copy_failed = true;
      return false;
    }
    g_backup_to_keep.clear();
  }
  if (g_backup_is_newer) {
    // The file the backup stood in for (empty, or of the wrong size; kept under saves/kept/ when it
    // was read) would otherwise become the backup in place of the whole save.
    std::vector<uint8_t> now;
    if (read_file_capped(path, kLegacyMax, &now) == CappedRead::kOk && now.size() != cart->sram_size)
      platform_remove(path);
  }
  // The identity goes first: a battery file is never left on the disk without the name of its image.
  if (!g_id_written) {
    char name[600], text[128];
    snprintf(name, sizeof name, "%s.id", path);
    id_text(image_id(cart), text, sizeof text);
    g_id_written = platform_write_file_atomic(name, text, strlen(text));
  }
  std::string line;
  if (!write_with_reason(path, bytes.data(), bytes.size(), &line, error)) {
    fprintf(stderr, "%s\n", line.c_str());
    return false;
  }
  g_backup_is_newer = false;
  return true;
}

void block_writes(const char* why);

int write_battery(const Cartridge* cart) {
  g_sram_error[0] = 0;
  std::vector<uint8_t> bytes(cart->sram, cart->sram + cart->sram_size);
  std::string error;
  if (!write_battery_bytes(cart, bytes, load_since_last_snapshot(), &error)) {
    snprintf(g_sram_error, sizeof g_sram_error, "%s", error.c_str());
    if (g_copy_failed.exchange(false)) block_writes(error.c_str());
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

SramImageIdentity sram_identity_of(const uint8_t title[21], uint32_t crc, uint32_t sram_size) {
  SramImageIdentity id{};
  size_t n = 0;
  for (int i = 0; i < 21; ++i) {
    char c = (char)title[i];
    id.title[n++] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '_';
  }
  while (n > 0 && id.title[n - 1] == '_') --n;
  id.title[n] = 0;
  if (!n) snprintf(id.title, sizeof id.title, "game");
  id.crc = crc;
  id.sram_size = sram_size;
  return id;
}

std::vector<std::string> save_write_leftovers(const char* path, bool backup_too) {
  std::vector<std::string> out;
  char target[1024];
  if (!platform_link_target(path, target, sizeof target)) snprintf(target, sizeof target, "%s", path);
  const char* slash = strrchr(target, '/');
  std::string folder = slash ? std::string(target, (size_t)(slash - target)) : std::string(".");
  if (folder.empty()) folder = "/";
  std::string base = slash ? slash + 1 : target;
  std::vector<std::string> stems = {base + ".tmp"};
  if (backup_too) {
    stems.push_back(base + ".bak.tmp");
    stems.push_back(base + ".id.tmp");
  }
  std::vector<PlatformDirEntry> entries;
  if (!platform_list_dir(folder.c_str(), &entries)) return out;
  for (const PlatformDirEntry& e : entries) {
    if (e.is_dir || e.is_link) continue;
    for (const std::string& stem : stems)
      if (e.name.compare(0, stem.size(), stem) == 0) {
        out.push_back(folder + "/" + e.name);
        break;
      }
  }
  return out;
}

std::string records_path_beside(const char* battery) {
  std::string b = battery;
  size_t slash = b.find_last_of('/');
  size_t dir = slash == std::string::npos ? 0 : slash + 1;
  if (b.compare(dir, std::string::npos, "save.srm") == 0) return b.substr(0, dir) + "records.srm";
  if (b.size() >= 4 && b.compare(b.size() - 4, 4, ".srm") == 0) b.resize(b.size() - 4);
  return b + ".records.srm";
}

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

bool sram_loaded_from_file() { return g_loaded_from_file; }

const char* sram_write_blocked() { return g_blocked; }

void sram_release_folder() {
  battery_writer().wait();
  platform_fork_drops_descriptor(-1);
  platform_unlock_file(g_lock_fd);
  g_lock_fd = -1;
}

namespace {

void load_battery();

}  // namespace

void sram_load() {
  load_battery();
  g_blocked_from_start = g_blocked[0] != 0;
}

bool sram_writes_off_from_start() { return g_blocked_from_start; }

namespace {

void load_battery() {
  battery_writer().wait();
  BackgroundWriter::Outcome stale;
  battery_writer().take(&stale);
  g_written_valid = false;
  g_chosen[0] = 0;
  battery().restart();
  g_loads_seen = savestate_load_count();
  g_blocked[0] = 0;
  g_blocked_from_start = false;
  g_backup_is_newer = false;
  g_backup_to_keep.clear();
  g_loaded_from_file = false;
  g_battery_chosen = false;
  Cartridge* cart = sram_cart();
  if (!cart) return;
  g_battery_chosen = true;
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
  // Leftover temporaries beside a whole file are the remains of writes cut short long ago.
  save_remove_leftovers(path, cart->sram_size);
  // Opened without blocking and bounded: a pipe or a device at the save's name is refused with the
  // reason, and the run goes on with the SRAM the loader set up.
  const char* name = path;
  std::vector<uint8_t> bytes;
  std::string reason;
  CappedRead r = read_file_capped(path, kLegacyMax, &bytes, &reason);
  if (r == CappedRead::kMissing && platform_path_exists(backup)) {
    // The backup stands in for the file only after a write that was cut short (its temporary is
    // still there, newer than the backup); a file removed on purpose (the launcher's Clear, or by
    // hand) stays removed.
    if (!save_write_was_cut_short(path)) {
      fprintf(stderr, "[saves] %s is missing; its backup %s is left as it is (no write was cut short)\n", path,
              backup);
      g_backup_to_keep = backup;
      return;
    }
    r = read_file_capped(backup, kLegacyMax, &bytes, &reason);
    name = backup;
    if (r == CappedRead::kOk && bytes.size() != cart->sram_size) {
      fprintf(stderr, "[saves] %s is missing, and its backup %s holds %zu bytes, not this game's %u: neither is "
              "loaded\n", path, backup, bytes.size(), cart->sram_size);
      g_backup_to_keep = backup;
      return;
    }
    if (r == CappedRead::kOk) fprintf(stderr, "[saves] %s is missing; loading its backup %s\n", path, backup);
  } else if (r == CappedRead::kOk && bytes.size() != cart->sram_size) {
    // A file of the wrong size (empty, as a write whose data never reached the disk leaves it, or
    // cut, as a broken copy leaves it) is never loaded in part nor written over: it is kept under
    // saves/kept/, and the backup is loaded when it is whole; else nothing is written this run.
    char what[700];
    snprintf(what, sizeof what, "%s holds %zu bytes, not this game's %u", path, bytes.size(), cart->sram_size);
    KeptCopy copy;
    copy.absent = bytes.empty();  // nothing in it to keep
    if (!bytes.empty()) {
      copy = kept_copy_bytes(path, bytes.data(), bytes.size());
      kept_copy_report(copy, what);
    }
    std::vector<uint8_t> whole;
    bool backup_whole =
        read_file_capped(backup, kLegacyMax, &whole) == CappedRead::kOk && whole.size() == cart->sram_size;
    if (backup_whole && (copy.kept || copy.absent)) {
      fprintf(stderr, "[saves] %s; loading its backup %s\n", what, backup);
      char text[700];
      snprintf(text, sizeof text, "%s is torn: loaded its backup", path);
      host_log("shown on screen: %s", text);
      overlay_toast(text, 6000);
      bytes.swap(whole);
      name = backup;
      g_backup_is_newer = true;
    } else {
      char why[1200];
      if (backup_whole)
        snprintf(why, sizeof why, "%s holds %zu bytes, not this game's %u, and no copy of it could be kept (%s): "
                 "neither it nor its backup is loaded, and nothing is written over it this run", path, bytes.size(),
                 cart->sram_size, copy.error.c_str());
      else
        snprintf(why, sizeof why, "%s holds %zu bytes, not this game's %u, and has no whole backup: it is not "
                 "loaded, and nothing is written over it this run", path, bytes.size(), cart->sram_size);
      block_writes(why);
      snprintf(g_sram_error, sizeof g_sram_error, "%s", why);
      return;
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
  memcpy(cart->sram, bytes.data(), cart->sram_size);
  if (name == path) {
    remember_written(cart);  // the file holds this SRAM: nothing to write yet
    g_loaded_from_file = true;
    // A backup of another size than the game's (cut) is no copy of this save: the first write's
    // copy of the file replaces it, so it is kept first.
    struct stat st;
    if (stat(backup, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && (uint64_t)st.st_size != cart->sram_size)
      g_backup_to_keep = backup;
  }
}

}  // namespace

namespace {

// A finished background write: what it wrote becomes the written state, a failure is shown.
void take_battery_outcome(const BackgroundWriter::Outcome& done) {
  if (done.ok) {
    remember_bytes(done.bytes.data(), (uint32_t)done.bytes.size());
    g_sram_error[0] = 0;
  } else if (g_copy_failed.exchange(false)) {
    snprintf(g_sram_error, sizeof g_sram_error, "%s", done.error.c_str());
    block_writes(done.error.c_str());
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

bool sram_keep_before_load(std::string* why, std::string* shown) {
  Cartridge* cart = sram_cart();
  if (!cart || !g_battery_chosen) return true;
  bool ok = true;
  battery().take(&ok);  // a write that has ended: what it wrote is the file's
  if (g_blocked_from_start || !sram_changed(cart)) return true;
  std::string failed;  // why the bytes did not go to the battery file
  const bool busy = battery_writer().busy();
  const char* path = g_chosen;
  if (g_blocked[0]) {
    // Writing went off during the run: the bytes can still reach a copy of their own.
    failed = std::string("writing is off (") + g_blocked + ")";
  } else if (!busy) {
    if (sram_save()) return true;
    failed = std::string("its write failed (") + (g_sram_error[0] ? g_sram_error : "unknown") + ")";
  } else {
    // The load does not wait for the write of earlier bytes under way (a slow disk would hold it
    // up twice): these bytes go to a copy of their own.
    failed = "a write of earlier battery RAM is under way";
    path = g_chosen_at_start;
  }
  std::vector<uint8_t> bytes(cart->sram, cart->sram + cart->sram_size);
  const std::string what = std::string("the battery RAM a state load replaces (") + path + ": " + failed + ")";
  KeptCopy copy = kept_copy_bytes(path, bytes.data(), bytes.size());
  kept_copy_report(copy, what.c_str());
  kept_copies_show_pending();
  if (copy.kept) return true;
  if (busy && !g_blocked[0]) {
    // No copy either: the write under way ends first, and these bytes follow it.
    if (sram_save()) return true;
    failed = std::string("its write failed (") + (g_sram_error[0] ? g_sram_error : "unknown") + ")";
  }
  if (why) *why = std::string("the battery RAM it replaces reached no file (") + path + ": " + failed +
                  "; no copy could be kept: " + copy.error + ")";
  if (shown) *shown = kept_copy_reason(copy);
  return false;
}

int sram_flush_if_changed(double now_seconds) {
  kept_copies_show_pending();  // copies kept by the writer's thread are said on screen here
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
  const bool keep = load_since_last_snapshot();
  if (!g_chosen[0]) choose_battery(cart);
  snprintf(g_chosen_at_start, sizeof g_chosen_at_start, "%s", g_chosen);
  battery_writer().start(std::move(snapshot), [cart, keep](const std::vector<uint8_t>& bytes, std::string* error) {
    return write_battery_bytes(cart, bytes, keep, error);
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

namespace {

bool modified_at(const char* path, struct timespec* at) {
  struct stat st;
  if (stat(path, &st) != 0) return false;
  *at = st.st_mtim;
  return true;
}

}  // namespace

bool save_write_was_cut_short(const char* path) {
  char backup[1100];
  snprintf(backup, sizeof backup, "%s.bak", path);
  struct timespec bak_at;
  if (!modified_at(backup, &bak_at)) return false;
  for (const std::string& left : save_write_leftovers(path, false)) {
    struct timespec at;
    if (!modified_at(left.c_str(), &at)) continue;
    if (at.tv_sec > bak_at.tv_sec || (at.tv_sec == bak_at.tv_sec && at.tv_nsec >= bak_at.tv_nsec)) return true;
  }
  return false;
}

bool saves_folder_held() { return g_lock_fd >= 0; }

void save_remove_leftovers(const char* path, uint64_t whole_size) {
  if (g_lock_fd < 0) return;  // another copy's write may be under way
  std::vector<uint8_t> bytes;
  const bool have_file = read_file_capped(path, kLegacyMax, &bytes) == CappedRead::kOk;
  const bool file_whole = have_file && bytes.size() == whole_size;
  const std::string backup = std::string(path) + ".bak";
  std::vector<uint8_t> backup_bytes;
  bool have_backup = read_file_capped(backup.c_str(), kLegacyMax, &backup_bytes) == CappedRead::kOk;
  for (const std::string& left : save_write_leftovers(path, true)) {
    // A write cut short after its data reached the disk leaves a whole temporary: the newest play
    // may be in it, whatever its time says and whether or not the file beside it is whole. Whole
    // bytes that neither the file, its backup nor a kept copy hold are kept like any replaced file
    // (as a copy of PATH) before anything else happens to them; a short one, or one whose bytes
    // are in another file, is only a remain.
    std::vector<uint8_t> held;
    bool whole = read_file_capped(left.c_str(), kLegacyMax, &held) == CappedRead::kOk && held.size() == whole_size;
    bool unique = whole && !(have_file && held == bytes) && !(have_backup && held == backup_bytes) &&
                  !kept_copies_hold(path, held.data(), held.size());
    if (unique) {
      char what[1400];
      snprintf(what, sizeof what, "%s, left by a write that was cut short, is whole and holds play no other file holds",
               left.c_str());
      KeptCopy copy = kept_copy_bytes(path, held.data(), held.size());
      kept_copy_report(copy, what);
      if (!copy.kept) continue;  // it stays where it is
    }
    // Beside a missing or torn file the temporaries tell a write that was cut short (the backup
    // is then loaded): they stay until the file is whole again.
    if (!file_whole) continue;
    if (platform_remove(left.c_str()))
      fprintf(stderr, "[saves] removed %s, left by a write that was cut short (%s is whole)\n", left.c_str(), path);
  }
}

namespace {

// The slot file of SLOT for GameInfo INFO, KEY in front of the name ("" for the plain names).
void slot_path_for(const GameInfo* info, const char* key, int slot, char* buffer, size_t size) {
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

}  // namespace

bool sram_image_files(const SramImageIdentity& id, SramImageKind kind, const GameInfo* info, bool settle,
                      char* battery, size_t battery_size, char* autosave, size_t autosave_size) {
  if (!battery || !battery_size || !id.sram_size) return false;
  char note[400] = "";
  choose_for(id, 0, kind, settle, battery, battery_size, note, sizeof note);
  if (settle && note[0]) fputs(note, stderr);
  if (autosave && autosave_size) {
    char key[48] = "";
    if (strcmp(battery, sram_default_path()) != 0) snprintf(key, sizeof key, "%s-%08X-", id.title, id.crc);
    slot_path_for(info, key, 0, autosave, autosave_size);
  }
  return true;
}

void savestate_path(int slot, char* buffer, size_t size) {
  if (!buffer || !size) return;
  // An image that does not own the plain names keys its slots by its battery file's name.
  char key[48] = "";
  SramImageIdentity id{};
  if (!sram_plain_names_owned() && sram_image_identity(&id)) snprintf(key, sizeof key, "%s-%08X-", id.title, id.crc);
  slot_path_for(runtime_game_info(), key, slot, buffer, size);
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
