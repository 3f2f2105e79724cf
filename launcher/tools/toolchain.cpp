/*
 * Finds, installs and checks a portable CMake/Clang/Python pack and the build environment the
 * generator and the rebuild rely on. toolchain_find_pack looks in an environment folder, the
 * executable's and the project's toolchain folders, then the cache candidates. toolchain_apply_env
 * puts the found pack on PATH and sets compiler variables, and toolchain_check_build_env then
 * fills the cmake and Python paths that codegen reads, falling back to programs on PATH.
 * toolchain_install unpacks a chosen zip or downloads the pinned release with curl, checks its
 * SHA-256, unpacks it into a staging folder and swaps it into the cache. Search roots must be set
 * before a search.
 */
#include "launcher/tools/toolchain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "common/hash.h"
#include "host/config/text_helpers.h"
#include "mods/zip_reader.h"
#include "platform/process.h"

#ifndef QL_TOOLCHAIN_URL
// With no release URL built in, a download is refused with a message; a chosen zip or an existing
// pack still works.
#define QL_TOOLCHAIN_URL ""
#endif
#ifndef QL_TOOLCHAIN_SHA256
// With no pinned digest, file_sha256_equals never matches, so every download fails the checksum
// step.
#define QL_TOOLCHAIN_SHA256 ""
#endif
#ifndef QL_TOOLCHAIN_VERSION
#define QL_TOOLCHAIN_VERSION ""
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* kPackName = "cmake-clang-v1";
// The downloaded zip is stored under this name in the cache's dl folder and removed after
// unpacking.
constexpr const char* kAssetName = "cmake-clang-v1-linux-x64.zip";
// JSON file in the pack's root whose "version" field toolchain_check_update reads.
constexpr const char* kVersionFile = "velnora-toolchain.json";
// 4 GiB: the curl limit and the size check after a download when the release gives no max_bytes.
constexpr uint64_t kDefaultMaxDownload = 4ull << 30;
// A whole compiler pack expands well beyond a mod package's limit.
constexpr uint64_t kMaxPackExpanded = 16ull << 30;

// The folder of the found pack, or empty; toolchain_apply_env clears it and searches again on
// every call.
char g_pack_dir[1100];
// Filled by toolchain_check_build_env; empty until that call succeeds.
char g_cmake[512];
char g_python[512];
// Set through toolchain_set_search_roots; an empty value skips that search place.
char g_exe_dir[1100];
char g_root[1024];

bool g_release_overridden = false;
ToolchainRelease g_release_override{};

// The error_code forms report filesystem errors as false instead of throwing.
bool is_file(const std::string& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}
bool is_dir(const std::string& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// Returns an empty string when the joined path does not fit, and take in toolchain_find_in_dir
// rejects an empty path.
std::string joined(const char* a, const char* b) {
  char buf[kToolchainPathMax];
  return path_join(buf, sizeof buf, a, b) ? std::string(buf) : std::string();
}

void report(ZivoProgressFn progress, void* job, float fraction, const char* text) {
  if (progress) progress(job, fraction, text);
}

// Overwrites any value already set.
void set_env(const char* name, const char* value) { setenv(name, value, 1); }

// The pack's archive is refused whole when any entry would land outside the folder or is a link.
bool unpack_into(const std::string& zip, const fs::path& staging, std::string* why) {
  std::ifstream f(zip, std::ios::binary);
  if (!f) {
    *why = "cannot read the zip";
    return false;
  }
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) {
    *why = "cannot read the zip";
    return false;
  }
  std::vector<ModZipEntry> entries;
  if (!mod_zip_read_directory(image, entries, why, kMaxPackExpanded)) return false;
  for (const ModZipEntry& e : entries)
    if (e.is_link) {
      *why = "link entry " + e.name;
      return false;
    }
  return mod_archive_extract(image, entries, staging, why);
}

