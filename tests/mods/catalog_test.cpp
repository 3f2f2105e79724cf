/*
 * Exercises the mod catalog: package scanning, version choice, feature state, requirement closure
 * and cascade, trusted plugin binding, shared resources, option values, resource status texts and
 * the ROM digest cache. The fixture writes packages under a temporary mods root, with a manifest
 * head aimed at the test ROM's SHA-256, scans them into one ModRuntime and reads back the selected
 * manifest. SetUp and TearDown clear the trusted plugin map and the coverage state, and TearDown
 * also drops the known-ROM table. Table-driven tests wipe the root and the package states before
 * each case, so no case sees files or states from an earlier one.
 */
#include "mods/catalog.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/catalog/mod_kit.h"
#include "host/startup/rom_check.h"
#include "runtime/coverage.h"
#include "mods/package_store.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace modkit;

using Row = std::array<std::string, 6>;

// Flattens each diagnostic into its six string fields, in declaration order, so that a whole list
// compares in one EXPECT_EQ and a failure prints every field.
std::vector<Row> rows(const ModCatalog& catalog) {
    std::vector<Row> out;
    for (const ModDiagnostic& d : catalog.diagnostics)
        out.push_back({d.package_id, d.feature_id, d.related_package_id, d.related_feature_id, d.key, d.message});
    return out;
}

// Two distinct empty functions whose addresses act as plugin activation pointers:
// ResolverDiagnostics maps "cam" to plugin_a and every other trusted id to plugin_b, then checks
// that each binding carries the matching one.
void plugin_a() {}
void plugin_b() {}

// Each test gets its own runtime whose root, game and ROM digest are set in SetUp before any
// package is written or scanned.
struct Catalog : ::testing::Test {
    fs::path root = fs::path(test_temp_dir("catalog")) / "mods";
    std::string sha = sha256_hex(rom_image());
    ModRuntime rt;

    // Coverage is reset here so the capture source starts at "default", which
    // EngineOwnedFeatureFollowsTheCapture checks before it turns the engine feature on.
    void SetUp() override {
        rt.root = root;
        rt.game_id = kGame;
        rt.rom_sha256 = sha;
        coverage_reset_for_tests();
        mod_trusted_plugins().clear();
    }
    // The known-ROM table is reset because RomVerdictCacheFollowsFileAndKnownRows points it at
    // rows whose digest strings end with that test.
    void TearDown() override {
        mod_trusted_plugins().clear();
        coverage_reset_for_tests();
        mod_known_roms = nullptr;
        mod_known_rom_count = 0;
    }
    // The display name falls back to the id. Passing supported = false writes the head with an
    // empty digest in place of the fixture's, which the first resolver case uses for its
    // foreign-target package.
    void package(const std::string& id, const std::string& body, const std::string& version = "1.0.0",
                 const std::string& name = {}, bool supported = true) {
        write_package(root, id, version, manifest_head(id, version, name.empty() ? id : name, supported ? sha : "") + body);
    }
    // ASSERT_TRUE inside a void helper returns only from this helper, so a failed scan is reported
    // but the calling test goes on.
    void scan() {
        std::string error;
        ASSERT_TRUE(mod_packages_scan(rt, &error)) << error;
    }
    // Dereferences the lookup unchecked, so the id must be installed and scanned first.
    const ModManifest& manifest(const std::string& id) { return *mod_package_selected(rt, id); }
    const ModFeature& feature_of(const std::string& id, const std::string& feature_id) {
        return *mod_manifest_feature(manifest(id), feature_id);
    }
    // Setting explicit_ is what stops the state from following the manifest default (see
    // EnabledStateFollowsDefaultUntilExplicit).
    void set(const std::string& id, const std::string& feature_id, bool on) {
        ModFeatureState& s = mod_feature_state(rt, manifest(id), feature_id);
        s.enabled = on;
        s.explicit_ = true;
    }
    // The first query for a feature also stores its default in the runtime, as the checks on
    // feature "a" below show.
    bool on(const std::string& id, const std::string& feature_id) {
        return mod_feature_enabled(rt, manifest(id), feature_of(id, feature_id));
    }
};

