/*
 * Reads a ZIP archive held in memory and extracts it into a staging folder. mod_zip_read_directory
 * finds the end record, walks the central directory, checks each name, method and running size
 * total, appends rows to entries, and finally refuses rows whose stored bytes overlap.
 * mod_zip_entry_content finds one row's data through its local header, copies it as stored or
 * inflates it, and checks its CRC-32. mod_archive_extract takes rows as the reader produced them,
 * normalizes each name again and writes files and folders under the staging path. Every refusal
 * returns false, and a message goes to *error when error is non-null.
 */
#include "mods/zip_reader.h"

#include "common/hash.h"
#include "mods/inflate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr size_t kEndRecordSize = 22;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
// The comment length is a 16-bit field, so an end record can start no earlier than this many bytes
// before the end.
constexpr size_t kEndSearchSpan = kEndRecordSize + 65535;  // the fixed part plus the longest comment

// Little-endian field reads; callers must check that the bytes lie inside the image.
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Returns false so callers can write `return fail(...)` in one step.
bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// Both separators split elements, so "a\..\b" is judged exactly like "a/../b".
bool is_separator(char c) { return c == '/' || c == '\\'; }

// Writes one file, refusing to follow a symbolic link at the target, and checks every step up to
// and including the close.
bool write_file(const fs::path& target, const uint8_t* data, size_t size) {
#ifdef _WIN32
    FILE* f = _wfopen(target.c_str(), L"wb");
#else
    // O_NOFOLLOW makes the open fail when the last path element is a symbolic link, and O_TRUNC
    // replaces any existing contents.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // fdopen takes over the descriptor on success; on failure it is closed here by hand.
    FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        return false;
    }
#endif
    if (!f) return false;
    // An empty entry skips fwrite, since its data pointer may be null.
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    // The flush and close run even after a failed write, so the stream is always closed and any
    // failure is kept in ok.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

// Refuses rows whose stored bytes (local header, name, extra field and data) overlap another row's:
// the extraction would otherwise expand one blob as often as rows point at it, however little
// output each pass yields. A row whose local header cannot be read is left to the extraction to
// refuse; its bytes count from its offset to the end of the fixed header.
bool entries_are_disjoint(std::span<const uint8_t> image, std::span<const ModZipEntry> rows, std::string* error) {
    // A half-open byte range [begin, end) and the index of its row within rows.
    struct Range {
        uint64_t begin, end;
        size_t row;
    };
    std::vector<Range> ranges;
    ranges.reserve(rows.size());
    const uint8_t* data = image.data();
    const uint64_t size = image.size();
    for (size_t i = 0; i < rows.size(); ++i) {
        const ModZipEntry& e = rows[i];
        if (e.is_directory) continue;  // nothing of a directory row is read
        const uint64_t lho = e.local_header_offset;
        // When the local header is unreadable, only its fixed part is counted.
        uint64_t end = lho + kLocalHeaderSize;
        if (end <= size && le32(data + lho) == 0x04034B50)
            end += uint64_t(le16(data + lho + 26)) + le16(data + lho + 28) + e.compressed_size;
        ranges.push_back({lho, end, i});
    }
    // Ties on begin are ordered by row, so the row reported for an overlap is deterministic.
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.row < b.row;
    });
    for (size_t i = 1; i < ranges.size(); ++i) {
        // After sorting, any overlapping pair implies an overlapping neighbour pair. With rows at
        // [0,100) and [50,80), 50 < 100 is refused.
        if (ranges[i].begin < ranges[i - 1].end) {
            // Names whichever of the two rows comes later in directory order.
            const size_t later = std::max(ranges[i].row, ranges[i - 1].row);
            return fail(error, "ZIP entry overlaps another entry: " + rows[later].name);
        }
    }
    return true;
}

}  // namespace