// Removes a cache folder the install owns ("latest" or "offline"), never through a link.
bool remove_owned_folder(const fs::path& p) {
  std::error_code ec;
  fs::file_status st = fs::symlink_status(p, ec);
  // A path that does not exist counts as removed.
  if (ec || !fs::exists(st)) return true;
  // A link is removed itself, and whatever it points to is left alone.
  if (fs::is_symlink(st)) return fs::remove(p, ec) && !ec;
  if (!fs::is_directory(st)) return fs::remove(p, ec) && !ec;
  fs::remove_all(p, ec);
  return !ec;
}

bool loopback_url(const char* url) {
  for (const char* prefix : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/",
                             "http://[::1]:", "http://[::1]/"})
    if (std::strncmp(url, prefix, std::strlen(prefix)) == 0) return true;
  return false;
}

std::string hex_of(const uint8_t* d, size_t n) {
  static const char* k = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += k[d[i] >> 4];
    s += k[d[i] & 15];
  }
  return s;
}

// The expected text is lowercased, so an uppercase digest still matches; an empty expectation
// never matches.
bool file_sha256_equals(const std::string& path, const char* expect_hex) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) return false;
  uint8_t digest[32];
  sha256_digest(data.data(), data.size(), digest);
  std::string want = expect_hex ? expect_hex : "";
  for (char& c : want) c = (char)std::tolower((unsigned char)c);
  return !want.empty() && hex_of(digest, 32) == want;
}

}  // namespace

// Inserts '/' only when A is non-empty and does not already end in a separator: ("/x","bin") and
// ("/x/","bin") both give "/x/bin", and ("","bin") gives "bin". Returns false when the result is
// cut short or empty.
bool path_join(char* out, size_t size, const char* a, const char* b) {
  if (!out || !size) return false;
  a = a ? a : "";
  b = b ? b : "";
  const size_t la = std::strlen(a);
  const bool sep = la > 0 && a[la - 1] != '/' && a[la - 1] != '\\';
  int n = std::snprintf(out, size, "%s%s%s", a, sep ? "/" : "", b);
  return n > 0 && (size_t)n < size;
}

// Creates every prefix that ends before a separator, then the whole path: "a/b/c" creates "a",
// "a/b", "a/b/c". Starting at 1 skips a leading '/'. Errors are ignored, so callers check is_dir
// afterwards.
void make_dirs(const char* path) {
  if (!path || std::strlen(path) >= kToolchainPathMax) return;
  std::string p = path;
  for (size_t i = 1; i < p.size(); i++)
    if (p[i] == '/' || p[i] == '\\') {
      std::error_code ec;
      fs::create_directory(p.substr(0, i), ec);
    }
  std::error_code ec;
  fs::create_directory(p, ec);
}

void prepend_to_path(const char* dir) {
  if (!dir || !*dir) return;
  const char* old = std::getenv("PATH");
  // Skipped when the folder text appears anywhere in PATH already.
  if (old && std::strstr(old, dir)) return;
  char buf[8192];
  // The new PATH is cut to 8,191 characters.
  std::snprintf(buf, sizeof buf, "%s%c%s", dir, ':', old ? old : "");
  set_env("PATH", buf);
}

// Order matters: the explicit cache variable is used as it stands, then the data-home variants.
// The first entry is where installs go. Unset variables and paths that do not fit are skipped.
int toolchain_cache_candidates(char (*out)[kToolchainPathMax], int max_count) {
  int n = 0;
  auto add = [&](const char* var, const char* tail) {
    if (n >= max_count) return;
    const char* v = std::getenv(var);
    if (!v || !*v) return;
    if (!tail) {
      if (std::strlen(v) < kToolchainPathMax) text_copy(out[n++], kToolchainPathMax, v);
      return;
    }
    if (path_join(out[n], kToolchainPathMax, v, tail)) n++;
  };
  add("VELNORA_TOOLCHAIN_CACHE", nullptr);
  add("VELNORA_DATA_HOME", "toolchains/cmake-clang-v1");
  add("LOCALAPPDATA", "velnora/toolchains/cmake-clang-v1");
  add("XDG_DATA_HOME", "velnora/toolchains/cmake-clang-v1");
  add("HOME", ".local/share/velnora/toolchains/cmake-clang-v1");
  return n;
}

