#include "mods/catalog.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <set>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/startup/rom_check.h"
#include "runtime/coverage.h"
#include "mods/package_store.h"
#include "mods/state_file.h"

namespace fs = std::filesystem;

namespace {

// What the ROM verdict cache remembers about one selected file, so that the launcher can list a
// ROM resource on every redraw without hashing it again.
struct ModRomVerdict {
  uint64_t size = 0;
  fs::file_time_type write_time{};
  std::string digest;
  std::string message;         // the worded wrong-ROM text, empty when none
  std::string message_digest;  // the expected digest it was worded for
  int32_t message_generation = 0;
};

std::map<std::string, ModRomVerdict>& rom_verdicts() {
  static std::map<std::string, ModRomVerdict> cache;
  return cache;
}

constexpr uint64_t kRomSizeLimit = 0x4000000;  // 64 MiB

bool is_engine_owned(const ModManifest& m) { return m.engine_owned; }

// Stores a decision made by the runtime's rules: off and explicit.
void switch_off(ModRuntime& rt, const ModManifest& m, const ModFeature& f) {
  ModFeatureState& state = mod_feature_state(rt, m, f.id);
  state.enabled = false;
  state.explicit_ = true;
  if (is_engine_owned(m)) coverage_set_mod_feature(0);
}

bool lists_plugin(const ModFeature& f, const std::string& plugin) {
  for (const std::string& p : f.plugins)
    if (p == plugin) return true;
  return false;
}

// Feature references resolved through one hash map per selected manifest, built on first use:
// an operation that resolves many references pays once per manifest instead of once per lookup.
// Good for one operation only, while no package is installed or removed and no version selected.
class FeatureIndex {
 public:
  explicit FeatureIndex(const ModRuntime& rt) : rt_(rt) {}

  ModFeatureRef lookup(std::string_view reference) {
    const size_t slash = reference.find('/');
    const std::string_view package = slash == std::string_view::npos ? reference : reference.substr(0, slash);
    const std::string_view feature = slash == std::string_view::npos ? reference : reference.substr(slash + 1);
    const ModManifest* m = mod_package_selected(rt_, package);
    if (!m) return {};
    auto [slot, fresh] = by_manifest_.try_emplace(m);
    if (fresh) {
      slot->second.reserve(m->features.size());
      for (const ModFeature& f : m->features) slot->second.emplace(f.id, &f);  // the first of an id wins
    }
    const auto it = slot->second.find(feature);
    if (it == slot->second.end()) return {};
    return {m, it->second};
  }

 private:
  const ModRuntime& rt_;
  std::unordered_map<const ModManifest*, std::unordered_map<std::string_view, const ModFeature*>> by_manifest_;
};

std::string display_name(const ModFeatureRef& ref) { return mod_feature_display_name(*ref.manifest, *ref.feature); }

ModDiagnostic diagnostic(const ModManifest& m, const ModFeature& f, std::string related_package,
                         std::string related_feature, std::string key, std::string message) {
  return ModDiagnostic{m.id, f.id, std::move(related_package), std::move(related_feature), std::move(key),
                       std::move(message)};
}

}  // namespace

std::map<std::string, ModPluginActivateFn>& mod_trusted_plugins() {
  static std::map<std::string, ModPluginActivateFn> plugins;
  return plugins;
}

fs::path mod_path_from_text(std::string_view text) { return fs::path(std::string(text)); }

std::string mod_path_text(const fs::path& path) { return path.string(); }

const ModManifest* mod_package_selected(const ModRuntime& rt, std::string_view package_id) {
  const auto inst = rt.installed.find(std::string(package_id));
  if (inst == rt.installed.end() || inst->second.empty()) return nullptr;
  const auto state = rt.package_states.find(inst->first);
  if (state != rt.package_states.end() && !state->second.selected_version.empty()) {
    const auto version = inst->second.find(state->second.selected_version);
    if (version != inst->second.end()) return &version->second;
  }
  return &inst->second.rbegin()->second;
}

ModFeatureRef mod_feature_ref_lookup(const ModRuntime& rt, std::string_view reference) {
  const size_t slash = reference.find('/');
  const std::string_view package = slash == std::string_view::npos ? reference : reference.substr(0, slash);
  const std::string_view feature = slash == std::string_view::npos ? reference : reference.substr(slash + 1);
  const ModManifest* m = mod_package_selected(rt, package);
  if (!m) return {};
  const ModFeature* f = mod_manifest_feature(*m, feature);
  if (!f) return {};
  return {m, f};
}

