/*
 * Finds, builds and places installed mod packages on disk. The scan walks packages/<id>/<version>
 * folders and parses each manifest.toml. It insists that the folder names equal the manifest's id
 * and version, then adds the built-in diagnostics package that no folder backs. The install reads
 * an archive through a capped reader, checks its root manifest's declared size, extracts it into a
 * fresh staging folder that a guard removes on failure, and re-parses and re-checks the manifest.
 * It then publishes by renaming the staging folder into place, first moving any copy being
 * replaced aside. The whole-file SHA-256 reads through the same capped reader the install uses.
 */
#include "mods/package_store.h"

#include "common/capped_read.h"
#include "common/hash.h"
#include "mods/manifest.h"
#include "mods/toml_subset.h"
#include "mods/zip_reader.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The one refusal that both the scan and the install give when a package claims the engine-owned
// id.
constexpr const char* kEngineOwnedMessage = "Coverage Capture is an engine-owned mod; it cannot be replaced by a package.";

// Stores the message when the caller asked for one and returns false, so each failure is a single
// return statement.
bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// Nanoseconds on the steady clock; only its growth and uniqueness matter, for the staging and
// set-aside folder names.
uint64_t monotonic_ns() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// Builds the built-in package in memory. It targets whatever game id and ROM hash the runtime
// holds now, so it matches the loaded title; it has no folder and one feature, capture, in the
// Developer group.
ModManifest engine_owned_package(const ModRuntime& runtime) {
    ModManifest m;
    m.engine_owned = true;
    m.id = kModEngineOwnedPackageId;
    m.version = kModEngineOwnedPackageVersion;
    m.name = "Developer diagnostics";
    m.author = "quartzline";
    m.description = "Local diagnostics shared by every SNES game.";
    m.targets.push_back(ModTarget{runtime.game_id, runtime.rom_sha256});
    ModFeature f;
    f.id = "capture";
    f.name = "Coverage Capture";
    f.description =
        "Record interpreted code and AOT candidates to local files. Checkpoints are saved automatically during play "
        "and on exit.";
    f.group = "Developer";
    m.features.push_back(std::move(f));
    return m;
}

// Creates a fresh staging folder below the root, never reusing an existing name (a symbolic link
// included), so that nothing but this install writes into it.
bool create_staging(const fs::path& root, fs::path& staging, std::string* error) {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return fail(error, "cannot create staging directory: " + ec.message());
    uint64_t stamp = monotonic_ns();
    // Up to 64 consecutive stamps are tried; a name already present, whether folder, file or link,
    // moves on to the next stamp.
    for (int attempt = 0; attempt < 64; ++attempt, ++stamp) {
        fs::path candidate = root / (".staging-" + std::to_string(stamp));
        if (fs::exists(fs::symlink_status(candidate, ec))) continue;
        // A false result without an error means a folder appeared at that name after the check;
        // like file_exists, that moves on to the next stamp.
        if (fs::create_directory(candidate, ec) && !ec) {
            staging = candidate;
            return true;
        }
        if (ec && ec != std::errc::file_exists) return fail(error, "cannot create staging directory: " + ec.message());
    }
    // All 64 names were taken, so the failure reads like the system's file-exists message.
    return fail(error, "cannot create staging directory: " + std::make_error_code(std::errc::file_exists).message());
}

// Removes the staging folder when the install leaves by any path but publication, exceptions included.
struct StagingGuard {
    // Empty once the install has published, which disarms the removal.
    fs::path path;
    ~StagingGuard() {
        if (!path.empty()) mod_remove_path(path);
    }
};

}  // namespace

bool mod_folder_name_is_single(const std::string& text) {
    // Empty, dot and dot-dot, and any forward or backward slash are refused by their text before
    // the path checks, on every platform.
    if (text.empty() || text == "." || text == "..") return false;
    if (text.find('/') != std::string::npos || text.find('\\') != std::string::npos) return false;
    const fs::path p(text);
    // The path checks catch what the platform itself parses specially, such as a root name, or a
    // text that does not read back as exactly one element.
    return !p.has_root_path() && p.filename().string() == text && std::distance(p.begin(), p.end()) == 1;
}

void mod_remove_path(const fs::path& path) {
    std::error_code ec;
    // The error-code overload keeps remove_all from throwing.
    fs::remove_all(path, ec);
}