bool mod_zip_path_normalize(std::string_view name, std::string& out) {
    if (name.empty() || name.size() > kModZipMaxNameLength) return false;
    for (char c : name)
        if (uint8_t(c) < 0x20 || c == 0x7F) return false;
    // A leading separator makes an absolute path, which is refused.
    if (is_separator(name[0])) return false;
    // A drive-letter prefix such as "C:" is refused.
    if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')))
        return false;

    std::vector<std::string_view> kept;
    std::string_view last;
    size_t i = 0;
    while (i < name.size()) {
        size_t j = i;
        while (j < name.size() && !is_separator(name[j])) ++j;
        std::string_view element = name.substr(i, j - i);
        // Empty elements from "a//b" are skipped.
        if (!element.empty()) {
            last = element;
            // "a/../b" becomes "b", while "../b" is refused because nothing is left to pop.
            if (element == "..") {
                if (kept.empty()) return false;  // climbs above the folder
                kept.pop_back();
            } else if (element != ".") {
                kept.push_back(element);
            }
        }
        i = j + 1;
    }
    // Ending in a separator, or in "." or ".." (which leave one behind), names a folder by an empty
    // last element; nothing left names the folder itself.
    if (kept.empty() || is_separator(name.back()) || last == "." || last == "..") return false;
    // Rebuilt with '/' only; for example, "a\.\b" becomes "a/b".
    out.clear();
    for (std::string_view e : kept) {
        if (!out.empty()) out += '/';
        out += e;
    }
    return true;
}

bool mod_zip_path_is_safe(std::string_view name) {
    std::string normal;
    return mod_zip_path_normalize(name, normal);
}

bool mod_zip_read_directory(std::span<const uint8_t> image, std::vector<ModZipEntry>& entries, std::string* error,
                            uint64_t max_expanded_total) {
    const uint8_t* data = image.data();
    const uint64_t size = image.size();
    if (size < kEndRecordSize) return fail(error, "not a ZIP archive");

    // The end record closest to the end wins, so a signature inside the comment cannot shadow it
    // unless it is the real one's own position.
    const uint64_t lowest = size > kEndSearchSpan ? size - kEndSearchSpan : 0;
    uint64_t end = UINT64_MAX;
    // Scans down from size-22, the last spot where a whole record fits. The post-decrement in the
    // test lets p reach lowest itself.
    for (uint64_t p = size - kEndRecordSize + 1; p-- > lowest;) {
        if (data[p] == 0x50 && data[p + 1] == 0x4B && data[p + 2] == 0x05 && data[p + 3] == 0x06) {
            end = p;
            break;
        }
    }
    if (end == UINT64_MAX) return fail(error, "ZIP end record is missing");

    // Entry count at +10, directory size at +12, directory offset at +16. The bound test sums
    // 64-bit values, so it cannot wrap.
    const uint32_t count = le16(data + end + 10);
    const uint64_t dir_size = le32(data + end + 12);
    const uint64_t dir_offset = le32(data + end + 16);
    if (count > kModZipMaxEntries || dir_offset + dir_size > size) return fail(error, "ZIP central directory is invalid");

    uint64_t pos = dir_offset;
    uint64_t expanded = 0;
    uint64_t compressed = 0;
    // Entries may already hold rows; only the rows added here are checked for overlap.
    const size_t first_row = entries.size();
    for (uint32_t n = 0; n < count; ++n) {
        if (pos + kCentralHeaderSize > size || le32(data + pos) != 0x02014B50) return fail(error, "ZIP entry record is invalid");
        const uint8_t* h = data + pos;
        const uint16_t flags = le16(h + 8);
        const uint16_t method = le16(h + 10);
        // Flag bit 0 marks encryption. Only method 0 (stored) and method 8 (deflate) are read.
        if (flags & 1) return fail(error, "encrypted ZIP entries are not supported");
        if (method != 0 && method != 8) return fail(error, "ZIP compression method is not supported");
        const uint64_t name_len = le16(h + 28);
        // The next record follows the name, extra and comment lengths at +28, +30 and +32.
        const uint64_t next = pos + kCentralHeaderSize + name_len + le16(h + 30) + le16(h + 32);
        if (next > size) return fail(error, "ZIP entry name is truncated");

        ModZipEntry e;
        e.name.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), size_t(name_len));
        for (char& c : e.name)
            if (c == '\\') c = '/';
        e.is_directory = !e.name.empty() && e.name.back() == '/';
        std::string_view test_name = e.name;
        // The trailing '/' is dropped before the check, because normalize refuses a name ending in
        // a separator.
        if (e.is_directory) test_name.remove_suffix(1);
        if (!mod_zip_path_is_safe(test_name)) return fail(error, "unsafe ZIP path: " + e.name);

        e.method = method;
        e.crc32 = le32(h + 16);
        e.compressed_size = le32(h + 20);
        e.uncompressed_size = le32(h + 24);
        e.local_header_offset = le32(h + 42);
        // Unix hosts keep the file's mode in the external attributes' high half.
        e.is_link = h[5] == 3 && ((le32(h + 38) >> 16) & 0170000) == 0120000;
        // Directory rows add their uncompressed size as well.
        expanded += e.uncompressed_size;
        if (expanded > max_expanded_total) return fail(error, "expanded archive exceeds the size limit");
        // Every compressed byte is read once at most: more than the archive holds can only come from
        // rows that share their data.
        if (!e.is_directory) compressed += e.compressed_size;
        if (compressed > size) return fail(error, "ZIP entries claim more compressed data than the archive holds");
        entries.push_back(std::move(e));
        pos = next;
    }
    // The overlap test runs only once every row has passed the per-row checks.
    return entries_are_disjoint(image, std::span<const ModZipEntry>(entries).subspan(first_row), error);
}

