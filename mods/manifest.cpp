/*
 * Parses a manifest.toml in two steps and then checks the whole result. ManifestReader walks the
 * text line by line: each [[header]] appends an empty record to the matching list, and each key =
 * value line fills the newest record of that kind. validate then checks ids, uniqueness and
 * cross-references across the filled manifest and fills in defaults. mod_manifest_parse bounds the
 * file read before either step, and mod_manifest_parse_text runs the reader and then validate on
 * text already in memory. Both steps write into the caller's manifest and error text through
 * references, so a failure leaves the manifest partly filled.
 */
#include "mods/manifest.h"

#include "common/capped_read.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// The record kind the newest header opened; keys act on the newest record of this kind.
enum class Place { Package, Target, Feature, Option, OptionChoice, Plugin, Resource, Variant, Patch };

// Requires both the exact length and lower-case digits only: with length 4, "00af" passes but
// "00AF" and "0af" fail.
bool is_lower_hex(std::string_view text, size_t length) {
  if (text.size() != length) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A state machine over lines: place_ remembers the kind of the newest header, and every key goes
// to the newest record of that kind. The exception is [[plugin]], whose keys wait in scratch
// fields until the record closes.
class ManifestReader {
 public:
  // A record_limit of 0 disables the record count, because open_record only counts when the limit
  // is nonzero.
  ManifestReader(ModManifest& manifest, std::string& error, size_t record_limit)
      : m_(manifest), error_(error), record_limit_(record_limit) {}

  // Comments are stripped and the line is trimmed before anything else, so a line holding only a
  // comment is skipped as blank. The line counter exists only for error messages and counts blank
  // lines too.
  bool read(std::istream& in) {
    std::string raw;
    uint64_t line = 0;
    while (std::getline(in, raw)) {
      ++line;
      const std::string text = mod_trim(mod_strip_comment(raw));
      if (text.empty()) continue;
      // A header needs at least four bytes so the outer brackets do not overlap. "[[]]" yields an
      // empty name and fails as an unsupported section. A single-bracket "[x]" has no '=' and
      // fails as an invalid line.
      if (text.size() >= 4 && text.compare(0, 2, "[[") == 0 && text.compare(text.size() - 2, 2, "]]") == 0) {
        if (!open_record(mod_trim(std::string_view(text).substr(2, text.size() - 4)))) return false;
        continue;
      }
      // Splitting at the first '=' lets the value itself contain '=': "a = b=c" gives key "a" and
      // value "b=c".
      const size_t eq = text.find('=');
      if (eq == std::string::npos) return fail("invalid manifest line " + std::to_string(line));
      const std::string key = mod_trim(std::string_view(text).substr(0, eq));
      const std::string value = mod_trim(std::string_view(text).substr(eq + 1));
      // Any false from store, whether an unknown key or a bad value, is reported with the same
      // message naming the key and the line.
      if (!store(key, value)) {
        return fail("invalid or unsupported manifest field '" + key + "' on line " + std::to_string(line));
      }
    }
    // A [[plugin]] record that ends the file has no next header to close it, so its claim is
    // applied here or the whole read fails.
    return place_ != Place::Plugin || close_plugin();
  }

 private:
  // Returns false so that each caller can write return fail(...) in one step.
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // Closing a pending plugin comes first because its keys live only in scratch fields that the
  // next record would abandon. The record is counted before its name is checked, so even an
  // unsupported header uses up the limit: with limit 2, the third header fails.
  bool open_record(const std::string& name) {
    if (place_ == Place::Plugin && !close_plugin()) return false;
    if (record_limit_ && ++records_ > record_limit_)
      return fail("manifest holds more than " + std::to_string(record_limit_) + " records");
    if (name == "target") {
      m_.targets.emplace_back();
      place_ = Place::Target;
    } else if (name == "feature") {
      m_.features.emplace_back();
      place_ = Place::Feature;
    } else if (name == "option") {
      m_.options.emplace_back();
      place_ = Place::Option;
    } else if (name == "option.choice") {
      // A choice belongs to the newest [[option]], so it is refused when no option exists yet.
      if (m_.options.empty()) return fail("option.choice appears before option");
      m_.options.back().choices.emplace_back();
      place_ = Place::OptionChoice;
    } else if (name == "plugin") {
      // A plugin appends nothing to the manifest here; it only resets the scratch fields that
      // close_plugin later turns into a claim.
      plugin_feature_.clear();
      plugin_id_.clear();
      place_ = Place::Plugin;
    } else if (name == "resource" || name == "external_rom") {
      m_.resources.emplace_back();
      place_ = Place::Resource;
    } else if (name == "variant") {
      m_.variants.emplace_back();
      place_ = Place::Variant;
    } else if (name == "patch") {
      m_.patches.emplace_back();
      place_ = Place::Patch;
    } else {
      return fail("unsupported manifest section [[" + name + "]]");
    }
    return true;
  }

  // A plugin claim attaches to the first feature of that id declared earlier in the file. The
  // features before a [[plugin]] header keep their ids from then on (keys act on the newest
  // record only), so they are indexed once each, as the claims reach them.
  bool close_plugin() {
    // A [[plugin]] that got neither key is closed without effect. The same test makes a second
    // close after a successful one a no-op.
    if (plugin_feature_.empty() && plugin_id_.empty()) return true;
    // Indexing is incremental: only features added since the last close are added. emplace keeps
    // an existing entry, so for features a, b, a the index maps a to 0.
    for (; indexed_features_ < m_.features.size(); ++indexed_features_)
      feature_index_.emplace(m_.features[indexed_features_].id, indexed_features_);
    const auto found = feature_index_.find(plugin_feature_);
    // Both conditions must hold. A claim naming an unknown feature, or one with an id that fails
    // the id rule, fails the whole read.
    if (found != feature_index_.end() && mod_id_is_valid(plugin_id_)) {
      m_.features[found->second].plugins.push_back(plugin_id_);
      plugin_feature_.clear();
      plugin_id_.clear();
      return true;
    }
    return fail("plugin has an invalid feature or id");
  }

  static bool as_string(const std::string& value, std::string& field) { return mod_toml_assign_string(value, field); }
  static bool as_bool(const std::string& value, bool& field) { return mod_toml_parse_bool(value, field); }
  static bool as_int(const std::string& value, int64_t& field) { return mod_toml_parse_int(value, field); }

  // Stores one key into the package or the newest record of the current place; false for a key
  // the place does not know or a value of the wrong kind or outside its rule.
  bool store(const std::string& key, const std::string& value) {
    // Before any header place_ is Package, so leading keys describe the package itself.
    switch (place_) {
      case Place::Package: return store_package(key, value);
      case Place::Target: {
        // back() is non-empty here because open_record appended to this list when it set this
        // place; the same holds for every case below.
        ModTarget& t = m_.targets.back();
        if (key == "game_id") return as_string(value, t.game_id);
        if (key == "rom_sha256") return as_string(value, t.rom_sha256);
        return false;
      }
      case Place::Feature: return store_feature(m_.features.back(), key, value);
      case Place::Option: return store_option(m_.options.back(), key, value);
      case Place::OptionChoice: {
        ModChoice& c = m_.options.back().choices.back();
        if (key == "value") return as_string(value, c.value);
        if (key == "label") return as_string(value, c.label);
        return false;
      }
      case Place::Plugin:
        if (key == "feature") return as_string(value, plugin_feature_);
        if (key == "id") return as_string(value, plugin_id_);
        return false;
      case Place::Resource: return store_resource(m_.resources.back(), key, value);
      case Place::Variant: return store_variant(m_.variants.back(), key, value);
      case Place::Patch: {
        ModPatch& p = m_.patches.back();
        if (key == "feature") return as_string(value, p.feature);
        if (key == "id") return as_string(value, p.id);
        if (key == "file") return as_string(value, p.file);
        if (key == "target_sha256") return as_string(value, p.target_sha256);
        return false;
      }
    }
    // Reached only if place_ held a value outside the enumerators.
    return false;
  }

  bool store_package(const std::string& key, const std::string& value) {
    if (key == "format_version") {
      int64_t v = 0;
      // Any format_version other than the integer 1 makes the key fail as invalid.
      if (!as_int(value, v) || v != 1) return false;
      m_.format_version = 1;
      return true;
    }
    if (key == "id") return as_string(value, m_.id);
    if (key == "version") {
      // The version names the package's folder: refuse anything that is not one safe folder name
      // here, so no later step can reach outside the package. An empty one is reported as missing.
      std::string v;
      // An empty version is accepted here and left for validate, which reports it as a missing
      // required field.
      if (!mod_toml_parse_string(value, v) || (!v.empty() && !mod_version_text_is_valid(v))) return false;
      m_.version = std::move(v);
      return true;
    }
    if (key == "name") return as_string(value, m_.name);
    if (key == "author") return as_string(value, m_.author);
    if (key == "description") return as_string(value, m_.description);
    if (key == "license") return as_string(value, m_.license);
    if (key == "resolver") {
      std::string v;
      // The resolver key is checked but not stored; only the text "declarative" is accepted.
      return mod_toml_parse_string(value, v) && v == "declarative";
    }
    if (key == "save_compatibility") {
      std::string v;
      // Any string is accepted and the value is discarded.
      return mod_toml_parse_string(value, v);
    }
    return false;
  }

  static bool store_feature(ModFeature& f, const std::string& key, const std::string& value) {
    if (key == "id") return as_string(value, f.id);
    if (key == "name") return as_string(value, f.name);
    if (key == "description") return as_string(value, f.description);
    if (key == "group") return as_string(value, f.group);
    if (key == "default_enabled") return as_bool(value, f.default_enabled);
    if (key == "experimental") return as_bool(value, f.experimental);
    if (key == "presentation_only") return as_bool(value, f.presentation_only);
    if (key == "requires") {
      std::string content;
      std::vector<std::string> refs;
      // The references are parsed from inside a string value. A repeated "requires" key replaces
      // the earlier list instead of extending it.
      if (!mod_toml_parse_string(value, content) || !mod_toml_parse_feature_refs(content, refs)) return false;
      f.requires_ = std::move(refs);
      return true;
    }
    return false;
  }

  static bool store_option(ModOption& o, const std::string& key, const std::string& value) {
    if (key == "feature") return as_string(value, o.feature);
    if (key == "id") return as_string(value, o.id);
    if (key == "label") return as_string(value, o.label);
    if (key == "description") return as_string(value, o.description);
    if (key == "group") return as_string(value, o.group);
    if (key == "type") {
      std::string t;
      if (!mod_toml_parse_string(value, t)) return false;
      if (t == "boolean") o.type = kModOptionBoolean;
      else if (t == "choice") o.type = kModOptionChoice;
      else if (t == "integer") o.type = kModOptionInteger;
      else return false;
      return true;
    }
    // The forms are tried in order — quoted string, boolean, integer — and each is kept as text.
    // For example, true becomes "true" and 5 becomes "5". Whether the text suits the option's type
    // is checked later by mod_option_value_check in validate.
    if (key == "default") {
      bool b = false;
      int64_t n = 0;
      if (mod_toml_assign_string(value, o.default_)) return true;
      if (mod_toml_parse_bool(value, b)) {
        o.default_ = b ? "true" : "false";
        return true;
      }
      if (mod_toml_parse_int(value, n)) {
        o.default_ = std::to_string(n);
        return true;
      }
      return false;
    }
    if (key == "min") return as_int(value, o.min);
    if (key == "max") return as_int(value, o.max);
    if (key == "step") return as_int(value, o.step);
    return false;
  }

  static bool store_resource(ModResource& r, const std::string& key, const std::string& value) {
    if (key == "feature") return as_string(value, r.feature);
    if (key == "id") return as_string(value, r.id);
    if (key == "label") return as_string(value, r.label);
    if (key == "description") return as_string(value, r.description);
    if (key == "format") return as_string(value, r.format);
    if (key == "identity") return as_string(value, r.identity);
    if (key == "normalized_sha1") return as_string(value, r.normalized_sha1);
    if (key == "sha256") return as_string(value, r.sha256);
    if (key == "normalized_sha256") return as_string(value, r.normalized_sha256);
    if (key == "shared_key") return as_string(value, r.shared_key);
    if (key == "file_patterns") return as_string(value, r.file_patterns);
    if (key == "file_description") return as_string(value, r.file_description);
    if (key == "size") {
      int64_t n = 0;
      // Zero and negative sizes are refused, so a size that was given is always at least 1.
      if (!as_int(value, n) || n <= 0) return false;
      r.size = n;
      return true;
    }
    if (key == "required") return as_bool(value, r.required);
    return false;
  }

  static bool store_variant(ModVariant& v, const std::string& key, const std::string& value) {
    if (key == "feature") return as_string(value, v.feature);
    if (key == "id") return as_string(value, v.id);
    if (key == "display_name") return as_string(value, v.display_name);
    if (key == "module") return as_string(value, v.module);
    if (key == "save_namespace") return as_string(value, v.save_namespace);
    if (key == "selector_group") return as_string(value, v.selector_group);
    if (key == "source_rom") return as_string(value, v.source_rom);
    if (key == "patch") return as_string(value, v.patch);
    if (key == "selector_order") return as_int(value, v.selector_order);
    if (key == "selector_wram") {
      std::string content;
      if (!mod_toml_parse_string(value, content) ||
          !mod_toml_parse_selector_wram(content, v.selector_wram_address, v.selector_wram_value)) {
        return false;
      }
      // The flag is set only after both the address and the value parsed, so a failed key leaves
      // has_selector_wram false.
      v.has_selector_wram = true;
      return true;
    }
    if (key == "boot_pokes") {
      std::string content;
      std::vector<ModBootPoke> pokes;
      if (!mod_toml_parse_string(value, content) || !mod_toml_parse_boot_pokes(content, pokes)) return false;
      v.boot_pokes = std::move(pokes);
      return true;
    }
    if (key == "boot_entry") {
      uint32_t n = 0;
      // The entry must fit in 24 bits: 0xFFFFFF passes and 0x1000000 fails.
      if (!mod_toml_parse_u32(value, n) || n >= 0x1000000) return false;
      v.boot_entry = n;
      return true;
    }
    return false;
  }

  // The reader holds references, so the manifest and error text must outlive it.
  ModManifest& m_;
  std::string& error_;
  Place place_ = Place::Package;
  size_t record_limit_ = 0;
  // Number of headers seen so far, compared against record_limit_.
  size_t records_ = 0;
  // Scratch values of the open [[plugin]] record; empty when no claim is pending.
  std::string plugin_feature_;
  std::string plugin_id_;
  std::unordered_map<std::string, size_t> feature_index_;  // feature id -> first feature of that id
  // How many leading entries of m_.features are already in feature_index_.
  size_t indexed_features_ = 0;
};

// A record's place among its siblings: the feature it belongs to and its own id.
struct PairHash {
  // Mixes both hashes in an order-dependent way, so the pair (a, b) generally hashes differently
  // from (b, a).
  size_t operator()(const std::pair<std::string_view, std::string_view>& p) const {
    const size_t a = std::hash<std::string_view>{}(p.first);
    return a ^ (std::hash<std::string_view>{}(p.second) + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
  }
};
using PairSet = std::unordered_set<std::pair<std::string_view, std::string_view>, PairHash>;

// Any "..", even inside a name such as "a..b", is refused. So are a leading slash or backslash and
// any ':'. "patches/x.bps" passes, while "../x" and "C:x" fail.
bool safe_relative_file(const std::string& file) {
  return !file.empty() && file.find("..") == std::string::npos && file.front() != '/' && file.front() != '\\' &&
         file.find(':') == std::string::npos;
}

// Every lookup and duplicate test goes through a set keyed by id, so validation stays linear in
// the manifest's size whatever the number of records. The sets hold views into the manifest,
// whose texts do not change while it is validated.
bool validate(ModManifest& m, std::string& error) {
  auto fail = [&](std::string message) {
    error = std::move(message);
    return false;
  };

  // These are the package-level requirements; at least one target and one feature must have been
  // declared.
  if (m.format_version != 1 || !mod_id_is_valid(m.id) || m.version.empty() || m.name.empty() || m.targets.empty() ||
      m.features.empty()) {
    return fail("manifest is missing required package fields");
  }

  for (const ModTarget& t : m.targets) {
    if (t.game_id.empty() || !mod_sha256_text_is_valid(t.rom_sha256)) return fail("manifest has an invalid target");
  }

  // Feature ids must be unique across the whole manifest, unlike options, resources and patches,
  // which are unique per feature.
  std::unordered_set<std::string_view> features;
  features.reserve(m.features.size());
  for (const ModFeature& f : m.features) {
    if (!mod_id_is_valid(f.id) || f.name.empty() || !features.insert(f.id).second) {
      return fail("manifest has an invalid or duplicate feature");
    }
  }
  const auto has_feature = [&features](const std::string& id) { return features.count(id) != 0; };

  PairSet options;
  options.reserve(m.options.size());
  for (const ModOption& o : m.options) {
    const bool ok = has_feature(o.feature) && mod_id_is_valid(o.id) && !o.label.empty() &&
                    options.insert({o.feature, o.id}).second;
    if (!ok) return fail("manifest has an invalid option");
    std::string message;
    // Every option's default passes the same rule as later stored values. The default text when no
    // default key is given is "false", so a choice option without a default needs a choice whose
    // value is "false".
    if (!mod_option_value_check(o, o.default_, &message)) return fail(std::move(message));
    if (o.type == kModOptionChoice) {
      bool choices_ok = !o.choices.empty();
      for (const ModChoice& c : o.choices) choices_ok = choices_ok && !c.value.empty() && !c.label.empty();
      if (!choices_ok) return fail("choice option has no valid choices");
    }
  }

  PairSet resources;
  resources.reserve(m.resources.size());
  for (size_t i = 0; i < m.resources.size(); ++i) {
    ModResource& r = m.resources[i];
    // Both keys are optional and are checked only when given.
    if ((!r.shared_key.empty() && !mod_id_is_valid(r.shared_key)) ||
        (!r.normalized_sha256.empty() && !mod_sha256_text_is_valid(r.normalized_sha256))) {
      return fail("manifest has an invalid shared resource key or sha256");
    }
    const bool ok = has_feature(r.feature) && mod_id_is_valid(r.id) && !r.label.empty() &&
                    resources.insert({r.feature, r.id}).second;
    if (!ok) return fail("manifest has an invalid resource");
    if (!r.normalized_sha1.empty() && !is_lower_hex(r.normalized_sha1, 40)) {
      return fail("manifest has an invalid resource sha1");
    }
    if (!r.sha256.empty() && !mod_sha256_text_is_valid(r.sha256)) return fail("manifest has an invalid resource sha256");
    // The n64 defaults are filled first, so the later generic fallback only fills what is still
    // empty.
    if (r.format == "n64") {
      if (r.file_patterns.empty()) r.file_patterns = "*.z64,*.v64,*.n64";
      if (r.file_description.empty()) r.file_description = "Nintendo 64 ROM";
    }
    // Folder resources keep empty patterns and description; every other resource ends with at
    // least "*" and a description.
    if (!mod_resource_is_folder(r)) {
      if (r.file_patterns.empty()) r.file_patterns = "*";
      if (r.file_description.empty()) r.file_description = "Owner resource";
    }
  }

  PairSet patches;
  patches.reserve(m.patches.size());
  for (const ModPatch& p : m.patches) {
    const bool ok = safe_relative_file(p.file) && has_feature(p.feature) && mod_id_is_valid(p.id) &&
                    patches.insert({p.feature, p.id}).second;
    if (!ok) return fail("manifest has an invalid patch");
    if (!p.target_sha256.empty() && !mod_sha256_text_is_valid(p.target_sha256)) {
      return fail("manifest has an invalid patch target_sha256");
    }
  }

  std::unordered_set<std::string_view> variants;
  variants.reserve(m.variants.size());
  for (ModVariant& v : m.variants) {
    // Variant ids are unique across the manifest, not per feature.
    const bool ok = has_feature(v.feature) && mod_id_is_valid(v.id) && !v.module.empty() && variants.insert(v.id).second;
    if (!ok) return fail("manifest has an invalid or duplicate variant");
    // An empty display name or save namespace falls back to the id. The id already passed
    // mod_id_is_valid, so a fallback namespace always passes the next check.
    if (v.display_name.empty()) v.display_name = v.id;
    if (v.save_namespace.empty()) v.save_namespace = v.id;
    // The save namespace names save folders and files: it follows the id rule.
    if (!mod_id_is_valid(v.save_namespace)) return fail("manifest has an invalid or duplicate variant");
    // The lookup uses the variant's own feature, so a resource of the same id under another
    // feature does not satisfy it.
    if (!v.source_rom.empty() && resources.count({v.feature, v.source_rom}) == 0) {
      return fail("variant '" + v.id + "' names a source_rom that is not an external_rom of its feature");
    }
    if (!v.patch.empty() && patches.count({v.feature, v.patch}) == 0) {
      return fail("variant '" + v.id + "' names a patch that is not declared by its feature");
    }
  }

  // Patches are still accepted; each successful validation of a manifest with patches prints this
  // notice once.
  if (!m.patches.empty()) {
    std::fprintf(stderr,
                 "quartzline: package '%s': [[patch]] patched-ROM recompilation is deprecated; reimplement ROM-hack "
                 "behavior as stock-ROM mods. Legacy manifest accepted for compatibility.\n",
                 m.id.c_str());
  }
  return true;
}

}  // namespace

bool mod_manifest_parse_text(std::string_view text, ModManifest& manifest, std::string& error, size_t record_limit) {
  std::istringstream in{std::string(text)};
  ManifestReader reader(manifest, error, record_limit);
  // validate runs only after the whole text has been read.
  if (!reader.read(in)) return false;
  return validate(manifest, error);
}

bool mod_manifest_parse(const std::filesystem::path& path, ModManifest& manifest, std::string& error) {
  // Bounded before a line is parsed: a pipe, a device or a manifest of millions of records is
  // refused here, at install and at every start, instead of holding the launcher for a minute.
  std::string text, reason;
  CappedRead r = read_file_capped(path.c_str(), kModManifestSizeLimit, &text, &reason);
  // A missing file and a directory are both reported as unopenable; every other refusal passes on
  // the reader's reason.
  if (r == CappedRead::kMissing || (r == CappedRead::kRefused && std::filesystem::is_directory(path))) {
    error = "cannot open manifest: " + path.string();
    return false;
  }
  if (r != CappedRead::kOk) {
    error = "manifest refused: " + reason;
    return false;
  }
  if (!mod_manifest_parse_text(text, manifest, error, kModManifestRecordLimit)) {
    // Only the record-limit message, recognised by its prefix, gains the path; other errors stay
    // unchanged.
    if (error.rfind("manifest holds more than", 0) == 0) error = path.string() + ": " + error;
    return false;
  }
  return true;
}

// A linear scan that returns the first feature with a matching id.
const ModFeature* mod_manifest_feature(const ModManifest& manifest, std::string_view feature_id) {
  for (const ModFeature& f : manifest.features) {
    if (f.id == feature_id) return &f;
  }
  return nullptr;
}

const ModResource* mod_manifest_resource(const ModManifest& manifest, std::string_view feature_id,
                                         std::string_view resource_id) {
  for (const ModResource& r : manifest.resources) {
    if (r.feature == feature_id && r.id == resource_id) return &r;
  }
  return nullptr;
}

bool mod_resource_is_folder(const ModResource& resource) {
  return resource.format == "directory" || resource.format == "folder";
}

// Any type other than boolean or choice is checked as an integer. The integer must parse, lie
// within min and max, and sit on a whole step from min.
bool mod_option_value_check(const ModOption& option, std::string_view value, std::string* error) {
  auto fail = [&](const char* suffix) {
    if (error) *error = option.label + suffix;
    return false;
  };
  if (option.type == kModOptionBoolean) {
    // Only the exact lower-case texts pass; "True" and "1" fail.
    if (value == "true" || value == "false") return true;
    return fail(" must be true or false");
  }
  if (option.type == kModOptionChoice) {
    for (const ModChoice& c : option.choices) {
      if (c.value == value) return true;
    }
    return fail(" has an unknown choice");
  }
  int64_t n = 0;
  // A step of zero or below rejects every value instead of dividing by zero below.
  if (!mod_toml_parse_int(value, n) || n < option.min || n > option.max || option.step <= 0) {
    return fail(" is outside its allowed range");
  }
  // Unsigned difference: max - min may not fit a signed 64-bit number, n - min always fits unsigned.
  const uint64_t offset = static_cast<uint64_t>(n) - static_cast<uint64_t>(option.min);
  // With min -5 and step 5: n 10 gives offset 15, which passes, while n 7 gives offset 12, which
  // fails. With min INT64_MIN and n INT64_MAX, the offset is 2^64-1 and does not wrap.
  if (offset % static_cast<uint64_t>(option.step) != 0) return fail(" is outside its allowed range");
  return true;
}

bool mod_id_is_valid(std::string_view text) {
  // Rejecting a leading or trailing dot also rules out "." and "..". Upper-case letters fail in
  // the loop below.
  if (text.empty() || text.size() > kModIdMaxLength || text.front() == '.' || text.back() == '.') return false;
  for (const char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_')) return false;
  }
  return true;
}

bool mod_sha256_text_is_valid(std::string_view text) { return is_lower_hex(text, 64); }

// Bytes 0x80 and above are allowed, so non-ASCII text passes. "1.0" passes, while "1.0.", "1.0 "
// and "a/b" fail.
bool mod_version_text_is_valid(std::string_view text) {
  if (text.empty() || text.size() > kModIdMaxLength || text.front() == '.' || text.back() == '.' || text.back() == ' ') {
    return false;
  }
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // NUL, every other byte below 0x20, and DEL are refused before the character switch.
    if (b < 0x20 || b == 0x7F) return false;
    switch (c) {
      case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|': return false;
      default: break;
    }
  }
  return true;
}
