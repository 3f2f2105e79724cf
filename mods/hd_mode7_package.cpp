/*
 * Adds one built-in package, with its one feature, to the launcher's provider table by wrapping
 * the saved table's entries. hd_mode7_interpose copies the saved table into the view and replaces
 * eleven slots with the functions here. Each of those functions handles requests that name
 * "snes-hd-mode7" itself. Anything else goes to the saved entry, or gets 0 (1 for commit) when
 * that entry is null. The package sits at the index just past the saved provider's own count, and
 * its state lives in g_config's Mode 7 fields; every change also raises g_settings_changed.
 */
#include "mods/hd_mode7_package.h"

#include "host/config/config_ini.h"
#include "host/startup/launcher_records.h"
// The launcher's provider ABI: plain C records.
#include "mods/launcher_provider.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kPackage = "snes-hd-mode7";
constexpr const char* kFeature = "gpu-mode7";
constexpr const char* kName = "High-resolution Mode 7";
constexpr const char* kAuthor = "quartzline contributors";
constexpr const char* kDescription =
    "Render rotating and perspective backgrounds with finer detail and optional edge smoothing. Window size and "
    "display filtering are separate. Sprites and text keep their original detail. Unsupported scenes or devices keep "
    "native rendering.";

// Null until hd_mode7_interpose runs. It points at the caller's table, so each forwarded call uses
// that table's entries as they stand when the call is made.
const LauncherProvider* g_saved;

// Returns the saved table, or an all-null one before interposition, so every forwarded check finds
// a null entry and falls back to its default instead of dereferencing null.
const LauncherProvider& saved() {
  static const LauncherProvider kEmpty{};
  return g_saved ? *g_saved : kEmpty;
}

// A null package id never matches, so such calls always go to the saved provider.
bool is_package(const char* id) { return id && !strcmp(id, kPackage); }
// A null or empty feature id counts as this feature, so a call that names only the package still
// reaches this package's rows and enable.
bool is_feature(const char* id) { return !id || !*id || !strcmp(id, kFeature); }

// The saved count plus this package's one row. With no saved entry the count is 1, and index 0 is
// this package.
int32_t package_count(void* user) { return (saved().package_count ? saved().package_count(user) : 0) + 1; }
int32_t feature_count(void* user) { return (saved().feature_count ? saved().feature_count(user) : 0) + 1; }

// This package's row is the index equal to the saved count. With a saved count of 3, indices 0 to
// 2 are forwarded, 3 is answered here, and 4 or a negative index is forwarded as well.
int32_t package_get(void* user, int32_t index, ProviderPackageInfo* out) {
  int32_t theirs = saved().package_count ? saved().package_count(user) : 0;
  if (index != theirs) return saved().package_get ? saved().package_get(user, index, out) : 0;
  if (!out) return 0;
  // Zeroing first leaves every field not written below (such as license, status, removable and
  // needs_attention) at 0.
  memset(out, 0, sizeof(*out));
  snprintf(out->id, sizeof(out->id), "%s", kPackage);
  snprintf(out->version, sizeof(out->version), "1");
  snprintf(out->name, sizeof(out->name), "%s", kName);
  snprintf(out->author, sizeof(out->author), "%s", kAuthor);
  snprintf(out->description, sizeof(out->description), "%s", kDescription);
  // The two option rows counted here are the two rows hd_mode7_option_row serves for indices 0 and
  // 1.
  out->enabled = g_config.mode7_enabled ? 1 : 0;
  out->option_count = 2;
  return 1;
}