bool mod_packages_scan(ModRuntime& runtime, std::string* error) {
    // The map is cleared and the generation bumped before any folder is read, so a failed scan
    // leaves a partial map under a new generation, and pointers kept from the old map must not be
    // used.
    runtime.installed.clear();
    // A process-wide counter, so every scan on any runtime gets a distinct nonzero generation,
    // starting at 1.
    static std::atomic<uint64_t> scans{0};
    runtime.installed_generation = ++scans;
    const fs::path packages = runtime.root / "packages";
    std::error_code ec;
    fs::create_directories(packages, ec);
    if (ec) return fail(error, "cannot create mods directory: " + ec.message());

    fs::directory_iterator ids(packages, ec);
    if (ec) return fail(error, "cannot scan mods directory: " + ec.message());
    for (const fs::directory_entry& id_dir : ids) {
        // Stray files at either level, and version folders without a manifest.toml, are skipped; a
        // manifest that fails to parse fails the whole scan.
        if (!id_dir.is_directory()) continue;
        fs::directory_iterator versions(id_dir.path(), ec);
        if (ec) return fail(error, "cannot scan mods directory: " + ec.message());
        for (const fs::directory_entry& version_dir : versions) {
            if (!version_dir.is_directory()) continue;
            const fs::path manifest_path = version_dir.path() / "manifest.toml";
            if (!fs::is_regular_file(manifest_path)) continue;
            ModManifest manifest;
            std::string parse_error;
            if (!mod_manifest_parse(manifest_path, manifest, parse_error)) return fail(error, parse_error);
            // Folder names must equal the manifest's texts exactly, so the map keys and the folder
            // layout always agree.
            if (id_dir.path().filename().string() != manifest.id ||
                version_dir.path().filename().string() != manifest.version)
                return fail(error, "package directory does not match manifest: " + manifest_path.string());
            if (manifest.id == kModEngineOwnedPackageId) return fail(error, kEngineOwnedMessage);
            manifest.folder = version_dir.path();
            // The keys are copied first, so they never come from the manifest being moved into the
            // map.
            std::string id = manifest.id, version = manifest.version;
            runtime.installed[id][version] = std::move(manifest);
        }
    }
    // Added last and only on success; it overwrites nothing, since a folder with this id was
    // refused above.
    runtime.installed[kModEngineOwnedPackageId][kModEngineOwnedPackageVersion] = engine_owned_package(runtime);
    return true;
}

