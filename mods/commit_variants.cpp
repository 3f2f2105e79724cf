/*
 * Translates a ModVariantPublish into the registry's fixed-size PackageVariantDesc and hands it to
 * the registry, and forwards pruning. Texts are cut to their fields with a terminating zero,
 * digest texts become 32 raw bytes with a flag saying whether they parsed, and at most eight boot
 * pokes are carried.
 */
#include "mods/commit_variants.h"

#include <cstring>

#include "runtime/registries.h"

namespace {

template <size_t N>
void copy_text(char (&field)[N], const std::string& text) {
  // Leaves room for the terminator: a 10-character text in an 8-byte field copies 7 bytes, then
  // field[7] = 0.
  const size_t n = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}

// Accepts both letter cases; -1 marks any other character.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 64 hexadecimal digits to 32 bytes, the first digit of each pair the high half. Any other text
// leaves the field unset.
bool digest_bytes(const std::string& text, uint8_t (&out)[32]) {
  if (text.size() != 64) return false;
  // A local buffer means a bad digit halfway through leaves `out` untouched.
  uint8_t bytes[32];
  for (size_t i = 0; i < 32; ++i) {
    const int hi = hex_digit(text[2 * i]);
    const int lo = hex_digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  std::memcpy(out, bytes, sizeof bytes);
  return true;
}

}  // namespace

void mod_variant_registry_prune() { variant_registry_prune(); }

void mod_variant_registry_publish(const ModVariantPublish& v) {
  PackageVariantDesc desc;
  // Zeroing gives every unused field, text tail and flag a zero value before filling.
  std::memset(&desc, 0, sizeof desc);
  copy_text(desc.id, v.id);
  copy_text(desc.display_name, v.display_name);
  copy_text(desc.module, v.module);
  copy_text(desc.save_namespace, v.save_namespace);
  copy_text(desc.selector_group, v.selector_group);
  desc.selector_order = static_cast<int32_t>(static_cast<uint32_t>(v.selector_order));  // its low 32 bits
  desc.has_selector_wram = v.has_selector_wram ? 1 : 0;
  desc.selector_wram_address = v.selector_wram_address;
  desc.selector_wram_value = v.selector_wram_value;
  copy_text(desc.package_id, v.package_id);
  copy_text(desc.feature_id, v.feature_id);
  copy_text(desc.source_rom, v.source_rom);
  // On a failed parse the flag is 0 and the bytes stay zeroed.
  desc.has_source_rom_sha256 = digest_bytes(v.source_rom_sha256, desc.source_rom_sha256) ? 1 : 0;
  copy_text(desc.patch_path, v.patch_path);
  desc.has_patch_target_sha256 = digest_bytes(v.patch_target_sha256, desc.patch_target_sha256) ? 1 : 0;
  uint32_t count = 0;
  for (const auto& [address, value] : v.boot_pokes) {
    // Pokes past the eighth are dropped without notice.
    if (count == 8) break;
    desc.boot_pokes[count].address = address;
    desc.boot_pokes[count].value = value;
    ++count;
  }
  desc.boot_poke_count = count;
  desc.boot_entry = v.boot_entry;
  variant_register_package(&desc);
}
