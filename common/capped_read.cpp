/*
 * Reads outside files through one check-then-read path. open_checked opens the path without
 * blocking, refuses anything that is not a regular file or is larger than the caller's cap, and
 * hands back the open handle with the size it saw. read_capped then reads through that handle into
 * a string or byte vector, never taking more than cap + 1 bytes, and the malloc and stdio entry
 * points are built on those two. A refusal puts a one-line "path: why" into reason when one is
 * given, and nothing opened is left open after a failure.
 */
#include "common/capped_read.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <cstdio>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A null reason is allowed and skips the message; a null path is shown as "(no file)".
void say(std::string* reason, const char* path, const std::string& why) {
  if (reason) *reason = std::string(path ? path : "(no file)") + ": " + why;
}

// Maps a stat mode to the word used in refusals; on Windows only folders are told apart, and any
// other kind gets the generic text.
const char* kind_of(unsigned mode) {
#ifndef _WIN32
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
#else
  if (mode & _S_IFDIR) return "a folder";
#endif
  return "not a regular file";
}

// An opened file that passed the checks, and its size at the check.
struct CheckedFile {
#ifdef _WIN32
  FILE* f = nullptr;
#else
  int fd = -1;
#endif
  uint64_t size = 0;
};

// Opens PATH for reading, without blocking, and keeps it only when it is a regular file of at
// most CAP bytes. A refusal closes what it opened and puts "PATH: why" in *reason.
CappedRead open_checked(const char* path, uint64_t cap, CheckedFile* out, std::string* reason) {
  if (!path || !*path) {
    say(reason, path, "no file named");
    return CappedRead::kMissing;
  }
  // When kind_of has no more specific word, the message avoids saying "not a regular file" twice:
  // a folder gives "refused, a folder, not a regular file", anything else "refused, not a regular
  // file".
  auto refuse_kind = [&](unsigned mode) {
    const char* kind = kind_of(mode);
    say(reason, path, strcmp(kind, "not a regular file") ? std::string("refused, ") + kind + ", not a regular file"
                                                          : std::string("refused, not a regular file"));
    return CappedRead::kRefused;
  };
  auto refuse_size = [&](uint64_t size) {
    say(reason, path,
        "refused, " + std::to_string(size) + " bytes is more than the " + std::to_string(cap) + " this file may hold");
    return CappedRead::kRefused;
  };
#ifdef _WIN32
  struct _stat64 st;
  // On Windows the kind and size checks run on the path name before fopen, not on the opened
  // stream.
  if (_stat64(path, &st) != 0) {
    int e = errno;
    say(reason, path, strerror(e));
    // Only ENOENT counts as missing; every other stat failure is a refusal.
    return e == ENOENT ? CappedRead::kMissing : CappedRead::kRefused;
  }
  if (!(st.st_mode & _S_IFREG)) return refuse_kind(st.st_mode);
  const uint64_t size = (uint64_t)st.st_size;
  if (size > cap) return refuse_size(size);
  FILE* f = fopen(path, "rb");
  if (!f) {
    say(reason, path, strerror(errno));
    return CappedRead::kRefused;
  }
  out->f = f;
#else
  // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one for ever.
  int fd;
  // The open is retried while a signal interrupts it; O_CLOEXEC keeps the descriptor out of
  // spawned children and O_NOCTTY keeps a terminal from becoming the controlling one.
  do fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int e = errno;
    say(reason, path, strerror(e));
    // ENOTDIR also counts as missing: a path that runs through a plain file, such as a/b where a
    // is a file, cannot exist.
    return (e == ENOENT || e == ENOTDIR) ? CappedRead::kMissing : CappedRead::kRefused;
  }
  struct stat st;
  // The checks use fstat on the opened descriptor, so the file measured is the one that will be
  // read.
  if (fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    say(reason, path, strerror(e));
    return CappedRead::kRefused;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse_kind(st.st_mode);
  }
  const uint64_t size = (uint64_t)st.st_size;
  // Each refusal after the open closes the descriptor first, so the caller receives nothing to
  // release.
  if (size > cap) {
    ::close(fd);
    return refuse_size(size);
  }
  out->fd = fd;
#endif
  out->size = size;
  return CappedRead::kOk;
}

}  // namespace

