/*
 * Applies IPS, IPS32 and BPS patches to a ROM image held in memory, producing a new buffer
 * allocated with malloc whose ownership passes to the caller. rom_patch_apply picks the format by
 * the patch's leading magic and falls back to IPS, which then refuses an unknown header. Each
 * refusal records a static reason in a thread-local pointer that rom_patch_refusal returns, and
 * each success resets it to the empty text, so the reason must be read on the same thread before
 * the next patch. On refusal nothing is written to the output parameters.
 */
#include "mods/rom_patch.h"

#include "common/hash.h"

#include <cstdlib>
#include <cstring>

namespace {

// Why the last patch on this thread was refused; "" after a success.
thread_local const char* refusal = "";

// Records a reason and returns false, letting every check refuse in one statement.
bool refuse(const char* why) {
    refusal = why;
    return false;
}

// Little-endian 32-bit read, the byte order of the BPS footer checksums.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// False for a null patch or one shorter than the magic, so dispatch never reads past the patch.
bool starts_with(const uint8_t* p, uint64_t len, const char* magic, size_t n) {
    return p != nullptr && len >= n && std::memcmp(p, magic, n) == 0;
}

// The IPS output buffer: grows by doubling, never past the output limit.
struct IpsOutput {
    // Allocated with malloc and realloc; on success the buffer passes to the caller, otherwise it
    // is freed.
    uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t capacity = 0;

    // Makes bytes [0, end) addressable, zero-filling any that lie past the current length.
    bool extend_to(uint64_t end) {
        // Checked before growing, so a rejected end leaves the buffer as it was.
        if (end > kRomPatchOutputLimit) return false;
        if (end > capacity) {
            // Example: capacity 4096 and end 10000 double to 8192 and then 16384; the caller
            // always starts capacity at the source length or 4096, never 0.
            uint64_t grown = capacity;
            while (grown < end) grown *= 2;
            // The capped size still covers end, which was already checked against the same limit.
            if (grown > kRomPatchOutputLimit) grown = kRomPatchOutputLimit;
            uint8_t* p = static_cast<uint8_t*>(std::realloc(data, size_t(grown)));
            if (!p) return false;
            data = p;
            capacity = grown;
        }
        if (end > size) {
            // A record starting past the current end leaves a gap of zeros.
            std::memset(data + size, 0, size_t(end - size));
            size = end;
        }
        return true;
    }
};

// A BPS number: seven bits per byte, least significant group first, a set top bit ends it, and each
// further byte's place value is added so that every value has one spelling.
bool bps_number(const uint8_t* patch, uint64_t& pos, uint64_t end, uint64_t& value) {
    // Example: bytes 0x00 0x81 give 0, then 128 for the extra byte, then 1 times 128, for a value
    // of 256; 0x80 alone is 0 and 0x81 alone is 1.
    uint64_t data = 0, shift = 1;
    for (;;) {
        // end is the footer's start, so a number can never borrow checksum bytes.
        if (pos >= end) return refuse("BPS number runs into the footer");
        const uint8_t x = patch[pos++];
        uint64_t part;
        if (__builtin_mul_overflow(uint64_t(x & 0x7F), shift, &part) || __builtin_add_overflow(data, part, &data))
            return refuse("BPS number exceeds 64 bits");
        if (x & 0x80) break;
        if (__builtin_mul_overflow(shift, uint64_t(128), &shift) || __builtin_add_overflow(data, shift, &data))
            return refuse("BPS number exceeds 64 bits");
    }
    value = data;
    return true;
}

}  // namespace

