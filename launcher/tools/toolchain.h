// The tool chain the regenerate-and-rebuild pipeline needs (CMake, Python 3, a C compiler): found
// in a portable "cmake-clang-v1" pack or on PATH, installed from a zip the player picked or from a
// pinned download, with the pack's environment applied to every later child process.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/startup/launcher_records.h"

constexpr size_t kToolchainPathMax = 1400;

// A, then '/' unless A is empty or ends in a separator, then B; true when it fits (length above 0
// and below SIZE).
bool path_join(char* out, size_t size, const char* a, const char* b);
// Creates every folder along PATH; existing ones and errors are ignored.
void make_dirs(const char* path);
// Puts DIR in front of PATH unless PATH already holds it anywhere.
void prepend_to_path(const char* dir);

int toolchain_cache_candidates(char (*out)[kToolchainPathMax], int max_count);
bool toolchain_writable_cache(char* out, size_t size);
bool toolchain_find_tool(const char* dir, const char* tool, char* out, size_t size);
bool toolchain_has_cmake(const char* dir);
bool toolchain_find_in_dir(const char* dir, char* out, size_t size);
bool toolchain_find_pack(char* out, size_t size);
void toolchain_apply_env();
bool toolchain_check_build_env(char* message, size_t size);
int32_t toolchain_build_env_ok(ZivoModel* model);
bool toolchain_download(const char* url, const char* destination, char* message, size_t size);
bool toolchain_extract_zip(const char* zip, const char* destination, char* message, size_t size);
int32_t toolchain_install(int32_t mode, const char* zip, char* message, size_t size, ZivoProgressFn progress,
                          void* job);
int32_t toolchain_check_update(char* installed, size_t installed_size, char* latest, size_t latest_size);
bool json_string_field(const char* text, const char* key, char* out, size_t size);
// True when LATEST names a newer version than INSTALLED (one leading 'v' skipped on each side,
// dot-separated numbers compared in order, a missing part counting as older).
bool toolchain_version_newer(const char* installed, const char* latest);

// The paths of the last build-environment check and the pack of the last environment set-up.
const char* toolchain_cmake_path();
const char* toolchain_python_path();
const char* toolchain_pack_dir();
// Where the pack search looks besides the variables and caches (set by the hook set-up).
void toolchain_set_search_roots(const char* exe_dir, const char* project_root);

// The pinned release (build settings; empty in a build that names none): download URL, SHA-256
// of the zip in hexadecimal, version, and the largest download accepted.
struct ToolchainRelease {
  const char* url;
  const char* sha256;
  const char* version;
  uint64_t max_bytes;
};
ToolchainRelease toolchain_release();
// Tests: replace the pinned release (null restores the build's).
void toolchain_set_release_for_tests(const ToolchainRelease* release);
