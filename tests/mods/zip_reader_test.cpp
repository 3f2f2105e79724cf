#include "mods/zip_reader.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <zlib.h>
#include <string>
#include <vector>

#include "fixtures/archive/zip_builder.h"
#include "support/test_paths.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using zipfix::Bytes;
using zipfix::bytes;
using zipfix::ZipBuilder;

std::string read_text(const fs::path& p) {
    Bytes b = test_read_file(p.string());
    return std::string(b.begin(), b.end());
}

bool read_dir(const Bytes& image, std::vector<ModZipEntry>& rows, std::string& error) {
    rows.clear();
    error.clear();
    return mod_zip_read_directory(image, rows, &error);
}

std::string dir_error(const Bytes& image) {
    std::vector<ModZipEntry> rows;
    std::string error;
    return read_dir(image, rows, error) ? "ok" : error;
}

// Runs a program from an argument vector (no shell) and returns its exit status.
int run_argv(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ZipReader, ReadsRowsAndExtracts) {
    Bytes big(100000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7 / 13);
    ZipBuilder z;
    z.add("manifest.toml", bytes("id = \"a\"\n"));
    z.add("gfx\\tiles.bin", big);                              // backslash becomes '/'
    z.add("sfx/", {}, 0);                                      // a directory row
    z.add("sfx/jump.brr", bytes("brr"), 0, true);              // stored, sizes in a data descriptor
    z.add("music/theme.msu", big, 8, true);                    // deflated with a data descriptor
    z.add("empty.txt", {}, 0);
    z.add("a/../b.txt", bytes("normalised"), 0);
    z.add("./c.txt", bytes("dot"), 8);
    z.add("name:with:colons", bytes("x"), 0);
    Bytes image = z.finish("archive comment");

    std::vector<ModZipEntry> rows;
    std::string error;
    ASSERT_TRUE(read_dir(image, rows, error)) << error;
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[1].name, "gfx/tiles.bin");
    EXPECT_EQ(rows[1].method, 8);
    EXPECT_EQ(rows[1].uncompressed_size, big.size());
    EXPECT_TRUE(rows[2].is_directory);
    EXPECT_EQ(rows[2].name, "sfx/");
    EXPECT_FALSE(rows[3].is_directory);
    EXPECT_EQ(rows[3].local_header_offset, z.rows[3].offset);

    fs::path staging = fs::path(test_temp_dir("zip_extract")) / ".staging-1";
    ASSERT_TRUE(mod_archive_extract(image, rows, staging, &error)) << error;
    EXPECT_EQ(test_read_file((staging / "gfx/tiles.bin").string()), big);
    EXPECT_EQ(test_read_file((staging / "music/theme.msu").string()), big);
    EXPECT_EQ(read_text(staging / "sfx/jump.brr"), "brr");
    EXPECT_TRUE(fs::is_regular_file(staging / "empty.txt"));
    EXPECT_EQ(fs::file_size(staging / "empty.txt"), 0u);
    EXPECT_EQ(read_text(staging / "b.txt"), "normalised");
    EXPECT_EQ(read_text(staging / "c.txt"), "dot");
    EXPECT_EQ(read_text(staging / "name:with:colons"), "x");
    EXPECT_FALSE(fs::exists(staging / "a"));

    // Extracting again over the same folder: existing folders are accepted, files rewritten.
    ASSERT_TRUE(mod_archive_extract(image, rows, staging, &error)) << error;
}

TEST(ZipReader, ArchivesWrittenByPythonZipfile) {
    fs::path dir = test_temp_dir("zip_python");
    fs::path archive = dir / "made.snesmod";
    // An unseekable stream makes zipfile write data descriptors (flag bit 3).
    const std::string script =
        "import io, sys, zipfile\n"
        "class Stream(io.RawIOBase):\n"
        "    def __init__(self, f): self.f = f\n"
        "    def writable(self): return True\n"
        "    def write(self, b): return self.f.write(b)\n"
        "with open(sys.argv[1], 'wb') as f:\n"
        "    with zipfile.ZipFile(Stream(f), 'w') as z:\n"
        "        z.writestr('manifest.toml', 'id = \"p\"\\n', compress_type=zipfile.ZIP_DEFLATED)\n"
        "        z.writestr('data/', '')\n"
        "        z.writestr('data/big.bin', bytes(range(256)) * 4000, compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)\n"
        "        z.writestr('data/plain.txt', 'plain', compress_type=zipfile.ZIP_STORED)\n"
        "        z.comment = b'made by python'\n";
    ASSERT_EQ(run_argv({"python3", "-c", script, archive.string()}), 0);
    Bytes image = test_read_file(archive.string());
    std::vector<ModZipEntry> rows;
    std::string error;
    ASSERT_TRUE(read_dir(image, rows, error)) << error;
    ASSERT_EQ(rows.size(), 4u);
    fs::path staging = dir / "out";
    ASSERT_TRUE(mod_archive_extract(image, rows, staging, &error)) << error;
    EXPECT_EQ(read_text(staging / "manifest.toml"), "id = \"p\"\n");
    EXPECT_EQ(fs::file_size(staging / "data/big.bin"), 256u * 4000);
    EXPECT_EQ(read_text(staging / "data/plain.txt"), "plain");
}

