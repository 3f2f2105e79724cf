// File-system services the host takes from the operating system: the executable's own path, the
// working directory, and the replacing write that keeps a user's file whole when anything fails.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// Absolute path of the running executable. False when it cannot be read or does not fit.
bool platform_exe_path(char* buf, size_t size);
bool platform_getcwd(char* buf, size_t size);
bool platform_chdir(const char* path);
// Creates one directory (no parents). 0 on success, -1 on failure (also when it exists).
int platform_mkdir(const char* path);
bool platform_file_exists(const char* path);
// True when anything stands at PATH (a file, a folder, a pipe, a link even to nothing); never opens it.
bool platform_path_exists(const char* path);
bool platform_remove(const char* path);
// True for a path that does not depend on the working directory.
bool platform_path_is_absolute(const char* path);
// Path separators this platform accepts ('/' everywhere; '\\' too on Windows).
bool platform_is_separator(char c);

// Replaces PATH with DATA as one step: the bytes go to a new file in the same folder, which is
// flushed to the disk and then renamed over PATH; the folder is flushed after the rename. Either
// the old or the new content survives a failure or a power cut, never a mix. An existing file's
// permission bits are kept, and a symbolic link stays a link (its target is replaced, or created
// when the target's folder exists; a link into a missing folder is refused with errno ENOENT).
// False (with the old file untouched) when any step fails.
// A file the player made read-only (no write permission bit, or not writable by this user) is
// not replaced, even where the folder would allow the rename: false with errno EACCES. The
// temporary file is named PATH + ".tmp" + six random characters.
bool platform_write_file_atomic(const char* path, const void* data, size_t len);

// The steps of the replacing writes, for the fault hook.
// kWriteStepTarget: the file to replace is not a regular file, or a link names a file in a folder
// that does not exist.
enum PlatformWriteStep {
  kWriteStepCreate,
  kWriteStepData,
  kWriteStepFlush,
  kWriteStepRename,
  kWriteStepBackup,
  kWriteStepTarget
};

// Replaces PATH with DATA and keeps the content it replaces as PATH.bak, for files a player cannot
// make again (the battery save). PATH itself is never moved away, so a crash at any point leaves
// it whole: the bytes go to a new temporary PATH.tmpXXXXXX (made with O_EXCL, never a file, link or
// pipe already there) and are flushed to the disk; the current PATH (when there is
// one) is copied to PATH.bak, itself through a flushed temporary, so an interrupted copy keeps the
// previous backup; the temporary is renamed over PATH and the folder flushed. Without a PATH an
// existing PATH.bak is left alone: it may be the only copy of the save. A PATH that is a symbolic
// link stays one: the file it names is replaced (or created when its folder exists), with its
// temporary and .bak beside that file. False when a step fails, with that step in *FAILED
// (kWriteStepTarget: PATH is not a regular file, or a link into a missing folder;
// kWriteStepCreate, Data, Flush: the temporary; kWriteStepBackup: the copy; kWriteStepRename: the
// publishing rename); PATH is then unchanged and the temporary removed.
bool platform_write_file_with_backup(const char* path, const void* data, size_t len, PlatformWriteStep* failed);

// Tests make one step fail (the hook answers true) to check that a failure at that step leaves
// the old file and no temporary file behind; null restores normal writing.
typedef bool (*PlatformWriteFault)(PlatformWriteStep step);
void platform_set_write_fault(PlatformWriteFault hook);

// A new temporary file for a writer that publishes it over PATH itself (platform_replace_file or
// a rename): named PATH + ".tmp" + six random characters and made with O_EXCL, as the replacing
// writes above make theirs, so that nothing planted at a fixed name (a file, a link, a pipe) is
// ever opened; with a new file's permission bits (0666 less umask). Its name in TMP (SIZE bytes,
// 11 more than PATH's length at least); the file open for writing, or null with errno and TMP
// empty. The fault hook's kWriteStepCreate makes it fail.
FILE* platform_create_temporary(const char* path, char* tmp, size_t size);

// Moves FROM over TO as one step for a file its writer has just closed: FROM's bytes are flushed to
// the disk, the rename replaces TO, and the folder entry is flushed after it. False (TO untouched)
// when the flush or the rename fails.
bool platform_replace_file(const char* from, const char* to);
// Renames a file (no replace guarantees beyond the operating system's own). False on failure.
bool platform_rename(const char* from, const char* to);
// True when PATH names an existing directory.
bool platform_dir_exists(const char* path);
// True when a new file can be made in FOLDER (tried with a temporary file that is removed at
// once); else false with the reason in *ERROR_NUMBER.
bool platform_folder_writable(const char* folder, int* error_number);
// What stands at PATH (a link followed) when it is not a regular file: "a folder", "a pipe",
// "a device", "a socket" or "not a regular file"; "" for a regular file or nothing at all.
const char* platform_path_kind(const char* path);
// True when PATH itself is a symbolic link (whatever it points to, or nothing).
bool platform_is_link(const char* path);

// One entry of a folder listing: its name and whether it is a folder (a symbolic link counts as
// what it names).
struct PlatformDirEntry {
  std::string name;
  bool is_dir = false;   // a folder, or a link to one
  bool is_link = false;  // a symbolic link (to anything)
};
// The entries of folder PATH in the order the system gives them, never "." or "..". False when
// the folder cannot be read.
bool platform_list_dir(const char* path, std::vector<PlatformDirEntry>* out);

// The file a write to PATH lands on: PATH itself, or for a symbolic link (followed through further
// links) the file it names, whether that exists or not. False when a link cannot be read or the
// links go round.
bool platform_link_target(const char* path, char* out, size_t size);

// Takes an exclusive lock on the file PATH (created when missing; a link or a pipe there is refused),
// held until platform_unlock_file or the end of the process. The descriptor, or -1 with errno
// (EWOULDBLOCK: another process holds the lock).
int platform_lock_file(const char* path);
void platform_unlock_file(int fd);