// Only the first candidate is used; it is created and then confirmed to be a folder.
bool toolchain_writable_cache(char* out, size_t size) {
  char c[6][kToolchainPathMax];
  if (toolchain_cache_candidates(c, 6) < 1) return false;
  make_dirs(c[0]);
  if (!is_dir(c[0])) return false;
  text_copy(out, size, c[0]);
  return std::strlen(c[0]) < size;
}

bool toolchain_find_tool(const char* dir, const char* tool, char* out, size_t size) {
  char rel[128];
  std::snprintf(rel, sizeof rel, "bin/%s", tool);
  if (!path_join(out, size, dir, rel)) return false;
  return is_file(out);
}

bool toolchain_has_cmake(const char* dir) {
  char p[kToolchainPathMax];
  return toolchain_find_tool(dir, "cmake", p, sizeof p);
}

// A pack is any folder with bin/cmake: DIR itself, then its latest and offline folders, then each
// non-hidden subfolder in directory-listing order. False when the match does not fit OUT.
bool toolchain_find_in_dir(const char* dir, char* out, size_t size) {
  if (!dir || !*dir || !is_dir(dir)) return false;
  auto take = [&](const std::string& p) {
    if (p.empty() || !toolchain_has_cmake(p.c_str())) return false;
    text_copy(out, size, p.c_str());
    return p.size() < size;
  };
  if (take(dir)) return true;
  if (take(joined(dir, "latest")) || take(joined(dir, "offline"))) return true;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code e2;
    if (!it->is_directory(e2)) continue;
    if (take(joined(dir, name.c_str()))) return true;
  }
  return false;
}

// The first match wins: VELNORA_TOOLCHAIN_DIR, exe/toolchain, root/toolchain, then the cache
// candidates, so a pack in an earlier place is chosen before a newer one in the cache.
bool toolchain_find_pack(char* out, size_t size) {
  const char* v = std::getenv("VELNORA_TOOLCHAIN_DIR");
  if (v && *v && toolchain_find_in_dir(v, out, size)) return true;
  if (g_exe_dir[0] && toolchain_find_in_dir(joined(g_exe_dir, "toolchain").c_str(), out, size)) return true;
  if (g_root[0] && toolchain_find_in_dir(joined(g_root, "toolchain").c_str(), out, size)) return true;
  char c[6][kToolchainPathMax];
  int n = toolchain_cache_candidates(c, 6);
  for (int i = 0; i < n; i++)
    if (toolchain_find_in_dir(c[i], out, size)) return true;
  return false;
}

void toolchain_apply_env() {
  g_pack_dir[0] = 0;
  if (!toolchain_find_pack(g_pack_dir, sizeof g_pack_dir)) {
    g_pack_dir[0] = 0;
    return;
  }
  char p[kToolchainPathMax];
  if (path_join(p, sizeof p, g_pack_dir, "bin")) prepend_to_path(p);
  // Both Python layouts are tried, and each is added only if it exists.
  if (path_join(p, sizeof p, g_pack_dir, "python/bin") && is_dir(p)) prepend_to_path(p);
  if (path_join(p, sizeof p, g_pack_dir, "python") && is_dir(p)) prepend_to_path(p);
  set_env("VELNORA_TOOLCHAIN_DIR", g_pack_dir);
  if (toolchain_find_tool(g_pack_dir, "clang", p, sizeof p)) set_env("CC", p);
  if (toolchain_find_tool(g_pack_dir, "clang++", p, sizeof p)) set_env("CXX", p);
  if (path_join(p, sizeof p, g_pack_dir, "deps/lib/cmake/SDL3") && is_dir(p)) set_env("SDL3_DIR", p);
  // The second path_join replaces p with the deps folder only after the header has been found
  // there.
  if (path_join(p, sizeof p, g_pack_dir, "deps/include/zlib.h") && is_file(p) &&
      path_join(p, sizeof p, g_pack_dir, "deps"))
    set_env("ZLIB_ROOT", p);
  // Set only when a pack was found, because the early return skips it.
  set_env("PYTHONNOUSERSITE", "1");
}