// Same index scheme as package_get: this feature's row is the index equal to the saved provider's
// feature count.
int32_t feature_get(void* user, int32_t index, ProviderFeatureInfo* out) {
  int32_t theirs = saved().feature_count ? saved().feature_count(user) : 0;
  if (index != theirs) return saved().feature_get ? saved().feature_get(user, index, out) : 0;
  if (!out) return 0;
  memset(out, 0, sizeof(*out));
  snprintf(out->feature_id, sizeof(out->feature_id), "%s", kFeature);
  snprintf(out->package_id, sizeof(out->package_id), "%s", kPackage);
  snprintf(out->version, sizeof(out->version), "1");
  snprintf(out->package_name, sizeof(out->package_name), "%s", kName);
  snprintf(out->name, sizeof(out->name), "%s", kName);
  snprintf(out->author, sizeof(out->author), "%s", kAuthor);
  snprintf(out->description, sizeof(out->description), "%s", kDescription);
  snprintf(out->group, sizeof(out->group), "Presentation");
  // The status text follows mode7_enabled alone; nothing here ever marks the feature as needing
  // attention.
  snprintf(out->status, sizeof(out->status), "%s", g_config.mode7_enabled ? "Enabled" : "Native resolution");
  out->enabled = g_config.mode7_enabled ? 1 : 0;
  out->option_count = 2;
  return 1;
}

// Package-level option rows are the same two rows the feature serves, built from the current
// g_config values.
int32_t option_get(void* user, const char* package_id, int32_t index, ProviderOptionInfo* out) {
  if (!is_package(package_id)) return saved().option_get ? saved().option_get(user, package_id, index, out) : 0;
  return hd_mode7_option_row(index, g_config.mode7_scale, g_config.mode7_supersample, out);
}

// Both ids must match (or the feature id must be null or empty) before the rows are served here;
// otherwise the request is forwarded unchanged.
int32_t feature_option_get(void* user, const char* package_id, const char* feature_id, int32_t index,
                           ProviderOptionInfo* out) {
  if (!is_package(package_id) || !is_feature(feature_id))
    return saved().feature_option_get ? saved().feature_option_get(user, package_id, feature_id, index, out) : 0;
  return hd_mode7_option_row(index, g_config.mode7_scale, g_config.mode7_supersample, out);
}

// Any non-zero value turns the mode on, and the result is always 1. g_settings_changed is raised
// on every call, even when the value does not change.
int32_t set_enabled(int32_t enabled) {
  g_config.mode7_enabled = enabled ? 1 : 0;
  g_settings_changed = true;
  return 1;
}

// Package-level and feature-level enables both end in set_enabled, so the package and its feature
// can never disagree.
int32_t enable(void* user, const char* package_id, int32_t enabled) {
  if (!is_package(package_id)) return saved().enable ? saved().enable(user, package_id, enabled) : 0;
  return set_enabled(enabled);
}

// Routing matches feature_option_get: a mismatched package or a named feature other than
// "gpu-mode7" is forwarded.
int32_t feature_enable(void* user, const char* package_id, const char* feature_id, int32_t enabled) {
  if (!is_package(package_id) || !is_feature(feature_id))
    return saved().feature_enable ? saved().feature_enable(user, package_id, feature_id, enabled) : 0;
  return set_enabled(enabled);
}

// "scale": decimal digits only, 1 to 64 (a longer text is refused as soon as it passes 64);
// "supersample": 1 to 4.
int32_t apply_option(const char* option_id, const char* value) {
  // Null or empty texts are refused before the option id is examined.
  if (!option_id || !value || !*value) return 0;
  // The limit also records which option was named: 64 for scale, 4 for supersample, 0 for an
  // unknown id.
  unsigned limit = !strcmp(option_id, "scale") ? 64 : (!strcmp(option_id, "supersample") ? 4 : 0);
  if (!limit) return 0;
  unsigned v = 0;
  for (const char* p = value; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    v = v * 10 + (unsigned)(*p - '0');
    // Checked after every digit, so v never overflows. For scale, "99" is refused at its second
    // digit (99 > 64), while "0008" is accepted as 8. For supersample, "5" is refused.
    if (v > limit) return 0;
  }
  // "0" or "000" passes the digit loop but is refused here, because both ranges start at 1.
  if (v == 0) return 0;
  // A limit of 64 can only come from "scale".
  if (limit == 64)
    g_config.mode7_scale = v;
  else
    g_config.mode7_supersample = v;
  // Only a value that passed every check is stored and flagged; a refused value leaves g_config
  // untouched.
  g_settings_changed = true;
  return 1;
}

