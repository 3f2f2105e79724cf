// The provider functions behind the launcher's Mods page. They keep no state of their own: every
// call lists afresh from the runtime, so an index is good until the next change. Each function
// catches everything and reports it as the runtime's failure; the ordinary failures (a null
// argument, an index out of range, something not found) return 0 and leave the last error alone.
#include "mods/launcher_provider.h"

#include <cstring>
#include <string>
#include <string_view>
#include <set>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mods/catalog.h"
#include "mods/commit.h"
#include "runtime/coverage.h"
#include "mods/mod_runtime.h"
#include "mods/package_store.h"
#include "mods/state_file.h"

namespace fs = std::filesystem;

namespace {

// Truncates to N − 1 bytes and always terminates. With N = 8, "High-resolution" becomes "High-re".
template <size_t N>
void copy_text(char (&field)[N], std::string_view text) {
  const size_t n = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}

template <typename Record>
void zero(Record* record) {
  // Fields the caller does not fill read as empty text or 0.
  std::memset(record, 0, sizeof *record);
}

// Runs a provider body, turning any exception into the runtime's failure report and `failed`.
template <typename Result, typename Body>
Result guarded(const char* entry, Result failed, Body&& body) {
  // Errors the body returns normally leave last_error as the body set it; only exceptions are
  // reported here.
  try {
    return body(mod_runtime());
  } catch (...) {
    mod_report_current_exception(entry);
    return failed;
  }
}

bool is_engine_owned_id(std::string_view id) { return id == kModEngineOwnedPackageId; }

// One manifest per entry of rt.installed that has a selected version, in that map's iteration
// order.
std::vector<const ModManifest*> package_list(const ModRuntime& rt) {
  std::vector<const ModManifest*> list;
  for (const auto& [id, versions] : rt.installed)
    if (const ModManifest* m = mod_package_selected(rt, id)) list.push_back(m);
  return list;
}

// The engine-owned package shows only while the coverage mod is exposed or the capture is on.
std::vector<const ModManifest*> package_list_visible(const ModRuntime& rt) {
  std::vector<const ModManifest*> list = package_list(rt);
  std::erase_if(list, [](const ModManifest* m) {
    return is_engine_owned_id(m->id) && !coverage_mod_exposed() && !coverage_capture_enabled();
  });
  return list;
}

// A manifest, and one feature in it or null.
struct FeaturePair {
  const ModManifest* manifest;
  const ModFeature* feature;
};

// What the launcher lists, kept between calls: it asks for every record by index on every redraw,
// and listing afresh each time would cost the features squared. Good while the scan that filled
// `installed` and every package's selected version stay the same, and, for the diagnostic
// flags, while the resolved catalog does.
struct Listing {
  // Never 0 for a valid listing: a runtime generation of 0 forces a rebuild on every call.
  uint64_t installed_generation = 0;
  std::vector<const ModManifest*> packages;  // the selected manifests, in package-id order
  std::vector<FeaturePair> features;
  // The options (with a lookup by id) and resources of each feature, in manifest order.
  struct Records {
    std::vector<const ModOption*> options;
    // emplace keeps the first option of each id, so a duplicate id is never found by lookup.
    std::unordered_map<std::string_view, const ModOption*> option_by_id;  // the first of an id
    std::vector<const ModResource*> resources;
  };
  // Keyed by the feature's address inside its manifest, so these records belong to the manifests
  // of the listing that built them.
  std::unordered_map<const ModFeature*, Records> records;
  // Each selected manifest, with its features by id, by package id: for the requirement names.
  struct Listed {
    const ModManifest* manifest = nullptr;
    std::unordered_map<std::string_view, const ModFeature*> features;
  };
  // Keys are views of the manifests' own id texts.
  std::unordered_map<std::string_view, Listed> by_package;
  uint64_t catalog_generation = 0;
  std::set<std::pair<std::string, std::string>> flagged;  // (package, feature) with a diagnostic
  std::set<std::string> flagged_packages;
};

// A single static cache, rebuilt when the scan generation changes or is 0, or when any selected
// manifest differs. A select changes the selected manifest without a rescan. Diagnostic flags are
// refreshed separately, by the catalog's generation.
const Listing& listing(const ModRuntime& rt) {
  static Listing cache;
  // Computed on every call, so the check costs one pass over the installed packages.
  std::vector<const ModManifest*> packages = package_list(rt);
  if (rt.installed_generation == 0 || cache.installed_generation != rt.installed_generation ||
      cache.packages != packages) {
    Listing fresh;
    fresh.installed_generation = rt.installed_generation;
    fresh.packages = std::move(packages);
    for (const ModManifest* m : fresh.packages) {
      Listing::Listed& listed = fresh.by_package[m->id];
      listed.manifest = m;
      auto& by_id = listed.features;
      for (const ModFeature& f : m->features) {
        fresh.features.push_back({m, &f});
        by_id.emplace(f.id, &f);  // the first of an id, as a lookup by id finds it
      }
      for (const ModOption& o : m->options) {
        // An option naming a feature the manifest lacks is left out of every record, so no getter
        // ever shows it.
        if (const auto f = by_id.find(o.feature); f != by_id.end()) {
          Listing::Records& r = fresh.records[f->second];
          r.options.push_back(&o);
          r.option_by_id.emplace(o.id, &o);
        }
      }
      for (const ModResource& res : m->resources)
        if (const auto f = by_id.find(res.feature); f != by_id.end()) fresh.records[f->second].resources.push_back(&res);
    }
    // The old cache is replaced only once the new listing is complete.
    cache = std::move(fresh);
  }
  // A catalog generation of 0 always refreshes the flags.
  if (cache.catalog_generation != rt.resolved_catalog.generation || rt.resolved_catalog.generation == 0) {
    cache.catalog_generation = rt.resolved_catalog.generation;
    cache.flagged.clear();
    cache.flagged_packages.clear();
    for (const ModDiagnostic& d : rt.resolved_catalog.diagnostics) {
      cache.flagged.emplace(d.package_id, d.feature_id);
      cache.flagged_packages.insert(d.package_id);
    }
  }
  return cache;
}

// mod_feature_ref_display_name through the listing's lookups.
std::string listed_display_name(const Listing& list, std::string_view reference) {
  const size_t slash = reference.find('/');
  const std::string_view package = slash == std::string_view::npos ? reference : reference.substr(0, slash);
  const std::string_view feature = slash == std::string_view::npos ? reference : reference.substr(slash + 1);
  const auto p = list.by_package.find(package);
  if (p == list.by_package.end()) return std::string(reference);
  const auto f = p->second.features.find(feature);
  if (f == p->second.features.end()) return std::string(reference);
  return mod_feature_display_name(*p->second.manifest, *f->second);
}

// The selected manifest and one of its features, both looked up from launcher texts.
FeaturePair find_feature(const ModRuntime& rt, const char* package_id, const char* feature_id) {
  if (!package_id || !feature_id) return {nullptr, nullptr};
  const Listing& list = listing(rt);
  const auto p = list.by_package.find(package_id);
  if (p == list.by_package.end()) return {nullptr, nullptr};
  const auto f = p->second.features.find(feature_id);
  return {p->second.manifest, f == p->second.features.end() ? nullptr : f->second};
}

// The feature's records in the listing; none when it has neither options nor resources.
const Listing::Records& feature_records(const ModRuntime& rt, const ModFeature* feature) {
  static const Listing::Records kNone;
  const Listing& list = listing(rt);
  const auto it = list.records.find(feature);
  return it == list.records.end() ? kNone : it->second;
}

// Finds the first option of that id, as recorded by the listing.
const ModOption* find_option(const ModRuntime& rt, const ModFeature* feature, std::string_view option_id) {
  const Listing::Records& r = feature_records(rt, feature);
  const auto it = r.option_by_id.find(option_id);
  return it == r.option_by_id.end() ? nullptr : it->second;
}

// Not cached: every call scans all diagnostics, keeping the catalog's order, so an index is good
// only while the catalog stays the same.
std::vector<const ModDiagnostic*> feature_diagnostics(const ModRuntime& rt, const char* package_id,
                                                      const char* feature_id) {
  std::vector<const ModDiagnostic*> list;
  for (const ModDiagnostic& d : rt.resolved_catalog.diagnostics)
    if (d.package_id == package_id && d.feature_id == feature_id) list.push_back(&d);
  return list;
}


using PackageStates = std::map<std::string, ModPackageState>;

// Puts back the choices saved before a change that failed, and hands the restored state of the
// engine-owned feature back to the capture.
void restore_states(ModRuntime& rt, PackageStates saved) {
  rt.package_states = std::move(saved);
  if (const ModManifest* engine = mod_package_selected(rt, kModEngineOwnedPackageId))
    for (const ModFeature& g : engine->features) mod_feature_enabled(rt, *engine, g);
}

// After an enable: the dependents rule runs, and every requested feature must still be on. When
// one is not, `error` says why and the caller restores the choices, so an enable never reports
// success while what was asked for is off.
bool all_stayed_on(ModRuntime& rt, const ModManifest& m, const std::vector<const ModFeature*>& features, bool package,
                   std::string& error) {
  mod_feature_disable_dependents(rt);
  bool all_on = true;
  // The query comes before `&&`, so every feature is checked even after one is found off.
  for (const ModFeature* f : features) all_on = mod_feature_enabled(rt, m, *f) && all_on;
  if (all_on) return true;
  error = std::string(package ? "Cannot turn this package on: " : "Cannot turn this feature on: ") +
          mod_feature_enable_refusal(rt, m, features);
  return false;
}

// Every successful change refreshes the catalog and clears the last error.
int32_t finish_change(ModRuntime& rt) {
  mod_catalog_refresh(rt);
  rt.last_error.clear();
  return 1;
}

// The version folder to delete, when it is safe to: the installed record's own folder, directly
// below <root>/packages/<id>, with no link on the way that leads out of the package tree.
bool removable_folder(const ModRuntime& rt, const ModManifest& m, fs::path& folder) {
  folder = m.folder;
  if (folder.empty() || folder.filename() != m.version) return false;
  const fs::path tree = fs::weakly_canonical(rt.root / "packages");
  const fs::path parent = fs::weakly_canonical(folder.parent_path());
  return parent == tree / m.id;
}

// Positional: each slot must sit where LauncherProvider declares it. The null and zero slots are
// left empty for the launcher.
const LauncherProvider kTable = {
    nullptr,
    provider_package_count,
    provider_package_get,
    provider_option_get,
    provider_choice_get,
    provider_version_count,
    provider_version_get,
    provider_install,
    provider_remove,
    provider_enable,
    provider_select,
    provider_set_option,
    provider_commit,
    provider_error,
    provider_feature_count,
    provider_feature_get,
    provider_feature_option_get,
    provider_feature_choice_get,
    provider_feature_enable,
    provider_feature_set_option,
    provider_diagnostic_count,
    provider_diagnostic_get,
    ".snesmod",
    "QuartzLine mod package (.snesmod)",
    nullptr,
    provider_feature_resource_count,
    provider_feature_resource_get,
    provider_feature_resource_set_path,
    nullptr,
    nullptr,
    {0, 0},
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

extern "C" {

// One static table serves every caller; the user pointer the launcher passes back is ignored by
// every function here.
const LauncherProvider* mod_launcher_provider_table(void) { return &kTable; }

// Counts the visible packages, the same list provider_package_get indexes.
int32_t provider_package_count(void*) {
  return guarded("provider_package_count", 0,
                 [](ModRuntime& rt) { return static_cast<int32_t>(package_list_visible(rt).size()); });
}

int32_t provider_package_get(void*, int32_t index, ProviderPackageInfo* out) {
  return guarded("provider_package_get", 0, [&](ModRuntime& rt) -> int32_t {
    if (!out || index < 0) return 0;
    const std::vector<const ModManifest*> list = package_list_visible(rt);
    if (static_cast<size_t>(index) >= list.size()) return 0;
    const ModManifest& m = *list[static_cast<size_t>(index)];
    zero(out);
    copy_text(out->id, m.id);
    copy_text(out->version, m.version);
    copy_text(out->name, m.name);
    copy_text(out->author, m.author);
    copy_text(out->description, m.description);
    copy_text(out->license, m.license);
    out->removable = m.engine_owned ? 0 : 1;
    // The options of all the package's features, counted in one pass over each list.
    std::unordered_set<std::string_view> feature_ids;
    // A package shows as enabled when any of its features is on.
    for (const ModFeature& f : m.features) {
      if (mod_feature_enabled(rt, m, f)) out->enabled = 1;
      feature_ids.insert(f.id);
    }
    size_t options = 0;
    // Only options belonging to one of the package's features count; with features {a, b} and
    // options for a, a and c, the count is 2.
    for (const ModOption& o : m.options) options += feature_ids.count(o.feature);
    out->option_count = static_cast<int32_t>(options);
    out->needs_attention = listing(rt).flagged_packages.count(m.id) ? 1 : 0;
    // Needing attention outranks being enabled in the status text.
    copy_text(out->status, out->needs_attention ? "Needs attention" : out->enabled ? "Enabled" : "Installed");
    return 1;
  });
}

// Package-level options are not offered: every option belongs to a feature.
int32_t provider_option_get(void*, const char*, int32_t, ProviderOptionInfo*) { return 0; }
// No package-level option exists, so it has no choices either.
int32_t provider_choice_get(void*, const char*, const char*, int32_t, ProviderChoiceInfo*) { return 0; }

// Counts every installed version, selected or not, with no visibility filter.
int32_t provider_version_count(void*, const char* package_id) {
  return guarded("provider_version_count", 0, [&](ModRuntime& rt) -> int32_t {
    if (!package_id) return 0;
    const auto it = rt.installed.find(package_id);
    return it == rt.installed.end() ? 0 : static_cast<int32_t>(it->second.size());
  });
}

// Versions follow the installed map's order for the package; std::advance walks there one step at
// a time.
int32_t provider_version_get(void*, const char* package_id, int32_t index, ProviderVersionInfo* out) {
  return guarded("provider_version_get", 0, [&](ModRuntime& rt) -> int32_t {
    if (!package_id || !out || index < 0) return 0;
    const auto it = rt.installed.find(package_id);
    if (it == rt.installed.end() || static_cast<size_t>(index) >= it->second.size()) return 0;
    auto version = it->second.begin();
    std::advance(version, index);
    zero(out);
    copy_text(out->version, version->first);
    const ModManifest* selected = mod_package_selected(rt, package_id);
    // The selected version is removable only when none of its features is on, matching
    // provider_remove's rule.
    if (selected && selected->version == version->first) {
      out->selected = 1;
      bool any_on = false;
      for (const ModFeature& f : selected->features) any_on = mod_feature_enabled(rt, *selected, f) || any_on;
      out->removable = any_on ? 0 : 1;
    } else {
      out->removable = 1;
    }
    return 1;
  });
}

// Either the install or the rescan can fail, and both report through `error`. On success, the
// version just installed becomes the selected one.
int32_t provider_install(void*, const char* archive_path) {
  return guarded("provider_install", 0, [&](ModRuntime& rt) -> int32_t {
    if (!archive_path) return 0;
    std::string id, version, error;
    if (!mod_package_install(rt.root, mod_path_from_text(archive_path), &id, &version, &error, false) ||
        !mod_packages_scan(rt, &error)) {
      rt.last_error = std::move(error);
      return 0;
    }
    // Set after the rescan, so the version is already known to the runtime.
    rt.package_states[id].selected_version = version;
    return finish_change(rt);
  });
}

// The engine-owned package is refused quietly, without a message in last_error.
int32_t provider_remove(void*, const char* package_id, const char* version) {
  return guarded("provider_remove", 0, [&](ModRuntime& rt) -> int32_t {
    if (!package_id || !version) return 0;
    // The engine-owned package has no folder and is never removed.
    if (is_engine_owned_id(package_id)) return 0;
    if (const ModManifest* selected = mod_package_selected(rt, package_id)) {
      if (selected->engine_owned) return 0;
      // Only the selected version blocks on enabled features; any other version can be removed at
      // once.
      if (selected->version == version) {
        for (const ModFeature& f : selected->features) {
          if (mod_feature_enabled(rt, *selected, f)) {
            rt.last_error = "Disable this package's features before removing it.";
            return 0;
          }
        }
      }
    }
    // Only a version the scan found is removed, through the folder it was found in; the texts the
    // launcher passed are used as lookup keys, never as a path.
    const auto package = rt.installed.find(package_id);
    const ModManifest* record = nullptr;
    if (package != rt.installed.end()) {
      const auto it = package->second.find(version);
      if (it != package->second.end()) record = &it->second;
    }
    fs::path folder;
    // The folder comes from the scan record, never from launcher text, and must pass
    // removable_folder.
    if (!record || record->engine_owned || !removable_folder(rt, *record, folder)) {
      rt.last_error = "Cannot remove package version.";
      return 0;
    }
    std::error_code ec;
    // symlink_status examines a link itself. A missing folder gets the ordinary message; any other
    // error is thrown and reported through guarded.
    const fs::file_status kind = fs::symlink_status(folder, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
      throw fs::filesystem_error("cannot examine package version", folder, ec);
    if (!fs::exists(kind)) {
      rt.last_error = "Cannot remove package version.";
      return 0;
    }
    // remove_all removes a symbolic link itself, never what it points at.
    const uintmax_t removed = fs::remove_all(folder, ec);
    // 0 means nothing was there to remove, and −1 is remove_all's failure result.
    if (ec || removed == 0 || removed == static_cast<uintmax_t>(-1)) {
      rt.last_error = "Cannot remove package version.";
      return 0;
    }
    std::string error;
    // Rescanned so the removed version no longer appears in the runtime.
    if (!mod_packages_scan(rt, &error)) {
      rt.last_error = std::move(error);
      return 0;
    }
    return finish_change(rt);
  });
}

// Enabling turns on every feature of the selected version through the closure, and any failure
// puts back every saved choice. Disabling marks each feature as explicitly off.
int32_t provider_enable(void*, const char* package_id, int32_t enabled) {
  return guarded("provider_enable", 0, [&](ModRuntime& rt) -> int32_t {
    if (!package_id) return 0;
    const ModManifest* m = mod_package_selected(rt, package_id);
    if (!m) return 0;
    if (enabled) {
      // Copied before anything changes, so a refusal can restore choices exactly.
      PackageStates saved = rt.package_states;
      std::vector<const ModFeature*> features;
      for (const ModFeature& f : m->features) features.push_back(&f);
      std::string error;
      if (!mod_features_enable_closure(rt, *m, features, &error) || !all_stayed_on(rt, *m, features, true, error)) {
        restore_states(rt, std::move(saved));
        rt.last_error = std::move(error);
        return 0;
      }
      // The enable path returns here; only the disable path continues below.
      return finish_change(rt);
    } else {
      for (const ModFeature& f : m->features) {
        ModFeatureState& state = mod_feature_state(rt, *m, f.id);
        state.enabled = false;
        state.explicit_ = true;
        // Runs once per feature of an engine-owned package, each time switching the coverage mod
        // feature off.
        if (m->engine_owned) coverage_set_mod_feature(0);
      }
    }
    // The dependents rule runs after the features are switched off.
    mod_feature_disable_dependents(rt);
    return finish_change(rt);
  });
}

// Only a version the scan found can be selected; the listing notices the new selected manifest on
// its next use.
int32_t provider_select(void*, const char* package_id, const char* version) {
  return guarded("provider_select", 0, [&](ModRuntime& rt) -> int32_t {
    if (!package_id || !version) return 0;
    const auto package = rt.installed.find(package_id);
    if (package == rt.installed.end() || package->second.find(version) == package->second.end()) {
      rt.last_error = "Unknown package version.";
      return 0;
    }
    rt.package_states[package_id].selected_version = version;
    return finish_change(rt);
  });
}

// Always refuses, with the reason in last_error.
int32_t provider_set_option(void*, const char*, const char*, const char*) {
  return guarded("provider_set_option", 0, [](ModRuntime& rt) -> int32_t {
    rt.last_error = "Package-level options are not used; edit the feature.";
    return 0;
  });
}

// A null path becomes the empty path; success clears last_error, and failure stores the commit's
// reason.
int32_t provider_commit(void*, const char* rom_path) {
  return guarded("provider_commit", 0, [&](ModRuntime& rt) -> int32_t {
    std::string error;
    if (mod_runtime_commit(rt, mod_path_from_text(rom_path ? rom_path : ""), &error)) {
      rt.last_error.clear();
      return 1;
    }
    rt.last_error = std::move(error);
    return 0;
  });
}

// The fallback "" keeps the result non-null even when getting the text throws.
const char* provider_error(void*) {
  // Never null, and printable: the launcher prints what it gets.
  return guarded("provider_error", static_cast<const char*>(""),
                 [](ModRuntime&) { return mod_last_error_printable(); });
}

// Counts the whole listing, engine-owned features included; provider_feature_get marks them
// hidden_unless_on when the coverage mod is not exposed.
int32_t provider_feature_count(void*) {
  return guarded("provider_feature_count", 0,
                 [](ModRuntime& rt) { return static_cast<int32_t>(listing(rt).features.size()); });
}

int32_t provider_feature_get(void*, int32_t index, ProviderFeatureInfo* out) {
  return guarded("provider_feature_get", 0, [&](ModRuntime& rt) -> int32_t {
    if (!out || index < 0) return 0;
    const Listing& list = listing(rt);
    if (static_cast<size_t>(index) >= list.features.size()) return 0;
    const ModManifest& m = *list.features[static_cast<size_t>(index)].manifest;
    const ModFeature& f = *list.features[static_cast<size_t>(index)].feature;
    zero(out);
    copy_text(out->feature_id, f.id);
    copy_text(out->package_id, m.id);
    copy_text(out->version, m.version);
    copy_text(out->package_name, m.name);
    copy_text(out->name, f.name);
    copy_text(out->author, m.author);
    copy_text(out->group, f.group);
    std::string description = f.description;
    // Appends one sentence per requirement, e.g. "Adds X." plus "pkg/feat" gives "Adds X. Requires
    // <feat's display name>." Appending stops once the text fills the field.
    for (const std::string& reference : f.requires_) {
      if (description.size() >= sizeof out->description) break;  // the rest would be cut anyway
      description += description.empty() ? "Requires " : " Requires ";
      description += listed_display_name(list, reference);
      description += ".";
    }
    copy_text(out->description, description);
    out->enabled = mod_feature_enabled(rt, m, f) ? 1 : 0;
    out->maturity = f.experimental ? 1 : 0;
    if (m.engine_owned && !coverage_mod_exposed()) out->hidden_unless_on = 1;
    out->option_count = static_cast<int32_t>(feature_records(rt, &f).options.size());
    out->needs_attention = list.flagged.count({m.id, f.id}) ? 1 : 0;
    std::string status = out->needs_attention ? "Needs attention" : out->enabled ? "Enabled" : "Disabled";
    // Engine-owned features replace the status with the capture's state and source, e.g.
    // "Capturing (launch)".
    if (m.engine_owned)
      status = std::string(out->enabled ? "Capturing" : "Disabled") + " (" + coverage_capture_source() + ")";
    copy_text(out->status, status);
    return 1;
  });
}

int32_t provider_feature_option_get(void*, const char* package_id, const char* feature_id, int32_t index,
                                    ProviderOptionInfo* out) {
  return guarded("provider_feature_option_get", 0, [&](ModRuntime& rt) -> int32_t {
    if (!out || index < 0) return 0;
    const FeaturePair pair = find_feature(rt, package_id, feature_id);
    if (!pair.feature) return 0;
    const std::vector<const ModOption*>& options = feature_records(rt, pair.feature).options;
    if (static_cast<size_t>(index) >= options.size()) return 0;
    const ModOption* option = options[static_cast<size_t>(index)];
    zero(out);
    copy_text(out->id, option->id);
    copy_text(out->label, option->label);
    copy_text(out->description, option->description);
    copy_text(out->group, option->group);
    copy_text(out->value, mod_option_current_value(rt, *pair.manifest, *pair.feature, *option));
    copy_text(out->default_value, option->default_);
    // Boolean maps to 0, choice to 1, and every other type to 2.
    out->type = option->type == kModOptionBoolean ? 0 : option->type == kModOptionChoice ? 1 : 2;
    out->min = option->min;
    out->max = option->max;
    out->step = option->step;
    out->choice_count = static_cast<int32_t>(option->choices.size());
    return 1;
  });
}

int32_t provider_feature_choice_get(void*, const char* package_id, const char* feature_id, const char* option_id,
                                    int32_t index, ProviderChoiceInfo* out) {
  return guarded("provider_feature_choice_get", 0, [&](ModRuntime& rt) -> int32_t {
    // Any null text, a null record or a negative index is refused before the listing is used.
    if (!package_id || !feature_id || !option_id || !out || index < 0) return 0;
    const FeaturePair pair = find_feature(rt, package_id, feature_id);
    if (!pair.feature) return 0;
    const ModOption* option = find_option(rt, pair.feature, option_id);
    if (!option || static_cast<size_t>(index) >= option->choices.size()) return 0;
    zero(out);
    copy_text(out->value, option->choices[static_cast<size_t>(index)].value);
    copy_text(out->label, option->choices[static_cast<size_t>(index)].label);
    return 1;
  });
}

// Enabling runs the closure for this feature, then the dependents rule; a refusal from either puts
// back every saved choice.
int32_t provider_feature_enable(void*, const char* package_id, const char* feature_id, int32_t enabled) {
  return guarded("provider_feature_enable", 0, [&](ModRuntime& rt) -> int32_t {
    const FeaturePair pair = find_feature(rt, package_id, feature_id);
    if (!pair.feature) return 0;
    if (enabled) {
      PackageStates saved = rt.package_states;
      std::string error;
      // The one-feature list means success requires only this feature to stay on.
      if (!mod_feature_enable_closure(rt, *pair.manifest, *pair.feature, 0, &error) ||
          !all_stayed_on(rt, *pair.manifest, {pair.feature}, false, error)) {
        // The feature cannot be on: keep every choice as it was.
        restore_states(rt, std::move(saved));
        rt.last_error = std::move(error);
        return 0;
      }
      return finish_change(rt);
    } else {
      ModFeatureState& state = mod_feature_state(rt, *pair.manifest, pair.feature->id);
      state.enabled = false;
      state.explicit_ = true;
      // Switching the engine-owned feature off also turns off the coverage mod feature.
      if (pair.manifest->engine_owned) coverage_set_mod_feature(0);
    }
    mod_feature_disable_dependents(rt);
    return finish_change(rt);
  });
}

// The value must pass the option's check, and is then stored as given, under the option's id, in
// the feature's state.
int32_t provider_feature_set_option(void*, const char* package_id, const char* feature_id, const char* option_id,
                                    const char* value) {
  return guarded("provider_feature_set_option", 0, [&](ModRuntime& rt) -> int32_t {
    if (!option_id || !value) return 0;
    const FeaturePair pair = find_feature(rt, package_id, feature_id);
    if (!pair.feature) return 0;
    const ModOption* option = find_option(rt, pair.feature, option_id);
    if (!option) return 0;
    std::string error;
    if (!mod_option_value_check(*option, value, &error)) {
      rt.last_error = std::move(error);
      return 0;
    }
    mod_feature_state(rt, *pair.manifest, pair.feature->id).values[option->id] = value;
    return finish_change(rt);
  });
}

// Counts a fresh scan of the diagnostics; the index given to provider_diagnostic_get must come
// from the same catalog.
int32_t provider_diagnostic_count(void*, const char* package_id, const char* feature_id) {
  return guarded("provider_diagnostic_count", 0, [&](ModRuntime& rt) -> int32_t {
    if (!package_id || !feature_id) return 0;
    return static_cast<int32_t>(feature_diagnostics(rt, package_id, feature_id).size());
  });
}

int32_t provider_diagnostic_get(void*, const char* package_id, const char* feature_id, int32_t index,
                                ProviderDiagnosticInfo* out) {
  return guarded("provider_diagnostic_get", 0, [&](ModRuntime& rt) -> int32_t {
    if (!package_id || !feature_id || !out || index < 0) return 0;
    const std::vector<const ModDiagnostic*> list = feature_diagnostics(rt, package_id, feature_id);
    if (static_cast<size_t>(index) >= list.size()) return 0;
    const ModDiagnostic& d = *list[static_cast<size_t>(index)];
    zero(out);
    // Every diagnostic is reported with severity 2.
    out->severity = 2;
    copy_text(out->key, d.key);
    copy_text(out->message, d.message);
    copy_text(out->related_package_id, d.related_package_id);
    copy_text(out->related_feature_id, d.related_feature_id);
    return 1;
  });
}

// Counts the resources the listing recorded for the feature; resources naming an unknown feature
// are not counted.
int32_t provider_feature_resource_count(void*, const char* package_id, const char* feature_id) {
  return guarded("provider_feature_resource_count", 0, [&](ModRuntime& rt) -> int32_t {
    const FeaturePair pair = find_feature(rt, package_id, feature_id);
    if (!pair.feature) return 0;
    return static_cast<int32_t>(feature_records(rt, pair.feature).resources.size());
  });
}

int32_t provider_feature_resource_get(void*, const char* package_id, const char* feature_id, int32_t index,
                                      ProviderResourceInfo* out) {
  return guarded("provider_feature_resource_get", 0, [&](ModRuntime& rt) -> int32_t {
    if (!out || index < 0) return 0;
    const FeaturePair pair = find_feature(rt, package_id, feature_id);
    if (!pair.feature) return 0;
    const std::vector<const ModResource*>& list = feature_records(rt, pair.feature).resources;
    if (static_cast<size_t>(index) >= list.size()) return 0;
    const ModResource& r = *list[static_cast<size_t>(index)];
    // A resource whose file is missing or wrong still returns 1; `ok` and the status text report
    // the problem.
    const std::string path = mod_resource_selected_path(rt, *pair.manifest, *pair.feature, r);
    std::string status;
    const bool ok = mod_resource_status(r, path, &status);
    zero(out);
    copy_text(out->id, r.id);
    copy_text(out->label, r.label);
    copy_text(out->description, r.description);
    copy_text(out->path, path);
    copy_text(out->status, status);
    copy_text(out->file_patterns, r.file_patterns);
    copy_text(out->file_description, r.file_description);
    out->required = r.required ? 1 : 0;
    out->ok = ok ? 1 : 0;
    copy_text(out->format, r.format);
    return 1;
  });
}

// A resource with a shared key stores one path for every resource with that key; others store it
// in this feature's state. The path is not checked here, only by the status shown later.
int32_t provider_feature_resource_set_path(void*, const char* package_id, const char* feature_id,
                                           const char* resource_id, const char* path) {
  return guarded("provider_feature_resource_set_path", 0, [&](ModRuntime& rt) -> int32_t {
    if (!resource_id || !path) return 0;
    const FeaturePair pair = find_feature(rt, package_id, feature_id);
    if (!pair.feature) return 0;
    const ModResource* r = mod_manifest_resource(*pair.manifest, pair.feature->id, resource_id);
    if (!r) return 0;
    if (!r->shared_key.empty())
      rt.shared_resources[r->shared_key] = path;
    else
      mod_feature_state(rt, *pair.manifest, pair.feature->id).resource_paths[r->id] = path;
    return finish_change(rt);
  });
}

}  // extern "C"
