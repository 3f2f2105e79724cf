/*
 * Exercises the package store: it installs .snesmod ZIP archives into
 * root/packages/<id>/<version>, scans that tree into a runtime's installed map, and checks helpers
 * for file names, hashing, removal and whole-file reads. Each Store test gets a temp dir whose
 * mods/preloaded folder is the root, plus its own ModRuntime aimed at the game id and hash the
 * fixture manifests target. The install and scan wrappers turn results into "ok" or the error
 * text, so cases compare one string. After each refusal, leftovers() confirms that no staging or
 * set-aside folder stays beside packages.
 */
#include "mods/package_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/hash.h"
#include "fixtures/archive/zip_builder.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using zipfix::Bytes;
using zipfix::bytes;
using zipfix::ZipBuilder;

// A 64-hex-digit value used as both the manifests' rom_sha256 and the runtime's rom_sha256, so
// fixture packages match the running game.
const std::string kSha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::string manifest_text(const std::string& id, const std::string& version, const std::string& name = "Pack") {
    return "format_version = 1\n"
           "id = \"" + id + "\"\n"
           "version = \"" + version + "\"\n"
           "name = \"" + name + "\"\n"
           "[[target]]\n"
           "game_id = \"vortle\"\n"
           "rom_sha256 = \"" + kSha + "\"\n"
           "[[feature]]\n"
           "id = \"main\"\n"
           "name = \"Main\"\n";
}