TEST_F(Catalog, ResolverDiagnostics) {
    struct Case {
        const char* name;
        std::vector<std::array<std::string, 3>> packages;  // id, manifest body, "other" for a foreign target
        std::vector<std::string> trusted;
        std::vector<Row> expected;
        std::vector<std::string> bindings;  // "plugin=package/feature"
    };
    const std::string on = "default_enabled = true\n";
    // The foreign target yields one diagnostic although the same feature also has a missing
    // requirement and a plugin. Requirements are reported in listed order, naming an installed but
    // disabled one by package display name and feature name. The format "folder" and "directory"
    // ask for a folder, while "Folder" asks for a file, so the match is case-sensitive. A missing
    // plugin is reported only for alpha, whose feature is on. A plugin claimed twice is reported
    // once from each side, and in the expected result "cam" is still bound to alpha/f.
    const std::vector<Case> cases = {
        {"a foreign target stops every other check",
         {{"alpha", feature("f", "F", on + "requires = \"ghost/x\"\n") + "[[plugin]]\nfeature = \"f\"\nid = \"cam\"\n",
           "other"}},
         {},
         {{"alpha", "f", "", "", "target:vortle", "This feature does not support the selected stock ROM."}},
         {}},
        {"requirements: not installed, then turned off",
         {{"alpha", feature("f", "F", on + "requires = \"ghost/x, beta/g\"\n"), ""},
          {"beta", feature("g", "Gear") + feature("h", "Hub"), ""}},
         {},
         {{"alpha", "f", "", "", "requires:ghost/x", "Requires ghost/x, which is not installed."},
          {"alpha", "f", "beta", "g", "requires:beta/g", "Requires Beta Pack (Gear), which is turned off."}},
         {}},
        {"required resources without a path; optional ones say nothing",
         {{"alpha",
           feature("f", "F", on) +
               "[[resource]]\nfeature = \"f\"\nid = \"rom\"\nlabel = \"ROM\"\n"
               "[[resource]]\nfeature = \"f\"\nid = \"dir\"\nlabel = \"Dir\"\nformat = \"folder\"\n"
               "[[resource]]\nfeature = \"f\"\nid = \"tree\"\nlabel = \"Tree\"\nformat = \"directory\"\n"
               "[[resource]]\nfeature = \"f\"\nid = \"caps\"\nlabel = \"Caps\"\nformat = \"Folder\"\n"
               "[[resource]]\nfeature = \"f\"\nid = \"extra\"\nlabel = \"Extra\"\nrequired = false\n",
           ""}},
         {},
         {{"alpha", "f", "", "", "resource:rom", "Required: select a file"},
          {"alpha", "f", "", "", "resource:dir", "Required: select a folder"},
          {"alpha", "f", "", "", "resource:tree", "Required: select a folder"},
          {"alpha", "f", "", "", "resource:caps", "Required: select a file"}},
         {}},
        {"a plugin the executable lacks",
         {{"alpha", feature("f", "F", on) + "[[plugin]]\nfeature = \"f\"\nid = \"cam\"\n", ""},
          {"beta", feature("g", "G") + "[[plugin]]\nfeature = \"g\"\nid = \"cam\"\n", ""}},
         {},
         {{"alpha", "f", "", "", "plugin:cam", "The executable does not provide this trusted plugin."}},
         {}},
        {"two features claiming one trusted plugin",
         {{"alpha", feature("f", "F", on) + "[[plugin]]\nfeature = \"f\"\nid = \"cam\"\n", ""},
          {"beta",
           feature("g", "G", on) + "[[plugin]]\nfeature = \"g\"\nid = \"cam\"\n[[plugin]]\nfeature = \"g\"\nid = \"aim\"\n",
           ""}},
         {"cam", "aim"},
         {{"beta", "g", "alpha", "f", "plugin:cam", "Two enabled features claim the same trusted plugin."},
          {"alpha", "f", "beta", "g", "plugin:cam", "Two enabled features claim the same trusted plugin."}},
         {"aim=beta/g", "cam=alpha/f"}},
    };
    // Every case starts from an empty mods root, no stored feature states and an empty plugin map.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        rt.package_states.clear();
        mod_trusted_plugins().clear();
        // "cam" maps to plugin_a and any other trusted id to plugin_b, which is the rule the
        // binding check below applies.
        for (const std::string& p : c.trusted) mod_trusted_plugins()[p] = p == "cam" ? plugin_a : plugin_b;
        for (const auto& [id, body, target] : c.packages)
            package(id, body, "1.0.0", id == "beta" ? "Beta Pack" : "", target != "other");
        scan();
        const ModCatalog catalog = mod_catalog_resolve(rt);
        EXPECT_EQ(rows(catalog), c.expected);
        // The catalog is ok exactly when it has no diagnostics.
        EXPECT_EQ(catalog.ok, c.expected.empty());
        std::vector<std::string> bindings;
        for (const ModPluginBinding& b : catalog.bindings) {
            bindings.push_back(b.plugin_id + "=" + b.package_id + "/" + b.feature_id);
            EXPECT_EQ(b.activate, b.plugin_id == "cam" ? plugin_a : plugin_b);
        }
        EXPECT_EQ(bindings, c.bindings);
    }
}

