// What the catalog asks of the rest of the program (the coverage capture's switches, the ROM file
// check and hash, the known-dump table), for the fuzz targets that link the catalog only for its
// package lookups: the state-file loader never reaches any of these, and none does any work here.
#include <cstdint>
#include <filesystem>
#include <string>

#include "host/startup/rom_check.h"
#include "mods/mod_runtime.h"
#include "runtime/coverage.h"

int coverage_capture_enabled() { return 0; }
const char* coverage_capture_source() { return "fuzz"; }
void coverage_set_mod_feature(int) {}
const KnownRomRow* mod_known_roms = nullptr;
int32_t mod_known_rom_count = 0;
int32_t mod_rom_catalog_generation = 0;
int rom_verify_file(const char*, const KnownRomRow*, int, const char*, const char*, const char*, RomCheckResult*,
                    char*, size_t) {
  return kRomUnreadable;
}
bool mod_file_sha256_hex(const std::filesystem::path&, std::string&, std::string*) { return false; }