// Re-runs the pack search each time, so a pack installed since the last call is picked up. Returns
// false with MESSAGE set when cmake, Python or a C compiler is missing.
bool toolchain_check_build_env(char* message, size_t size) {
  toolchain_apply_env();
  // Cleared first, so paths from an earlier pack do not survive a failed search.
  g_cmake[0] = g_python[0] = 0;
  if (g_pack_dir[0]) {
    char p[kToolchainPathMax];
    // Taken without checking that it exists, since the pack was found through bin/cmake.
    if (path_join(p, sizeof p, g_pack_dir, "bin/cmake")) text_copy(g_cmake, sizeof g_cmake, p);
    // The first interpreter that exists among the four layouts is used.
    for (const char* rel : {"python/bin/python3", "python/bin/python3.exe", "python/python.exe", "python/python3.exe"})
      if (path_join(p, sizeof p, g_pack_dir, rel) && is_file(p)) {
        text_copy(g_python, sizeof g_python, p);
        break;
      }
  }
  // Fallback order: the CMAKE variable when it names a file, then cmake on PATH.
  if (!g_cmake[0]) {
    const char* v = std::getenv("CMAKE");
    if (v && *v && is_file(v)) text_copy(g_cmake, sizeof g_cmake, v);
    else if (!platform_find_program_path("cmake", g_cmake, sizeof g_cmake)) {
      text_copy(message, size, "cmake was not found (no toolchain pack, none on PATH).");
      return false;
    }
  }
  if (!g_python[0]) {
    const char* v = std::getenv("PYTHON");
    if (v && *v && is_file(v)) text_copy(g_python, sizeof g_python, v);
    else if (!platform_find_program_path("python3", g_python, sizeof g_python) &&
             !platform_find_program_path("python", g_python, sizeof g_python)) {
      text_copy(message, size, "python3 was not found (no toolchain pack, none on PATH).");
      return false;
    }
  }
  char p[kToolchainPathMax];
  // A pack's clang is enough; otherwise any of cc, clang or gcc on PATH will do.
  if (g_pack_dir[0] && toolchain_find_tool(g_pack_dir, "clang", p, sizeof p)) return true;
  for (const char* cc : {"cc", "clang", "gcc"})
    if (platform_find_program(cc)) return true;
  text_copy(message, size, "No C compiler found (toolchain pack incomplete?).");
  return false;
}

// The message is discarded; the hook reports only 1 or 0.
int32_t toolchain_build_env_ok(ZivoModel*) {
  char scratch[256];
  return toolchain_check_build_env(scratch, sizeof scratch) ? 1 : 0;
}

