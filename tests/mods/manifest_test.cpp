/*
 * Tests the mod manifest reader and its rule helpers. Each test feeds a manifest text to
 * `mod_manifest_parse`, either as a numbered file in a per-test temporary directory or directly to
 * `mod_manifest_parse_text`. It then compares the exact error string or the filled `ModManifest`
 * fields. The `ManifestParse` fixture owns the directory and a `parse` helper that also checks the
 * call's result agrees with whether an error was set. The tests cover, in turn: defaults and a
 * complete fixture; reading errors tied to line numbers; whole-manifest validation messages; file
 * bounds; scale; plugin binding; accepted variants; and the standalone id, digest, option and
 * resource rules.
 */
#include "mods/manifest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;

// A digest of exactly 64 lower-case hex characters. The rules test below shows that one character
// fewer or more, or upper-case letters, fail `mod_sha256_text_is_valid`.
const std::string kSha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The smallest accepted manifest; text appended to it starts on line 13.
const std::string kBase =
    "format_version = 1\n"
    "id = \"demo\"\n"
    "version = \"1.0.0\"\n"
    "name = \"Demo\"\n"
    "\n"
    "[[target]]\n"
    "game_id = \"game\"\n"
    "rom_sha256 = \"" + kSha + "\"\n"
    "\n"
    "[[feature]]\n"
    "id = \"f1\"\n"
    "name = \"Feature one\"\n";

std::string field_error(const std::string& key, int line) {
  return "invalid or unsupported manifest field '" + key + "' on line " + std::to_string(line);
}

// Gives each test its own scratch directory so files from different tests never collide.
class ManifestParse : public ::testing::Test {
 protected:
  // `TearDown` deletes the whole directory, so anything a test creates there, including the FIFO,
  // needs no cleanup of its own.
  void SetUp() override { dir_ = test_temp_dir("manifest"); }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& text) {
    // `count_` grows on every write, so successive texts in one test land in m0.toml, m1.toml and
    // so on, and no parse reads an earlier text.
    const fs::path path = dir_ / ("m" + std::to_string(count_++) + ".toml");
    // Binary mode keeps "\r\n" and raw bytes exactly as given. The temporary stream is destroyed
    // at the end of this statement, so the file is flushed and closed before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Parses the text; returns the error text ("" on success).
  std::string parse(const std::string& text, ModManifest* out = nullptr) {
    // A fresh manifest per call, so no field survives from an earlier case. `out` receives
    // whatever state the parser left, even after a failure.
    ModManifest m;
    std::string error;
    const bool ok = mod_manifest_parse(write(text), m, error);
    // The contract every test relies on: a true result comes with an empty error, and a false one
    // with a non-empty error.
    EXPECT_EQ(ok, error.empty()) << error;
    if (out) *out = m;
    return error;
  }

  fs::path dir_;
  int count_ = 0;
};

// With only the required keys, a feature falls back to group "General" and is off by default. The
// package is not engine-owned and has no folder.
TEST_F(ManifestParse, SmallestManifestGetsDefaults) {
  ModManifest m;
  ASSERT_EQ(parse(kBase, &m), "");
  EXPECT_EQ(m.format_version, 1);
  EXPECT_EQ(m.id, "demo");
  EXPECT_EQ(m.version, "1.0.0");
  ASSERT_EQ(m.targets.size(), 1u);
  EXPECT_EQ(m.targets[0].rom_sha256, kSha);
  ASSERT_EQ(m.features.size(), 1u);
  EXPECT_EQ(m.features[0].group, "General");
  EXPECT_FALSE(m.features[0].default_enabled);
  EXPECT_FALSE(m.engine_owned);
  EXPECT_TRUE(m.folder.empty());
}