std::string mod_feature_display_name(const ModManifest& m, const ModFeature& f) {
  if (m.name.empty()) return f.name;
  if (m.features.size() == 1) return m.name;
  return m.name + " (" + f.name + ")";
}

std::string mod_feature_ref_display_name(const ModRuntime& rt, std::string_view reference) {
  const ModFeatureRef ref = mod_feature_ref_lookup(rt, reference);
  return ref ? display_name(ref) : std::string(reference);
}

ModFeatureState& mod_feature_state(ModRuntime& rt, const ModManifest& m, std::string_view feature_id) {
  return mod_package_state(rt, m).features[std::string(feature_id)];
}

bool mod_feature_enabled(ModRuntime& rt, const ModManifest& m, const ModFeature& f) {
  ModFeatureState& state = mod_feature_state(rt, m, f.id);
  if (!state.explicit_) state.enabled = f.default_enabled;
  if (!is_engine_owned(m)) return state.enabled;
  // The capture has sources that outrank the feature (launch options, configuration,
  // environment): the feature shows what the capture actually does.
  coverage_set_mod_feature(state.enabled ? 1 : 0);
  return coverage_capture_enabled() != 0;
}

namespace {

using FeatureKey = std::pair<std::string, std::string>;  // package id, feature id

// One enable: the features it visited, and who holds each trusted plugin. Every feature is
// visited once per enable whatever the shape of the requirement graph: a feature that a plugin
// release turned off again is not turned back on, because then the two claimants would take the
// plugin from each other for as long as the graph has paths (exponentially long for levels of
// features that share a plugin). The final check of the caller reports such an enable as failed.
struct EnableRun {
  ModRuntime& rt;
  FeatureIndex index;
  std::set<FeatureKey> visited;

  // Plugin id -> every feature of a selected manifest that lists it, in installed order, built on
  // first need. After the first sweep of a plugin only the feature this run last turned on with
  // it can hold it: every other claimant was switched off then, and only this run turns features on.
  struct PluginSlot {
    std::vector<ModFeatureRef> claimants;
    bool swept = false;
    ModFeatureRef holder;
  };
  bool plugins_indexed = false;
  std::unordered_map<std::string, PluginSlot> plugins;

  explicit EnableRun(ModRuntime& runtime) : rt(runtime), index(runtime) {}

  void index_plugins() {
    plugins_indexed = true;
    for (const auto& [id, versions] : rt.installed) {
      const ModManifest* other = mod_package_selected(rt, id);
      if (!other) continue;
      for (const ModFeature& g : other->features)
        for (const std::string& plugin : g.plugins) {
          std::vector<ModFeatureRef>& list = plugins[plugin].claimants;
          if (list.empty() || list.back().feature != &g) list.push_back({other, &g});
        }
    }
  }

  // The release rule of mod_feature_release_plugins, at the cost of the claimants of each plugin once.
  void release(const ModManifest& m, const ModFeature& f) {
    if (f.plugins.empty()) return;
    if (!plugins_indexed) index_plugins();
    const auto is_f = [&](const ModFeatureRef& g) { return g.manifest->id == m.id && g.feature->id == f.id; };
    for (const std::string& plugin : f.plugins) {
      PluginSlot& slot = plugins[plugin];
      if (!slot.swept) {
        for (const ModFeatureRef& g : slot.claimants)
          if (!is_f(g) && mod_feature_enabled(rt, *g.manifest, *g.feature)) switch_off(rt, *g.manifest, *g.feature);
        slot.swept = true;
      } else if (slot.holder && !is_f(slot.holder) &&
                 mod_feature_enabled(rt, *slot.holder.manifest, *slot.holder.feature)) {
        switch_off(rt, *slot.holder.manifest, *slot.holder.feature);
      }
      slot.holder = {&m, &f};
    }
  }