bool toolchain_download(const char* url, const char* destination, char* message, size_t size) {
  const ToolchainRelease rel = toolchain_release();
  if (!url || !*url) {
    text_copy(message, size,
              "No tool-chain download is configured in this build. Pick a cmake-clang-v1 zip you downloaded, or set "
              "VELNORA_TOOLCHAIN_DIR.");
    return false;
  }
  // The destination's parent folder: trailing separators are dropped and the path is cut at the
  // last separator; no separator gives ".", and "/file" gives "/".
  std::string dir = destination ? destination : "";
  while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  size_t cut = dir.find_last_of("/\\");
  dir = cut == std::string::npos ? std::string(".") : dir.substr(0, cut);
  if (dir.empty()) dir = "/";
  if (dir.size() >= kToolchainPathMax) {
    text_copy(message, size, "Bad download destination.");
    return false;
  }
  make_dirs(dir.c_str());
  std::error_code ec;
  // An older file at the destination is removed, so a previous download is never mistaken for this
  // one.
  fs::remove(destination, ec);
  // Only https leaves the machine; plain http is taken from this machine alone.
  const char* proto = loopback_url(url) ? "=http,https" : "=https";
  const std::string cap = std::to_string(rel.max_bytes ? rel.max_bytes : kDefaultMaxDownload);
  // -f makes HTTP errors fail, and "--" before the URL keeps it from being read as an option.
  const char* argv[] = {"curl", "-fsSL", "--retry", "3", "--retry-delay", "2", "--proto", proto, "--proto-redir",
                        proto, "--max-time", "3600", "--max-filesize", cap.c_str(), "-o", destination, "--", url,
                        nullptr};
  const int code = platform_run_piped(argv, nullptr, nullptr, nullptr);
  if (code != 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "Toolchain download failed (curl exit %lu). Check your network, or pick a cmake-clang-v1 zip you "
                  "downloaded.",
                  (unsigned long)(code < 0 ? 1 : code));
    text_copy(message, size, buf);
    fs::remove(destination, ec);
    return false;
  }
  // curl succeeded but left no file; MESSAGE is left unchanged.
  if (!is_file(destination)) return false;
  const uint64_t got = fs::file_size(destination, ec);
  // The size is checked again after the download, against the same limit given to curl.
  if (ec || got > (rel.max_bytes ? rel.max_bytes : kDefaultMaxDownload)) {
    text_copy(message, size, "Toolchain download failed (the file is larger than allowed).");
    fs::remove(destination, ec);
    return false;
  }
  // Nothing of the download is unpacked before it is known to be the pinned file.
  if (!file_sha256_equals(destination, rel.sha256)) {
    text_copy(message, size, "Toolchain download failed (checksum mismatch); nothing was installed.");
    fs::remove(destination, ec);
    return false;
  }
  return true;
}

bool toolchain_extract_zip(const char* zip, const char* destination, char* message, size_t size) {
  if (!zip || !is_file(zip)) {
    char buf[1600];
    std::snprintf(buf, sizeof buf, "Toolchain zip not found: %s", zip ? zip : "");
    text_copy(message, size, buf);
    return false;
  }
  // Unpacked beside the destination first and swapped in only whole, so a refused or broken
  // archive leaves the cache as it was.
  const fs::path dest = destination;
  fs::path staging = dest;
  staging += ".partial";
  // A staging folder left over from an earlier attempt is removed first.
  remove_owned_folder(staging);
  std::string why;
  if (!unpack_into(zip, staging, &why)) {
    remove_owned_folder(staging);
    char buf[512];
    std::snprintf(buf, sizeof buf, "Failed to extract the toolchain zip (%s).", why.c_str());
    text_copy(message, size, buf);
    return false;
  }
  char probe[kToolchainPathMax];
  // The staging folder must itself hold a pack, or a latest, offline or subfolder with bin/cmake.
  if (!toolchain_find_in_dir(staging.c_str(), probe, sizeof probe)) {
    remove_owned_folder(staging);
    text_copy(message, size, "The zip did not contain a cmake-clang-v1 pack (no bin/cmake).");
    return false;
  }
  std::error_code ec;
  // The old pack is removed before the rename; the comma expression renames first and then tests
  // ec.
  if (!remove_owned_folder(dest) || (fs::rename(staging, dest, ec), ec)) {
    remove_owned_folder(staging);
    text_copy(message, size, "Failed to extract the toolchain zip (cannot replace the old pack).");
    return false;
  }
  return true;
}