TEST_F(ManifestParse, CompleteFixtureFillsEveryRecord) {
  ModManifest m;
  std::string error;
  ::testing::internal::CaptureStderr();
  // The fixture lives in the source tree and includes a [[patch]] record. Stderr is captured so
  // the deprecation notice, which names the package id, can be matched word for word.
  const bool ok = mod_manifest_parse(test_source_dir() + "/tests/mods/fixtures/manifest/complete.toml", m, error);
  const std::string stderr_text = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(stderr_text,
            "quartzline: package 'demo-pack': [[patch]] patched-ROM recompilation is deprecated; reimplement "
            "ROM-hack behavior as stock-ROM mods. Legacy manifest accepted for compatibility.\n");

  EXPECT_EQ(m.version, "2.1.0-beta+5");
  EXPECT_EQ(m.author, "Someone # not a comment");
  EXPECT_EQ(m.description, "Line one\nLine two");
  EXPECT_EQ(m.license, "MIT");

  ASSERT_EQ(m.features.size(), 2u);
  const ModFeature& hud = m.features[0];
  EXPECT_EQ(hud.group, "Display");
  EXPECT_TRUE(hud.default_enabled && hud.experimental && hud.presentation_only);
  // The field name ends in an underscore; the manifest key used in the mistake cases below is
  // "requires".
  EXPECT_EQ(hud.requires_, (std::vector<std::string>{"other/base", "demo-pack/music"}));
  EXPECT_EQ(hud.plugins, (std::vector<std::string>{"hud-plugin"}));
  EXPECT_EQ(m.features[1].id, "music");
  EXPECT_TRUE(m.features[1].plugins.empty());
  // Feature lookup matches the id exactly and is case-sensitive, so "Music" finds nothing.
  EXPECT_EQ(mod_manifest_feature(m, "music"), &m.features[1]);
  EXPECT_EQ(mod_manifest_feature(m, "Music"), nullptr);

  ASSERT_EQ(m.options.size(), 3u);
  EXPECT_EQ(m.options[0].type, kModOptionInteger);
  EXPECT_EQ(m.options[0].default_, "2");
  EXPECT_EQ(m.options[0].min, -4);
  EXPECT_EQ(m.options[0].max, 8);
  EXPECT_EQ(m.options[0].step, 2);
  EXPECT_TRUE(m.options[0].choices.empty());
  EXPECT_EQ(m.options[1].type, kModOptionChoice);
  ASSERT_EQ(m.options[1].choices.size(), 2u);  // both choices went to the newest option
  EXPECT_EQ(m.options[1].choices[1].value, "b");
  EXPECT_EQ(m.options[1].choices[1].label, "Second");
  EXPECT_EQ(m.options[2].type, kModOptionBoolean);
  EXPECT_EQ(m.options[2].default_, "true");

  ASSERT_EQ(m.resources.size(), 3u);
  EXPECT_EQ(m.resources[0].file_patterns, "*.z64,*.v64,*.n64");
  EXPECT_EQ(m.resources[0].file_description, "Nintendo 64 ROM");
  EXPECT_EQ(m.resources[0].size, 1);
  EXPECT_FALSE(m.resources[0].required);
  // The folder resource carries an empty pattern and description, while the file resources carry
  // the values asserted around it.
  EXPECT_TRUE(mod_resource_is_folder(m.resources[1]));
  EXPECT_EQ(m.resources[1].file_patterns, "");
  EXPECT_EQ(m.resources[1].file_description, "");
  EXPECT_EQ(m.resources[1].shared_key, "shared.tracks");
  EXPECT_EQ(m.resources[2].file_patterns, "*");
  EXPECT_EQ(m.resources[2].file_description, "Owner resource");
  EXPECT_TRUE(m.resources[2].required);
  // Resource lookup needs both the owning feature id and the resource id; the same resource id
  // under "hud" is not found.
  EXPECT_EQ(mod_manifest_resource(m, "music", "tracks"), &m.resources[1]);
  EXPECT_EQ(mod_manifest_resource(m, "hud", "tracks"), nullptr);

  ASSERT_EQ(m.patches.size(), 1u);
  EXPECT_EQ(m.patches[0].file, "patches/legacy.bps");

  ASSERT_EQ(m.variants.size(), 2u);
  const ModVariant& alt = m.variants[0];
  EXPECT_EQ(alt.display_name, "alt");
  EXPECT_EQ(alt.save_namespace, "alt");
  EXPECT_EQ(alt.selector_order, -3);
  EXPECT_TRUE(alt.has_selector_wram);
  // 0x1FFFF is accepted as a selector address, while "selector range" below shows 0x20000 is
  // rejected.
  EXPECT_EQ(alt.selector_wram_address, 0x1FFFFu);
  EXPECT_EQ(alt.selector_wram_value, 0xFF);
  ASSERT_EQ(alt.boot_pokes.size(), 2u);
  EXPECT_EQ(alt.boot_pokes[1].address, 0x7E0011u);
  EXPECT_EQ(alt.boot_pokes[1].value, 0x20);
  // 0x808000 passes the `boot_entry` check; "boot entry range" below shows 0x1000000 fails.
  EXPECT_EQ(alt.boot_entry, 0x808000u);
  EXPECT_EQ(m.variants[1].display_name, "Plain HUD");
  EXPECT_EQ(m.variants[1].save_namespace, "plain-saves");
  EXPECT_FALSE(m.variants[1].has_selector_wram);
}

