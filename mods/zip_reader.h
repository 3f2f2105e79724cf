// ".snesmod" package archives: a single-disk ZIP archive held in memory, without ZIP64 records.
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One central-directory row, in directory order.
struct ModZipEntry {
    std::string name;  // as stored, every '\' turned into '/'; a directory keeps its final '/'
    uint16_t method = 0;  // 0 stored, 8 deflated
    uint32_t crc32 = 0;
    uint32_t compressed_size = 0;
    uint32_t uncompressed_size = 0;
    uint32_t local_header_offset = 0;
    bool is_directory = false;
    bool is_link = false;  // made on a Unix host with a symbolic link's file type
};

constexpr uint32_t kModZipMaxEntries = 4096;
constexpr uint64_t kModZipMaxExpandedTotal = 268435456;  // 256 MiB over all entries
constexpr size_t kModZipMaxNameLength = 512;

// Reads the central directory into `entries` (appended in directory order), enforcing the entry
// count, the expanded-size total, the refused methods and encryption, and the path rule. Rows
// whose stored bytes overlap, or whose compressed sizes add up to more than the image holds, are
// refused too, so the extraction reads every archive byte at most once. On failure `error` (when
// given) holds the reason and the caller discards the rows.
bool mod_zip_read_directory(std::span<const uint8_t> image, std::vector<ModZipEntry>& entries,
                            std::string* error, uint64_t max_expanded_total = kModZipMaxExpandedTotal);

// True when the entry name may be used below the staging folder: 1 to 512 bytes, no control
// bytes, no leading separator or drive prefix, and after resolving "." and ".." it neither
// climbs out, names the folder itself nor ends in a separator.
bool mod_zip_path_is_safe(std::string_view name);

// The name as the relative path it extracts to, "." and ".." resolved and separator runs joined
// ("a/../b" -> "b", "./a" -> "a"); false when `mod_zip_path_is_safe` refuses it.
bool mod_zip_path_normalize(std::string_view name, std::string& out);

// The content of one file row: finds its data through the local header, expands it (into `buffer`
// when deflated) and tests its CRC-32. `content` then spans exactly the uncompressed size.
bool mod_zip_entry_content(std::span<const uint8_t> image, const ModZipEntry& entry, std::vector<uint8_t>& buffer,
                           std::span<const uint8_t>& content, std::string* error);

// Writes every row below `staging`, expanding deflated entries and testing each CRC-32 before the
// file is opened. Creates `staging` (with its parents) unless it already is a real folder; a
// symbolic link there is refused. A failed write, flush or close fails the extraction; whatever was
// written before a failure stays for the caller to remove.
bool mod_archive_extract(std::span<const uint8_t> image, const std::vector<ModZipEntry>& entries,
                         const std::filesystem::path& staging, std::string* error);