TEST(ZipReader, EndRecordSearch) {
    EXPECT_EQ(dir_error(Bytes(21, 0)), "not a ZIP archive");
    Bytes empty_end = ZipBuilder().finish();
    ASSERT_EQ(empty_end.size(), 22u);
    EXPECT_EQ(dir_error(empty_end), "ok");
    EXPECT_EQ(dir_error(Bytes(100, 0)), "ZIP end record is missing");

    ZipBuilder one;
    one.add("manifest.toml", bytes("x"));
    EXPECT_EQ(dir_error(one.finish(std::string(65535, 'c'))), "ok");

    // The record's signature only 65,558 bytes from the end is outside the window.
    Bytes far = one.finish();
    far.insert(far.end(), 65536, 'c');
    EXPECT_EQ(dir_error(far), "ZIP end record is missing");
    far.pop_back();
    EXPECT_EQ(dir_error(far), "ok");

    // A signature in the comment is closer to the end and wins: here a fake empty archive.
    Bytes fake = ZipBuilder().finish();
    std::string comment = "xx" + std::string(fake.begin(), fake.end()) + "yy";
    std::vector<ModZipEntry> rows;
    std::string error;
    ASSERT_TRUE(read_dir(one.finish(comment), rows, error)) << error;
    EXPECT_TRUE(rows.empty());
}

TEST(ZipReader, DirectoryLimitsAndRefusals) {
    ZipBuilder many;
    for (int i = 0; i < 4096; ++i) many.add("f" + std::to_string(i), {}, 0);
    EXPECT_EQ(dir_error(many.finish()), "ok");
    many.add("one-more", {}, 0);
    EXPECT_EQ(dir_error(many.finish()), "ZIP central directory is invalid");

    ZipBuilder z;
    z.add("a.txt", bytes("hello"));
    const Bytes good = z.finish();
    EXPECT_EQ(dir_error(z.finish({}, 65535)), "ZIP central directory is invalid");  // defers to ZIP64
    {
        Bytes b = good;
        const size_t end = b.size() - 22;
        for (int i = 0; i < 4; ++i) b[end + 16 + i] = 0xFF;  // ZIP64's all-ones offset
        EXPECT_EQ(dir_error(b), "ZIP central directory is invalid");
        b = good;
        b[end + 12] += 1;  // the stated span runs one byte past the image
        b[end + 12 + 1] = 0xFF;
        EXPECT_EQ(dir_error(b), "ZIP central directory is invalid");
    }
    EXPECT_EQ(dir_error(z.finish({}, 2)), "ZIP entry record is invalid");  // walks into the end record

    // The expanded total, from declared sizes alone: exactly 256 MiB passes, one byte more does not.
    ZipBuilder declared;
    declared.add("a.bin", {}, 0).usize = 0x08000000;
    declared.add("dir/", {}, 0).usize = 0x08000000;  // directories count like any other row
    EXPECT_EQ(dir_error(declared.finish()), "ok");
    declared.add("b.bin", {}, 0).usize = 1;
    EXPECT_EQ(dir_error(declared.finish()), "expanded archive exceeds the size limit");

    struct Case {
        uint16_t flags, method;
        const char* expect;
    } cases[] = {
        {1, 8, "encrypted ZIP entries are not supported"},
        {8 | 1, 0, "encrypted ZIP entries are not supported"},
        {0, 9, "ZIP compression method is not supported"},
        {0, 12, "ZIP compression method is not supported"},
        {0, 14, "ZIP compression method is not supported"},
        {0x0800, 0, "ok"},
    };
    for (const Case& c : cases) {
        ZipBuilder b;
        b.add("x", bytes("data"), 0);
        b.rows[0].flags = c.flags;
        b.rows[0].method = c.method;
        EXPECT_EQ(dir_error(b.finish()), c.expect) << c.flags << " " << c.method;
    }

    // A record whose name runs past the image.
    Bytes cut = good;
    const size_t end = cut.size() - 22;
    const size_t dir = cut[end + 16] | cut[end + 17] << 8;
    cut[dir + 28] = 0xFF;
    EXPECT_EQ(dir_error(cut), "ZIP entry name is truncated");
    cut = good;
    cut[dir] = 'X';
    EXPECT_EQ(dir_error(cut), "ZIP entry record is invalid");
}