// Two versions of one package are installed so that the default choice and a stored
// selected_version can be compared.
TEST_F(Catalog, SelectedVersionAndReferences) {
    package("pack", feature("only", "Only One"), "1.10.0", "Pack");
    package("pack", feature("only", "Only One"), "1.9.0", "Pack");
    package("duo", feature("a", "Alpha") + feature("b", "Beta"), "1.0.0", "Duo");
    scan();
    // Compared byte by byte, "1.9.0" and "1.10.0" first differ at index 2, where '9' (0x39) is
    // greater than '1' (0x31).
    EXPECT_EQ(mod_package_selected(rt, "pack")->version, "1.9.0");  // byte order, not numeric
    rt.package_states["pack"].selected_version = "1.10.0";
    EXPECT_EQ(mod_package_selected(rt, "pack")->version, "1.10.0");
    // A selected version that is not installed falls back to the default choice and does not
    // return null.
    rt.package_states["pack"].selected_version = "3.0";  // no longer installed
    EXPECT_EQ(mod_package_selected(rt, "pack")->version, "1.9.0");
    EXPECT_EQ(mod_package_selected(rt, "missing"), nullptr);
    // Looking up a package that is not installed creates no state entry for it.
    EXPECT_EQ(rt.package_states.count("missing"), 0u);

    // A package with a single feature is shown by its own name, one with several as "Package
    // (Feature)", and an unknown package or feature as the reference text itself.
    EXPECT_EQ(mod_feature_ref_display_name(rt, "pack/only"), "Pack");
    EXPECT_EQ(mod_feature_ref_display_name(rt, "duo/b"), "Duo (Beta)");
    EXPECT_EQ(mod_feature_ref_display_name(rt, "duo/zzz"), "duo/zzz");
    EXPECT_EQ(mod_feature_ref_display_name(rt, "ghost/x"), "ghost/x");
    // A reference with no slash names no feature, so the lookup fails even though the package
    // exists.
    EXPECT_FALSE(mod_feature_ref_lookup(rt, "duo"));  // "duo" is no feature of duo
    EXPECT_EQ(mod_feature_ref_lookup(rt, "duo/a").feature->name, "Alpha");
}

