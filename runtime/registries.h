// The program-module registry (generated code trees announce their entry table here before
// main runs) and the variant registry (editions of the title that packages describe).
#pragma once
#include <cstdint>

struct CpuState;

// Every generated function: called with the register record alone, gives its unwind count
// (0 go on; k > 0 the caller pops its frame and gives k - 1; YIELD_UNWIND a yield in flight).
using RecompFunc = uint32_t (*)(CpuState* cpu);

enum : int { kVariantM0X0 = 0, kVariantM0X1 = 1, kVariantM1X0 = 2, kVariantM1X1 = 3 };

struct DispatchEntry {
  uint32_t pc24;  // 24-bit entry address; rows strictly increasing
  RecompFunc variants[4];  // M0X0, M0X1, M1X0, M1X1; null runs that width in the interpreter
  uint8_t inline_bytes;  // data bytes after the call site that the callee skips
};

// A generated body of code that lives in work RAM is only valid while the live bytes still hash
// to what was compiled.
struct RamGuardRecord {
  uint32_t pc24;  // 24-bit; rows sorted by address
  uint32_t length;
  uint32_t expected_fnv;  // FNV-1a 32 of the bytes the code was made from
};

// A generated tree's registration record. Dispatch searches `entries` and `guards`; start-up
// reads only the id and the two digest texts (64 lowercase hex digits each).
struct ProgramModule {
  const char* id;
  const char* reserved_text;
  const DispatchEntry* entries;
  uint32_t entry_count;
  const RamGuardRecord* guards;
  uint32_t guard_count;
  uint32_t source_rom_size;        // bytes of the game image the tree was made from
  uint8_t source_rom_sha256[32];   // that image's SHA-256, raw bytes
  const char* program_digest;     // may be null
  const char* generation_digest;  // may be null
};

constexpr int kProgramModuleCap = 16;

int program_module_register(const ProgramModule* module);
const ProgramModule* program_module_lookup(const char* id);
const ProgramModule* program_module_selected();

// ---- variant registry ----

struct VariantBootPoke {
  uint32_t address;
  uint8_t value;
};

struct PackageVariantDesc {
  char id[64];
  char display_name[64];
  char module[64];
  char save_namespace[64];
  char selector_group[64];
  int32_t selector_order;
  int32_t has_selector_wram;
  uint32_t selector_wram_address;
  uint8_t selector_wram_value;
  char package_id[64];
  char feature_id[64];
  char source_rom[64];
  uint8_t source_rom_sha256[32];
  int32_t has_source_rom_sha256;
  char patch_path[1024];
  uint8_t patch_target_sha256[32];
  int32_t has_patch_target_sha256;
  VariantBootPoke boot_pokes[8];
  uint32_t boot_poke_count;
  uint32_t boot_entry;
};

struct VariantSlot {
  PackageVariantDesc desc;
  uint32_t builtin;
  char check_status[160];
  uint64_t check_result;
};

constexpr int kVariantSlotCap = 32;

struct VariantRegistry {
  VariantSlot slots[kVariantSlotCap];
  int count;
  VariantSlot* selected;
};
extern VariantRegistry g_variant_registry;

VariantSlot* variant_registry_slot(const char* id);
void variant_registry_prune();
VariantSlot* variant_register_package(const PackageVariantDesc* desc);

// Tests: empty both registries.
void registries_reset_for_tests();
