// The file of the game's records window (console/devices/cart_records.h): beside the battery file
// and keyed by image as it is (saves/records.srm beside saves/save.srm, saves/TITLE-CRC.records.srm
// beside saves/TITLE-CRC.srm), exactly the window's 12,288 bytes. It is read once at start-up and
// written the way the battery file is: crash-safely through sram_write_atomic, from a thread of its
// own during play (a second after the last write ended), on the caller's at exit and on the fatal
// path, and never while the battery file's writing is off. Without the window (another board, the bare
// console) every call does nothing.
#pragma once

#include <string>

// The records file of the running image (derived from sram_battery_path), once the write under
// way has ended.
const char* records_file_path();
// Fills the window from its file, once at start-up after sram_load. A missing file leaves the
// blank power-on window (the game's check writes its defaults); a missing file with a backup reads
// the backup only after a write that was cut short. A file that is there but cannot be read, or
// is of the wrong size without a whole backup, is never written over this run. The first write
// after a state load keeps the file it replaces under saves/kept/.
void records_load();
// Whether the window holds the file's bytes as read at start-up.
bool records_loaded_from_file();
// Writes the window when it changed since the last write (or was never written). 1 on success or
// when there is nothing to write, 0 on failure (records_last_error gives the reason).
int records_save();
// Before a state load replaces the window (on the main thread, not for run-ahead's rollbacks): a
// window whose bytes its file does not hold yet goes to the file now, or, when that write fails or
// the writes went off during the run, to a copy under saves/kept/. False when they reached neither
// (the load is then not to be carried out; *WHY and *SHOWN as for sram_keep_before_load). Nothing
// while the file's writes are held from the start of the run.
bool records_keep_before_load(std::string* why, std::string* shown);
// The same, looked at no more than once a second of NOW_SECONDS (the main loop's clock).
int records_flush_if_changed(double now_seconds);
const char* records_last_error();