TEST(ZipReader, PathRule) {
    struct Case {
        std::string name;
        bool safe;
        std::string normal;
    } cases[] = {
        {"a/../b", true, "b"},
        {"./a", true, "a"},
        {"a//b\\c", true, "a/b/c"},
        {"dir/x:y", true, "dir/x:y"},
        {"../b", false, ""},
        {"a/../../b", false, ""},
        {"a/..", false, ""},
        {"a/b/..", false, ""},
        {"..", false, ""},
        {".", false, ""},
        {"/a", false, ""},
        {"\\a", false, ""},
        {"C:/a", false, ""},
        {"a:b", false, ""},
        {"a/", false, ""},
        {"a/.", false, ""},
        {"", false, ""},
        {std::string("a\0b", 3), false, ""},
        {"a\nb", false, ""},
        {"tab\there", false, ""},
        {"del\x7f", false, ""},
        {"caf\xc3\xa9", true, "caf\xc3\xa9"},
        {std::string(512, 'n'), true, std::string(512, 'n')},
        {std::string(513, 'n'), false, ""},
    };
    for (const Case& c : cases) {
        std::string normal;
        EXPECT_EQ(mod_zip_path_is_safe(c.name), c.safe) << c.name;
        EXPECT_EQ(mod_zip_path_normalize(c.name, normal), c.safe) << c.name;
        if (c.safe) {
            EXPECT_EQ(normal, c.normal);
        }
    }

    // In the directory: the name comes back with the directory's '/' kept.
    struct DirCase {
        std::string name;
        std::string expect;
    } dir_cases[] = {
        {"a/", "ok"},
        {"a//", "unsafe ZIP path: a//"},
        {"a/./", "unsafe ZIP path: a/./"},
        {"..\\evil", "unsafe ZIP path: ../evil"},
        {std::string(512, 'd') + "/", "ok"},
        {std::string(513, 'n'), "unsafe ZIP path: " + std::string(513, 'n')},
    };
    for (const DirCase& c : dir_cases) {
        ZipBuilder b;
        b.add(c.name, {}, 0);
        EXPECT_EQ(dir_error(b.finish()), c.expect) << c.name;
    }
}

// The hand-made empty-block streams are what they claim: zlib, an independent decoder, reads each
// as a complete stream of no output.
TEST(ZipReader, EmptyBlockStreamsAreValidDeflate) {
    for (const Bytes& blob : {zipfix::empty_stored_blocks(1), zipfix::empty_stored_blocks(300),
                              zipfix::empty_dynamic_blocks(1), zipfix::empty_dynamic_blocks(300)}) {
        z_stream z{};
        ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
        uint8_t sink[16];
        z.next_in = const_cast<Bytef*>(blob.data());
        z.avail_in = uInt(blob.size());
        z.next_out = sink;
        z.avail_out = sizeof sink;
        EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
        EXPECT_EQ(z.total_out, 0u);
        EXPECT_EQ(z.avail_in, 0u);  // the final block ends at the blob's end
        inflateEnd(&z);
    }
    EXPECT_EQ(zipfix::empty_dynamic_blocks(8).size(), 90u);  // 8 blocks of 90 bits
}

// Rows that share stored bytes would have the extraction expand one blob once per row: a blob of
// empty blocks yields no output, so no size limit on the output could stop that. The directory
// read refuses such archives before anything is expanded.
TEST(ZipReader, RowsSharingStoredBytesAreRefused) {
    const Bytes blobs[] = {zipfix::empty_stored_blocks(2000), zipfix::empty_dynamic_blocks(2000)};
    for (const Bytes& blob : blobs) {
        for (const bool big : {false, true}) {
            // 4,095 rows name one local header. A small blob keeps the rows' compressed total below
            // the image's size, so only the overlap shows; a big one exceeds it as well.
            const Bytes payload = big ? blob : Bytes(blob.begin(), blob.begin() + 10);
            ZipBuilder z;
            z.add_payload("f0", payload, 8, 0, 0);
            for (int i = 1; i < 4095; ++i) {
                zipfix::Row r = z.rows[0];
                r.name = "f" + std::to_string(i);
                z.rows.push_back(r);
            }
            const Bytes image = z.finish();
            ASSERT_EQ(big, uint64_t(payload.size()) * 4095 > image.size());
            EXPECT_EQ(dir_error(image), big ? "ZIP entries claim more compressed data than the archive holds"
                                            : "ZIP entry overlaps another entry: f1");
        }
    }

    ZipBuilder base;
    base.add("a.bin", bytes("first entry"), 0);
    base.add("b.bin", bytes("second entry"));
    base.add("c/", {}, 0);
    base.add("d.bin", bytes("third entry"));
    EXPECT_EQ(dir_error(base.finish()), "ok");
    {  // a's data runs on over b's local header
        ZipBuilder z = base;
        z.rows[0].csize = z.rows[0].usize = z.rows[1].offset - z.rows[0].offset;
        EXPECT_EQ(dir_error(z.finish()), "ZIP entry overlaps another entry: b.bin");
    }
    {  // d's local header is b's: the later row in directory order is named
        ZipBuilder z = base;
        z.rows[3].offset = z.rows[1].offset;
        z.rows[3].csize = z.rows[1].csize;
        EXPECT_EQ(dir_error(z.finish()), "ZIP entry overlaps another entry: d.bin");
    }
    {  // a row that ends exactly where the next begins is fine, and so is a directory row at any offset
        ZipBuilder z = base;
        z.rows[2].offset = z.rows[1].offset;
        EXPECT_EQ(dir_error(z.finish()), "ok");
    }
    {  // one row alone claiming more than the image holds
        ZipBuilder z = base;
        z.rows[3].csize = 1u << 20;
        EXPECT_EQ(dir_error(z.finish()), "ZIP entries claim more compressed data than the archive holds");
    }
}