  bool closure(const ModManifest& m, const ModFeature& f, int depth, std::string* error) {
    visited.emplace(m.id, f.id);
    ModFeatureState& state = mod_feature_state(rt, m, f.id);
    state.enabled = true;
    state.explicit_ = true;
    if (is_engine_owned(m)) coverage_set_mod_feature(1);
    release(m, f);
    if (depth > kModRequireDepthCap) {
      // Requirements are no longer followed here. Should one of them still be off, the dependents
      // rule would turn the whole chain off again, so report it instead of a silent no-op.
      for (const std::string& reference : f.requires_) {
        const ModFeatureRef ref = index.lookup(reference);
        if (ref && !mod_feature_enabled(rt, *ref.manifest, *ref.feature)) {
          if (error)
            *error = "Cannot turn this feature on: its chain of requirements is more than " +
                     std::to_string(kModRequireDepthCap + 2) + " features long.";
          return false;
        }
      }
      return true;
    }
    for (const std::string& reference : f.requires_) {
      const ModFeatureRef ref = index.lookup(reference);
      if (!ref || mod_feature_enabled(rt, *ref.manifest, *ref.feature)) continue;
      if (visited.count({ref.manifest->id, ref.feature->id})) continue;
      if (!closure(*ref.manifest, *ref.feature, depth + 1, error)) return false;
    }
    return true;
  }
};

}  // namespace

bool mod_feature_enable_closure(ModRuntime& rt, const ModManifest& m, const ModFeature& f, int depth,
                                std::string* error) {
  EnableRun run(rt);
  return run.closure(m, f, depth, error);
}

bool mod_features_enable_closure(ModRuntime& rt, const ModManifest& m, const std::vector<const ModFeature*>& features,
                                 std::string* error) {
  EnableRun run(rt);
  for (const ModFeature* f : features)
    if (!run.closure(m, *f, 0, error)) return false;
  return true;
}

std::string mod_feature_enable_refusal(ModRuntime& rt, const ModManifest& m,
                                       const std::vector<const ModFeature*>& features) {
  if (is_engine_owned(m) && !coverage_capture_enabled())
    return std::string("the capture is held off by its ") + coverage_capture_source() + " setting.";
  // Everything the features need, each once; a plugin listed twice in there means two of them
  // cannot be on together.
  FeatureIndex index(rt);
  std::set<FeatureKey> seen;
  std::deque<ModFeatureRef> queue;
  for (const ModFeature* f : features)
    if (seen.emplace(m.id, f->id).second) queue.push_back({&m, f});
  std::set<std::string> plugins;
  bool shared = false;
  while (!queue.empty() && !shared) {
    const ModFeatureRef at = queue.front();
    queue.pop_front();
    std::set<std::string> own(at.feature->plugins.begin(), at.feature->plugins.end());
    for (const std::string& plugin : own) shared = shared || !plugins.insert(plugin).second;
    for (const std::string& reference : at.feature->requires_) {
      const ModFeatureRef ref = index.lookup(reference);
      if (ref && seen.emplace(ref.manifest->id, ref.feature->id).second) queue.push_back(ref);
    }
  }
  if (shared) return "features it needs claim the same trusted plugin, so they cannot all be on.";
  return "a feature it needs cannot stay on.";
}

void mod_feature_release_plugins(ModRuntime& rt, const ModManifest& m, const ModFeature& f) {
  if (f.plugins.empty()) return;
  for (const auto& [id, versions] : rt.installed) {
    const ModManifest* other = mod_package_selected(rt, id);
    if (!other) continue;
    for (const ModFeature& g : other->features) {
      if (other->id == m.id && g.id == f.id) continue;
      bool shares = false;
      for (const std::string& plugin : g.plugins) shares = shares || lists_plugin(f, plugin);
      if (shares && mod_feature_enabled(rt, *other, g)) switch_off(rt, *other, g);
    }
  }
}

void mod_feature_disable_dependents(ModRuntime& rt) {
  // Switching off only ever switches more off, so the passes of the rule end in the same place
  // whatever the order: every enabled feature with a requirement that is off, and every feature
  // whose requirements lead to one, goes off. One sweep finds the first ones, then the
  // requirement edges are walked backwards once.
  FeatureIndex index(rt);
  struct Node {
    const ModManifest* manifest;
    bool on;
    std::vector<const ModFeature*> dependents;
  };
  std::unordered_map<const ModFeature*, Node> nodes;
  std::vector<ModFeatureRef> order;
  for (const auto& [id, versions] : rt.installed) {
    const ModManifest* m = mod_package_selected(rt, id);
    if (!m) continue;
    for (const ModFeature& g : m->features) {
      nodes[&g] = Node{m, mod_feature_enabled(rt, *m, g), {}};
      order.push_back({m, &g});
    }
  }
  std::deque<const ModFeature*> off;
  for (const ModFeatureRef& g : order) {
    Node& node = nodes[g.feature];
    if (!node.on) continue;
    bool lost = false;
    for (const std::string& reference : g.feature->requires_) {
      const ModFeatureRef ref = index.lookup(reference);
      if (!ref) continue;
      const auto required = nodes.find(ref.feature);
      if (required == nodes.end()) continue;
      required->second.dependents.push_back(g.feature);
      lost = lost || !required->second.on;
    }
    if (lost) off.push_back(g.feature);
  }
  for (const ModFeature* g : off) {
    Node& node = nodes[g];
    node.on = false;
    switch_off(rt, *node.manifest, *g);
  }
  while (!off.empty()) {
    const ModFeature* gone = off.front();
    off.pop_front();
    for (const ModFeature* g : nodes[gone].dependents) {
      Node& node = nodes[g];
      if (!node.on) continue;
      node.on = false;
      switch_off(rt, *node.manifest, *g);
      off.push_back(g);
    }
  }
}