bool rom_patch_apply_ips(const uint8_t* source, uint64_t source_len, const uint8_t* patch, uint64_t patch_len,
                         uint8_t** out_data, uint64_t* out_len) {
    // A null source is allowed only with length 0, which IPS treats as building an image from
    // nothing.
    if (!out_data || !out_len || (source_len != 0 && !source) || !patch) return refuse("missing argument");
    if (patch_len < 5) return refuse("IPS patch is too short");
    // IPS32 uses four-byte offsets and the EEOF marker; classic PATCH uses three-byte offsets and
    // EOF.
    const bool ips32 = std::memcmp(patch, "IPS32", 5) == 0;
    if (!ips32 && std::memcmp(patch, "PATCH", 5) != 0) return refuse("not an IPS patch");
    const char* marker = ips32 ? "EEOF" : "EOF";
    const uint64_t width = ips32 ? 4 : 3;  // the offset's width equals the end marker's length
    // Guarantees that the first marker comparison, at offset 5, stays inside the patch.
    if (patch_len < 5 + width) return refuse("IPS patch is too short");
    if (source_len > kRomPatchOutputLimit) return refuse("IPS output exceeds the output limit");

    IpsOutput out;
    // A zero-length source still needs a nonzero capacity for the doubling in extend_to.
    out.capacity = source_len != 0 ? source_len : 4096;
    out.data = static_cast<uint8_t*>(std::malloc(size_t(out.capacity)));
    if (!out.data) return refuse("out of memory");
    if (source_len) std::memcpy(out.data, source, size_t(source_len));
    out.size = source_len;

    uint64_t pos = 5;
    bool ok = false;
    for (;;) {  // at the head of each record at least the end marker's length is left
        // Offsets are big-endian, so a record whose offset bytes spell the marker reads as the end
        // instead; bytes after the marker are never read.
        if (std::memcmp(patch + pos, marker, size_t(width)) == 0) {
            ok = true;
            break;
        }
        uint64_t offset = 0;
        for (uint64_t i = 0; i < width; ++i) offset = offset << 8 | patch[pos + i];
        pos += width;
        // The subtraction cannot wrap because the loop head guaranteed width bytes.
        if (patch_len - pos < 2) {
            refuse("IPS record is truncated");
            break;
        }
        // A nonzero size is a literal run copied from the patch; zero introduces a run-length
        // record of a 16-bit count and one fill byte.
        const uint64_t size = uint64_t(patch[pos]) << 8 | patch[pos + 1];
        pos += 2;
        if (size != 0) {
            if (patch_len - pos < size) {
                refuse("IPS record is truncated");
                break;
            }
            // offset is at most 32 bits and size 16, so their sum cannot wrap.
            if (!out.extend_to(offset + size)) {
                refuse("IPS output exceeds the output limit");
                break;
            }
            std::memcpy(out.data + offset, patch + pos, size_t(size));
            pos += size;
        } else {
            if (patch_len - pos < 3) {
                refuse("IPS record is truncated");
                break;
            }
            const uint64_t count = uint64_t(patch[pos]) << 8 | patch[pos + 1];
            const uint8_t fill = patch[pos + 2];
            pos += 3;
            if (!out.extend_to(offset + count)) {
                refuse("IPS output exceeds the output limit");
                break;
            }
            std::memset(out.data + offset, fill, size_t(count));
        }
        // Too little left for an end marker: the patch simply ends here.
        if (patch_len - pos < width) {
            ok = true;
            break;
        }
    }
    // Every refusal breaks out to here with its reason already recorded, and the partial output is
    // freed.
    if (!ok) {
        std::free(out.data);
        return false;
    }
    *out_data = out.data;
    *out_len = out.size;
    refusal = "";
    return true;
}