TEST(ZipReader, ExtractionRefusals) {
    const fs::path dir = test_temp_dir("zip_refuse");
    auto extract = [&](const Bytes& image, const std::string& folder) {
        std::vector<ModZipEntry> rows;
        std::string error;
        if (!read_dir(image, rows, error)) return "directory: " + error;
        return mod_archive_extract(image, rows, dir / folder, &error) ? std::string("ok") : error;
    };

    {  // A wrong CRC-32 is found before the file is opened: nothing of that name is left.
        ZipBuilder b;
        b.add("good.txt", bytes("fine"));
        b.add("bad.txt", bytes("payload")).crc ^= 1;
        EXPECT_EQ(extract(b.finish(), "crc"), "ZIP entry checksum failed: bad.txt");
        EXPECT_TRUE(fs::exists(dir / "crc/good.txt"));
        EXPECT_FALSE(fs::exists(dir / "crc/bad.txt"));
    }
    {  // Stored sizes that differ are refused even with a matching CRC-32.
        ZipBuilder b;
        zipfix::Row& r = b.add("s.bin", bytes("abcd"), 0);
        r.usize = 3;
        r.crc = crc32_compute("abc", 3);
        EXPECT_EQ(extract(b.finish(), "stored"), "stored ZIP entry has inconsistent size");
    }
    {  // A deflated entry that inflates to another size.
        ZipBuilder b;
        b.add("d.bin", bytes("abcdefgh")).usize = 9;
        EXPECT_EQ(extract(b.finish(), "inflate"), "cannot inflate ZIP entry: d.bin");
    }
    {  // Local header offsets and payloads outside the image.
        ZipBuilder b;
        b.add("l.bin", bytes("abc"), 0).offset = 0xFFFFFFF0;
        EXPECT_EQ(extract(b.finish(), "local"), "ZIP local entry is invalid");
        ZipBuilder c;
        c.add("l.bin", bytes("abc"), 0).offset = 1;
        EXPECT_EQ(extract(c.finish(), "local2"), "ZIP local entry is invalid");
        ZipBuilder p;  // runs past the image's end, yet claims fewer bytes than the image holds
        zipfix::Row& r = p.add("p.bin", bytes("abc"), 0);
        r.csize = r.usize = 100;
        EXPECT_EQ(extract(p.finish(), "payload"), "ZIP entry payload is invalid");
    }
    {  // A staging path that is a symbolic link is never written through.
        fs::create_directories(dir / "elsewhere");
        fs::create_directory_symlink(dir / "elsewhere", dir / "link");
        ZipBuilder b;
        b.add("x.txt", bytes("x"));
        std::string result = extract(b.finish(), "link");
        EXPECT_NE(result, "ok");
        EXPECT_EQ(result.rfind("cannot create staging directory: ", 0), 0u) << result;
        EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    }
    {  // A file where a folder must go.
        ZipBuilder b;
        b.add("x", bytes("file"));
        b.add("x/y", bytes("under a file"));
        EXPECT_EQ(extract(b.finish(), "clash").rfind("cannot create archive parent directory: ", 0), 0u);
        ZipBuilder d;
        d.add("x", bytes("file"));
        d.add("x/", {}, 0);
        EXPECT_EQ(extract(d.finish(), "clash2").rfind("cannot create archive directory: ", 0), 0u);
        ZipBuilder f;
        f.add("x/", {}, 0);
        f.add("x", bytes("onto a folder"));
        EXPECT_EQ(extract(f.finish(), "clash3"), "cannot extract archive entry: x");
    }
}

}  // namespace