std::string mod_resource_selected_path(ModRuntime& rt, const ModManifest& m, const ModFeature& f,
                                       const ModResource& resource) {
  if (resource.shared_key.empty()) {
    const ModFeatureState& state = mod_feature_state(rt, m, f.id);
    const auto it = state.resource_paths.find(resource.id);
    return it == state.resource_paths.end() ? std::string() : it->second;
  }
  if (const auto shared = rt.shared_resources.find(resource.shared_key); shared != rt.shared_resources.end())
    return shared->second;
  // No shared path yet: adopt the first path any user of the key chose in its own feature state.
  for (const auto& [id, versions] : rt.installed) {
    const ModManifest* other = mod_package_selected(rt, id);
    if (!other) continue;
    for (const ModResource& r : other->resources) {
      if (r.shared_key != resource.shared_key) continue;
      const ModFeatureState& state = mod_feature_state(rt, *other, r.feature);
      const auto it = state.resource_paths.find(r.id);
      if (it != state.resource_paths.end() && !it->second.empty()) {
        std::string path = it->second;
        rt.shared_resources[resource.shared_key] = path;
        return path;
      }
    }
  }
  return {};
}

bool mod_resource_status(const ModResource& resource, const std::string& path, std::string* status) {
  const auto result = [status](bool ok, std::string text) {
    if (status) *status = std::move(text);
    return ok;
  };
  const bool folder = mod_resource_is_folder(resource);
  if (path.empty()) {
    if (!resource.required) return result(true, "Not selected");
    return result(false, folder ? "Required: select a folder" : "Required: select a file");
  }
  const fs::path file = mod_path_from_text(path);
  std::error_code ec;
  const fs::file_status kind = fs::status(file, ec);  // follows symbolic links
  if (folder && !fs::is_directory(kind)) return result(false, "Folder not found");
  if (!folder && !fs::is_regular_file(kind)) return result(false, "File not found");
  if (resource.size != 0 && !folder) {
    const uintmax_t size = fs::file_size(file, ec);
    if (ec || size != static_cast<uintmax_t>(resource.size)) return result(false, "File size does not match");
  }
  if (resource.normalized_sha256.empty())
    return result(true, resource.normalized_sha1.empty() ? "Selected" : "Selected; identity verified at launch");

  const uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kRomSizeLimit) return result(false, "ROM size is invalid");
  const fs::file_time_type write_time = fs::last_write_time(file, ec);
  if (ec) return result(false, "Cannot read ROM");

  auto& cache = rom_verdicts();
  auto entry = cache.find(path);
  if (entry == cache.end() || entry->second.size != size || entry->second.write_time != write_time) {
    std::string digest;
    if (!mod_file_sha256_hex(file, digest, nullptr)) return result(false, "Cannot read ROM");
    ModRomVerdict verdict;
    verdict.size = size;
    verdict.write_time = write_time;
    verdict.digest = std::move(digest);
    entry = cache.insert_or_assign(path, std::move(verdict)).first;
  }
  ModRomVerdict& verdict = entry->second;
  if (verdict.digest == resource.normalized_sha256) return result(true, "ROM verified");
  if (!status) return false;
  if (verdict.message.empty() || verdict.message_digest != resource.normalized_sha256 ||
      verdict.message_generation != mod_rom_catalog_generation) {
    char message[256] = {};
    const int rc = rom_verify_file(path.c_str(), mod_known_roms, mod_known_rom_count,
                                   resource.normalized_sha256.c_str(), nullptr, nullptr, nullptr, message,
                                   sizeof message);
    verdict.message = (rc == 0 || message[0] == 0) ? "Wrong ROM: select the original supported version"
                                                   : std::string(message);
    verdict.message_digest = resource.normalized_sha256;
    verdict.message_generation = mod_rom_catalog_generation;
  }
  return result(false, verdict.message);
}