// Shared by the string and byte-vector overloads; out is cleared first, so every failure leaves it
// empty.
template <typename Buffer>
CappedRead read_capped(const char* path, uint64_t cap, Buffer* out, std::string* reason) {
  out->clear();
  CheckedFile file;
  const CappedRead opened = open_checked(path, cap, &file, reason);
  if (opened != CappedRead::kOk) return opened;
  const uint64_t size = file.size;
#ifdef _WIN32
  FILE* f = file.f;
#else
  const int fd = file.fd;
#endif
  // Read to the cap plus one byte: a file that grows while it is read is caught, not followed.
  const uint64_t limit = cap + 1;
  // The first buffer is one byte larger than the size fstat gave, never beyond limit, so an
  // unchanged file ends with a short read and then a zero read. Example: cap 10 and a 10-byte file
  // give an 11-byte buffer; 10 bytes come, then 0, and the result is kOk.
  out->resize((size_t)(size + 1 < limit ? size + 1 : limit));
  size_t have = 0;
  bool failed = false, over = false;
  for (;;) {
    if (have == out->size()) {
      if (have >= limit) {
        over = true;
        break;
      }
      // Growth doubles and adds 4096, never beyond limit. In the example above, if the file grew
      // to 11 bytes, have reaches 11 = limit with the buffer full, and the next turn marks it
      // over.
      uint64_t grown = (uint64_t)have * 2 + 4096;
      out->resize((size_t)(grown < limit ? grown : limit));
    }
#ifdef _WIN32
    size_t got = fread(out->data() + have, 1, out->size() - have, f);
    if (got == 0) {
      failed = ferror(f) != 0;
      break;
    }
#else
    ssize_t got = ::read(fd, out->data() + have, out->size() - have);
    if (got < 0) {
      // An interrupted read is retried; a zero read is end of file.
      if (errno == EINTR) continue;
      failed = true;
      break;
    }
    if (got == 0) break;
#endif
    have += (size_t)got;
  }
  // errno is saved before the close, which may overwrite it; it is only reported when failed is
  // set.
  int e = errno;
#ifdef _WIN32
  fclose(f);
#else
  ::close(fd);
#endif
  if (over) {
    say(reason, path, "refused, grew past the " + std::to_string(cap) + " bytes this file may hold");
    out->clear();
    return CappedRead::kRefused;
  }
  if (failed) {
    say(reason, path, std::string("read failed: ") + strerror(e));
    out->clear();
    return CappedRead::kRefused;
  }
  // Trimmed to the bytes actually read, which can be fewer than the fstat size if the file shrank.
  out->resize(have);
  return CappedRead::kOk;
}

CappedRead read_file_capped(const char* path, uint64_t cap, std::string* out, std::string* reason) {
  return read_capped(path, cap, out, reason);
}

CappedRead read_file_capped(const char* path, uint64_t cap, std::vector<uint8_t>* out, std::string* reason) {
  return read_capped(path, cap, out, reason);
}

// Reads into a temporary string and copies it into a malloc'd buffer one byte longer for the
// trailing NUL; the caller frees it. size is zeroed first so every failure leaves it 0, and an
// allocation failure turns a good read into kRefused.
char* read_file_capped_malloc(const char* path, uint64_t cap, size_t* size, std::string* reason, CappedRead* status) {
  if (size) *size = 0;
  std::string bytes;
  CappedRead r = read_file_capped(path, cap, &bytes, reason);
  if (status) *status = r;
  if (r != CappedRead::kOk) return nullptr;
  char* buf = static_cast<char*>(malloc(bytes.size() + 1));
  if (!buf) {
    if (status) *status = CappedRead::kRefused;
    if (reason) *reason = std::string(path) + ": out of memory";
    return nullptr;
  }
  // An empty file skips the copy and yields a one-byte buffer holding only the NUL.
  if (!bytes.empty()) memcpy(buf, bytes.data(), bytes.size());
  buf[bytes.size()] = 0;
  if (size) *size = bytes.size();
  return buf;
}

// On success the caller owns the returned stream and closes it with fclose; on failure the result
// is null.
FILE* fopen_capped(const char* path, uint64_t cap, std::string* reason, CappedRead* status) {
  CheckedFile file;
  CappedRead r = open_checked(path, cap, &file, reason);
#ifdef _WIN32
  FILE* f = file.f;
#else
  FILE* f = nullptr;
  if (r == CappedRead::kOk) {
    // The check is done: the stream reads with blocking again.
    int flags = fcntl(file.fd, F_GETFL);
    if (flags >= 0) fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);
    // Once fdopen succeeds the stream owns the descriptor; if it fails, the descriptor is closed
    // here.
    f = fdopen(file.fd, "rb");
    if (!f) {
      int e = errno;
      ::close(file.fd);
      say(reason, path, strerror(e));
      r = CappedRead::kRefused;
    }
  }
#endif
  if (status) *status = r;
  return r == CappedRead::kOk ? f : nullptr;
}