TEST_F(Catalog, EnabledStateFollowsDefaultUntilExplicit) {
    package("pack", feature("a", "A", "default_enabled = true\n") + feature("b", "B"));
    scan();
    EXPECT_TRUE(on("pack", "a"));
    EXPECT_FALSE(on("pack", "b"));
    const ModFeatureState& a = rt.package_states.at("pack").features.at("a");
    EXPECT_TRUE(a.enabled);  // the default was stored
    EXPECT_FALSE(a.explicit_);
    EXPECT_EQ(rt.package_states.at("pack").selected_version, "1.0.0");
    set("pack", "a", false);
    EXPECT_FALSE(on("pack", "a"));
}

// Builds one package of chained features, where each f(i) requires f(i+1) and the last requires
// nothing, then enables f0 through the closure.
TEST_F(Catalog, EnableClosureFollowsRequirementsUpToTheCap) {
    // chain/f0 requires f1 requires f2 ... ; 18 links fit (depth 0 to 17), 20 do not.
    for (const int length : {18, 20}) {
        SCOPED_TRACE(length);
        fs::remove_all(root);
        rt.package_states.clear();
        std::string body;
        for (int i = 0; i < length; ++i)
            body += feature("f" + std::to_string(i), "F" + std::to_string(i),
                            i + 1 < length ? "requires = \"chain/f" + std::to_string(i + 1) + "\"\n" : "");
        package("chain", body);
        scan();
        std::string error;
        const bool ok = mod_feature_enable_closure(rt, manifest("chain"), feature_of("chain", "f0"), 0, &error);
        int turned_on = 0;
        for (int i = 0; i < length; ++i) turned_on += on("chain", "f" + std::to_string(i)) ? 1 : 0;
        if (length == 18) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(turned_on, 18);
            // With all 18 links on, every requirement is met, so the cascade leaves f0 on.
            mod_feature_disable_dependents(rt);
            EXPECT_TRUE(on("chain", "f0"));
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, "Cannot turn this feature on: its chain of requirements is more than 18 features long.");
            EXPECT_EQ(turned_on, 18);  // down to depth 17; the caller undoes it
            // At length 20, f17 stays on while its requirement f18 stayed off, so the cascade
            // turns f17 off and then every earlier link back to f0.
            mod_feature_disable_dependents(rt);
            for (int i = 0; i < length; ++i) EXPECT_FALSE(on("chain", "f" + std::to_string(i))) << i;
        }
    }
}

TEST_F(Catalog, EnablingReleasesSharedPluginsAndDisablingCascades) {
    package("alpha", feature("cam", "Cam") + "[[plugin]]\nfeature = \"cam\"\nid = \"camera\"\n");
    package("beta", feature("cam2", "Cam 2", "default_enabled = true\n") +
                        "[[plugin]]\nfeature = \"cam2\"\nid = \"camera\"\n");
    // a1 requires b1 requires c1; listed so that one pass is not enough.
    package("a", feature("a1", "A1", "requires = \"b/b1\"\n"));
    package("b", feature("b1", "B1", "requires = \"c/c1\"\n"));
    package("c", feature("c1", "C1"));
    package("d", feature("d1", "D1", "default_enabled = true\nrequires = \"ghost/x\"\n"));
    scan();

    // beta/cam2 is on only by default before alpha/cam, which claims the same plugin, is enabled.
    ASSERT_TRUE(on("beta", "cam2"));
    // Enabling alpha/cam turns beta/cam2 off and marks it explicit, so its default can no longer
    // turn it back on.
    ASSERT_TRUE(mod_feature_enable_closure(rt, manifest("alpha"), feature_of("alpha", "cam"), 0));
    EXPECT_TRUE(on("alpha", "cam"));
    EXPECT_FALSE(on("beta", "cam2"));
    EXPECT_TRUE(rt.package_states.at("beta").features.at("cam2").explicit_);

    // The closure reaches c1 through b1 even though a is listed before b and c.
    ASSERT_TRUE(mod_feature_enable_closure(rt, manifest("a"), feature_of("a", "a1"), 0));
    EXPECT_TRUE(on("b", "b1"));
    EXPECT_TRUE(on("c", "c1"));
    set("c", "c1", false);
    mod_feature_disable_dependents(rt);
    EXPECT_FALSE(on("a", "a1"));
    EXPECT_FALSE(on("b", "b1"));
    EXPECT_TRUE(on("d", "d1"));  // an unresolved requirement is the resolver's to report
    // The cascade does not touch alpha/cam, whose feature has no requirements.
    EXPECT_TRUE(on("alpha", "cam"));
}