std::string mod_option_current_value(ModRuntime& rt, const ModManifest& m, const ModFeature& f,
                                     const ModOption& option) {
  const ModFeatureState& state = mod_feature_state(rt, m, f.id);
  const auto it = state.values.find(option.id);
  return it == state.values.end() ? option.default_ : it->second;
}

ModCatalog mod_catalog_resolve(ModRuntime& rt) {
  static std::atomic<uint64_t> resolutions{0};
  ModCatalog catalog;
  catalog.generation = ++resolutions;
  std::map<std::string, ModPluginBinding> claims;
  const auto add = [&catalog](ModDiagnostic d) {
    catalog.diagnostics.push_back(std::move(d));
    catalog.ok = false;
  };
  FeatureIndex index(rt);
  // Shared keys that no feature state gave a path yet: searching every installed resource again
  // for each resource that uses such a key would cost resources squared.
  std::set<std::string> shared_keys_without_path;
  for (const auto& [id, versions] : rt.installed) {
    const ModManifest* mp = mod_package_selected(rt, id);
    if (!mp) continue;
    const ModManifest& m = *mp;
    // The required resources of each feature, in manifest order, gathered once per manifest.
    std::unordered_map<std::string_view, std::vector<const ModResource*>> required_resources;
    for (const ModResource& r : m.resources)
      if (r.required) required_resources[r.feature].push_back(&r);
    for (const ModFeature& f : m.features) {
      if (!mod_feature_enabled(rt, m, f)) continue;

      bool supported = is_engine_owned(m);
      for (const ModTarget& t : m.targets)
        supported = supported || (t.game_id == rt.game_id && t.rom_sha256 == rt.rom_sha256);
      if (!supported) {
        add(diagnostic(m, f, {}, {}, "target:" + rt.game_id, "This feature does not support the selected stock ROM."));
        continue;
      }

      for (const std::string& reference : f.requires_) {
        const ModFeatureRef ref = index.lookup(reference);
        if (!ref) {
          add(diagnostic(m, f, {}, {}, "requires:" + reference, "Requires " + reference + ", which is not installed."));
        } else if (!mod_feature_enabled(rt, *ref.manifest, *ref.feature)) {
          add(diagnostic(m, f, ref.manifest->id, ref.feature->id, "requires:" + reference,
                         "Requires " + display_name(ref) + ", which is turned off."));
        }
      }

      if (const auto list = required_resources.find(f.id); list != required_resources.end()) {
        for (const ModResource* r : list->second) {
          std::string path;
          if (r->shared_key.empty() || !shared_keys_without_path.count(r->shared_key)) {
            path = mod_resource_selected_path(rt, m, f, *r);
            if (path.empty() && !r->shared_key.empty()) shared_keys_without_path.insert(r->shared_key);
          }
          std::string status;
          if (!mod_resource_status(*r, path, &status))
            add(diagnostic(m, f, {}, {}, "resource:" + r->id, std::move(status)));
        }
      }

      for (const std::string& plugin : f.plugins) {
        const auto trusted = mod_trusted_plugins().find(plugin);
        if (trusted == mod_trusted_plugins().end() || trusted->second == nullptr) {
          add(diagnostic(m, f, {}, {}, "plugin:" + plugin, "The executable does not provide this trusted plugin."));
        } else if (const auto claim = claims.find(plugin); claim != claims.end()) {
          const ModPluginBinding& first = claim->second;
          add(diagnostic(m, f, first.package_id, first.feature_id, "plugin:" + plugin,
                         "Two enabled features claim the same trusted plugin."));
          add(ModDiagnostic{first.package_id, first.feature_id, m.id, f.id, "plugin:" + plugin,
                            "Two enabled features claim the same trusted plugin."});
        } else {
          claims.emplace(plugin, ModPluginBinding{plugin, m.id, f.id, trusted->second});
        }
      }
    }
  }
  for (auto& [plugin, binding] : claims) catalog.bindings.push_back(std::move(binding));
  return catalog;
}

void mod_catalog_refresh(ModRuntime& rt) { rt.resolved_catalog = mod_catalog_resolve(rt); }
