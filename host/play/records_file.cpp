#include "host/play/records_file.h"

#include <sys/stat.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/capped_read.h"
#include "console/devices/cart_records.h"
#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "host/config/host_env.h"
#include "host/play/background_writer.h"
#include "host/play/kept_copies.h"
#include "host/play/saves.h"
#include "host/play/savestate.h"
#include "host/play/state_menu.h"
#include "platform/fs.h"
#include "runtime/startup.h"

namespace {

// Far above the window's size: anything larger is not a records file.
constexpr uint64_t kRecordsFileMax = 1u << 20;

char g_path[600];
char g_path_fixed[600];  // the path records_load chose, kept for the run's writes
uint8_t g_written[kCartRecordsSize];  // the window as last written to (or read from) its file
bool g_written_valid = false;
// The file is not written over this run: it could not be read at start-up, or a write after a
// state load could not keep it. The reason is in g_held_why.
bool g_held = false;
char g_held_why[1200];
// The writes were held by the start itself (the file could not be read, or is torn without a whole
// backup): that run's records reach no file, and a state load replaces them as any.
bool g_held_from_start = false;
char g_error[1200];
// A write after a state load could not keep the file (set on the writer's thread, taken with the
// write's outcome on the main thread).
std::atomic<bool> g_copy_failed{false};
// The file was of the wrong size and its backup was loaded: the first write leaves the backup alone.
bool g_backup_is_newer = false;
// A backup beside the file holds records this run did not load (the file was removed on purpose,
// or the backup is of the wrong size): the run's writes replace it, so the first keeps it under
// saves/kept/ first. The backup's name, or "". Read and cleared by the writes only.
std::string g_backup_to_keep;
// The window holds the file's bytes as read at start-up.
bool g_loaded_from_file = false;
// The state loads seen by the writes: the first write after a load keeps the file it replaces,
// since the loaded window may be older than the records it replaces.
uint64_t g_loads_seen = 0;

const uint8_t* window() {
  SnesConsole* con = runtime_console();
  return con && con->cart ? con->cart->records : nullptr;
}

bool changed(const uint8_t* w) { return !g_written_valid || memcmp(g_written, w, kCartRecordsSize) != 0; }

void remember(const uint8_t* w) {
  memcpy(g_written, w, kCartRecordsSize);
  g_written_valid = true;
}

// During play the window goes to its file from a thread of its own, on the battery file's schedule.
void take_records_outcome(const BackgroundWriter::Outcome& done);
PlayFileWriter& records_writer() {
  static PlayFileWriter* writer = new PlayFileWriter(take_records_outcome);  // its thread may outlive the statics
  return *writer;
}

// Nothing is written over the file when it could not be read at start-up, nor while the battery
// file's writing is off (another copy of the game holds the saves folder, or the battery file
// could not be read).
bool writes_held() {
  if (g_held) {
    snprintf(g_error, sizeof g_error, "%s", g_held_why);
    return true;
  }
  const char* blocked = sram_write_blocked();
  if (blocked && *blocked) {
    snprintf(g_error, sizeof g_error, "%s", blocked);
    return true;
  }
  return false;
}

// KEEP: the first write after a state load, which keeps the file it replaces under saves/kept/.
// DROP_TORN: the file is of the wrong size and its whole backup was loaded; it was kept at start-up
// and is removed first, so that it does not become the backup.
// A copy that cannot be made fails the write (with g_copy_failed set): nothing replaces the file.
bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes, bool keep, bool drop_torn,
                 std::string* error) {
  if (keep) {
    char what[700];
    snprintf(what, sizeof what, "%s as it was before the loaded state's records replace it", path.c_str());
    KeptCopy copy = kept_copy_file(path.c_str(), bytes.data(), bytes.size());
    kept_copy_report(copy, what);
    if (copy.failed()) {
      *error = "no copy of " + path + " could be kept before the loaded state's records replace it (" + copy.error +
               "), so nothing is written over it this run";
      g_copy_failed = true;
      return false;
    }
  }
  if (!g_backup_to_keep.empty()) {
    if (!kept_copy_before_writes(g_backup_to_keep, "records this run did not load", error)) {
      g_copy_failed = true;
      return false;
    }
    g_backup_to_keep.clear();
  }
  if (drop_torn) {
    std::vector<uint8_t> now;
    if (read_file_capped(path.c_str(), kRecordsFileMax, &now) == CappedRead::kOk && now.size() != kCartRecordsSize)
      platform_remove(path.c_str());
  }
  return saves_write_file(path.c_str(), bytes.data(), bytes.size(), error);
}

// True (once) when a state was loaded since the last write began.
bool load_since_last_write() {
  uint64_t loads = savestate_load_count();
  if (loads == g_loads_seen) return false;
  g_loads_seen = loads;
  return true;
}

