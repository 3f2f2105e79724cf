// Catalog resolution: what stands between the enabled features and a run (diagnostics tied to
// one feature each) and which trusted plugins the enabled features bind, together with the small
// operations the resolver, the commit and the launcher provider share: the selected version of a
// package, feature references ("package/feature"), the effective enabled state of a feature,
// turning a feature on with what it requires and off what lost its requirements, the selected
// path and status text of a resource, and the current value of an option.
//
// Several of these write to the runtime as a side effect, as the launcher relies on: missing
// package and feature states are created, an empty selected version is filled with the version
// in hand, a feature that is not explicit takes its manifest default, a shared resource path
// found in a feature state is adopted into the shared map, and every state query of the
// engine-owned feature is handed to the coverage capture.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mods/manifest.h"
#include "mods/mod_runtime.h"

// Requirements are followed this many levels below the feature the user turned on (which is
// level 0); the features reached at the next level are turned on, their own requirements not.
constexpr int kModRequireDepthCap = 16;

// Plugins compiled into the executable, by plugin id. This program compiles in none, so every
// plugin an enabled feature lists is reported as missing.
using ModPluginActivateFn = void (*)();
std::map<std::string, ModPluginActivateFn>& mod_trusted_plugins();

// The one conversion from a narrow path text (as stored in the state file or handed over by the
// host and the launcher) to a file-system path, and back.
std::filesystem::path mod_path_from_text(std::string_view text);
std::string mod_path_text(const std::filesystem::path& path);

ModCatalog mod_catalog_resolve(ModRuntime& runtime);
// Replaces the runtime's resolved catalog with a fresh resolution.
void mod_catalog_refresh(ModRuntime& runtime);

// The installed manifest that stands for a package: the version its state selects when that is
// installed, else the greatest installed version text in byte order; null when none is installed.
const ModManifest* mod_package_selected(const ModRuntime& runtime, std::string_view package_id);

struct ModFeatureRef {
  const ModManifest* manifest = nullptr;
  const ModFeature* feature = nullptr;
  explicit operator bool() const { return feature != nullptr; }
};
// "package/feature" (a text without "/" names both parts) in the package's selected manifest.
ModFeatureRef mod_feature_ref_lookup(const ModRuntime& runtime, std::string_view reference);
// How a reference is shown to the user: the package name, the feature name, or both.
std::string mod_feature_ref_display_name(const ModRuntime& runtime, std::string_view reference);
// The same for a feature in hand.
std::string mod_feature_display_name(const ModManifest& manifest, const ModFeature& feature);

// The state of a feature of the manifest's package, created (with the package state) when missing.
ModFeatureState& mod_feature_state(ModRuntime& runtime, const ModManifest& manifest, std::string_view feature_id);

// The feature's effective state; a feature that is not explicit takes its manifest default.
bool mod_feature_enabled(ModRuntime& runtime, const ModManifest& manifest, const ModFeature& feature);

// Turns the feature on (explicitly) with every feature its requirements reach, releasing the
// plugins they claim from other features. Callers pass depth 0. Each feature is visited once per
// call: one that a later plugin release turns off stays off, and the dependents rule then turns
// off what needs it, the requested feature included; the caller checks for that afterwards (see
// mod_feature_enable_refusal). Returns false, with a message in `error` when given, when a
// requirement chain goes deeper than kModRequireDepthCap + 1 levels and a feature past the cap
// would still be off: the caller must then undo the change, because the dependents rule would
// switch the whole chain off again.
bool mod_feature_enable_closure(ModRuntime& runtime, const ModManifest& manifest, const ModFeature& feature,
                                int depth, std::string* error = nullptr);
// The same for several features of one manifest turned on together (a whole package), as one
// enable: each feature is visited once over all of them.
bool mod_features_enable_closure(ModRuntime& runtime, const ModManifest& manifest,
                                 const std::vector<const ModFeature*>& features, std::string* error = nullptr);
// Why features of one manifest that were turned on together did not all stay on, as the end of a
// sentence that starts with "Cannot turn this feature on: " (or "this package").
std::string mod_feature_enable_refusal(ModRuntime& runtime, const ModManifest& manifest,
                                       const std::vector<const ModFeature*>& features);
// Turns off (explicitly) every other enabled feature that lists a plugin this feature lists.
void mod_feature_release_plugins(ModRuntime& runtime, const ModManifest& manifest, const ModFeature& feature);
// Turns off, over as many passes as needed, every enabled feature that requires an installed
// feature which is off. References that do not resolve are left to the resolver to report.
void mod_feature_disable_dependents(ModRuntime& runtime);

// The path chosen for a resource (a shared key's path when it has one), possibly empty.
std::string mod_resource_selected_path(ModRuntime& runtime, const ModManifest& manifest, const ModFeature& feature,
                                       const ModResource& resource);
// Whether the selected path satisfies the resource; the status text the launcher shows goes to
// `status` when given (a wrong ROM is identified against the known-ROM rows only then). Never
// throws for a missing or unreadable file.
bool mod_resource_status(const ModResource& resource, const std::string& path, std::string* status = nullptr);

// The stored value of an option, or its manifest default.
std::string mod_option_current_value(ModRuntime& runtime, const ModManifest& manifest, const ModFeature& feature,
                                     const ModOption& option);
