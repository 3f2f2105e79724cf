/*
 * Lists the picture files of a disc's artwork folder in gallery order and caps the pixels of the
 * covers a gallery loads. zivo_scan_covers checks the folder name, builds an absolute path through
 * normalised, keeps regular picture files, then sorts them with zivo_cover_less, which ranks by
 * the kind zivo_cover_kind_of finds in the file name and then by full path.
 * zivo_cover_within_budget works on a running total the caller keeps across loads.
 */
#include "launcher/ui/covers.h"

#include "launcher/ui/file_browser.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace {

// BASE/NAME made absolute, with "." and ".." folded away.
std::string normalised(const std::string& base, const std::string& name) {
  std::string path = base.empty() ? name : base + "/" + name;
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    // If getcwd fails, the relative path is joined to an empty prefix and so resolves from the
    // root.
    path = std::string(getcwd(cwd, sizeof cwd) ? cwd : "") + "/" + path;
  }
  std::vector<std::string> parts;
  size_t at = 0;
  // Running to path.size() inclusive takes the part after the last slash; "/a/../b" folds to "/b",
  // and a ".." at the root is dropped.
  while (at <= path.size()) {
    size_t next = path.find('/', at);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(at, next - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = next + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

}  // namespace

bool zivo_is_plain_file_name(const std::string& t) {
  // With no '/' allowed and no leading '.', the name is one component, never "." or "..".
  if (t.empty() || t.size() > 64 || t[0] == '.') return false;
  for (char c : t)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
          c == '_'))
      return false;
  return true;
}

int zivo_cover_kind_of(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = zivo_to_lower(slash == std::string::npos ? path : path.substr(slash + 1));
  // The first match wins: "disc_back.jpg" counts as a back cover.
  if (name.find("front") != std::string::npos) return kCoverFront;
  if (name.find("back") != std::string::npos) return kCoverBack;
  if (name.find("disc") != std::string::npos) return kCoverDisc;
  return kCoverOther;
}

bool zivo_cover_less(const std::string& a, const std::string& b) {
  int ka = zivo_cover_kind_of(a), kb = zivo_cover_kind_of(b);
  if (ka != kb) return ka < kb;
  return a < b;
}

std::vector<std::string> zivo_scan_covers(const std::string& base, const std::string& name) {
  std::vector<std::string> out;
  if (!zivo_is_plain_file_name(name)) return out;
  std::string folder = normalised(base, name);
  DIR* d = opendir(folder.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string path = folder + "/" + e->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;  // links and folders stay out
    std::string lower = zivo_to_lower(e->d_name);
    size_t dot = lower.find_last_of('.');
    std::string ext = dot == std::string::npos ? "" : lower.substr(dot);
    if (ext != ".png" && ext != ".jpg" && ext != ".jpeg" && ext != ".tga") continue;
    // The header's 32 MiB limit, checked on the file size from lstat.
    if (st.st_size > 33554432) continue;
    out.push_back(path);
  }
  closedir(d);
  std::sort(out.begin(), out.end(), zivo_cover_less);
  return out;
}

bool zivo_cover_within_budget(unsigned long long* total, int width, int height) {
  if (width <= 0 || height <= 0) return false;
  unsigned long long pixels = (unsigned long long)width * (unsigned long long)height;
  // A rejected cover leaves TOTAL as it was: at 30 Mi pixels, a 2048x2048 cover (4 Mi) is refused.
  if (*total + pixels > 33554432ull) return false;
  *total += pixels;
  return true;
}