// Nothing is written over the file for the rest of the run, for WHY (said on screen and on
// standard error).
void hold_writes(const std::string& why) {
  g_held = true;
  snprintf(g_held_why, sizeof g_held_why, "%s", why.c_str());
  snprintf(g_error, sizeof g_error, "%s", why.c_str());
  fprintf(stderr, "[saves] %s\n", why.c_str());
  saves_show_failure("Records save OFF", why);
}

// A finished background write: what it wrote becomes the written window, a failure its reason.
void take_records_outcome(const BackgroundWriter::Outcome& done) {
  if (done.ok) {
    g_error[0] = 0;
    if (done.bytes.size() == kCartRecordsSize) remember(done.bytes.data());
  } else if (g_copy_failed.exchange(false)) {
    hold_writes(done.error);
  } else {
    snprintf(g_error, sizeof g_error, "%s", done.error.c_str());
    saves_show_failure("Records save failed", done.error);
  }
}

}  // namespace

const char* records_file_path() {
  records_writer().writer().wait();
  if (g_path_fixed[0]) return g_path_fixed;
  snprintf(g_path, sizeof g_path, "%s", records_path_beside(sram_battery_path()).c_str());
  return g_path;
}

const char* records_last_error() { return g_error; }

bool records_loaded_from_file() { return g_loaded_from_file; }

namespace {

void load_window();

}  // namespace

void records_load() {
  load_window();
  g_held_from_start = g_held;
}

