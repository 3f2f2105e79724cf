// The player's files in the "saves" folder below the working directory: the battery save
// (cartridge SRAM) and the names of the state slots.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern const char* const kSavesDir;  // "saves"

// Creates the saves folder (an existing one is fine; errors are ignored).
void save_dirs_create();
// The title's battery file, saves/save.srm: the game writes it and the launcher's save row shows,
// imports over and clears it.
const char* sram_default_path();

// Whose image is running, for the choice of its battery file: the title's own (the dump the
// title expects), another one, or unknown (the title names no dump).
enum SramImageKind { kSramImageUnknown = 0, kSramImageTitle = 1, kSramImageOther = 2 };
void sram_set_image_kind(SramImageKind kind);

// An image as its battery file's identity file names it: the header's title (letters and digits,
// the rest '_'), the CRC-32 of the file's bytes as loaded (after a copier header, before any
// patch) and the SRAM size. The save states carry it too.
struct SramImageIdentity {
  char title[24];
  uint32_t crc;
  uint32_t sram_size;
};
// The identity of an image whose header title is TITLE (21 bytes), CRC-32 CRC and SRAM SRAM_SIZE.
SramImageIdentity sram_identity_of(const uint8_t title[21], uint32_t crc, uint32_t sram_size);
// The records file beside the battery file BATTERY, under the same image key: save.srm gives
// records.srm, NAME.srm gives NAME.records.srm.
std::string records_path_beside(const char* battery);
// The running image's; false without a cartridge.
bool sram_image_identity(SramImageIdentity* out);
// Whether the running image owns the title's plain names: saves/save.srm is its battery file (or
// it has none and is not known to be another image). The slot names without an image key, and
// the states written there before the states named their image, are then its.
bool sram_plain_names_owned();
// The battery file and the autosave slot of an image that may not be running (the launcher's
// selected one): the image ID of kind KIND, its slots named as INFO names them. SETTLE carries
// out what the choice asks for, as the image's start would (another image's save moved to that
// image's own name); without it nothing on the disk changes. False without a battery save.
struct GameInfo;
bool sram_image_files(const SramImageIdentity& id, SramImageKind kind, const GameInfo* info, bool settle,
                      char* battery, size_t battery_size, char* autosave, size_t autosave_size);

