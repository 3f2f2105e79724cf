// The on-disk home of installed mod packages: <root>/packages/<id>/<version>/, each holding
// manifest.toml and the rest of the archive it came from. The scan rebuilds the runtime's
// installed-package map from those folders; the install turns a ".snesmod" archive into one,
// through a private staging folder published by a single rename.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mods/mod_runtime.h"

// Largest file the whole-file reader accepts (exactly this size is allowed).
constexpr uint64_t kModFileReadLimit = 0x10000000;
// Reads a whole file in byte mode, opened without blocking. Reasons: "cannot open <path>",
// "archive is too large: <path>" (above kModFileReadLimit), "cannot open <path>: refused, a pipe, not
// a regular file" (any special file), "cannot open <path>: read failed: ...". `error` may be null.
bool mod_file_read_all(const std::filesystem::path& path, std::vector<uint8_t>& out, std::string* error = nullptr);

// The built-in diagnostics package that every successful scan adds; no folder backs it and no
// package may carry its id.
inline constexpr const char* kModEngineOwnedPackageId = "quartzline.diagnostics.coverage";
inline constexpr const char* kModEngineOwnedPackageVersion = "1.0.0";

// Rebuilds runtime.installed from <root>/packages (creating that folder when missing) and adds the
// engine-owned package. Any bad package fails the whole scan with its reason in `error`.
bool mod_packages_scan(ModRuntime& runtime, std::string* error);

// Installs the archive below `root`. On success the package lives in packages/<id>/<version> and
// `id`/`version` (when given) receive the manifest's texts. Anything a later scan would refuse is
// refused here before it is published. With `replace`, an installed copy of the same version is
// swapped out only once the new one is ready, and restored if publishing fails. Every failure
// after the staging folder was made removes it again.
bool mod_package_install(const std::filesystem::path& root, const std::filesystem::path& archive, std::string* id,
                         std::string* version, std::string* error, bool replace);

// True when the text names exactly one ordinary folder below its parent: the path made of it has
// one element that reads back as the same text. The install's last guard on a manifest's id and
// version before they become folder names.
bool mod_folder_name_is_single(const std::string& text);

// Removes a file or a whole folder tree (never following a symbolic link); a missing path is no
// error and every failure is ignored.
void mod_remove_path(const std::filesystem::path& path);

// Lower-case hexadecimal SHA-256 of a whole file, without a 512-byte copier header (present when
// the size is 512 more than a multiple of 32 KiB).
bool mod_file_sha256_hex(const std::filesystem::path& path, std::string& out, std::string* error);