// Mode 0 never downloads, mode 1 downloads when nothing works, and mode 2 downloads even when the
// environment already works. A given zip always goes to the cache's offline folder.
int32_t toolchain_install(int32_t mode, const char* zip, char* message, size_t size, ZivoProgressFn progress,
                          void* job) {
  char scratch[256] = "";
  // Any mode except 2 returns 1 at once when the build environment already works.
  if (mode != 2 && toolchain_check_build_env(scratch, sizeof scratch)) return 1;
  char cache[kToolchainPathMax];
  if (!toolchain_writable_cache(cache, sizeof cache)) {
    text_copy(message, size, "No writable toolchain cache (set VELNORA_TOOLCHAIN_CACHE).");
    return 0;
  }
  char dest[kToolchainPathMax];
  if (zip && *zip) {
    report(progress, job, 0.05f, "Installing toolchain from zip\u2026");
    if (!path_join(dest, sizeof dest, cache, "offline") || !toolchain_extract_zip(zip, dest, message, size)) {
      if (message && size && !message[0]) text_copy(message, size, "Bad toolchain cache path.");
      return 0;
    }
  } else {
    if (mode == 0) {
      char buf[512];
      std::snprintf(buf, sizeof buf,
                    "No portable toolchain found. Enable download, pick a cmake-clang-v1 zip, or set "
                    "VELNORA_TOOLCHAIN_DIR. (%s)",
                    scratch);
      text_copy(message, size, buf);
      return 0;
    }
    const ToolchainRelease rel = toolchain_release();
    char dl[kToolchainPathMax];
    char rel_zip[128];
    std::snprintf(rel_zip, sizeof rel_zip, "dl/%s", kAssetName);
    if (!path_join(dl, sizeof dl, cache, rel_zip) || !path_join(dest, sizeof dest, cache, "latest")) {
      text_copy(message, size, "Bad download destination.");
      return 0;
    }
    report(progress, job, 0.05f,
           mode == 2 ? "Downloading toolchain update\u2026"
                     : "Downloading portable cmake/clang (this is large; one time per machine)\u2026");
    if (!toolchain_download(rel.url, dl, message, size)) return 0;
    report(progress, job, 0.70f, "Unpacking toolchain\u2026");
    const bool ok = toolchain_extract_zip(dl, dest, message, size);
    std::error_code ec;
    // The downloaded zip is removed whether or not unpacking succeeded.
    fs::remove(dl, ec);
    if (!ok) return 0;
  }
  report(progress, job, 0.95f, "Checking toolchain\u2026");
  // The new pack is found again through the cache candidates unless a pack in an earlier search
  // place comes first.
  if (!toolchain_check_build_env(scratch, sizeof scratch)) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "Toolchain installed but unusable: %s", scratch);
    text_copy(message, size, buf);
    return 0;
  }
  report(progress, job, 1.0f, "Toolchain ready");
  return 1;
}

// Returns 1 only when the installed pack's version is older than the pinned release; both outputs
// are emptied first.
int32_t toolchain_check_update(char* installed, size_t installed_size, char* latest, size_t latest_size) {
  text_copy(installed, installed_size, "");
  text_copy(latest, latest_size, "");
  toolchain_apply_env();
  if (!g_pack_dir[0]) return 0;
  char p[kToolchainPathMax];
  if (!path_join(p, sizeof p, g_pack_dir, kVersionFile)) return 0;
  char text[4096] = "";
  // A missing file leaves the text empty, so no version is found and 0 is returned. At most 4,095
  // bytes are read.
  if (FILE* f = std::fopen(p, "rb")) {
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    text[n] = 0;
    std::fclose(f);
  }
  if (!json_string_field(text, "version", installed, installed_size)) return 0;
  // The newest pack is the one this build pins: the check never waits on the network.
  const ToolchainRelease rel = toolchain_release();
  // A build with no release URL or version offers no update.
  if (!rel.url || !*rel.url || !rel.version || !*rel.version) return 0;
  text_copy(latest, latest_size, rel.version);
  return toolchain_version_newer(installed, rel.version) ? 1 : 0;
}

