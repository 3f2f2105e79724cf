// One parsed manifest.toml: the records every part of the mod runtime works on, the parser that
// reads and validates a manifest, and the small record lookups and text rules shared with
// catalog resolution, the state file, the package store and the launcher provider.
//
// The records are plain copyable values. Lists keep declaration order. Two fields carry a
// trailing underscore because their natural names are C++ keywords: `ModFeature::requires_`,
// `ModOption::default_` (the manifest keys stay "requires" and "default").
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "mods/toml_subset.h"

// Option kinds of ModOption::type.
constexpr int32_t kModOptionBoolean = 0;
constexpr int32_t kModOptionChoice = 1;
constexpr int32_t kModOptionInteger = 2;

// Longest text mod_id_is_valid and mod_version_text_is_valid accept.
constexpr size_t kModIdMaxLength = 96;

struct ModTarget {
  std::string game_id;
  std::string rom_sha256;  // 64 lower-case hexadecimal digits once validated
};

struct ModFeature {
  std::string id;
  std::string name;
  std::string description;
  std::string group = "General";
  bool default_enabled = false;
  bool experimental = false;
  bool presentation_only = false;
  std::vector<std::string> plugins;    // plugin ids claimed by [[plugin]] records
  std::vector<std::string> requires_;  // "package/feature" references ("requires")
};

struct ModChoice {
  std::string value;  // the stored option value
  std::string label;  // the text shown
};

struct ModOption {
  std::string feature;  // id of a feature of the same manifest
  std::string id;
  std::string label;
  std::string description;
  std::string group;
  int32_t type = kModOptionBoolean;
  std::string default_ = "false";  // the value text ("default")
  int64_t min = 0;
  int64_t max = 1;
  int64_t step = 1;
  std::vector<ModChoice> choices;
};

// A file or folder the user must point at; [[resource]] and [[external_rom]] alike.
struct ModResource {
  std::string feature;
  std::string id;
  std::string label;
  std::string description;
  std::string format;  // "n64", or "directory"/"folder" for a folder resource
  std::string identity;
  std::string normalized_sha1;
  std::string normalized_sha256;
  std::string shared_key;
  std::string file_patterns;     // filled during validation when empty
  std::string file_description;  // filled during validation when empty
  int64_t size = 0;
  bool required = true;
  std::string sha256;
};

struct ModBootPoke {
  uint32_t address = 0;  // 24-bit console bus address
  uint8_t value = 0;
};

// An alternative program module a feature provides.
struct ModVariant {
  std::string feature;
  std::string id;
  std::string display_name;    // the id when not given
  std::string module;
  std::string save_namespace;  // the id when not given; always passes mod_id_is_valid
  std::string selector_group;
  int64_t selector_order = 0;
  bool has_selector_wram = false;
  uint32_t selector_wram_address = 0;  // below 0x20000
  uint8_t selector_wram_value = 0;
  std::string source_rom;  // id of a resource of the same feature
  std::string patch;       // id of a [[patch]] of the same feature
  std::vector<ModBootPoke> boot_pokes;  // at most kModBootPokeLimit
  uint32_t boot_entry = 0;              // below 0x1000000
};

// Legacy patched-ROM record.
struct ModPatch {
  std::string feature;
  std::string id;
  std::string file;  // relative path inside the package folder
  std::string target_sha256;
};

struct ModManifest {
  bool engine_owned = false;  // set by the package store for the built-in package
  int32_t format_version = 0;
  std::string id;
  std::string version;  // also a folder name: validated as one safe path component
  std::string name;
  std::string author;
  std::string description;
  std::string license;
  std::filesystem::path folder;  // set by the package store
  std::vector<ModTarget> targets;
  std::vector<ModFeature> features;
  std::vector<ModOption> options;
  std::vector<ModResource> resources;
  std::vector<ModVariant> variants;
  std::vector<ModPatch> patches;
};

// Reads and validates one manifest.toml. The caller passes a fresh manifest and an empty error
// text; on failure `error` holds the first problem (naming the line where it is a line's fault)
// and the manifest is partly filled and must be discarded. `folder` and `engine_owned` are the
// caller's to set.
// The file is bounded before parsing: larger than kModManifestSizeLimit, not a regular file, or
// holding more than kModManifestRecordLimit records, it is refused with its path and the reason.
bool mod_manifest_parse(const std::filesystem::path& path, ModManifest& manifest, std::string& error);
// The same rules over a text already in memory; RECORD_LIMIT 0 sets no bound on records.
bool mod_manifest_parse_text(std::string_view text, ModManifest& manifest, std::string& error,
                             size_t record_limit = 0);

// Bounds of one manifest.toml: real manifests are a few kilobytes and a few dozen records.
constexpr uint64_t kModManifestSizeLimit = 4u << 20;
constexpr size_t kModManifestRecordLimit = 65536;

// The first feature with that id, or null.
const ModFeature* mod_manifest_feature(const ModManifest& manifest, std::string_view feature_id);
// The first resource whose feature and id both match, or null.
const ModResource* mod_manifest_resource(const ModManifest& manifest, std::string_view feature_id,
                                         std::string_view resource_id);
// True when the resource's format is exactly "directory" or "folder".
bool mod_resource_is_folder(const ModResource& resource);
// The rule every stored option value must pass; the message goes to `error` when given.
bool mod_option_value_check(const ModOption& option, std::string_view value, std::string* error = nullptr);
// 1 to 96 bytes of a-z 0-9 '-' '.' '_', not starting or ending with '.'.
bool mod_id_is_valid(std::string_view text);
// Exactly 64 bytes of 0-9 a-f.
bool mod_sha256_text_is_valid(std::string_view text);
// A package version usable as one folder name: 1 to 96 bytes, not "." or "..", no leading dot,
// no trailing dot or space, and none of / \ : * ? " < > | nor NUL or other control bytes.
bool mod_version_text_is_valid(std::string_view text);