// Errors raised while reading name the offending line, counting comments and blank lines. Package
// keys are accepted only before the first section header. Everything after a header belongs to
// that section.
TEST_F(ManifestParse, ReadingErrorsNameTheLine) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  };
  // A UTF-8 byte order mark. The parser does not strip it: before a key it becomes part of the key
  // name, and before '#' the line is no longer a comment.
  const std::string bom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"format 2", "format_version = 2\n" + kBase.substr(kBase.find('\n') + 1), field_error("format_version", 1)},
      {"package key after a header", kBase + "license = \"MIT\"\n", field_error("license", 13)},
      {"comments and blanks count", kBase + "# one\n\n  # two\nbogus = 1\n", field_error("bogus", 16)},
      {"CR LF lines count once", "format_version = 1\r\n# c\r\nbad line\r\n", "invalid manifest line 3"},
      {"mark before a key", bom + kBase, field_error(bom + "format_version", 1)},
      {"mark before a comment", bom + "# hello\n" + kBase, "invalid manifest line 1"},
      {"single brackets", kBase + "[feature]\n", "invalid manifest line 13"},
      {"header case", kBase + "[[Feature]]\n", "unsupported manifest section [[Feature]]"},
      {"empty header", kBase + "[[  ]]\n", "unsupported manifest section [[]]"},
      {"choice first", kBase + "[[option.choice]]\n", "option.choice appears before option"},
      {"plugin before its feature", kBase + "[[plugin]]\nfeature = \"later\"\nid = \"p\"\n[[feature]]\nid = \"later\"\n",
       "plugin has an invalid feature or id"},
      {"plugin at end of file", kBase + "[[plugin]]\nfeature = \"f1\"\nid = \"Bad\"\n", "plugin has an invalid feature or id"},
      {"unquoted string", kBase + "description = plain\n", field_error("description", 13)},
      {"bad escape", kBase + "description = \"a\\qb\"\n", field_error("description", 13)},
      {"bool as string", kBase + "default_enabled = \"true\"\n", field_error("default_enabled", 13)},
      {"resolver", "resolver = \"imperative\"\n", field_error("resolver", 1)},
      {"option type", kBase + "[[option]]\ntype = \"number\"\n", field_error("type", 14)},
      {"option default list", kBase + "[[option]]\ndefault = [1]\n", field_error("default", 14)},
      {"size 0", kBase + "[[resource]]\nsize = 0\n", field_error("size", 14)},
      {"size -1", kBase + "[[external_rom]]\nsize = -1\n", field_error("size", 14)},
      {"requires empty", kBase + "requires = \"\"\n", field_error("requires", 13)},
      {"requires malformed", kBase + "requires = \"a/b,c\"\n", field_error("requires", 13)},
      {"nine boot pokes", kBase + "[[variant]]\nboot_pokes = \"1=1,2=2,3=3,4=4,5=5,6=6,7=7,8=8,9=9\"\n",
       field_error("boot_pokes", 14)},
      {"boot entry range", kBase + "[[variant]]\nboot_entry = 0x1000000\n", field_error("boot_entry", 14)},
      {"selector range", kBase + "[[variant]]\nselector_wram = \"0x20000=1\"\n", field_error("selector_wram", 14)},
      {"choice key", kBase + "[[option]]\n[[option.choice]]\nid = \"x\"\n", field_error("id", 15)},
      {"target key", kBase + "[[target]]\nname = \"x\"\n", field_error("name", 14)},
      {"patch key", kBase + "[[patch]]\nsize = 1\n", field_error("size", 14)},
  };
  // Each case is written to its own file, and `c.what` labels any mismatch.
  for (const Case& c : cases) EXPECT_EQ(parse(c.text), c.error) << c.what;
}