void write_file(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string read_text(const fs::path& p) {
    Bytes b = test_read_file(p.string());
    return std::string(b.begin(), b.end());
}

// Writes the raw ZIP image into dir, next to the root rather than inside it, and returns the path
// for install to read.
fs::path write_archive(const fs::path& dir, const std::string& file, const Bytes& image) {
    fs::path p = dir / file;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    return p;
}

// A package of three entries: the manifest, an explicit directory entry with no data, and a file
// whose contents (extra) let tests tell two installs apart.
Bytes package(const std::string& id, const std::string& version, const std::string& extra = "data") {
    ZipBuilder z;
    z.add("manifest.toml", bytes(manifest_text(id, version)));
    z.add("assets/", {}, 0);
    z.add("assets/tiles.bin", bytes(extra));
    return z.finish();
}

// Everything directly below the root except "packages" (staging and set-aside folders would show here).
std::vector<std::string> leftovers(const fs::path& root) {
    std::vector<std::string> names;
    // A root that was never created has no leftovers, because some refusals happen before the
    // store makes any folder.
    if (!fs::exists(root)) return names;
    for (const auto& e : fs::directory_iterator(root))
        if (e.path().filename() != "packages") names.push_back(e.path().filename().string());
    return names;
}

// Fixture: the runtime here is a local object, not the shared mod_runtime(), so scans in these
// tests never touch global state.
struct Store : ::testing::Test {
    fs::path dir = test_temp_dir("package_store");
    fs::path root = dir / "mods" / "preloaded";
    ModRuntime runtime;
    void SetUp() override {
        runtime.root = root;
        runtime.game_id = "vortle";
        runtime.rom_sha256 = kSha;
    }
    std::string install(const Bytes& image, const std::string& name = "pack.snesmod", bool replace = false,
                        std::string* id = nullptr, std::string* version = nullptr) {
        std::string error;
        // Passing replace through lets one wrapper cover both the default refusal of a duplicate
        // and the overwrite path.
        return mod_package_install(root, write_archive(dir, name, image), id, version, &error, replace) ? "ok" : error;
    }
    std::string scan() {
        std::string error;
        return mod_packages_scan(runtime, &error) ? "ok" : error;
    }
};

// Even with no packages on disk, a scan creates the packages folder and adds the built-in
// diagnostics package. That package has no folder and targets the runtime's own game id and hash,
// copied from SetUp.
TEST_F(Store, ScanOfAnEmptyRootHoldsOnlyTheEngineOwnedPackage) {
    ASSERT_EQ(scan(), "ok");
    EXPECT_TRUE(fs::is_directory(root / "packages"));
    ASSERT_EQ(runtime.installed.size(), 1u);
    const ModManifest& m = runtime.installed.at(kModEngineOwnedPackageId).at("1.0.0");
    EXPECT_TRUE(m.engine_owned);
    EXPECT_EQ(m.name, "Developer diagnostics");
    EXPECT_EQ(m.author, "quartzline");
    EXPECT_TRUE(m.folder.empty());
    ASSERT_EQ(m.targets.size(), 1u);
    EXPECT_EQ(m.targets[0].game_id, "vortle");
    EXPECT_EQ(m.targets[0].rom_sha256, kSha);
    ASSERT_EQ(m.features.size(), 1u);
    EXPECT_EQ(m.features[0].id, "capture");
    EXPECT_EQ(m.features[0].name, "Coverage Capture");
    EXPECT_EQ(m.features[0].group, "Developer");
    EXPECT_FALSE(m.features[0].default_enabled);
}

TEST_F(Store, InstallThenScan) {
    std::string id, version;
    ASSERT_EQ(install(package("demo.pack", "1.2.0"), "pack.snesmod", false, &id, &version), "ok");
    EXPECT_EQ(id, "demo.pack");
    EXPECT_EQ(version, "1.2.0");
    // The install lays the archive out under <id>/<version>, with both names taken from the
    // manifest, not from the archive's file name.
    const fs::path folder = root / "packages" / "demo.pack" / "1.2.0";
    EXPECT_EQ(read_text(folder / "assets/tiles.bin"), "data");
    EXPECT_TRUE(fs::is_regular_file(folder / "manifest.toml"));
    EXPECT_TRUE(leftovers(root).empty());

    // Things the scan passes over and leaves in place.
    write_file(root / "packages" / "stray.txt", "x");
    write_file(root / "packages" / "demo.pack" / "notes.txt", "x");
    // A version folder with no manifest, and a manifest.toml that is a directory, both have to be
    // skipped without failing the scan.
    fs::create_directories(root / "packages" / "demo.pack" / "0.9-empty");
    fs::create_directories(root / "packages" / "other" / "1.0" / "manifest.toml");  // a folder, not a file
    write_file(root / "state.toml", "junk that is not a package");

    ASSERT_EQ(install(package("demo.pack", "2.0.0", "second")), "ok");
    ASSERT_EQ(scan(), "ok");
    // Two ids are expected, demo.pack and the engine-owned one, so the "other" folder with a
    // directory for a manifest never reached the map.
    ASSERT_EQ(runtime.installed.size(), 2u);
    const auto& versions = runtime.installed.at("demo.pack");
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions.at("1.2.0").folder, folder);
    EXPECT_FALSE(versions.at("1.2.0").engine_owned);
    EXPECT_EQ(versions.at("2.0.0").name, "Pack");
    EXPECT_TRUE(runtime.installed.count(kModEngineOwnedPackageId));
    EXPECT_TRUE(fs::exists(root / "packages" / "stray.txt"));
}

TEST_F(Store, InstallingAgainKeepsTheInstalledCopyUnlessReplacing) {
    ASSERT_EQ(install(package("demo.pack", "1.0.0", "first")), "ok");
    const fs::path file = root / "packages" / "demo.pack" / "1.0.0" / "assets/tiles.bin";
    // Without replace, a second install of the same id and version is refused and the first copy's
    // file still reads "first".
    EXPECT_EQ(install(package("demo.pack", "1.0.0", "second")), "demo.pack 1.0.0 is already installed");
    EXPECT_EQ(read_text(file), "first");
    EXPECT_TRUE(leftovers(root).empty());

    ASSERT_EQ(install(package("demo.pack", "1.0.0", "second"), "pack.snesmod", true), "ok");
    EXPECT_EQ(read_text(file), "second");
    EXPECT_TRUE(leftovers(root).empty());  // no staging or set-aside copy stays behind
    ASSERT_EQ(scan(), "ok");
}