// Only the package id decides the routing; the option id and value are checked in apply_option.
int32_t set_option(void* user, const char* package_id, const char* option_id, const char* value) {
  if (!is_package(package_id)) return saved().set_option ? saved().set_option(user, package_id, option_id, value) : 0;
  return apply_option(option_id, value);
}

// A package-and-feature set reaches the same apply_option as a package-level set, so both paths
// accept the same texts.
int32_t feature_set_option(void* user, const char* package_id, const char* feature_id, const char* option_id,
                           const char* value) {
  if (!is_package(package_id) || !is_feature(feature_id))
    return saved().feature_set_option ? saved().feature_set_option(user, package_id, feature_id, option_id, value)
                                      : 0;
  return apply_option(option_id, value);
}

// The package itself has nothing to commit, since its values already sit in g_config. Without a
// saved commit the result is success (1).
int32_t commit(void* user, const char* rom_path) { return saved().commit ? saved().commit(user, rom_path) : 1; }

}  // namespace

// The two table types are converted into each other with reinterpret_cast; this assertion checks
// only that their sizes agree.
static_assert(sizeof(LauncherProvider) == sizeof(HostProviderTable), "the provider table has 36 slots");

// The whole table is copied first, so every slot not replaced below keeps the saved provider's
// entry.
void hd_mode7_interpose(const HostProviderTable* saved_table, HostProviderTable* view) {
  // Only a pointer is kept, so the saved table must outlive the view.
  g_saved = reinterpret_cast<const LauncherProvider*>(saved_table);
  *view = *saved_table;
  auto* v = reinterpret_cast<LauncherProvider*>(view);
  v->package_count = package_count;
  v->package_get = package_get;
  v->option_get = option_get;
  v->enable = enable;
  v->set_option = set_option;
  v->commit = commit;
  v->feature_count = feature_count;
  v->feature_get = feature_get;
  v->feature_option_get = feature_option_get;
  v->feature_enable = feature_enable;
  v->feature_set_option = feature_set_option;
}

// Builds one of two rows: index 0 is "scale" (range 1 to 64, default text "8") and index 1 is
// "supersample" (range 1 to 4, default text "1"). The current values are written as unsigned
// decimal text.
int hd_mode7_option_row(int index, unsigned scale, unsigned supersample, ProviderOptionInfo* out) {
  // Negative indices and indices above 1 are refused before out is touched.
  if (!out || index < 0 || index > 1) return 0;
  memset(out, 0, sizeof(*out));
  if (index == 0) {
    snprintf(out->id, sizeof(out->id), "scale");
    snprintf(out->label, sizeof(out->label), "HD detail");
    snprintf(out->description, sizeof(out->description), "%s",
             "Samples the Mode 7 background at finer positions. This adds track detail; window size and display "
             "filtering are separate. Sprites and text keep their original detail. Device limits can reduce the "
             "effective setting.");
    snprintf(out->value, sizeof(out->value), "%u", scale);
    snprintf(out->default_value, sizeof(out->default_value), "8");
    out->max = 64;
  } else {
    snprintf(out->id, sizeof(out->id), "supersample");
    snprintf(out->label, sizeof(out->label), "Edge smoothing");
    snprintf(out->description, sizeof(out->description), "%s",
             "1 is off. 2, 3 or 4 samples per axis average 4, 9 or 16 track samples per HD pixel. Higher values "
             "reduce jagged edges at greater rendering cost.");
    snprintf(out->value, sizeof(out->value), "%u", supersample);
    snprintf(out->default_value, sizeof(out->default_value), "1");
    out->max = 4;
  }
  // 2 is the option type code that launcher_provider.cpp gives options that are neither boolean
  // nor choice; both rows step by 1 from a minimum of 1.
  out->type = 2;
  out->min = 1;
  out->step = 1;
  return 1;
}