TEST_F(Catalog, SharedResourcePathAndOptionValues) {
    const std::string res = "[[resource]]\nfeature = \"f\"\nid = \"pack\"\nlabel = \"Pack\"\nshared_key = \"msu.pack\"\n";
    package("alpha", feature("f", "F") + res +
                         "[[option]]\nfeature = \"f\"\nid = \"speed\"\nlabel = \"Speed\"\ntype = \"integer\"\n"
                         "min = 0\nmax = 10\nstep = 5\ndefault = 5\n");
    package("beta", feature("f", "F") + res);
    scan();
    const ModResource& a = manifest("alpha").resources[0];
    const ModResource& b = manifest("beta").resources[0];
    // Nothing has chosen a path under the shared key yet, so alpha's resource has an empty path.
    EXPECT_EQ(mod_resource_selected_path(rt, manifest("alpha"), feature_of("alpha", "f"), a), "");
    // A path stored only in beta's feature state is found by alpha's lookup through the shared key
    // and is then recorded in rt.shared_resources.
    mod_feature_state(rt, manifest("beta"), "f").resource_paths["pack"] = "/music/pack";
    EXPECT_EQ(mod_resource_selected_path(rt, manifest("alpha"), feature_of("alpha", "f"), a), "/music/pack");
    EXPECT_EQ(rt.shared_resources.at("msu.pack"), "/music/pack");
    // Once the key has an entry in rt.shared_resources, that entry wins over the path stored in
    // beta's own feature state.
    rt.shared_resources["msu.pack"] = "/other";
    EXPECT_EQ(mod_resource_selected_path(rt, manifest("beta"), feature_of("beta", "f"), b), "/other");

    const ModOption& speed = manifest("alpha").options[0];
    // With no stored value the option reports its manifest default, 5, as text.
    EXPECT_EQ(mod_option_current_value(rt, manifest("alpha"), feature_of("alpha", "f"), speed), "5");
    mod_feature_state(rt, manifest("alpha"), "f").values["speed"] = "10";
    EXPECT_EQ(mod_option_current_value(rt, manifest("alpha"), feature_of("alpha", "f"), speed), "10");
}

// 20,000 enabled features, each with a required resource under one shared key: every feature
// gets its diagnostic, and the search for the key's path runs through the resources once, not
// once per resource (4e8 comparisons). A path the last feature chose is then adopted by all.
TEST_F(Catalog, ManyResourcesUnderOneSharedKeyResolve) {
    constexpr int kCount = 20000;
    std::string body;
    for (int i = 0; i < kCount; ++i) {
        const std::string n = std::to_string(i);
        body += feature("f" + n, "F", "default_enabled = true\n") + "[[resource]]\nfeature = \"f" + n +
                "\"\nid = \"r\"\nlabel = \"R\"\nshared_key = \"shared\"\n";
    }
    package("many", body);
    scan();
    ModCatalog catalog = mod_catalog_resolve(rt);
    ASSERT_EQ(catalog.diagnostics.size(), size_t(kCount));
    EXPECT_EQ(catalog.diagnostics.back().feature_id, "f" + std::to_string(kCount - 1));
    EXPECT_EQ(catalog.diagnostics.back().message, "Required: select a file");
    // While no feature has a path for the key, the runtime keeps no shared entry for it.
    EXPECT_EQ(rt.shared_resources.count("shared"), 0u);

    // A real file is written because a required file resource whose path does not exist gets "File
    // not found" and not the success text.
    const fs::path file = root / "chosen.bin";
    write_bytes(file, {1, 2, 3});
    mod_feature_state(rt, manifest("many"), "f" + std::to_string(kCount - 1)).resource_paths["r"] = file.string();
    catalog = mod_catalog_resolve(rt);
    // One feature's choice satisfies all 20,000 resources, since each reads the shared key.
    EXPECT_TRUE(catalog.ok);
    EXPECT_TRUE(catalog.diagnostics.empty());
    EXPECT_EQ(rt.shared_resources.at("shared"), file.string());
}