bool mod_package_install(const fs::path& root, const fs::path& archive, std::string* id_out,
                         std::string* version_out, std::string* error, bool replace) {
    // The extension must be exactly .snesmod, compared case-sensitively.
    if (archive.extension().string() != ".snesmod") return fail(error, "SNES mod archives must use the .snesmod extension");

    std::vector<uint8_t> image;
    std::string read_error;
    // The read is capped by kModFileReadLimit, and the zip directory is parsed from the image held
    // in memory.
    if (!mod_file_read_all(archive, image, &read_error)) return fail(error, read_error);
    std::vector<ModZipEntry> entries;
    if (!mod_zip_read_directory(image, entries, error)) return false;
    bool has_manifest = false;
    // Only an entry named exactly manifest.toml at the archive's root counts, and its size is the
    // one the directory declares.
    for (const ModZipEntry& e : entries) {
        if (e.is_directory || e.name != "manifest.toml") continue;
        has_manifest = true;
        // Refused before anything is inflated: a manifest of millions of records would cost a
        // minute and a gigabyte here and again at every start.
        if (e.uncompressed_size > kModManifestSizeLimit)
            return fail(error, archive.string() + ": manifest refused, " + std::to_string(e.uncompressed_size) +
                                   " bytes is more than the " + std::to_string(kModManifestSizeLimit) +
                                   " a manifest may hold");
    }
    if (!has_manifest) return fail(error, "archive has no root manifest.toml");

    StagingGuard guard;
    if (!create_staging(root, guard.path, error)) return false;
    const fs::path staging = guard.path;
    // From here on, every early return leaves through the guard's destructor, which removes the
    // staging folder and whatever was extracted into it.
    if (!mod_archive_extract(image, entries, staging, error)) return false;
    std::vector<uint8_t>().swap(image);  // the archive is no longer needed; release it early

    ModManifest manifest;
    std::string parse_error;
    // The manifest is parsed from the extracted copy, the same file a later scan would read.
    if (!mod_manifest_parse(staging / "manifest.toml", manifest, parse_error)) return fail(error, parse_error);

    // What a later scan would refuse must never be published: one such package would fail every
    // scan from then on.
    if (manifest.id == kModEngineOwnedPackageId) return fail(error, kEngineOwnedMessage);
    if (!mod_folder_name_is_single(manifest.id) || !mod_folder_name_is_single(manifest.version))
        return fail(error, "package version cannot be used as a folder name: " + manifest.version);
    const fs::path id_dir = root / "packages" / manifest.id;
    const fs::path destination = id_dir / manifest.version;
    // Even with single names, the joined path must read back the same before it is used.
    if (destination.filename().string() != manifest.version || id_dir.filename().string() != manifest.id)
        return fail(error, "package directory does not match manifest: " + (destination / "manifest.toml").string());

    std::error_code ec;
    fs::path set_aside;
    // symlink_status looks at the destination itself, so a link there counts as installed and is
    // moved aside rather than followed.
    if (fs::exists(fs::symlink_status(destination, ec))) {
        if (!replace) return fail(error, manifest.id + " " + manifest.version + " is already installed");
        // The installed copy moves aside (outside "packages", so a scan never sees it) and comes back
        // if the new one cannot take its place.
        set_aside = root / (".replaced-" + std::to_string(monotonic_ns()));
        // The set-aside name uses the same monotonic stamp as the staging folders and sits beside
        // them under the root.
        fs::rename(destination, set_aside, ec);
        if (ec) return fail(error, "cannot replace the installed package: " + ec.message());
    } else if (ec && ec != std::errc::no_such_file_or_directory) {
        return fail(error, "cannot publish installed package: " + ec.message());
    }

    fs::create_directories(id_dir, ec);
    if (!ec) fs::rename(staging, destination, ec);
    if (ec) {
        if (!set_aside.empty()) {
            std::error_code restore;
            // The restore's own failure is not reported; the caller sees the publish error.
            fs::rename(set_aside, destination, restore);
        }
        return fail(error, "cannot publish installed package: " + ec.message());
    }
    guard.path.clear();  // the staging folder is now the version folder
    // The old copy is removed only after the new one is in place.
    if (!set_aside.empty()) mod_remove_path(set_aside);
    if (id_out) *id_out = manifest.id;
    if (version_out) *version_out = manifest.version;
    return true;
}

bool mod_file_sha256_hex(const fs::path& path, std::string& out, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!mod_file_read_all(path, bytes, error)) return false;
    // Example: a 1 MiB image plus 512 bytes (1,049,088) leaves remainder 0x200 and loses its first
    // 512 bytes, while a plain 1 MiB image is hashed whole.
    const size_t skip = bytes.size() >= 512 && bytes.size() % 0x8000 == 0x200 ? 512 : 0;
    static const uint8_t kNothing = 0;  // the digest routine wants a real pointer even for no bytes
    uint8_t digest[32];
    sha256_digest(bytes.empty() ? &kNothing : bytes.data() + skip, bytes.size() - skip, digest);
    out = hash_hex(digest, sizeof digest);
    return true;
}

bool mod_file_read_all(const fs::path& path, std::vector<uint8_t>& out, std::string* error) {
  // Shadows the file's own fail helper with the same behaviour.
  auto fail = [&](std::string message) {
    if (error) *error = std::move(message);
    return false;
  };
  // Opened without blocking and checked before a byte is read: a pipe picked as a package, a
  // device or an oversized file is refused at once.
  std::vector<uint8_t> bytes;
  std::string reason;
  // The reader enforces kModFileReadLimit itself; its outcome is mapped to the caller-facing texts
  // here.
  switch (read_file_capped(path.c_str(), kModFileReadLimit, &bytes, &reason)) {
    case CappedRead::kOk: break;
    case CappedRead::kMissing: return fail("cannot open " + path.string());
    case CappedRead::kRefused:
      // The size refusal is recognised by its wording, so a change to the reader's message would
      // send it to the generic branch.
      if (reason.find("bytes is more than") != std::string::npos) return fail("archive is too large: " + path.string());
      return fail("cannot open " + reason);
  }
  out = std::move(bytes);
  return true;
}