namespace {

void load_window() {
  records_writer().writer().wait();
  bool ignored;
  records_writer().take(&ignored);
  g_path_fixed[0] = 0;
  g_written_valid = false;
  g_held = false;
  g_held_why[0] = 0;
  g_copy_failed = false;
  g_backup_is_newer = false;
  g_backup_to_keep.clear();
  g_loaded_from_file = false;
  g_loads_seen = savestate_load_count();
  records_writer().restart();
  SnesConsole* con = runtime_console();
  uint8_t* w = con && con->cart ? con->cart->records : nullptr;
  if (!w) return;
  const std::string path = records_file_path();
  snprintf(g_path_fixed, sizeof g_path_fixed, "%s", path.c_str());
  const std::string backup = path + ".bak";
  // Leftover temporaries beside a whole file are the remains of writes cut short long ago.
  save_remove_leftovers(path.c_str(), kCartRecordsSize);
  std::vector<uint8_t> bytes;
  std::string reason;
  std::string name = path;
  CappedRead r = read_file_capped(path.c_str(), kRecordsFileMax, &bytes, &reason);
  if (r == CappedRead::kMissing) {
    // Only a write cut short between its steps leaves the backup without the file (its temporary
    // is still there, newer than the backup); a file the player removed stays removed.
    if (!platform_path_exists(backup.c_str())) return;  // no records yet: the blank window
    if (!save_write_was_cut_short(path.c_str())) {
      fprintf(stderr, "[saves] %s is missing; its backup %s is left as it is (no write was cut short)\n",
              path.c_str(), backup.c_str());
      g_backup_to_keep = backup;
      return;
    }
    r = read_file_capped(backup.c_str(), kRecordsFileMax, &bytes, &reason);
    if (r == CappedRead::kMissing) return;
    name = backup;
    if (r == CappedRead::kOk && bytes.size() != kCartRecordsSize) {
      fprintf(stderr, "[saves] %s is missing, and its backup %s holds %zu bytes, not %u: neither is loaded\n",
              path.c_str(), backup.c_str(), bytes.size(), kCartRecordsSize);
      g_backup_to_keep = backup;
      return;
    }
    if (r == CappedRead::kOk)
      fprintf(stderr, "[saves] %s is missing; loading its backup %s\n", path.c_str(), backup.c_str());
  } else if (r == CappedRead::kOk && bytes.size() != kCartRecordsSize) {
    // A file of the wrong size is never loaded in part nor written over: it is kept under
    // saves/kept/, and the backup is loaded when it is whole; else nothing is written this run.
    char what[700];
    snprintf(what, sizeof what, "%s holds %zu bytes, not %u", path.c_str(), bytes.size(), kCartRecordsSize);
    KeptCopy copy;
    copy.absent = bytes.empty();
    if (!bytes.empty()) {
      copy = kept_copy_bytes(path.c_str(), bytes.data(), bytes.size());
      kept_copy_report(copy, what);
    }
    std::vector<uint8_t> whole;
    bool backup_whole = read_file_capped(backup.c_str(), kRecordsFileMax, &whole) == CappedRead::kOk &&
                        whole.size() == kCartRecordsSize;
    char text[700];
    if (backup_whole && (copy.kept || copy.absent)) {
      fprintf(stderr, "[saves] %s; loading its backup %s\n", what, backup.c_str());
      snprintf(text, sizeof text, "%s is torn: loaded its backup", path.c_str());
      bytes.swap(whole);
      name = backup;
      g_backup_is_newer = true;
    } else if (backup_whole) {
      g_held = true;
      snprintf(g_held_why, sizeof g_held_why, "%s, and no copy of it could be kept (%s): neither it nor its backup "
               "is loaded, and it is not written over this run", what, copy.error.c_str());
      fprintf(stderr, "[saves] %s\n", g_held_why);
      snprintf(text, sizeof text, "%s is torn: records are not saved this run", path.c_str());
    } else {
      g_held = true;
      snprintf(g_held_why, sizeof g_held_why, "%s, and has no whole backup: it is not written over this run", what);
      fprintf(stderr, "[saves] %s, and has no whole backup: records not loaded, and not written this run\n", what);
      snprintf(text, sizeof text, "%s is torn: records are not saved this run", path.c_str());
    }
    host_log("shown on screen: %s", text);
    overlay_toast(text, 6000);
    if (g_held) return;
  }
  if (r != CappedRead::kOk) {
    g_held = true;
    snprintf(g_held_why, sizeof g_held_why, "the file could not be read at start-up, so it is not written over");
    fprintf(stderr, "[saves] records not loaded, and not written this run: %s\n", reason.c_str());
    saves_show_failure("Records save OFF", reason);
    return;
  }
  memcpy(w, bytes.data(), kCartRecordsSize);
  if (name == path) {
    remember(w);  // the file holds this window: nothing to write yet
    g_loaded_from_file = true;
    // A backup of another size (cut) is no copy of these records: the first write's copy of the
    // file replaces it, so it is kept first.
    struct stat st;
    if (stat(backup.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        (uint64_t)st.st_size != kCartRecordsSize)
      g_backup_to_keep = backup;
  }
}

}  // namespace

int records_save() {
  records_writer().writer().wait();
  bool ok;
  records_writer().take(&ok);
  const uint8_t* w = window();
  if (!w) return 1;
  if (!changed(w) && platform_file_exists(records_file_path())) return 1;
  if (writes_held()) return 0;
  std::vector<uint8_t> bytes(w, w + kCartRecordsSize);
  std::string error;
  const bool keep = load_since_last_write();
  const bool drop_torn = g_backup_is_newer;
  if (!write_bytes(records_file_path(), bytes, keep, drop_torn, &error)) {
    snprintf(g_error, sizeof g_error, "%s", error.c_str());
    if (g_copy_failed.exchange(false)) hold_writes(error);
    return 0;
  }
  g_error[0] = 0;
  g_backup_is_newer = false;
  remember(w);
  return 1;
}

bool records_keep_before_load(std::string* why, std::string* shown) {
  const uint8_t* w = window();
  if (!w || !g_path_fixed[0]) return true;  // no file was chosen for the window this run
  bool ok;
  records_writer().take(&ok);  // a write that has ended: what it wrote is the file's
  if (!changed(w)) return true;
  if (g_held_from_start || sram_writes_off_from_start()) return true;
  const char* blocked = sram_write_blocked();
  const bool held = g_held || (blocked && *blocked);
  const bool busy = records_writer().writer().busy();
  std::string failed;
  if (held) {
    // The writes went off during the run: the records can still reach a copy of their own.
    failed = std::string("writing is off (") + (g_held ? g_held_why : blocked) + ")";
  } else if (!busy) {
    if (records_save()) return true;
    failed = std::string("its write failed (") + (g_error[0] ? g_error : "unknown") + ")";
  } else {
    failed = "a write of earlier records is under way";  // not waited for: a copy of their own
  }
  const std::string what = std::string("the records a state load replaces (") + g_path_fixed + ": " + failed + ")";
  KeptCopy copy = kept_copy_bytes(g_path_fixed, w, kCartRecordsSize);
  kept_copy_report(copy, what.c_str());
  kept_copies_show_pending();
  if (copy.kept) return true;
  if (busy && !held) {
    // No copy either: the write under way ends first, and these records follow it.
    if (records_save()) return true;
    failed = std::string("its write failed (") + (g_error[0] ? g_error : "unknown") + ")";
  }
  if (why) *why = std::string("the records it replaces reached no file (") + g_path_fixed + ": " + failed +
                  "; no copy could be kept: " + copy.error + ")";
  if (shown) *shown = kept_copy_reason(copy);
  return false;
}

int records_flush_if_changed(double now_seconds) {
  switch (records_writer().look(now_seconds)) {
    case PlayFileWriter::kWriteEnded: return 1;
    case PlayFileWriter::kWriteFailed: return 0;
    case PlayFileWriter::kWait: return 1;
    case PlayFileWriter::kDue: break;
  }
  const uint8_t* w = window();
  if (!w || !changed(w)) return 1;
  if (writes_held()) return 1;
  std::string path = records_file_path();
  const bool keep = load_since_last_write();
  const bool drop_torn = g_backup_is_newer;
  g_backup_is_newer = false;  // a failed write leaves the torn file in place: it was kept
  records_writer().writer().start(std::vector<uint8_t>(w, w + kCartRecordsSize),
                                  [path, keep, drop_torn](const std::vector<uint8_t>& bytes, std::string* error) {
                                    return write_bytes(path, bytes, keep, drop_torn, error);
                                  });
  return 1;
}