TEST_F(Catalog, ResourceStatusTexts) {
    const fs::path dir = root.parent_path() / "files";
    const std::vector<uint8_t> good = rom_image(), wrong = rom_image(0x11);
    write_bytes(dir / "good.sfc", good);
    write_bytes(dir / "wrong.sfc", wrong);
    // The same image behind a 512-byte block of zeros, which the "ROM verified" case accepts as a
    // headered copy.
    write_bytes(dir / "headered.sfc", [&] {
        std::vector<uint8_t> b(512, 0);
        b.insert(b.end(), good.begin(), good.end());
        return b;
    }());
    write_text(dir / "small.bin", "abc");
    fs::create_directories(dir / "folder");
    {  // a sparse 64 MiB + 1 file: its size is refused before anything reads it
        std::ofstream(dir / "huge.sfc", std::ios::binary);
        fs::resize_file(dir / "huge.sfc", 0x4000001);
    }
    ModResource file;
    file.required = true;
    ModResource optional = file;
    optional.required = false;
    ModResource folder = file;
    folder.format = "directory";
    ModResource sized = file;
    sized.size = 3;
    ModResource sha1 = file;
    sha1.normalized_sha1 = std::string(40, '0');
    ModResource rom = file;
    rom.normalized_sha256 = sha;
    // A file the host's check takes as headered (size 512 past a multiple of 1 KiB) while the
    // runtime's digest rule (512 past a multiple of 32 KiB) does not: the host then finds no
    // fault to word, and the generic text stands.
    std::vector<uint8_t> body(good);
    body.resize(body.size() + 1024, 0x5A);
    std::vector<uint8_t> odd(512, 0);
    odd.insert(odd.end(), body.begin(), body.end());
    write_bytes(dir / "odd.sfc", odd);
    ModResource rom_odd = file;
    rom_odd.normalized_sha256 = sha256_hex(body);

    struct Case {
        const ModResource* resource;
        std::string path;
        bool ok;
        std::string status;
    };
    // A folder given where a file is required reads "File not found", and a file where a folder is
    // required reads "Folder not found".
    const std::string d = dir.string() + "/";
    const std::vector<Case> cases = {
        {&optional, "", true, "Not selected"},
        {&file, "", false, "Required: select a file"},
        {&folder, "", false, "Required: select a folder"},
        {&file, d + "nothing.bin", false, "File not found"},
        {&file, d + "folder", false, "File not found"},
        {&folder, d + "small.bin", false, "Folder not found"},
        {&folder, d + "folder", true, "Selected"},
        {&sized, d + "good.sfc", false, "File size does not match"},
        {&sized, d + "small.bin", true, "Selected"},
        {&sha1, d + "small.bin", true, "Selected; identity verified at launch"},
        {&rom, d + "good.sfc", true, "ROM verified"},
        {&rom, d + "headered.sfc", true, "ROM verified"},
        {&rom, d + "wrong.sfc", false, "Not a known dump (header \"MODKIT TEST\""},
        {&rom_odd, d + "odd.sfc", false, "Wrong ROM: select the original supported version"},
        {&rom, d + "huge.sfc", false, "ROM size is invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.status);
        std::string status;
        EXPECT_EQ(mod_resource_status(*c.resource, c.path, &status), c.ok);
        // Only the start of the status is compared, because the host's wording can add sentences
        // after it.
        EXPECT_EQ(status.substr(0, c.status.size()), c.status);  // the host's sentences go on
        // Every status but the "Not a known dump" one must match its expected text in full.
        EXPECT_TRUE(status.size() == c.status.size() || c.status.starts_with("Not a known dump")) << status;
        // The overload without a status pointer gives the same verdict.
        EXPECT_EQ(mod_resource_status(*c.resource, c.path), c.ok);
    }
}

TEST_F(Catalog, RomVerdictCacheFollowsFileAndKnownRows) {
    const fs::path path = root.parent_path() / "rom.sfc";
    const std::vector<uint8_t> good = rom_image(), other = rom_image(0x22);
    write_bytes(path, other);
    ModResource rom;
    rom.normalized_sha256 = sha;
    std::string status;
    EXPECT_FALSE(mod_resource_status(rom, path.string(), &status));
    EXPECT_TRUE(status.starts_with("Not a known dump")) << status;

    // A new known-ROM list words the text again, although the file is unchanged.
    const std::string other_sha = sha256_hex(other);
    // mod_known_roms keeps a pointer to this array after the call, and TearDown clears it again.
    static KnownRomRow known[2];
    known[0] = {"Racer (Test)", sha.c_str(), nullptr, nullptr, nullptr};
    known[1] = {"Racer (Beta)", nullptr, nullptr, nullptr, nullptr};
    const std::string other_copy = other_sha;
    known[1].sha256 = other_copy.c_str();
    mod_known_roms = known;
    mod_known_rom_count = 2;
    // Bumping the generation makes the next query word the verdict again against the new rows,
    // although the cached file entry is unchanged.
    ++mod_rom_catalog_generation;
    EXPECT_FALSE(mod_resource_status(rom, path.string(), &status));
    EXPECT_NE(status.find("Wrong ROM: this is Racer (Beta)"), std::string::npos) << status;

    // Same size and write time: the cached digest stands, even though the bytes changed.
    const auto stamp = fs::last_write_time(path);
    // The good image is written in place of the other one, then the old write time is restored,
    // which leaves size and time as the cache last saw them.
    write_bytes(path, good);
    fs::last_write_time(path, stamp);
    // The cache still holds the other image's digest, so the check still fails.
    EXPECT_FALSE(mod_resource_status(rom, path.string(), &status));
    // A new write time makes the next query hash the file again.
    fs::last_write_time(path, stamp + std::chrono::seconds(5));
    EXPECT_TRUE(mod_resource_status(rom, path.string(), &status));
    EXPECT_EQ(status, "ROM verified");
}

TEST_F(Catalog, EngineOwnedFeatureFollowsTheCapture) {
    scan();
    // The engine-owned package is present after a scan with no package written.
    const ModManifest& engine = manifest(kModEngineOwnedPackageId);
    const ModFeature& capture = engine.features[0];
    EXPECT_FALSE(mod_feature_enabled(rt, engine, capture));
    EXPECT_STREQ(coverage_capture_source(), "default");
    // Enabling its capture feature switches the coverage capture source from "default" to "mod".
    ASSERT_TRUE(mod_feature_enable_closure(rt, engine, capture, 0));
    EXPECT_TRUE(mod_feature_enabled(rt, engine, capture));
    EXPECT_STREQ(coverage_capture_source(), "mod");
    coverage_set_launch(0, -1, 0);  // the launch options outrank the feature
    EXPECT_FALSE(mod_feature_enabled(rt, engine, capture));
    EXPECT_TRUE(mod_catalog_resolve(rt).ok);  // its target is the runtime's own identity
}

}  // namespace
