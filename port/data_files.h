// The game images the program carries and the data folder that holds their copies: the played
// image (s4.sfc) is copied there byte for byte and rom.cfg names the copy, so that the host's ROM
// resolution and the launcher find the game without asking; the companion data sets (s3.sfc,
// s1.sfc) load from the built-in bytes or from the data folder.
#pragma once

#include <cstdint>
#include <string>
#include <cstddef>
#include <cstdint>

struct BuiltinRom {
  const char* name;  // null ends the table
  const uint8_t* bytes;
  uint64_t size;
};

constexpr uint64_t kBuiltinRomSize = 1048576;

// Supplied with the build (an image library of the program: the embedded images or none).
extern const BuiltinRom builtin_rom_table[];
extern const char* const builtin_rom_sha256;  // digests of the embedded s4.sfc, or null
extern const char* const builtin_rom_crc32;
// CRC-32 of the known Stadium 1 dump (s1.sfc): QL_S1_CRC32, else the embedded s1.sfc's, else null.
extern const char* const builtin_s1_crc32;

// VORTLE_DATA when set and not empty, else the program folder followed by "data". Decided by the
// first call and kept for the run.
const char* port_data_folder();
// A fresh 1,048,576-byte copy of a built-in image, or of the data folder's file of that name;
// null when there is none or it has another size. The caller releases it with free().
uint8_t* port_data_set_load(const char* name);
// Makes the data folder's copy of a built-in image byte-exact (rewriting it through the replacing
// write when it differs) and points rom.cfg at it. 1 when the copy is in order, 0 when NAME is not
// built in or the copy could not be written.
int port_write_builtin_image(const char* name);

// The whole file in a malloc'd buffer (released with free()), or null when it is missing or is
// refused (not a regular file, more than CAP bytes, a read error); opened without blocking. On a
// refusal *REFUSAL (when given) holds "PATH: reason" and stays empty for a missing file.
uint8_t* port_file_read_whole(const char* path, size_t* size, uint64_t cap, std::string* refusal = nullptr);

// Tests only: decide the data folder again on the next call.
void port_data_folder_reset_for_tests();