// Fills the cartridge's SRAM from its battery file, once at start-up after the console exists.
// The file is saves/save.srm for the title's own image; save.srm.id beside it names the image
// (header title, CRC-32, SRAM size). Another image, or the same name holding another image's
// save, uses saves/TITLE-CRC.srm instead: a save of another image is never written over. A save
// under the title's older name (saves/<id>.srm) is copied to save.srm first, once. An identity
// that names the image as an earlier build patched it in memory is this image's: it is kept under
// saves/kept/ and written again; when the image's own TITLE-CRC.srm is there too (a build in
// between played in it), the one written last is continued in save.srm, and the other, with its
// records file, is kept under saves/kept/ and said. The backup is read only when a write was cut short (the file is
// missing and a temporary of it is left, no older than the backup) or when the file is of the
// wrong size (empty or cut), which is never loaded in part: it is kept under saves/kept/, and
// without a whole backup nothing is written this run. Once the saves folder is this process's,
// temporaries left beside a whole file are removed. A file that exists but cannot be read turns
// writing off for the run. A save.srm without an identity file is the title's own image's; any
// other image takes it on only after keeping it under saves/kept/ (see kept_copies.h).
void sram_load();
// The running image's battery file (saves/save.srm before a cartridge with SRAM is loaded), once
// the write under way (which may choose it again) has ended.
const char* sram_battery_path();
// Writes the cartridge's SRAM to its battery file when it changed since the last write (or was
// never written), on the calling thread, after the background write under way (for the exit and
// the fatal path). 1 on success or when there is nothing to write, 0 on failure (the previous
// file stays as it was; sram_last_error gives the reason) or when writing is off this run. The
// identity file is written before the battery file. The first write after each state load first
// keeps the file it replaces under saves/kept/.
int sram_save();
// Before a state load replaces the SRAM (on the main thread, not for run-ahead's rollbacks): an SRAM
// whose bytes its battery file does not hold yet goes to the file now, through the usual write (which
// keeps what it replaces as ever); when that write fails, or writing went off during the run, to a
// copy under saves/kept/. Each outcome is said. False when the bytes reached neither: the load is
// then not to be carried out, for the reason in *WHY (the line for standard error) and *SHOWN (the
// bare reason, short enough for the screen). Nothing is done while writing is off from the start
// of the run (sram_writes_off_from_start): that run's play reaches no file at all.
bool sram_keep_before_load(std::string* why, std::string* shown);
// Writing was turned off by the start itself (sram_write_blocked says why).
bool sram_writes_off_from_start();
// During play: a changed SRAM goes to the battery file from a thread of its own, with a copy of
// the SRAM taken now, so the frame never waits for the disk. A new write starts no sooner than a
// second of NOW_SECONDS (the main loop's clock) after the last one ended, half a minute after a
// failure. A failure is shown on screen once for each kind. 0 when a write was seen to fail.
int sram_flush_if_changed(double now_seconds);
// Why nothing is written over the battery file this run, or "": the file exists but could not be
// read at start-up, or another copy of the game plays from the same saves folder (the lock file
// saves/save.lock is held). Either is said on standard error and on screen when found.
const char* sram_write_blocked();
// Lets go of the saves folder's lock (before another copy of the game is started in this one's
// place).
void sram_release_folder();
const char* sram_last_error();
// Replaces PATH with DATA crash-safely, keeping the replaced content as PATH.bak. 1 or 0; each
// failure is named on standard error with its reason (errno is kept).
int sram_write_atomic(const char* path, const void* data, size_t length);
// The same for another file of the saves folder (the records): the folder is made first. False
// after the failure's line on standard error, with the bare reason (the one to show) in *WHY.
bool saves_write_file(const char* path, const void* data, size_t length, std::string* why);
// Shows "WHAT: REASON" on screen (and in the log), once a run for each such failure.
void saves_show_failure(const char* what, const std::string& reason);

// True when a write of PATH was cut short: a temporary of it is left in its folder that is no
// older than PATH.bak (a leftover older than the backup was there before the file was removed on
// purpose).
bool save_write_was_cut_short(const char* path);
// The temporaries that cut-short writes of PATH left in its folder (beside the file a link names):
// the writes' own PATH.tmpXXXXXX (and the fixed PATH.tmp of older builds), with BACKUP_TOO also the
// backup's and the identity file's. Full paths.
std::vector<std::string> save_write_leftovers(const char* path, bool backup_too);
// Once this process holds the saves folder's lock: a whole temporary (WHOLE_SIZE bytes) that writes
// of PATH left when they were cut short, holding bytes that neither PATH, its backup nor a kept copy
// hold, is kept under saves/kept/ as a copy of PATH and said, whatever its file time and whether or
// not PATH is whole. Then, when PATH is whole, the temporaries of PATH, its backup and its identity
// file are removed, each named on standard error; one whose copy could not be made stays.
void save_remove_leftovers(const char* path, uint64_t whole_size);
// Whether this process holds the saves folder's lock (no other copy of the game writes there).
bool saves_folder_held();
// Whether the SRAM holds the battery file's bytes as read at start-up (a file of the whole size
// was there and was loaded).
bool sram_loaded_from_file();

// State slots 0 to 11 and the quick slot 12: saves/<prefix>N.sav (or <id>_saveN.sav without a
// prefix, saveN.sav with neither), the quick slot <prefix>quick.sav; truncated to the buffer. An
// image that does not own the plain names puts its battery file's key in front of the name:
// saves/TITLE-CRC-<prefix>N.sav.
constexpr int kQuickSlot = 12;
void savestate_path(int slot, char* buffer, size_t size);
// OPERATION 1 saves the slot, any other value loads it; a missing or refused file changes nothing.
// A failure is said with its reason: one line on standard output naming the file, the host log
// and a toast. False on failure.
bool savestate_slot(int operation, int slot);
// The failure report of a slot save or load (SAVE true for a save), with savestate_last_error's
// reason.
void savestate_slot_failed(bool save, int slot, const char* path);
