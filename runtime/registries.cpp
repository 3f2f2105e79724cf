/*
 * Holds two fixed tables: up to 16 module records, stored as the caller's pointers in registration
 * order, and up to 32 variant slots in g_variant_registry. Variant slots are found or appended by
 * id. Package descriptors are copied into them with their texts terminated and defaulted, and
 * pruning compacts the table back to the builtin slots.
 */
#include "runtime/registries.h"

#include <cstdio>
#include <cstring>

namespace {
const ProgramModule* g_modules[kProgramModuleCap];
int g_module_count = 0;

// Compares at most 63 characters, the most a 64-byte field holds after fill_text, so ids that
// differ only beyond that count as equal.
bool id_equal(const char* a, const char* b) { return std::strncmp(a, b, 63) == 0; }

void fill_text(char* field, const char* text) {
  std::snprintf(field, 64, "%.63s", text);
}
}  // namespace

VariantRegistry g_variant_registry;

// Returns 1 when stored and 0 when refused: no id, an id already registered (the first one stays),
// or 16 modules already held.
int program_module_register(const ProgramModule* module) {
  if (!module || !module->id || !module->id[0]) {
    std::fprintf(stderr, "[program-module] refusing a module with no id\n");
    return 0;
  }
  if (program_module_lookup(module->id)) {
    std::fprintf(stderr,
                 "[program-module] duplicate module id '%s' -- two generated trees claim the same identity; the second "
                 "is ignored\n",
                 module->id);
    return 0;
  }
  if (g_module_count >= kProgramModuleCap) {
    std::fprintf(stderr, "[program-module] registry full (%u); module '%s' dropped\n", (unsigned)kProgramModuleCap,
                 module->id);
    return 0;
  }
  g_modules[g_module_count++] = module;
  return 1;
}

const ProgramModule* program_module_lookup(const char* id) {
  if (!id) return nullptr;
  for (int i = 0; i < g_module_count; ++i)
    if (std::strcmp(g_modules[i]->id, id) == 0) return g_modules[i];
  return nullptr;
}

// Nothing selects a module explicitly; start-up then looks up "main".
const ProgramModule* program_module_selected() { return nullptr; }

// Finds or appends: a new slot comes back zeroed, id included, so the caller must fill its
// descriptor. Null when all 32 slots are taken.
VariantSlot* variant_registry_slot(const char* id) {
  VariantRegistry& r = g_variant_registry;
  for (int i = 0; i < r.count; ++i)
    if (id_equal(r.slots[i].desc.id, id)) return &r.slots[i];
  if (r.count >= kVariantSlotCap) {
    std::fprintf(stderr, "[variant] registry full (%u); '%s' dropped\n", (unsigned)kVariantSlotCap, id);
    return nullptr;
  }
  VariantSlot* slot = &r.slots[r.count++];
  std::memset(slot, 0, sizeof *slot);
  return slot;
}

// Keeps the builtin slots in their order and moves the selection with its slot. Example: A
// builtin, B package and selected, C builtin leaves A, C with A selected, because a dropped
// selection falls back to the first kept slot, or to null if none is kept.
void variant_registry_prune() {
  VariantRegistry& r = g_variant_registry;
  int selected_index = r.selected ? (int)(r.selected - r.slots) : -1;
  int kept = 0;
  int new_selected = -1;
  for (int i = 0; i < r.count; ++i) {
    if (!r.slots[i].builtin) continue;
    if (i == selected_index) new_selected = kept;
    if (kept != i) r.slots[kept] = r.slots[i];
    kept++;
  }
  r.count = kept;
  r.selected = new_selected >= 0 ? &r.slots[new_selected] : nullptr;
  if (!r.selected && r.count > 0) r.selected = &r.slots[0];
}

// Null for a missing id, a builtin with the same id, or a full table; an earlier package slot with
// the same id is overwritten.
VariantSlot* variant_register_package(const PackageVariantDesc* desc) {
  if (!desc || !desc->id[0]) return nullptr;
  VariantRegistry& r = g_variant_registry;
  for (int i = 0; i < r.count; ++i)
    if (id_equal(r.slots[i].desc.id, desc->id) && r.slots[i].builtin) {
      std::fprintf(stderr, "[variant] package variant '%.63s' collides with the title's builtin variant; ignored\n",
                   desc->id);
      return nullptr;
    }
  // A terminated copy, since the descriptor's id may fill all 64 bytes.
  char id[64];
  fill_text(id, desc->id);
  VariantSlot* slot = variant_registry_slot(id);
  if (!slot) return nullptr;
  std::memcpy(&slot->desc, desc, sizeof *desc);
  // Texts coming from a package are cut to their fields, whatever the registrant left in them.
  slot->desc.id[63] = 0;
  slot->desc.display_name[63] = 0;
  slot->desc.save_namespace[63] = 0;
  slot->desc.selector_group[63] = 0;
  if (!slot->desc.display_name[0]) fill_text(slot->desc.display_name, id);
  if (!slot->desc.save_namespace[0]) fill_text(slot->desc.save_namespace, id);
  if (!slot->desc.selector_group[0]) fill_text(slot->desc.selector_group, "default");
  // Clamped to the eight boot_pokes entries.
  if (slot->desc.boot_poke_count > 8) slot->desc.boot_poke_count = 8;
  slot->builtin = 0;
  std::snprintf(slot->check_status, sizeof slot->check_status, "not yet checked");
  slot->check_result = 0;
  return slot;
}

void registries_reset_for_tests() {
  g_module_count = 0;
  std::memset(&g_variant_registry, 0, sizeof g_variant_registry);
}