// Checks run after the whole file has been read, so these messages carry no line number. The four
// snippets are valid records that cases extend or pair.
TEST_F(ManifestParse, ValidationMessages) {
  const std::string feature2 = "[[feature]]\nid = \"f2\"\nname = \"Two\"\n";
  const std::string res = "[[resource]]\nfeature = \"f1\"\nid = \"rom\"\nlabel = \"ROM\"\n";
  const std::string patch = "[[patch]]\nfeature = \"f1\"\nid = \"p\"\nfile = \"x.ips\"\n";
  const std::string variant = "[[variant]]\nfeature = \"f1\"\nid = \"v\"\nmodule = \"m\"\n";
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  };
  // The cases show several rules. Digests must be lower case. A patch file must be a relative path
  // with no "..", backslash or drive prefix. A variant id must be unique across all features. A
  // `source_rom` must be a resource of the variant's own feature.
  const Case cases[] = {
      {"no format_version", kBase.substr(kBase.find('\n') + 1), "manifest is missing required package fields"},
      {"bad id", "format_version = 1\nid = \"Demo\"\n" + kBase.substr(kBase.find("\nversion") + 1),
       "manifest is missing required package fields"},
      {"no target", kBase.substr(0, kBase.find("[[target]]")) + "[[feature]]\nid = \"f\"\nname = \"F\"\n",
       "manifest is missing required package fields"},
      {"upper-case digest", kBase + "[[target]]\ngame_id = \"g\"\nrom_sha256 = \"" + std::string(64, 'A') + "\"\n",
       "manifest has an invalid target"},
      {"duplicate feature", kBase + "[[feature]]\nid = \"f1\"\nname = \"Again\"\n",
       "manifest has an invalid or duplicate feature"},
      {"option of unknown feature", kBase + "[[option]]\nfeature = \"nope\"\nid = \"o\"\nlabel = \"O\"\n",
       "manifest has an invalid option"},
      {"duplicate option", kBase + "[[option]]\nfeature = \"f1\"\nid = \"o\"\nlabel = \"O\"\n"
                                   "[[option]]\nfeature = \"f1\"\nid = \"o\"\nlabel = \"P\"\n",
       "manifest has an invalid option"},
      {"boolean default 3", kBase + "[[option]]\nfeature = \"f1\"\nid = \"o\"\nlabel = \"Speed\"\ndefault = 3\n",
       "Speed must be true or false"},
      {"choice without default", kBase + "[[option]]\nfeature = \"f1\"\nid = \"o\"\nlabel = \"Mode\"\ntype = \"choice\"\n"
                                         "[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"\n",
       "Mode has an unknown choice"},
      {"integer without default", kBase + "[[option]]\nfeature = \"f1\"\nid = \"o\"\nlabel = \"Laps\"\ntype = \"integer\"\n",
       "Laps is outside its allowed range"},
      {"choice with empty label", kBase + "[[option]]\nfeature = \"f1\"\nid = \"o\"\nlabel = \"Mode\"\ntype = \"choice\"\n"
                                          "default = \"a\"\n[[option.choice]]\nvalue = \"a\"\n",
       "choice option has no valid choices"},
      {"shared key", kBase + res + "shared_key = \"Bad Key\"\n", "manifest has an invalid shared resource key or sha256"},
      {"normalized digest", kBase + res + "normalized_sha256 = \"abc\"\n",
       "manifest has an invalid shared resource key or sha256"},
      {"resource without label", kBase + "[[resource]]\nfeature = \"f1\"\nid = \"rom\"\n", "manifest has an invalid resource"},
      {"duplicate resource", kBase + res + res, "manifest has an invalid resource"},
      {"resource sha1", kBase + res + "normalized_sha1 = \"" + std::string(39, 'a') + "\"\n",
       "manifest has an invalid resource sha1"},
      {"resource sha256", kBase + res + "sha256 = \"" + std::string(63, 'a') + "\"\n",
       "manifest has an invalid resource sha256"},
      {"patch absolute", kBase + "[[patch]]\nfeature = \"f1\"\nid = \"p\"\nfile = \"/etc/x\"\n", "manifest has an invalid patch"},
      {"patch dot dot", kBase + "[[patch]]\nfeature = \"f1\"\nid = \"p\"\nfile = \"a/../../x\"\n", "manifest has an invalid patch"},
      {"patch backslash", kBase + "[[patch]]\nfeature = \"f1\"\nid = \"p\"\nfile = \"\\\\x\"\n", "manifest has an invalid patch"},
      {"patch drive", kBase + "[[patch]]\nfeature = \"f1\"\nid = \"p\"\nfile = \"c:x\"\n", "manifest has an invalid patch"},
      {"patch digest", kBase + patch + "target_sha256 = \"xyz\"\n", "manifest has an invalid patch target_sha256"},
      {"variant without module", kBase + "[[variant]]\nfeature = \"f1\"\nid = \"v\"\n",
       "manifest has an invalid or duplicate variant"},
      {"variant id across features", kBase + feature2 + variant + "[[variant]]\nfeature = \"f2\"\nid = \"v\"\nmodule = \"n\"\n",
       "manifest has an invalid or duplicate variant"},
      {"source rom of another feature",
       kBase + feature2 + "[[resource]]\nfeature = \"f2\"\nid = \"rom\"\nlabel = \"R\"\n" + variant + "source_rom = \"rom\"\n",
       "variant 'v' names a source_rom that is not an external_rom of its feature"},
      {"undeclared patch", kBase + variant + "patch = \"p\"\n",
       "variant 'v' names a patch that is not declared by its feature"},
  };
  // Stderr is captured on every pass because cases with a [[patch]] record print the deprecation
  // notice. The text is thrown away.
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(parse(c.text), c.error) << c.what;
    ::testing::internal::GetCapturedStderr();
  }

  ModManifest m;
  std::string error;
  // A missing path and a directory both fail at the open step with the same message shape, which
  // ends in the path.
  EXPECT_FALSE(mod_manifest_parse(dir_ / "missing.toml", m, error));
  EXPECT_EQ(error, "cannot open manifest: " + (dir_ / "missing.toml").string());
  error.clear();
  EXPECT_FALSE(mod_manifest_parse(dir_, m, error));
  EXPECT_EQ(error, "cannot open manifest: " + dir_.string());
}

