#include "host/play/kept_copies.h"

#include "common/capped_read.h"
#include "host/config/host_env.h"
#include "host/play/state_menu.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

namespace {

// A kept copy is a player's save, never anything near this size.
constexpr uint64_t kKeptMax = 64ull << 20;

uint64_t (*g_clock)() = nullptr;

uint64_t now_ms() {
  if (g_clock) return g_clock();
  struct timespec t;
  if (clock_gettime(CLOCK_REALTIME, &t) != 0) return 0;
  return (uint64_t)t.tv_sec * 1000u + (uint64_t)(t.tv_nsec / 1000000);
}

// "2026-12-16T10-01-28.123Z": the time, with no character a file name cannot hold on any system.
std::string stamp(uint64_t ms) {
  ms = std::min<uint64_t>(ms, 253402300799999ull);  // the name holds four digits of the year
  time_t seconds = (time_t)(ms / 1000);
  struct tm t;
  gmtime_r(&seconds, &t);
  char text[40];
  snprintf(text, sizeof text, "%04d-%02d-%02dT%02d-%02d-%02d.%03uZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
           t.tm_hour, t.tm_min, t.tm_sec, (unsigned)(ms % 1000));
  return text;
}

constexpr size_t kStampLength = 24;

bool is_stamp(const std::string& s) {
  static const char shape[] = "dddd-dd-ddTdd-dd-dd.dddZ";
  if (s.size() != kStampLength) return false;
  for (size_t i = 0; i < kStampLength; ++i) {
    if (shape[i] == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != shape[i]) return false;
  }
  return true;
}

std::string base_name(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void flush_folder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool write_all(int fd, const uint8_t* p, size_t left) {
  while (left > 0) {
    ssize_t w = write(fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    left -= (size_t)w;
  }
  return true;
}

// Publishes TMP as NAME only when nothing stands at NAME: false with errno EEXIST when something does.
bool publish_new(const std::string& tmp, const std::string& name) {
  if (link(tmp.c_str(), name.c_str()) == 0) {
    unlink(tmp.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  // A file system without hard links: the name is looked at first (a copy made between the look
  // and the rename by another process is the only case left open).
  struct stat st;
  if (lstat(name.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return rename(tmp.c_str(), name.c_str()) == 0;
}

// A copy of BASE in FOLDER: (number, or none for an older build's copy; time; the same-millisecond
// number of an older build's copy; name).
struct Entry {
  bool numbered;
  uint64_t number;
  std::string stamp;
  long same_ms;
  std::string name;
  // The order the copies were made in: an older build's copies first, by their times.
  bool operator<(const Entry& o) const {
    if (numbered != o.numbered) return !numbered;
    if (numbered) return number < o.number;
    return stamp != o.stamp ? stamp < o.stamp : same_ms < o.same_ms;
  }
};

bool all_digits(const std::string& s, size_t from) {
  return s.size() > from && s.find_first_not_of("0123456789", from) == std::string::npos;
}

// The copies of BASE in FOLDER, first made first.
std::vector<Entry> copies_of(const std::string& folder, const std::string& base) {
  std::vector<Entry> out;
  DIR* d = opendir(folder.c_str());
  if (!d) return out;
  const std::string head = base + ".";
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() < head.size() + kStampLength || name.compare(0, head.size(), head) != 0) continue;
    std::string rest = name.substr(head.size());
    std::string when = rest.substr(0, kStampLength);
    if (!is_stamp(when)) continue;
    std::string tail = rest.substr(kStampLength);
    Entry entry{false, 0, when, 1, name};
    if (tail.empty()) {
      // an older build's first copy in its millisecond
    } else if (tail[0] == '.' && all_digits(tail, 1) && tail.size() <= 19) {
      entry.numbered = true;
      entry.number = strtoull(tail.c_str() + 1, nullptr, 10);
    } else if (tail[0] == '-' && all_digits(tail, 1) && tail.size() <= 10) {
      entry.same_ms = strtol(tail.c_str() + 1, nullptr, 10);
    } else {
      continue;
    }
    out.push_back(entry);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// Drops the first made copies of BASE beyond the newest kKeptCopiesPerFile; never JUST_MADE.
void drop_oldest(const std::string& folder, const std::string& base, const std::string& just_made) {
  std::vector<Entry> copies = copies_of(folder, base);
  if (copies.size() <= (size_t)kKeptCopiesPerFile) return;
  for (size_t i = 0; i + kKeptCopiesPerFile < copies.size(); ++i) {
    if (folder + "/" + copies[i].name == just_made) continue;
    unlink((folder + "/" + copies[i].name).c_str());
  }
}

// Whether the regular file PATH holds exactly SIZE bytes BYTES.
bool holds_bytes(const std::string& path, const void* bytes, size_t size) {
  std::vector<uint8_t> have;
  if (read_file_capped(path.c_str(), kKeptMax, &have) != CappedRead::kOk) return false;
  return have.size() == size && (size == 0 || memcmp(have.data(), bytes, size) == 0);
}

std::mutex g_pending_mutex;
std::vector<std::string> g_pending;

}  // namespace

std::string kept_copies_folder(const char* path) {
  const char* slash = strrchr(path, '/');
  if (!slash) return "kept";
  if (slash == path) return "/kept";
  return std::string(path, (size_t)(slash - path)) + "/kept";
}

bool kept_copies_hold(const char* path, const void* bytes, size_t size) {
  const std::string folder = kept_copies_folder(path);
  for (const Entry& e : copies_of(folder, base_name(path)))
    if (holds_bytes(folder + "/" + e.name, bytes, size)) return true;
  return false;
}

KeptCopy kept_copy_bytes(const char* path, const void* bytes, size_t size) {
  KeptCopy out;
  const std::string folder = kept_copies_folder(path);
  const std::string base = base_name(path);
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    out.error = "the folder " + folder + " cannot be made: " + strerror(errno);
    return out;
  }
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    out.error = "something other than a folder stands at " + folder;
    return out;
  }
  // The newest copy already holds these bytes: it stands for them, and the older copies stay.
  std::vector<Entry> copies = copies_of(folder, base);
  if (!copies.empty() && holds_bytes(folder + "/" + copies.back().name, bytes, size)) {
    out.kept = true;
    out.already = true;
    out.path = folder + "/" + copies.back().name;
    return out;
  }
  uint64_t number = 1;
  for (const Entry& e : copies)
    if (e.numbered && e.number >= number) number = e.number + 1;
  std::string tmp = folder + "/" + base + ".keeping.XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    out.error = std::string("a copy cannot be made in ") + folder + ": " + strerror(errno);
    return out;
  }
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  bool ok = write_all(fd, (const uint8_t*)bytes, size) && fsync(fd) == 0;
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
    out.error = std::string("the copy could not be written in ") + folder + ": " + strerror(err ? err : EIO);
    return out;
  }
  const std::string when = stamp(now_ms());
  // A name another process took in the meantime moves this copy one number on.
  for (int tries = 0; tries < 1000; ++tries, ++number) {
    std::string name = folder + "/" + base + "." + when + "." + std::to_string(number);
    if (publish_new(tmp, name)) {
      flush_folder(folder);
      drop_oldest(folder, base, name);
      struct stat made;
      if (lstat(name.c_str(), &made) != 0) {
        out.error = std::string("the copy ") + name + " is gone: " + strerror(errno);
        return out;
      }
      out.kept = true;
      out.path = name;
      return out;
    }
    if (errno != EEXIST) break;
  }
  err = errno;
  unlink(tmp.c_str());
  out.error = std::string("the copy could not be named in ") + folder + ": " + strerror(err ? err : EIO);
  return out;
}

KeptCopy kept_copy_file(const char* path, const void* next, size_t next_size) {
  std::vector<uint8_t> bytes;
  std::string reason;
  CappedRead r = read_file_capped(path, kKeptMax, &bytes, &reason);
  if (r == CappedRead::kMissing) {
    KeptCopy out;
    out.absent = true;
    return out;
  }
  if (r != CappedRead::kOk) {
    KeptCopy out;
    out.error = reason;
    return out;
  }
  if (next && bytes.size() == next_size && (next_size == 0 || memcmp(bytes.data(), next, next_size) == 0)) {
    KeptCopy out;
    out.absent = true;  // what replaces it is the same: nothing of it is lost
    return out;
  }
  return kept_copy_bytes(path, bytes.data(), bytes.size());
}

void kept_copy_report(const KeptCopy& copy, const char* what) {
  if (copy.absent) return;
  char line[1400], screen[1400];
  if (copy.kept) {
    if (copy.already)
      snprintf(line, sizeof line, "[saves] %s: the same bytes are kept already as %s\n", what, copy.path.c_str());
    else
      snprintf(line, sizeof line, "[saves] %s: a copy is kept as %s\n", what, copy.path.c_str());
    snprintf(screen, sizeof screen, "Copy kept: %s", copy.path.c_str());
  } else {
    snprintf(line, sizeof line, "[saves] %s: no copy could be kept: %s\n", what, copy.error.c_str());
    snprintf(screen, sizeof screen, "No copy kept: %s", copy.error.c_str());
  }
  fputs(line, stderr);
  std::lock_guard<std::mutex> hold(g_pending_mutex);
  if (g_pending.size() < 16) g_pending.push_back(screen);
}

bool kept_copy_before_writes(const std::string& backup, const char* what, std::string* error) {
  KeptCopy copy = kept_copy_file(backup.c_str());
  kept_copy_report(copy, (backup + ", " + what + ", before the run's writes replace it").c_str());
  if (!copy.failed()) return true;
  *error = "no copy of " + backup + ", " + what + ", could be kept before the run's writes replace it (" + copy.error +
           "), so nothing is written over it this run";
  return false;
}

std::string kept_copy_reason(const KeptCopy& copy) {
  const size_t colon = copy.error.rfind(": ");
  return colon == std::string::npos ? copy.error : copy.error.substr(colon + 2);
}

void kept_copies_show_pending() {
  std::vector<std::string> shown;
  {
    std::lock_guard<std::mutex> hold(g_pending_mutex);
    shown.swap(g_pending);
  }
  for (const std::string& text : shown) {
    host_log("shown on screen: %s", text.c_str());
    overlay_toast(text.c_str(), 6000);
  }
}

void kept_copies_set_clock(uint64_t (*now)()) { g_clock = now; }