bool mod_zip_entry_content(std::span<const uint8_t> image, const ModZipEntry& e, std::vector<uint8_t>& buffer,
                           std::span<const uint8_t>& content, std::string* error) {
    const uint8_t* data = image.data();
    const uint64_t size = image.size();
    const uint64_t lho = e.local_header_offset;
    if (lho + kLocalHeaderSize > size || le32(data + lho) != 0x04034B50) return fail(error, "ZIP local entry is invalid");
    // The data starts after the local header's own name and extra lengths, which are read here
    // rather than taken from the central row.
    const uint64_t start = lho + kLocalHeaderSize + le16(data + lho + 26) + le16(data + lho + 28);
    if (start + e.compressed_size > size) return fail(error, "ZIP entry payload is invalid");

    if (e.method != 0) {
        if (!mod_inflate(data + start, e.compressed_size, e.uncompressed_size, buffer))
            return fail(error, "cannot inflate ZIP entry: " + e.name);
        // content points into buffer, so the caller's buffer must outlive any use of content.
        content = std::span<const uint8_t>(buffer.data(), buffer.size());
    } else if (e.compressed_size != e.uncompressed_size) {
        return fail(error, "stored ZIP entry has inconsistent size");
    } else {
        // A stored entry is a view into the image, with no copy made.
        content = image.subspan(size_t(start), e.uncompressed_size);
    }
    // The CRC is taken over the final bytes on both paths.
    if (crc32_compute(content.data(), content.size()) != e.crc32) return fail(error, "ZIP entry checksum failed: " + e.name);
    return true;
}

bool mod_archive_extract(std::span<const uint8_t> image, const std::vector<ModZipEntry>& entries,
                         const fs::path& staging, std::string* error) {
    std::error_code ec;
    // symlink_status does not follow links, so a link at the staging path is refused rather than
    // followed.
    fs::file_status st = fs::symlink_status(staging, ec);
    if (fs::is_symlink(st)) return fail(error, "cannot create staging directory: " + std::make_error_code(std::errc::too_many_symbolic_link_levels).message());
    if (!fs::is_directory(st)) {
        fs::create_directories(staging, ec);
        if (ec) return fail(error, "cannot create staging directory: " + ec.message());
    }

    for (const ModZipEntry& e : entries) {
        std::string_view test_name = e.name;
        if (e.is_directory && !test_name.empty()) test_name.remove_suffix(1);
        std::string relative;
        // Extraction uses the normalized path, so "a/./b" is written to staging/a/b.
        if (!mod_zip_path_normalize(test_name, relative)) return fail(error, "unsafe ZIP path: " + e.name);
        const fs::path target = staging / fs::path(relative);

        if (e.is_directory) {
            fs::create_directories(target, ec);
            if (ec) return fail(error, "cannot create archive directory: " + ec.message());
            continue;
        }

        std::vector<uint8_t> buffer;
        std::span<const uint8_t> content;
        if (!mod_zip_entry_content(image, e, buffer, content, error)) return false;

        // Parent folders are created even for files whose folder has no directory row.
        fs::create_directories(target.parent_path(), ec);
        if (ec) return fail(error, "cannot create archive parent directory: " + ec.message());
        if (!write_file(target, content.data(), content.size())) return fail(error, "cannot extract archive entry: " + e.name);
    }
    return true;
}