// A manifest file is bounded before it is parsed: past the size bound, past the record bound, or a
// pipe, it is refused with its path and the reason (and a pipe never waits for a writer).
TEST_F(ManifestParse, FilesAreBoundedBeforeParsing) {
  // Each "[[target]]\n" header is 11 bytes, so `many` holds exactly `kModManifestRecordLimit`
  // records.
  std::string many;
  for (size_t i = 0; i < kModManifestRecordLimit; ++i) many += "[[target]]\n";
  // Dropping 22 bytes removes two headers, which offsets kBase's two records. The file then holds
  // exactly the limit.
  const fs::path at_limit = write(kBase + many.substr(0, many.size() - 22));  // kBase holds two records
  ModManifest m;
  std::string error;
  // Empty targets may fail validation, so only the absence of the record-limit message is
  // asserted, not success.
  mod_manifest_parse(at_limit, m, error);
  EXPECT_EQ(error.find("more than"), std::string::npos) << error;  // the limit itself is accepted

  // Two records over the limit. The refusal names the file path and the limit.
  const fs::path over = write(kBase + many);
  error.clear();
  EXPECT_FALSE(mod_manifest_parse(over, m, error));
  EXPECT_EQ(error, over.string() + ": manifest holds more than " + std::to_string(kModManifestRecordLimit) + " records");

  // One comment line longer than the size limit. Only the message prefix and the limit are pinned,
  // not the exact byte count.
  const fs::path big = write(kBase + "# " + std::string(kModManifestSizeLimit, 'x') + "\n");
  error.clear();
  EXPECT_FALSE(mod_manifest_parse(big, m, error));
  EXPECT_EQ(error.rfind("manifest refused: " + big.string() + ": refused, ", 0), 0u) << error;
  EXPECT_NE(error.find("bytes is more than the " + std::to_string(kModManifestSizeLimit)), std::string::npos) << error;

  const fs::path fifo = dir_ / "fifo.toml";
  // Opening a FIFO for reading would block until a writer appears. The parser must refuse it by
  // file type, or this test would hang.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  error.clear();
  EXPECT_FALSE(mod_manifest_parse(fifo, m, error));
  EXPECT_EQ(error, "manifest refused: " + fifo.string() + ": refused, a pipe, not a regular file");
}