TEST_F(Store, RefusedInstallsLeaveNothingBehind) {
    ZipBuilder nested;
    nested.add("pack/manifest.toml", bytes(manifest_text("demo.pack", "1.0.0")));
    ZipBuilder capital;
    capital.add("Manifest.toml", bytes(manifest_text("demo.pack", "1.0.0")));
    ZipBuilder slip;
    slip.add("manifest.toml", bytes(manifest_text("demo.pack", "1.0.0")));
    slip.add("../escape.txt", bytes("out"));
    ZipBuilder declared_bomb;
    declared_bomb.add("manifest.toml", bytes(manifest_text("demo.pack", "1.0.0")));
    // The entry holds no data but declares an expanded size of 0x10000000 bytes (256 MiB), so the
    // declared total alone trips the size limit.
    declared_bomb.add("huge.bin", {}, 0).usize = 0x10000000;
    ZipBuilder real_bomb;  // 1 MiB of zeros that claims to be 1 KiB
    real_bomb.add("manifest.toml", bytes(manifest_text("demo.pack", "1.0.0")));
    // 1 << 20 = 1,048,576 zero bytes are stored while the header claims 1024, so inflation must
    // stop once output passes the declared size and fail on that entry.
    real_bomb.add("zeros.bin", Bytes(1 << 20)).usize = 1024;
    ZipBuilder bad_crc;
    bad_crc.add("manifest.toml", bytes(manifest_text("demo.pack", "1.0.0")));
    // Flipping one bit of the stored CRC makes the checksum of the otherwise intact data mismatch.
    bad_crc.add("data.bin", bytes("payload")).crc ^= 0x80;
    ZipBuilder shared_blob;  // 4,095 rows expanding one blob of empty dynamic blocks
    shared_blob.add("manifest.toml", bytes(manifest_text("demo.pack", "1.0.0")));
    // Each copied row below points at this one blob's offset. That makes 4,095 entries claim the
    // same compressed bytes, and their summed compressed size exceeds the archive's length.
    shared_blob.add_payload("blob0.bin", zipfix::empty_dynamic_blocks(50000), 8, 0, 0);
    for (int i = 1; i < 4095; ++i) {
        // Row 1 is blob0.bin; row 0 is the manifest.
        zipfix::Row r = shared_blob.rows[1];
        r.name = "blob" + std::to_string(i) + ".bin";
        shared_blob.rows.push_back(r);
    }
    ZipBuilder overlapping;  // two rows, one local header
    overlapping.add("manifest.toml", bytes(manifest_text("demo.pack", "1.0.0")));
    // A copied central-directory row shares the manifest's local header, so the second name's data
    // range overlaps the first.
    overlapping.rows.push_back(overlapping.rows[0]);
    overlapping.rows.back().name = "copy.toml";
    ZipBuilder bad_manifest;
    bad_manifest.add("manifest.toml", bytes("format_version = 1\nthis is not toml\n"));
    ZipBuilder huge_manifest;  // past the manifest's bound: refused before it is inflated
    // Padding of 5 << 20 = 5,242,880 bytes plus the 216-byte manifest gives 5,243,096, the size
    // the expected message quotes against the 4,194,304 (4 MiB) bound.
    huge_manifest.add("manifest.toml", bytes(manifest_text("demo.pack", "1.0.0") + std::string(5 << 20, '#')));

    struct Case {
        std::string what, file;
        Bytes image;
        std::string expect;  // a prefix of the message
    } cases[] = {
        {"capital extension", "pack.SNESMOD", package("a", "1"), "SNES mod archives must use the .snesmod extension"},
        {"zip extension", "pack.zip", package("a", "1"), "SNES mod archives must use the .snesmod extension"},
        {"not an archive", "junk.snesmod", bytes("hello"), "not a ZIP archive"},
        {"manifest in a subfolder", "n.snesmod", nested.finish(), "archive has no root manifest.toml"},
        {"manifest with a capital", "c.snesmod", capital.finish(), "archive has no root manifest.toml"},
        {"path climbing out", "s.snesmod", slip.finish(), "unsafe ZIP path: ../escape.txt"},
        {"declared bomb", "b.snesmod", declared_bomb.finish(), "expanded archive exceeds the size limit"},
        {"inflating bomb", "r.snesmod", real_bomb.finish(), "cannot inflate ZIP entry: zeros.bin"},
        {"bad checksum", "k.snesmod", bad_crc.finish(), "ZIP entry checksum failed: data.bin"},
        {"rows sharing a blob", "x.snesmod", shared_blob.finish(),
         "ZIP entries claim more compressed data than the archive holds"},
        {"rows sharing a header", "o.snesmod", overlapping.finish(), "ZIP entry overlaps another entry: copy.toml"},
        {"bad manifest", "m.snesmod", bad_manifest.finish(), "invalid"},
        {"huge manifest", "h.snesmod", huge_manifest.finish(),
         (dir / "h.snesmod").string() + ": manifest refused, 5243096 bytes is more than the 4194304"},
        {"engine-owned id", "e.snesmod", package(kModEngineOwnedPackageId, "1.0.0"),
         "Coverage Capture is an engine-owned mod; it cannot be replaced by a package."},
        // The manifest's own rule refuses a version that is no single folder name (line 3 holds it).
        {"version climbing out", "v.snesmod", package("demo.pack", "../../evil"),
         "invalid or unsupported manifest field 'version' on line 3"},
        {"version naming the id folder", "d.snesmod", package("demo.pack", ".."),
         "invalid or unsupported manifest field 'version' on line 3"},
        {"version with a separator", "w.snesmod", package("demo.pack", "1/2"),
         "invalid or unsupported manifest field 'version' on line 3"},
    };
    for (const Case& c : cases) {
        std::string result = install(c.image, c.file);
        ASSERT_FALSE(c.expect.empty()) << c.what;  // an empty prefix would match any message
        EXPECT_NE(result, "ok") << c.what;
        // rfind(prefix, 0) == 0 tests for a prefix match, so each expected text only has to cover
        // the start of the error.
        EXPECT_EQ(result.rfind(c.expect, 0), 0u) << c.what << ": " << result;
        EXPECT_TRUE(leftovers(root).empty()) << c.what;
        // These checks catch any write that escaped the staging area through "../escape.txt" or a
        // "../../evil" version.
        EXPECT_FALSE(fs::exists(dir / "escape.txt")) << c.what;
        EXPECT_FALSE(fs::exists(dir / "evil")) << c.what;
        EXPECT_FALSE(fs::exists(root / "evil")) << c.what;
    }
    ASSERT_EQ(scan(), "ok");  // nothing refused was published, so every scan still works
    EXPECT_EQ(runtime.installed.size(), 1u);

    std::string error;
    // A missing archive fails with a "cannot open" message. The nullptr call shows an error
    // pointer is optional.
    EXPECT_FALSE(mod_package_install(root, dir / "missing.snesmod", nullptr, nullptr, &error, false));
    EXPECT_EQ(error.rfind("cannot open ", 0), 0u) << error;
    EXPECT_FALSE(mod_package_install(root, dir / "missing.snesmod", nullptr, nullptr, nullptr, false));

    // A pipe picked as a package is refused at once, never waited on.
    const fs::path fifo = dir / "pipe.snesmod";
    // Opening a FIFO for reading with no writer would block, so this checks that the store looks
    // at the file type before it reads.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(mod_package_install(root, fifo, nullptr, nullptr, &error, false));
    EXPECT_EQ(error, "cannot open " + fifo.string() + ": refused, a pipe, not a regular file");
}

