// One reader for every file that comes from outside the program (settings, bindings, battery and state
// files, game images and data sets, mod packages, mods-folder patches). The file is opened without
// blocking, so a FIFO or a device never stalls start-up; only a regular file is accepted; its size is
// checked against the caller's cap before a byte is read, so /dev/zero or a sparse 8 GB image costs
// nothing; and a refusal names the file and the reason in one line the caller prints.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum class CappedRead {
  kOk,
  kMissing,  // no such file: callers that treat an absent file as "use the defaults" say nothing
  kRefused,  // present but unusable: not a regular file, too large, unreadable
};

// Reads PATH whole into *out when it is a regular file of at most CAP bytes. On kMissing or kRefused,
// *reason (when given) holds "PATH: why", e.g. "/x/save.srm: not a regular file".
CappedRead read_file_capped(const char* path, uint64_t cap, std::string* out, std::string* reason = nullptr);
CappedRead read_file_capped(const char* path, uint64_t cap, std::vector<uint8_t>* out, std::string* reason = nullptr);

// The same, into a malloc'd buffer with one NUL after the data (so text callers can treat it as a
// C string). Returns null on kMissing/kRefused; *size gets the length without the NUL.
char* read_file_capped_malloc(const char* path, uint64_t cap, size_t* size, std::string* reason = nullptr,
                              CappedRead* status = nullptr);

// For readers that stream a file themselves (picture and sound decoders): the same open and checks,
// then the file as a stdio stream in byte mode, or null with *reason set as above.
FILE* fopen_capped(const char* path, uint64_t cap, std::string* reason = nullptr, CappedRead* status = nullptr);

// Common caps. Text files people edit by hand stay far below these; game images and patches are bounded
// by what the console's address space could ever hold.
constexpr uint64_t kCapTextFile = 4ull << 20;      // config.ini, keybinds.ini, vortle.ini, rom.cfg, scripts
constexpr uint64_t kCapGameImage = 16ull << 20;    // a cartridge image, with a copier header and room to spare
constexpr uint64_t kCapPatchFile = 32ull << 20;    // an IPS or BPS patch, a replacement sheet or sample
constexpr uint64_t kCapSaveState = 64ull << 20;    // a save state, compressed or not
constexpr uint64_t kCapGameFile = (64ull << 20) + 512;  // the largest cartridge image with a copier header
constexpr uint64_t kCapAnySize = 1ull << 40;       // "does it open" checks: any regular file, a disc image too