// Manifests of 100,000 records (as a text in memory: a manifest file is bounded far below this):
// every lookup and duplicate test is keyed by id (a pairwise test would make 5e9 comparisons here). Then duplicates and dangling references at the very end of
// long lists (20,000 records, to keep the sanitized run short), so the whole list is searched.
TEST_F(ManifestParse, HundredThousandRecordsValidate) {
  // For each index n, builds feature gn with a plugin claim on it, and option on under f1. For
  // every fourth n it also builds resource "r" of gn and variant vn using it. With count 8, only
  // g0 and g4 get a resource and a variant.
  struct Lists {
    std::string features, claims, options, resources, variants;
    explicit Lists(int count) {
      for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        features += "[[feature]]\nid = \"g" + n + "\"\nname = \"G\"\n";
        claims += "[[plugin]]\nfeature = \"g" + n + "\"\nid = \"p" + n + "\"\n";
        options += "[[option]]\nfeature = \"f1\"\nid = \"o" + n + "\"\nlabel = \"O\"\n";
        if (i % 4 != 0) continue;
        resources += "[[resource]]\nfeature = \"g" + n + "\"\nid = \"r\"\nlabel = \"R\"\n";
        variants += "[[variant]]\nfeature = \"g" + n + "\"\nid = \"v" + n + "\"\nmodule = \"m\"\nsource_rom = \"r\"\n";
      }
    }
  };
  constexpr int kCount = 100000;
  {
    const Lists big(kCount);
    ModManifest m;
    std::string error;
    // The in-memory entry point skips the file size and record bounds, so all 100,000 features
    // fit.
    ASSERT_TRUE(mod_manifest_parse_text(kBase + big.features + big.claims + big.options + big.resources + big.variants,
                                        m, error))
        << error;
    // One extra feature for f1 from kBase; the variants number one per four indices, 25,000.
    ASSERT_EQ(m.features.size(), size_t(kCount) + 1);
    // The last claim names g99999 and binds to that feature alone.
    EXPECT_EQ(m.features.back().plugins, std::vector<std::string>{"p" + std::to_string(kCount - 1)});
    EXPECT_EQ(m.options.size(), size_t(kCount));
    EXPECT_EQ(m.variants.size(), size_t(kCount / 4));
  }

  auto parse_text = [](const std::string& text) {
    ModManifest m;
    std::string error;
    mod_manifest_parse_text(text, m, error);
    return error;
  };
  // Each case below puts the one offending record after a 20,000-record list, so detection has to
  // look past every earlier entry.
  const Lists l(20000);
  EXPECT_EQ(parse_text(kBase + l.features + "[[feature]]\nid = \"g0\"\nname = \"Again\"\n"),
            "manifest has an invalid or duplicate feature");
  EXPECT_EQ(parse_text(kBase + l.options + "[[option]]\nfeature = \"f1\"\nid = \"o0\"\nlabel = \"O\"\n"),
            "manifest has an invalid option");
  // Features run from g0 to g19999, so g20000 names no declared feature.
  EXPECT_EQ(parse_text(kBase + l.features + l.claims + "[[plugin]]\nfeature = \"g20000\"\nid = \"p\"\n"),
            "plugin has an invalid feature or id");
  // v0 is already taken by g0's variant, and the duplicate is caught even under a different
  // feature.
  EXPECT_EQ(parse_text(kBase + l.features + l.resources + l.variants + "[[variant]]\nfeature = \"g1\"\nid = \"v0\"\nmodule = \"m\"\n"),
            "manifest has an invalid or duplicate variant");
  // 1 % 4 is not 0, so g1 has no resource "r" for `source_rom` to name.
  EXPECT_EQ(parse_text(kBase + l.features + l.resources + "[[variant]]\nfeature = \"g1\"\nid = \"w\"\nmodule = \"m\"\nsource_rom = \"r\"\n"),
            "variant 'w' names a source_rom that is not an external_rom of its feature");
}

