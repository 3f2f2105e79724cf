/*
 * Runs the commit that precedes a run: it checks the ROM digest, resolves the catalog, saves the
 * state file, makes the resolved catalog active, sets the MSU-1 pack environment and republishes
 * package variants, in that order. Each failing step leaves its reason in rt.last_error, which
 * fail copies to the caller. The ROM check comes first, so a wrong ROM writes nothing. Both the
 * MSU-1 pass and the variant pass walk every installed package through its selected manifest.
 */
#include "mods/commit.h"

#include <cstdlib>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mods/catalog.h"
#include "mods/commit_variants.h"
#include "mods/package_store.h"
#include "mods/state_file.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMsu1Identity = "snes.msu1.pack";

// Callers set rt.last_error before calling; this only copies it out and yields false.
bool fail(ModRuntime& rt, std::string* error) {
  if (error) *error = rt.last_error;
  return false;
}

}  // namespace

bool mod_runtime_commit(ModRuntime& rt, const fs::path& rom_path, std::string* error) {
  // With nothing initialised there is nothing to commit; `error` is left as the caller passed it.
  if (!rt.initialised) return true;

  if (!rom_path.empty()) {
    std::string digest;
    // A digest failure writes its own reason into rt.last_error. The match below is exact text
    // equality with rt.rom_sha256.
    if (!mod_file_sha256_hex(rom_path, digest, &rt.last_error)) return fail(rt, error);
    if (digest != rt.rom_sha256) {
      rt.last_error = "The selected ROM does not match this mod catalog target.";
      return fail(rt, error);
    }
  }

  // Resolved before anything can fail, so the launcher shows the latest diagnostics.
  rt.resolved_catalog = mod_catalog_resolve(rt);
  if (!rt.resolved_catalog.ok) {
    rt.last_error = "Resolve the highlighted mod conflicts before Play.";
    return fail(rt, error);
  }
  // A save failure leaves the fresh resolution in resolved_catalog but the active catalog
  // unchanged.
  if (!mod_state_save(rt, rt.last_error)) return fail(rt, error);
  rt.active_catalog = rt.resolved_catalog;
  // From here on, a failure leaves the saved state and the active catalog in place and skips
  // variant registration.
  if (!mod_msu1_pack_apply(rt, rt.last_error)) return fail(rt, error);
  mod_variants_register(rt);
  rt.last_error.clear();
  if (error) error->clear();
  return true;
}

bool mod_msu1_pack_apply(ModRuntime& rt, std::string& error) {
  std::string pack;
  // The pack chosen is the first usable one in the order rt.installed is walked, then in manifest
  // feature order.
  for (const auto& [id, versions] : rt.installed) {
    const ModManifest* m = mod_package_selected(rt, id);
    if (!m) continue;
    // The MSU-1 resources of each feature, in manifest order, gathered once per manifest.
    std::unordered_map<std::string_view, std::vector<const ModResource*>> msu1;
    for (const ModResource& r : m->resources)
      if (r.identity == kMsu1Identity) msu1[r.feature].push_back(&r);
    if (msu1.empty()) continue;
    for (const ModFeature& f : m->features) {
      if (!mod_feature_enabled(rt, *m, f)) continue;
      const auto list = msu1.find(f.id);
      if (list == msu1.end()) continue;
      for (const ModResource* r : list->second) {
        const std::string path = mod_resource_selected_path(rt, *m, f, *r);
        std::string status;
        // The first resource with a bad status aborts with its status text, before the environment
        // is touched.
        if (!mod_resource_status(*r, path, &status)) {
          error = std::move(status);
          return false;
        }
        if (pack.empty()) pack = path;  // an optional resource without a path leaves it to the next
      }
    }
  }
  // Replaces whatever the user's environment held: MSU-1 follows the mods alone.
  if (::setenv(kModMsu1Environment, pack.c_str(), 1) != 0) {
    // The message tells apart clearing (no pack found) from setting a path.
    error = pack.empty() ? "cannot clear MSU-1 resource environment" : "cannot set MSU-1 resource environment";
    return false;
  }
  return true;
}

void mod_variants_register(ModRuntime& rt) {
  // Pruning first means a package that lost its variants or was uninstalled leaves nothing behind.
  mod_variant_registry_prune();
  for (const auto& [id, versions] : rt.installed) {
    const ModManifest* m = mod_package_selected(rt, id);
    if (!m || m->variants.empty()) continue;
    // Resources and patches by (feature, id), the first of each pair as the manifest lists them.
    std::map<std::pair<std::string_view, std::string_view>, const ModResource*> resources;
    for (const ModResource& r : m->resources) resources.emplace(std::pair<std::string_view, std::string_view>(r.feature, r.id), &r);
    std::map<std::pair<std::string_view, std::string_view>, const ModPatch*> patches;
    for (const ModPatch& p : m->patches) patches.emplace(std::pair<std::string_view, std::string_view>(p.feature, p.id), &p);
    for (const ModVariant& v : m->variants) {
      ModVariantPublish out;
      out.id = v.id;
      out.display_name = v.display_name;
      out.module = v.module;
      out.save_namespace = v.save_namespace;
      out.selector_group = v.selector_group;
      out.selector_order = v.selector_order;
      out.has_selector_wram = v.has_selector_wram;
      out.selector_wram_address = v.selector_wram_address;
      out.selector_wram_value = v.selector_wram_value;
      out.package_id = m->id;
      out.feature_id = v.feature;
      out.source_rom = v.source_rom;
      if (!v.source_rom.empty()) {
        const auto r = resources.find({v.feature, v.source_rom});
        // A source ROM that matches no resource leaves the digest empty, which publishes as having
        // none.
        if (r != resources.end()) out.source_rom_sha256 = r->second->sha256;
      }
      if (!v.patch.empty()) {
        const auto p = patches.find({v.feature, v.patch});
        if (p != patches.end()) {
          // The patch file text is taken relative to the manifest's folder.
          out.patch_path = mod_path_text(m->folder / mod_path_from_text(p->second->file));
          out.patch_target_sha256 = p->second->target_sha256;
        }
      }
      // Every poke is copied here; publishing keeps only the first eight.
      for (const ModBootPoke& poke : v.boot_pokes) out.boot_pokes.emplace_back(poke.address, poke.value);
      out.boot_entry = v.boot_entry;
      mod_variant_registry_publish(out);
    }
  }
}