bool rom_patch_apply_bps(const uint8_t* source, uint64_t source_len, const uint8_t* patch, uint64_t patch_len,
                         uint8_t** out_data, uint64_t* out_len) {
    if (!out_data || !out_len || (source_len != 0 && !source) || !patch) return refuse("missing argument");
    // 19 bytes: the BPS1 magic, three one-byte numbers, and the 12-byte footer of source, target
    // and patch CRC32s.
    if (patch_len < 19) return refuse("BPS patch is too short");
    if (std::memcmp(patch, "BPS1", 4) != 0) return refuse("not a BPS patch");
    const uint64_t footer = patch_len - 12;
    const uint32_t source_crc = le32(patch + footer);
    const uint32_t target_crc = le32(patch + footer + 4);
    const uint32_t patch_crc = le32(patch + footer + 8);
    // The patch checksum covers everything but its own last four bytes; both checks run before any
    // action is decoded.
    if (crc32_compute(patch, size_t(patch_len - 4)) != patch_crc) return refuse("BPS patch checksum failed");
    if (crc32_compute(source, size_t(source_len)) != source_crc) return refuse("BPS source checksum failed");

    uint64_t pos = 4, source_size, target_size, metadata_size;
    // The source size, the target size, then the metadata size, whose bytes are skipped unread.
    if (!bps_number(patch, pos, footer, source_size) || !bps_number(patch, pos, footer, target_size) ||
        !bps_number(patch, pos, footer, metadata_size))
        return false;
    // The source must be exactly the size the patch was made from.
    if (source_size != source_len) return refuse("BPS source size differs");
    if (metadata_size > footer - pos) return refuse("BPS metadata runs into the footer");
    if (target_size > kRomPatchOutputLimit) return refuse("BPS target exceeds the output limit");
    pos += metadata_size;

    // At least one byte is allocated, so an empty target still yields a real pointer for the
    // caller to free.
    uint8_t* out = static_cast<uint8_t*>(std::malloc(size_t(target_size != 0 ? target_size : 1)));
    if (!out) return refuse("out of memory");
    uint64_t out_pos = 0;
    int64_t source_cursor = 0, target_cursor = 0;
    // One action; false (with the reason recorded) refuses the patch.
    const auto act = [&]() -> bool {
        uint64_t n;
        if (!bps_number(patch, pos, footer, n)) return false;
        // The low two bits choose the action and the rest give the length minus one: n = 13 is
        // action 1, a target read, of length 4.
        const uint64_t length = (n >> 2) + 1;
        const unsigned action = unsigned(n & 3);
        if (length > target_size - out_pos) return refuse("BPS action runs past the target");
        if (action == 0) {  // source read: the source's bytes at the output position
            // A source read copies the bytes found at the same offset as the output position.
            if (out_pos > source_len || length > source_len - out_pos)
                return refuse("BPS source read runs past the source");
            std::memcpy(out + out_pos, source + out_pos, size_t(length));
        } else if (action == 1) {  // target read: bytes of the patch itself
            if (length > footer - pos) return refuse("BPS target read runs into the footer");
            std::memcpy(out + out_pos, patch + pos, size_t(length));
            pos += length;
        } else {  // 2 source copy, 3 target copy: a signed move of the cursor, then a copy
            uint64_t m;
            if (!bps_number(patch, pos, footer, m)) return false;
            const uint64_t magnitude = m >> 1;  // at most 2^63 - 1: always a signed 64-bit number
            // Source and target copies each keep their own cursor, relative to where the previous
            // copy of that kind ended.
            int64_t& cursor = action == 2 ? source_cursor : target_cursor;
            // The low bit of m is the sign: m = 5 moves the cursor back by 2, and m = 4 moves it
            // forward by 2.
            if ((m & 1) ? __builtin_sub_overflow(cursor, int64_t(magnitude), &cursor)
                        : __builtin_add_overflow(cursor, int64_t(magnitude), &cursor))
                return refuse("BPS copy offset leaves the signed 64-bit range");
            if (cursor < 0) return refuse("BPS copy starts before the first byte");
            const uint64_t from = uint64_t(cursor);
            if (action == 2) {
                if (from > source_len || length > source_len - from)
                    return refuse("BPS source copy runs past the source");
                std::memcpy(out + out_pos, source + from, size_t(length));
            } else {
                // Every byte read must already be written; one at a time, so an overlap repeats.
                if (from >= out_pos) return refuse("BPS target copy reads ahead of the output");
                // Example: from 9 with out_pos 10 and length 4 writes byte 9's value four times.
                for (uint64_t i = 0; i < length; ++i) out[out_pos + i] = out[from + i];
            }
            // The cursor ends just past the copied bytes, ready for the next relative move.
            cursor += int64_t(length);
        }
        out_pos += length;
        return true;
    };
    bool ok = true;
    while (ok && out_pos < target_size) ok = act();
    // Action bytes left before the footer mean the actions and the declared target size disagree.
    if (ok && pos != footer) ok = refuse("BPS patch has bytes after its actions");
    // The target CRC is checked last, over the finished output.
    if (ok && crc32_compute(out, size_t(target_size)) != target_crc) ok = refuse("BPS target checksum failed");
    if (!ok) {
        std::free(out);
        return false;
    }
    *out_data = out;
    *out_len = target_size;
    refusal = "";
    return true;
}

// Static text, but overwritten by the next patch on this thread.
const char* rom_patch_refusal() { return refusal; }

bool rom_patch_apply(const uint8_t* source, uint64_t source_len, const uint8_t* patch, uint64_t patch_len,
                     uint8_t** out_data, uint64_t* out_len) {
    // The magic decides the format; anything else goes to IPS, so the refusal names what IPS
    // expected.
    if (starts_with(patch, patch_len, "PATCH", 5) || starts_with(patch, patch_len, "IPS32", 5))
        return rom_patch_apply_ips(source, source_len, patch, patch_len, out_data, out_len);
    if (starts_with(patch, patch_len, "BPS1", 4))
        return rom_patch_apply_bps(source, source_len, patch, patch_len, out_data, out_len);
    return rom_patch_apply_ips(source, source_len, patch, patch_len, out_data, out_len);
}
