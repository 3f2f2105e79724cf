/*
 * C entry points over the single mod runtime returned by mod_runtime(). Each wraps its body in
 * try/catch, reports any exception through mod_report_current_exception, and returns 0 or null.
 * Initialisation runs in a fixed order: identity check, package scan, state load, catalog resolve,
 * variant registration. Only after all of these does it mark the runtime initialised, which the
 * activation and provider-table entries check. Activation clears and refills the frame-tick hooks
 * and APU-write filters, and the frame tick and write filter then walk those lists.
 */
#include "mods/host_interface.h"

#include "mods/catalog.h"
#include "mods/commit.h"
#include "mods/package_store.h"
#include "mods/state_file.h"

namespace fs = std::filesystem;

bool mod_runtime_initialize(ModRuntime& rt, const fs::path& root, const std::string& game_id,
                            const std::string& rom_sha256) {
  // Resetting the whole runtime first means a failed re-initialise leaves initialised false
  // instead of keeping an earlier successful run.
  rt = mod_runtime_init();
  rt.root = root;
  rt.game_id = game_id;
  rt.rom_sha256 = rom_sha256;
  // An empty game id or a malformed hash is refused before anything on disk is read.
  if (rt.game_id.empty() || !mod_sha256_text_is_valid(rt.rom_sha256)) {
    rt.last_error = "invalid SNES mod target identity";
    return false;
  }
  // The scan takes the error text by pointer and the state load by reference; on either failure
  // the early return leaves the runtime uninitialised with the reason in last_error.
  if (!mod_packages_scan(rt, &rt.last_error)) return false;
  if (!mod_state_load(rt, rt.last_error)) return false;
  rt.resolved_catalog = mod_catalog_resolve(rt);
  mod_variants_register(rt);
  rt.initialised = true;
  // Cleared only on success, so a reason from an earlier failed attempt does not outlive a good
  // one.
  rt.last_error.clear();
  return true;
}

extern "C" {

// A count of zero or less stores a null list, and a null list stores a count of 0. The generation
// goes up on every call, even with the same rows, so anything comparing generations sees a change.
void snes_mod_runtime_set_rom_catalog_c(const KnownRomRow* rows, int32_t count) {
  try {
    mod_known_roms = count <= 0 ? nullptr : rows;
    mod_known_rom_count = (rows == nullptr || count <= 0) ? 0 : count;
    ++mod_rom_catalog_generation;
  } catch (...) {
    mod_report_current_exception("snes_mod_runtime_set_rom_catalog_c");
  }
}

int32_t snes_mod_runtime_initialize_c(const char* root, const char* game_id, const char* rom_sha256) {
  try {
    // Null texts get the defaults: root "mods", and empty game id and hash, which the identity
    // check then refuses.
    return mod_runtime_initialize(mod_runtime(), mod_path_from_text(root ? root : "mods"), game_id ? game_id : "",
                                  rom_sha256 ? rom_sha256 : "")
               ? 1
               : 0;
  } catch (...) {
    mod_report_current_exception("snes_mod_runtime_initialize_c");
    return 0;
  }
}

int32_t snes_mod_runtime_commit_c(const char* rom_path) {
  try {
    // A null path becomes the empty path.
    return mod_runtime_commit(mod_runtime(), mod_path_from_text(rom_path ? rom_path : "")) ? 1 : 0;
  } catch (...) {
    mod_report_current_exception("snes_mod_runtime_commit_c");
    return 0;
  }
}

void snes_mod_runtime_activate_plugins_c(void) {
  try {
    ModRuntime& rt = mod_runtime();
    // Before a successful initialise this returns at once, so the hook and filter lists keep
    // whatever they held.
    if (!rt.initialised) return;
    // Clearing first keeps a second activation from registering the same hooks twice, and the SRAM
    // size only stays non-zero if something in this run sets it again.
    mod_frame_tick_hooks().clear();
    mod_apu_write_filters().clear();
    mod_synthetic_sram_size = 0;
    // Indexed: an activator may itself add to the list it is called from.
    for (size_t i = 0; i < mod_plugin_activators().size(); ++i)
      if (const ModHookFn activate = mod_plugin_activators()[i]) activate();
    // A plugin may add hooks while it activates; the bindings themselves are not touched.
    const std::vector<ModPluginBinding> bindings = rt.active_catalog.bindings;
    // The loop walks the copy made above.
    for (const ModPluginBinding& binding : bindings)
      if (binding.activate) binding.activate();
  } catch (...) {
    mod_report_current_exception("snes_mod_runtime_activate_plugins_c");
  }
}

// Walked by index, and null entries are skipped; an exception stops the remaining hooks for this
// tick.
void snes_mod_runtime_frame_tick_c(void) {
  try {
    const std::vector<ModHookFn>& hooks = mod_frame_tick_hooks();
    for (size_t i = 0; i < hooks.size(); ++i)
      if (hooks[i]) hooks[i]();
  } catch (...) {
    mod_report_current_exception("snes_mod_runtime_frame_tick_c");
  }
}

// The first filter that returns non-zero consumes the write, and later filters are not called. On
// an exception the result is 0, so the write goes through.
int32_t snes_mod_runtime_filter_apu_write_c(uint16_t address, uint8_t value) {
  try {
    const std::vector<ModApuWriteFilterFn>& filters = mod_apu_write_filters();
    for (size_t i = 0; i < filters.size(); ++i)
      if (filters[i] && filters[i](address, value)) return 1;
    return 0;
  } catch (...) {
    mod_report_current_exception("snes_mod_runtime_filter_apu_write_c");
    return 0;
  }
}

// A plain read that cannot throw, so no guard is needed.
int32_t snes_mod_runtime_synthetic_sram_size_c(void) { return mod_synthetic_sram_size; }

// Both paths return printable text that is never null.
const char* snes_mod_runtime_last_error_c(void) {
  try {
    // The host prints this text as it stands: names from packages must not drive the terminal.
    return mod_last_error_printable();
  } catch (...) {
    // The host prints this text: never hand it a null.
    return "Mods are unavailable: unknown exception";
  }
}

// Null until initialise has succeeded, so the launcher gets no table for a runtime whose packages
// were never scanned.
const LauncherProvider* snes_mod_runtime_launcher_provider_c(void) {
  try {
    return mod_runtime().initialised ? mod_launcher_provider_table() : nullptr;
  } catch (...) {
    mod_report_current_exception("snes_mod_runtime_launcher_provider_c");
    return nullptr;
  }
}

}  // extern "C"
