// The commit's door to the runtime core's variant registry: the registry is reached only from
// commit_variants.cpp, through this plain description that names no manifest type, so the mod
// runtime's records and the runtime core's fixed-size ones never meet in one translation unit.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ModVariantPublish {
  std::string id;
  std::string display_name;
  std::string module;
  std::string save_namespace;
  std::string selector_group;
  int64_t selector_order = 0;
  bool has_selector_wram = false;
  uint32_t selector_wram_address = 0;
  uint8_t selector_wram_value = 0;
  std::string package_id;
  std::string feature_id;
  std::string source_rom;
  std::string source_rom_sha256;    // 64 hexadecimal digits, or anything else for none
  std::string patch_path;           // narrow path text, or empty
  std::string patch_target_sha256;  // 64 hexadecimal digits, or anything else for none
  std::vector<std::pair<uint32_t, uint8_t>> boot_pokes;  // address, value; the first 8 are kept
  uint32_t boot_entry = 0;
};

// Every package variant registered before leaves the registry; the title's own variants stay.
void mod_variant_registry_prune();
// Fills a zeroed registry description (texts cut to their fields) and registers it; the
// registry's own refusals (a title variant's id, a full registry) are reported by the registry.
void mod_variant_registry_publish(const ModVariantPublish& variant);