// A plugin claim goes to the first feature of its id declared before it, never to a later one.
TEST_F(ManifestParse, PluginClaimsBindToEarlierFeatures) {
  const std::string claim = "[[plugin]]\nfeature = \"f2\"\nid = \"cam\"\n";
  // The claim comes before f2 is declared, so it is rejected even though f2 appears later.
  EXPECT_EQ(parse(kBase + claim + "[[feature]]\nid = \"f2\"\nname = \"Two\"\n"), "plugin has an invalid feature or id");
  ModManifest m;
  // Two identical claims are both kept in order; repeated claims are not rejected.
  ASSERT_EQ(parse(kBase + "[[feature]]\nid = \"f2\"\nname = \"Two\"\n" + claim + claim, &m), "");
  EXPECT_EQ(m.features[1].plugins, (std::vector<std::string>{"cam", "cam"}));
  // "Bad" fails the id rule because of its upper-case letter, even when the feature exists.
  EXPECT_EQ(parse(kBase + "[[feature]]\nid = \"f2\"\nname = \"Two\"\n[[plugin]]\nfeature = \"f2\"\nid = \"Bad\"\n"),
            "plugin has an invalid feature or id");
}

TEST_F(ManifestParse, AcceptedVariations) {
  ModManifest m;
  // Same option id under two features, a keyless plugin record, a header with inner spaces.
  ASSERT_EQ(parse(kBase + "[[  feature  ]]\nid = \"f2\"\nname = \"Two\"\n[[plugin]]\n"
                          "[[option]]\nfeature = \"f1\"\nid = \"o\"\nlabel = \"A\"\n"
                          "[[option]]\nfeature = \"f2\"\nid = \"o\"\nlabel = \"B\"\n",
                  &m),
            "");
  EXPECT_EQ(m.features.size(), 2u);
  EXPECT_EQ(m.options.size(), 2u);

  // A choice option whose choices include "false" passes without a default.
  ASSERT_EQ(parse(kBase + "[[option]]\nfeature = \"f1\"\nid = \"o\"\nlabel = \"M\"\ntype = \"choice\"\n"
                          "[[option.choice]]\nvalue = \"false\"\nlabel = \"Off\"\n",
                  &m),
            "");
  // No default key was given, yet `default_` reads "false", which matches the declared choice
  // value.
  EXPECT_EQ(m.options[0].default_, "false");

  // A key given twice keeps the last value; a string field that fails is caught at its line.
  ASSERT_EQ(parse(kBase + "name = \"First\"\nname = \"Second\"\n", &m), "");
  // "name" after a [[feature]] header sets the feature's name, and the second assignment wins.
  EXPECT_EQ(m.features[0].name, "Second");

  // No line feed after the last line.
  ASSERT_EQ(parse(kBase + "group = \"Tail\"", &m), "");
  EXPECT_EQ(m.features[0].group, "Tail");

  // Free text keeps every byte, control bytes included.
  ASSERT_EQ(parse(kBase + "description = \"bell\x07 and \\t tab\"\n", &m), "");
  // The C++ string holds a raw bell byte that the parser keeps. The two-character TOML escape "\t"
  // is decoded to a real tab.
  EXPECT_EQ(m.features[0].description, "bell\x07 and \t tab");
}

TEST_F(ManifestParse, VersionMustBeOneSafeFolderName) {
  const std::string head = "format_version = 1\nid = \"demo\"\nname = \"Demo\"\n";
  // The tail begins with the newline before [[target]], which gives the blank line of kBase.
  const std::string tail = kBase.substr(kBase.find("\n[[target]]"));
  const std::string bad[] = {
      "..", ".", ".hidden", "a/b", "../../etc", "a\\b", "c:", "x*", "q?", "<v>", "p|q", "quote\\\"d",
      "tab\\there", "line\\nfeed", "bell\x07", std::string("nul\0x", 5), "del\x7f", "dot.", "space ",
      std::string(97, '1'),
  };
  for (const std::string& v : bad) {
    EXPECT_EQ(parse(head + "version = \"" + v + "\"\n" + tail), field_error("version", 4)) << v;
  }
  // The good values show that spaces, parentheses, inner dots, exactly 96 characters and multibyte
  // UTF-8 are all kept unchanged.
  const std::string good[] = {"1.0.0", "2.1.0-beta+5", "v 2 (final)", "1..2", std::string(96, '9'), "\xC3\xA9t\xC3\xA9"};
  for (const std::string& v : good) {
    ModManifest m;
    EXPECT_EQ(parse(head + "version = \"" + v + "\"\n" + tail, &m), "") << v;
    EXPECT_EQ(m.version, v);
  }
  // An empty version is reported as a missing package field, not a bad line.
  EXPECT_EQ(parse(head + "version = \"\"\n" + tail), "manifest is missing required package fields");
}