// A file that only fails when its buffered bytes reach the disk (here: past a file-size limit, at
// the flush) fails the install, and the staging folder goes with it.
TEST_F(Store, AWriteFailingAtTheFlushFailsTheInstall) {
    ZipBuilder z;
    z.add("manifest.toml", bytes(manifest_text("demo.pack", "1.0.0")));
    z.add("late.bin", Bytes(3000, 0x5A));  // below the stream buffer, so only the flush writes it
    const fs::path archive = write_archive(dir, "late.snesmod", z.finish());
    fs::create_directories(root);

    // The install runs in a child so that the lowered file-size limit and the ignored signal never
    // reach the test runner.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignoring SIGXFSZ makes an over-limit write fail with an error instead of killing the
        // child, so the install sees the failure.
        signal(SIGXFSZ, SIG_IGN);
        // 1000 bytes is below the 3000-byte late.bin but above what the manifest needs, so only
        // that entry's flush fails.
        rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        const bool ok = mod_package_install(root, archive, nullptr, nullptr, &error, false);
        // _exit skips the child's copies of test and stream cleanup, and the exit code carries
        // whether the expected error appeared.
        _exit(!ok && error == "cannot extract archive entry: late.bin" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(leftovers(root).empty());
    // After the failed flush, neither a staging folder nor a half-written package folder stays in
    // place.
    EXPECT_FALSE(fs::exists(root / "packages" / "demo.pack"));
}

TEST_F(Store, ScanRefusesFoldersThatDisagreeWithTheirManifest) {
    struct Case {
        std::string id_folder, version_folder, manifest;
        std::string expect;
    } cases[] = {
        {"Demo.pack", "1.0.0", manifest_text("demo.pack", "1.0.0"), "package directory does not match manifest: "},
        {"demo.pack", "1.0", manifest_text("demo.pack", "1.0.0"), "package directory does not match manifest: "},
        {kModEngineOwnedPackageId, "1.0.0", manifest_text(kModEngineOwnedPackageId, "1.0.0"),
         "Coverage Capture is an engine-owned mod; it cannot be replaced by a package."},
        {"demo.pack", "1.0.0", "format_version = 2\n", "invalid"},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty root, so only the one hand-written folder is scanned.
        fs::remove_all(root);
        const fs::path manifest = root / "packages" / c.id_folder / c.version_folder / "manifest.toml";
        write_file(manifest, c.manifest);
        std::string result = scan();
        EXPECT_EQ(result.rfind(c.expect, 0), 0u) << result;
        // For mismatched folders the message must end with the exact manifest path, not just share
        // the prefix.
        if (c.expect.rfind("package directory", 0) == 0) {
            EXPECT_EQ(result, c.expect + manifest.string());
        }
        // A failed scan leaves no engine-owned entry in installed, so the map is not partly
        // filled.
        EXPECT_EQ(runtime.installed.count(kModEngineOwnedPackageId), 0u);
    }
}

// The install's last guard before a manifest's id and version become folders. The manifest rules
// already refuse all of these; the guard stands on its own should those rules ever widen.
TEST(StoreHelpers, FolderNameGuard) {
    // Embedded spaces are allowed. Empty, ".", "..", and any forward slash or backslash, wherever
    // it sits, make a name refused.
    const std::pair<const char*, bool> cases[] = {
        {"1.0.0", true}, {"demo.pack", true}, {"a b", true}, {"", false},    {".", false},   {"..", false},
        {"a/b", false},  {"a\\b", false},     {"/abs", false}, {"a/", false}, {"/", false},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(mod_folder_name_is_single(text), ok) << text;
}

TEST(StoreHelpers, FileSha256SkipsACopierHeader) {
    const fs::path dir = test_temp_dir("sha_file");
    // The expected digest skips 512 bytes only when the size is at least 512 and leaves 512 over a
    // multiple of 32768. So 33,280 and 66,048 skip, 512 skips down to an empty hash, and 32768,
    // 513 and 0 hash whole.
    for (size_t size : {size_t(512 + 32768), size_t(512 + 2 * 32768), size_t(512), size_t(32768), size_t(513), size_t(0)}) {
        Bytes data(size);
        data.reserve(1);  // a real pointer even for the empty file
        for (size_t i = 0; i < size; ++i) data[i] = uint8_t(i * 31 + 7);
        const fs::path p = write_archive(dir, "rom.sfc", data);
        // The same rule as the store's, worked out here to build the expected digest with
        // sha256_digest.
        const size_t skip = size >= 512 && size % 32768 == 512 ? 512 : 0;
        uint8_t digest[32];
        sha256_digest(data.data() + skip, size - skip, digest);
        std::string out, error;
        ASSERT_TRUE(mod_file_sha256_hex(p, out, &error)) << error;
        EXPECT_EQ(out, hash_hex(digest, 32)) << size;
    }
    // On failure the output string must keep its old value, not be cleared or partly written.
    std::string out = "unchanged", error;
    EXPECT_FALSE(mod_file_sha256_hex(dir / "absent.sfc", out, &error));
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(error.rfind("cannot open ", 0), 0u);
}

TEST(StoreHelpers, RemovePathNeverFollowsLinks) {
    const fs::path dir = test_temp_dir("remove_path");
    write_file(dir / "keep" / "precious.txt", "x");
    write_file(dir / "tree" / "a" / "b.txt", "x");
    // The link inside tree points at keep. Removing tree must delete the link itself and not the
    // precious file behind it.
    fs::create_directory_symlink(dir / "keep", dir / "tree" / "link");
    mod_remove_path(dir / "tree");
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_TRUE(fs::exists(dir / "keep" / "precious.txt"));
    mod_remove_path(dir / "absent");  // no error, nothing to do
    write_file(dir / "file.txt", "x");
    mod_remove_path(dir / "file.txt");
    EXPECT_FALSE(fs::exists(dir / "file.txt"));
}

class WholeFileRead : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test_temp_dir("whole-file"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(WholeFileRead, ReadsWholeFilesUpToTheLimit) {
  std::vector<uint8_t> bytes{1, 2, 3};
  std::string error;
  const auto empty = dir_ / "empty.bin";
  // The vector starts with three bytes, so an empty file proves the read replaces the contents
  // rather than appending.
  std::ofstream(empty).close();
  ASSERT_TRUE(mod_file_read_all(empty, bytes, &error));
  EXPECT_TRUE(bytes.empty());

  const auto small = dir_ / "small.bin";
  // Binary mode keeps CR, LF and the NUL byte exactly, and the length-6 string constructor stops
  // the NUL from ending the text early.
  std::ofstream(small, std::ios::binary) << std::string("ab\r\n\0c", 6);
  ASSERT_TRUE(mod_file_read_all(small, bytes, nullptr));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 'b', '\r', '\n', 0, 'c'}));

  // Sparse files: the limit itself is accepted, one byte more is refused without reading.
  const auto limit = dir_ / "limit.bin";
  std::ofstream(limit).close();
  // truncate makes a sparse file of exactly kModFileReadLimit bytes, so the boundary is tested
  // without writing that much data.
  ASSERT_EQ(truncate(limit.c_str(), static_cast<off_t>(kModFileReadLimit)), 0);
  ASSERT_TRUE(mod_file_read_all(limit, bytes, &error));
  EXPECT_EQ(bytes.size(), kModFileReadLimit);
  bytes.assign(3, 0);
  ASSERT_EQ(truncate(limit.c_str(), static_cast<off_t>(kModFileReadLimit + 1)), 0);
  EXPECT_FALSE(mod_file_read_all(limit, bytes, &error));
  EXPECT_EQ(error, "archive is too large: " + limit.string());
  // The refused read leaves the caller's vector as it was, three bytes, which shows the size check
  // ran before any read.
  EXPECT_EQ(bytes.size(), 3u);

  const auto missing = dir_ / "missing.bin";
  EXPECT_FALSE(mod_file_read_all(missing, bytes, &error));
  EXPECT_EQ(error, "cannot open " + missing.string());
  // The error pointer may be null on failure as well as on success.
  EXPECT_FALSE(mod_file_read_all(missing, bytes, nullptr));
}

}  // namespace
