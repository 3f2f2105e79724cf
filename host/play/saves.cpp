#include "host/play/saves.h"

#include "common/capped_read.h"

#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "host/config/host_env.h"
#include "host/play/savestate.h"
#include "host/config/text_helpers.h"
#include "platform/fs.h"
#include "runtime/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

const char* const kSavesDir = "saves";

void save_dirs_create() { host_mkdir(kSavesDir); }

namespace {

Cartridge* sram_cart() {
  SnesConsole* con = runtime_console();
  Cartridge* cart = con ? con->cart : nullptr;
  return cart && cart->sram && cart->sram_size ? cart : nullptr;
}

void sram_path(char* buf, size_t size) { snprintf(buf, size, "%s/save.srm", kSavesDir); }

// A battery save is at most a few hundred KiB; anything far beyond is not one.
constexpr long kLegacyMax = 16L << 20;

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

}  // namespace

void sram_load() {
  Cartridge* cart = sram_cart();
  if (!cart) return;
  char path[256];
  sram_path(path, sizeof path);
  const GameInfo* info = runtime_game_info();
  char backup[264];
  snprintf(backup, sizeof backup, "%s.bak", path);
  // A backup is newer than any file under the older name (it was made from a save.srm), so it
  // wins over the migration.
  if (info && info->title_id && *info->title_id && !platform_file_exists(path) && !platform_file_exists(backup)) {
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
  if (r == CappedRead::kMissing) {
    // Only a write cut short between its steps (or a file removed by hand) leaves a backup
    // without the file; it holds the last complete save.
    r = read_file_capped(backup, kLegacyMax, &bytes, &reason);
    if (r == CappedRead::kMissing) return;  // no save yet: SRAM keeps what the loader put there
    name = backup;
    fprintf(stderr, "[saves] %s is missing; loading its backup %s\n", path, backup);
  }
  if (r != CappedRead::kOk) {
    fprintf(stderr, "[saves] battery save not loaded: %s\n", reason.c_str());
    return;
  }
  size_t n = bytes.size() < cart->sram_size ? bytes.size() : cart->sram_size;
  if (n) memcpy(cart->sram, bytes.data(), n);
  if (n != cart->sram_size) fprintf(stderr, "Error reading %s\n", name);
}

int sram_save() {
  Cartridge* cart = sram_cart();
  if (!cart) return 1;
  save_dirs_create();
  char path[256];
  sram_path(path, sizeof path);
  return sram_write_atomic(path, cart->sram, cart->sram_size);
}

int sram_write_atomic(const char* path, const void* data, size_t length) {
  if (!path || !*path || (!data && length)) return 0;
  PlatformWriteStep failed = kWriteStepCreate;
  if (platform_write_file_with_backup(path, data, length, &failed)) return 1;
  switch (failed) {
    case kWriteStepBackup: fprintf(stderr, "Unable to rotate %s to %s.bak\n", path, path); break;
    case kWriteStepRename: fprintf(stderr, "Unable to publish %s\n", path); break;
    default: fprintf(stderr, "Unable to write %s.tmp\n", path); break;
  }
  return 0;
}

void savestate_path(int slot, char* buffer, size_t size) {
  if (!buffer || !size) return;
  const GameInfo* info = runtime_game_info();
  const char* prefix = info && info->save_prefix && *info->save_prefix ? info->save_prefix : nullptr;
  const char* id = info && info->title_id && *info->title_id ? info->title_id : nullptr;
  if (slot == kQuickSlot) {
    if (prefix) snprintf(buffer, size, "%s/%squick.sav", kSavesDir, prefix);
    else if (id) snprintf(buffer, size, "%s/%s_quick.sav", kSavesDir, id);
    else snprintf(buffer, size, "%s/quick.sav", kSavesDir);
  } else {
    if (prefix) snprintf(buffer, size, "%s/%s%d.sav", kSavesDir, prefix, slot);
    else if (id) snprintf(buffer, size, "%s/%s_save%d.sav", kSavesDir, id, slot);
    else snprintf(buffer, size, "%s/save%d.sav", kSavesDir, slot);
  }
}

void savestate_slot(int operation, int slot) {
  save_dirs_create();
  char path[512];
  savestate_path(slot, path, sizeof path);
  bool save = operation == 1;
  printf("*** %s slot %d: %s\n", save ? "Saving" : "Loading", slot, path);
  host_log("savestate %s: %s", save ? "save" : "load", path);
  if (save) {
    savestate_write_file(path);
  } else {
    savestate_load_file(path);  // asks the title's veto first
  }
}