TEST_F(ManifestParse, SaveNamespaceFollowsTheIdRule) {
  const std::string variant = "[[variant]]\nfeature = \"f1\"\nid = \"v\"\nmodule = \"m\"\n";
  // A `save_namespace` must pass the same check as an id. Upper case, slashes and a leading or
  // trailing dot all fail, and the whole variant is reported.
  for (const char* ns : {"../saves", "Saves", "a/b", ".hidden", "x."}) {
    EXPECT_EQ(parse(kBase + variant + "save_namespace = \"" + ns + "\"\n"), "manifest has an invalid or duplicate variant")
        << ns;
  }
  ModManifest m;
  ASSERT_EQ(parse(kBase + variant + "save_namespace = \"v2.saves\"\n", &m), "");
  EXPECT_EQ(m.variants[0].save_namespace, "v2.saves");
}

TEST(ManifestRules, IdsDigestsAndOptionValues) {
  // Accepted ids are lower case, 1 to 96 characters long, and may contain inner dots, dashes and
  // underscores.
  for (const std::string& id : {std::string("a"), std::string("a.b"), std::string("a-b_c"), std::string(96, 'z')}) {
    EXPECT_TRUE(mod_id_is_valid(id)) << id;
  }
  for (const std::string& id : {std::string(""), std::string(".a"), std::string("a."), std::string("A"),
                                std::string("a b"), std::string("a/b"), std::string(97, 'z')}) {
    EXPECT_FALSE(mod_id_is_valid(id)) << id;
  }
  EXPECT_TRUE(mod_sha256_text_is_valid(kSha));
  EXPECT_FALSE(mod_sha256_text_is_valid(kSha.substr(1)));
  EXPECT_FALSE(mod_sha256_text_is_valid(kSha + "0"));
  EXPECT_FALSE(mod_sha256_text_is_valid(std::string(64, 'F')));

  ModOption range;
  range.label = "Laps";
  range.type = kModOptionInteger;
  range.min = 0;
  range.max = 10;
  range.step = 5;
  // Accepted values lie in [min, max] and sit a whole number of steps above min; a leading '+' is
  // allowed. "3" is off the step grid, "15" and "-5" are out of range, and non-integers fail.
  for (const char* v : {"0", "5", "10", "+5"}) EXPECT_TRUE(mod_option_value_check(range, v)) << v;
  for (const char* v : {"3", "15", "-5", "5.0", "x", ""}) {
    std::string error;
    EXPECT_FALSE(mod_option_value_check(range, v, &error)) << v;
    EXPECT_EQ(error, "Laps is outside its allowed range");
  }
  // A step of zero rejects every value, even min itself.
  range.step = 0;
  EXPECT_FALSE(mod_option_value_check(range, "0"));
  // The whole signed range with a step that spans it.
  range.min = INT64_MIN;
  range.max = INT64_MAX;
  range.step = INT64_MAX;
  EXPECT_TRUE(mod_option_value_check(range, "9223372036854775806"));
  EXPECT_TRUE(mod_option_value_check(range, "-1"));
  EXPECT_FALSE(mod_option_value_check(range, "0"));

  // The type is left at its default, and the value is checked as the exact lower-case words true
  // or false.
  ModOption flag;
  flag.label = "Flag";
  EXPECT_TRUE(mod_option_value_check(flag, "true"));
  std::string error;
  EXPECT_FALSE(mod_option_value_check(flag, "TRUE", &error));
  EXPECT_EQ(error, "Flag must be true or false");

  ModOption choice;
  choice.label = "Mode";
  choice.type = kModOptionChoice;
  choice.choices = {{"a", "A"}, {"b", "B"}};
  EXPECT_TRUE(mod_option_value_check(choice, "b"));
  // The value must match a choice's value exactly. The shared error string is overwritten with the
  // new message.
  EXPECT_FALSE(mod_option_value_check(choice, "c", &error));
  EXPECT_EQ(error, "Mode has an unknown choice");

  ModResource r;
  // Both format names count as folders, and the match is case-sensitive.
  for (const char* f : {"directory", "folder"}) {
    r.format = f;
    EXPECT_TRUE(mod_resource_is_folder(r));
  }
  r.format = "Folder";
  EXPECT_FALSE(mod_resource_is_folder(r));
}

}  // namespace
