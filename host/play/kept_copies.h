// The copies kept of a player's file before something replaces it: a state load's first write, an
// import, a clear, a takeover by another image, a file of the wrong size. Every such copy goes to
// the folder "kept" beside the file (saves/kept/ for saves/save.srm), named by the file's name, the
// UTC time to the millisecond and the number of the copy (save.srm.2026-12-16T10-01-28.123Z.7). The
// number counts the copies of that file in the order they were made (one past the highest there),
// so the order holds whatever the clock says: a clock set back, stopped or run ahead neither
// reorders the copies nor gives two the same name. Copies from older builds carry no number
// ("save.srm.<time>", "save.srm.<time>-2"): they come before every numbered one, in the order of
// their times. The game never loads anything from that folder by itself. A copy is never written
// over, and the same bytes are not kept twice in a row; the newest 8 copies of each file are kept,
// the first made dropped first, and the copy just made is never the one dropped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kKeptCopiesPerFile = 8;

struct KeptCopy {
  bool kept = false;     // a copy holding the bytes exists (made now, or already the newest)
  bool already = false;  // (with kept) the newest copy held the same bytes: no new one was made
  bool absent = false;   // there was no file to keep, or it holds the bytes about to replace it
  std::string path;      // the copy that holds the bytes (when kept)
  std::string error;     // why no copy could be made (when neither kept nor absent)
  // Nothing may replace the file: a copy was needed and none could be made.
  bool failed() const { return !kept && !absent; }
};

// Keeps the bytes of the regular file PATH as they are now. A missing file is no failure (absent);
// nor is a file that holds NEXT (NEXT_SIZE bytes), the bytes about to replace it (absent: nothing
// of it would be lost).
KeptCopy kept_copy_file(const char* path, const void* next = nullptr, size_t next_size = 0);
// Keeps BYTES as a copy of PATH (the file they were read from, or are about to replace).
KeptCopy kept_copy_bytes(const char* path, const void* bytes, size_t size);

// Keeps BACKUP, a file beside the one a run writes that holds play the run did not load (WHAT
// says whose: "a save this run did not load"), before the run's writes replace it; the outcome is
// said. False when no copy could be kept (*ERROR says so): nothing may be written over it then.
bool kept_copy_before_writes(const std::string& backup, const char* what, std::string* error);

// The bare reason at the end of a copy's error ("No space left on device"), short enough for a
// line on screen.
std::string kept_copy_reason(const KeptCopy& copy);

// Whether a kept copy of PATH holds exactly BYTES (SIZE of them).
bool kept_copies_hold(const char* path, const void* bytes, size_t size);

// The folder the copies of PATH go to ("saves/kept" for "saves/save.srm").
std::string kept_copies_folder(const char* path);

// Says where a copy went (or why none was made): one line on standard error, and the same text
// on screen. WHAT names the event ("records.srm before the state load's records replace it").
// Safe from any thread: the on-screen part waits for kept_copies_show_pending on the main thread.
void kept_copy_report(const KeptCopy& copy, const char* what);
// Shows the reports made off the main thread; called by the main thread's periodic work.
void kept_copies_show_pending();

// Tests set the clock the names are made from (milliseconds since 1970, UTC); null restores the
// system clock.
void kept_copies_set_clock(uint64_t (*now_ms)());