// Finds the first "key":"value" with no space after the colon and decodes its escapes; key message
// in {"message":"a\tb"} gives a, tab, b. Stops at the closing quote or when OUT is full, and
// returns true only for a non-empty result.
bool json_string_field(const char* text, const char* key, char* out, size_t size) {
  if (!out || !size) return false;
  out[0] = 0;
  if (!text || !key) return false;
  const std::string needle = std::string("\"") + key + "\":\"";
  const char* p = std::strstr(text, needle.c_str());
  if (!p) return false;
  p += needle.size();
  size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 < size) out[n++] = c;
  };
  auto hexval = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  while (*p && *p != '"' && n + 1 < size) {
    if (*p != '\\') {
      put(*p++);
      continue;
    }
    p++;
    // A backslash at the very end of the text is kept as it is.
    if (!*p) {
      put('\\');
      break;
    }
    char e = *p++;
    switch (e) {
      case 'b': put('\b'); break;
      case 'f': put('\f'); break;
      case 'n': put('\n'); break;
      case 'r': put('\r'); break;
      case 't': put('\t'); break;
      case 'u': {
        int v = 0, k = 0;
        for (; k < 4; k++) {
          int h = hexval(p[k]);
          if (h < 0) break;
          v = v * 16 + h;
        }
        if (k < 4) {
          put('?');
          p += k;  // go on at the character that was not a hex digit
        } else {
          put(v >= 32 && v <= 126 ? (char)v : '?');
          p += 4;
        }
        break;
      }
      // \", \\, \/ and any unknown escape give the escaped character itself.
      default: put(e); break;
    }
  }
  out[n] = 0;
  return n > 0;
}

// True when LATEST is newer. A leading v is dropped and the numbers are compared part by part:
// "1.2" against "1.10" gives true (2 < 10), "1.2" against "1.2.1" gives true, and equal versions
// give false.
bool toolchain_version_newer(const char* installed, const char* latest) {
  const char* a = installed ? installed : "";
  const char* b = latest ? latest : "";
  if (*a == 'v' || *a == 'V') a++;
  if (*b == 'v' || *b == 'V') b++;
  auto number = [](const char*& s) {
    unsigned long long v = 0;
    while (*s >= '0' && *s <= '9') v = v * 10 + (unsigned)(*s++ - '0');
    return v;
  };
  while (*a || *b) {
    const char* a0 = a;
    const char* b0 = b;
    unsigned long long x = number(a), y = number(b);
    if (x != y) return x < y;
    if (*a == '.') a++;
    if (*b == '.') b++;
    // A part that is no number (a pre-release suffix) is stepped over so the walk always ends.
    if (a == a0 && *a) a++;
    if (b == b0 && *b) b++;
    // When one side has parts left and the other has ended, the shorter one counts as older.
    if (!*a && *b) return true;
    if (*a && !*b) return false;
  }
  return false;
}

const char* toolchain_cmake_path() { return g_cmake; }
const char* toolchain_python_path() { return g_python; }
const char* toolchain_pack_dir() { return g_pack_dir; }

// codegen_setup passes the executable's folder and the project root, and codegen_reset_for_tests
// clears both.
void toolchain_set_search_roots(const char* exe_dir, const char* project_root) {
  text_copy(g_exe_dir, sizeof g_exe_dir, exe_dir);
  text_copy(g_root, sizeof g_root, project_root);
}

// The built-in release values are used unless a test override is set.
ToolchainRelease toolchain_release() {
  if (g_release_overridden) return g_release_override;
  return ToolchainRelease{QL_TOOLCHAIN_URL, QL_TOOLCHAIN_SHA256, QL_TOOLCHAIN_VERSION, kDefaultMaxDownload};
}

void toolchain_set_release_for_tests(const ToolchainRelease* release) {
  // A null pointer ends the override.
  g_release_overridden = release != nullptr;
  if (release) g_release_override = *release;
}
