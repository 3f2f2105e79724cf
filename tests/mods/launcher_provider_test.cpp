/*
 * Drives the LauncherProvider table that snes_mod_runtime_launcher_provider_c hands out, which is
 * the same static table as mod_launcher_provider_table. The fixture initialises the runtime on a
 * fresh mods folder. Tests write package folders or .snesmod archives and call start() again so
 * the runtime rereads them, then drive the table's slots and read records back by index. Enabling
 * features walks their requirements and the plugins they claim, and several failing calls must
 * leave the previous choices and last error untouched. The engine-owned coverage package is
 * controlled through coverage_set_launch, so its state is reset around every test.
 */
#include "mods/launcher_provider.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/catalog/mod_kit.h"
#include "runtime/coverage.h"
#include "mods/host_interface.h"
#include "mods/mod_runtime.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace modkit;

// Every test gets its own temporary folder. The ROM digest is the target identity each start()
// passes to initialise.
struct Provider : ::testing::Test {
    fs::path dir = test_temp_dir("provider");
    fs::path root = dir / "mods";
    std::string sha = sha256_hex(rom_image());
    const LauncherProvider* p = nullptr;

    // Coverage is reset before start(), so the engine-owned capture feature begins in its default
    // state.
    void SetUp() override {
        coverage_reset_for_tests();
        start();
    }
    // Tests change the process-wide coverage launch settings, so they are reset again before the
    // next test.
    void TearDown() override { coverage_reset_for_tests(); }
    // Must be called again after writing packages: the runtime reads the mods folder only on
    // initialise. The table pointer it stores is the same static table each time.
    void start() {
        ASSERT_EQ(snes_mod_runtime_initialize_c(root.c_str(), kGame.c_str(), sha.c_str()), 1)
            << snes_mod_runtime_last_error_c();
        p = snes_mod_runtime_launcher_provider_c();
        ASSERT_NE(p, nullptr);
    }
    // Writes an unpacked package folder under root. The display name defaults to the package id.
    void package(const std::string& id, const std::string& body, const std::string& version = "1.0.0",
                 const std::string& name = {}) {
        write_package(root, id, version, manifest_head(id, version, name.empty() ? id : name, sha) + body);
    }
    // Writes an archive named <id>-<version>.snesmod that contains only the manifest, ready for
    // install.
    fs::path archive(const std::string& id, const std::string& version, const std::string& body) {
        const fs::path path = dir / (id + "-" + version + ".snesmod");
        write_bytes(path, stored_zip({{"manifest.toml", manifest_head(id, version, id, sha) + body}}));
        return path;
    }
    // Reads the provider's last error text through the table, with null user data.
    std::string error() const { return p->error(nullptr); }
    // The index of a feature in the feature list, or -1.
    int feature_index(const std::string& package_id, const std::string& feature_id) {
        ProviderFeatureInfo info;
        for (int i = 0; i < p->feature_count(nullptr); ++i)
            if (p->feature_get(nullptr, i, &info) && package_id == info.package_id && feature_id == info.feature_id)
                return i;
        return -1;
    }
    // The record is zeroed first, so a missing feature yields zeros as well as a failed
    // expectation.
    ProviderFeatureInfo feature_info(const std::string& package_id, const std::string& feature_id) {
        ProviderFeatureInfo info;
        std::memset(&info, 0, sizeof info);
        const int index = feature_index(package_id, feature_id);
        EXPECT_GE(index, 0) << package_id << "/" << feature_id;
        if (index >= 0) p->feature_get(nullptr, index, &info);
        return info;
    }
    bool enabled(const std::string& package_id, const std::string& feature_id) {
        return feature_info(package_id, feature_id).enabled != 0;
    }
};

// Checks which table slots are filled, which are left null, and that the package-level option
// slots answer 0 with a fixed error.
TEST_F(Provider, TableSlots) {
    EXPECT_EQ(p, mod_launcher_provider_table());
    EXPECT_EQ(p->user_data, nullptr);
    EXPECT_STREQ(p->package_extension, ".snesmod");
    EXPECT_STREQ(p->file_dialog_text, "QuartzLine mod package (.snesmod)");
    EXPECT_EQ(p->package_count, provider_package_count);
    EXPECT_EQ(p->commit, provider_commit);
    EXPECT_EQ(p->feature_resource_set_path, provider_feature_resource_set_path);
    // Slots the runtime leaves null, which the launcher treats as unsupported.
    for (const void* slot : {(void*)p->netplay_mods_clear, (void*)p->load_error_count, (void*)p->load_error_get,
                             (void*)p->prepare_check, (void*)p->prepare_context, (void*)p->quick_mods_set,
                             (void*)p->commit_progress, (void*)p->resource_import})
        EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(p->flags.lock_hidden_features, 0);
    EXPECT_EQ(p->flags.use_prepare_job, 0);
    EXPECT_EQ(p->option_get(nullptr, "x", 0, nullptr), 0);
    EXPECT_EQ(p->choice_get(nullptr, "x", "y", 0, nullptr), 0);
    EXPECT_EQ(p->set_option(nullptr, "x", "y", "z"), 0);
    EXPECT_EQ(error(), "Package-level options are not used; edit the feature.");
}

// The coverage package stays out of the package list while its capture is off, but its feature is
// listed and marked hidden_unless_on.
TEST_F(Provider, EngineOwnedPackageVisibilityAndStatus) {
    ProviderFeatureInfo f;
    ProviderPackageInfo pkg;
    EXPECT_EQ(p->package_count(nullptr), 0);
    ASSERT_EQ(p->feature_count(nullptr), 1);
    ASSERT_EQ(p->feature_get(nullptr, 0, &f), 1);
    EXPECT_STREQ(f.package_id, "quartzline.diagnostics.coverage");
    EXPECT_EQ(f.hidden_unless_on, 1);
    EXPECT_STREQ(f.status, "Disabled (default)");

    coverage_set_launch(0, -1, 1);  // capture switched on by the launch options
    ASSERT_EQ(p->package_count(nullptr), 1);
    ASSERT_EQ(p->package_get(nullptr, 0, &pkg), 1);
    EXPECT_EQ(pkg.removable, 0);
    EXPECT_EQ(pkg.enabled, 1);
    ASSERT_EQ(p->feature_get(nullptr, 0, &f), 1);
    EXPECT_EQ(f.hidden_unless_on, 1);
    EXPECT_STREQ(f.status, "Capturing (launch)");

    coverage_set_launch(1, -1, -1);  // exposed, capture back to the feature
    EXPECT_EQ(p->package_count(nullptr), 1);
    ASSERT_EQ(p->feature_get(nullptr, 0, &f), 1);
    EXPECT_EQ(f.hidden_unless_on, 0);
    ASSERT_EQ(p->feature_enable(nullptr, "quartzline.diagnostics.coverage", "capture", 1), 1);
    EXPECT_TRUE(enabled("quartzline.diagnostics.coverage", "capture"));
    EXPECT_STREQ(feature_info("quartzline.diagnostics.coverage", "capture").status, "Capturing (mod)");

    // The refused set_option call leaves a known error. The failed remove of the engine-owned
    // package must not replace it.
    p->set_option(nullptr, "x", "y", "z");  // leaves a known last error
    EXPECT_EQ(p->remove(nullptr, "quartzline.diagnostics.coverage", "1.0.0"), 0);
    EXPECT_EQ(error(), "Package-level options are not used; edit the feature.");
}

// Installs three versions in the order 2.0, 1.9.0, 1.10.0. The list comes back in string order
// ("1.10.0" < "1.9.0" because '1' < '9'), with the most recent install selected.
TEST_F(Provider, InstallSelectAndRemoveVersions) {
    const std::string body = feature("main", "Main");
    for (const char* version : {"2.0", "1.9.0", "1.10.0"})
        ASSERT_EQ(p->install(nullptr, archive("demo.pack", version, body).c_str()), 1) << error();
    EXPECT_EQ(error(), "");
    ASSERT_EQ(p->version_count(nullptr, "demo.pack"), 3);
    std::vector<std::string> versions;
    ProviderVersionInfo v;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(p->version_get(nullptr, "demo.pack", i, &v), 1);
        versions.push_back(v.version);
        EXPECT_EQ(v.selected, std::string(v.version) == "1.10.0");  // the latest install is selected
    }
    EXPECT_EQ(versions, (std::vector<std::string>{"1.10.0", "1.9.0", "2.0"}));

    EXPECT_EQ(p->select(nullptr, "demo.pack", "3.0"), 0);
    EXPECT_EQ(error(), "Unknown package version.");
    ASSERT_EQ(p->select(nullptr, "demo.pack", "2.0"), 1);
    EXPECT_EQ(error(), "");
    ASSERT_EQ(p->feature_enable(nullptr, "demo.pack", "main", 1), 1);
    // Index 2 is "2.0" in that order. It is not removable while it is selected and one of its
    // features is on.
    ASSERT_EQ(p->version_get(nullptr, "demo.pack", 2, &v), 1);
    EXPECT_EQ(v.selected, 1);
    EXPECT_EQ(v.removable, 0);

    // A version that is not the selected one goes, whatever the selected one's features do.
    ASSERT_EQ(p->remove(nullptr, "demo.pack", "1.9.0"), 1) << error();
    EXPECT_FALSE(fs::exists(root / "packages" / "demo.pack" / "1.9.0"));
    EXPECT_EQ(p->remove(nullptr, "demo.pack", "2.0"), 0);
    EXPECT_EQ(error(), "Disable this package's features before removing it.");
    EXPECT_TRUE(fs::exists(root / "packages" / "demo.pack" / "2.0"));

    // Only installed versions are looked up; the texts never become a path.
    fs::create_directories(root / "packages" / "victim");
    // Each string names no installed version. An empty string and paths that climb out of the tree
    // get the same refusal.
    for (const char* bad : {"9.9", "..", "../../victim", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(p->remove(nullptr, "demo.pack", bad), 0);
        EXPECT_EQ(error(), "Cannot remove package version.");
    }
    // A package id of ".." is refused too, and the sibling folder survives.
    EXPECT_EQ(p->remove(nullptr, "..", "packages"), 0);
    EXPECT_TRUE(fs::exists(root / "packages" / "victim"));

    ASSERT_EQ(p->feature_enable(nullptr, "demo.pack", "main", 0), 1);
    ASSERT_EQ(p->remove(nullptr, "demo.pack", "2.0"), 1) << error();
    ASSERT_EQ(p->version_count(nullptr, "demo.pack"), 1);
    ASSERT_EQ(p->version_get(nullptr, "demo.pack", 0, &v), 1);
    EXPECT_STREQ(v.version, "1.10.0");
    EXPECT_EQ(v.selected, 1);  // the state still names 2.0; the greatest remaining version stands in

    // Install checks the file extension before reading anything else.
    EXPECT_EQ(p->install(nullptr, (dir / "pack.zip").c_str()), 0);
    EXPECT_EQ(error(), "SNES mod archives must use the .snesmod extension");
}

// Removal goes through the package tree only. A version reached through a symlink that leads
// outside the tree is listed but never deleted.
TEST_F(Provider, RemoveNeverDeletesOutsideThePackageTree) {
    // A package folder reached through a link that leads out of the tree is listed but not removed.
    const fs::path outside = dir / "elsewhere";
    write_text(outside / "1.0.0" / "manifest.toml", manifest_head("linked", "1.0.0", "Linked", sha) + feature("f", "F"));
    fs::create_directories(root / "packages");
    fs::create_directory_symlink(outside, root / "packages" / "linked");
    // start() is called again so the runtime lists the linked package.
    start();
    ASSERT_EQ(p->version_count(nullptr, "linked"), 1);
    EXPECT_EQ(p->remove(nullptr, "linked", "1.0.0"), 0);
    EXPECT_EQ(error(), "Cannot remove package version.");
    EXPECT_TRUE(fs::exists(outside / "1.0.0" / "manifest.toml"));
}

// Checks the feature records built from manifests and the rules for turning features on and off
// through requirements.
TEST_F(Provider, FeatureRecordsAndEnableRules) {
    package("alpha",
            feature("main", "Main", "description = \"Faster karts.\"\nrequires = \"beta/b1, beta/b2\"\nexperimental = true\n") +
                feature("bare", "Bare", "requires = \"beta/b1\"\n") +
                "[[option]]\nfeature = \"main\"\nid = \"mirror\"\nlabel = \"Mirror\"\ndefault = false\n"
                "[[option]]\nfeature = \"main\"\nid = \"cup\"\nlabel = \"Cup\"\ntype = \"choice\"\ndefault = \"b\"\n"
                "[[option.choice]]\nvalue = \"a\"\nlabel = \"Alpha Cup\"\n[[option.choice]]\nvalue = \"b\"\nlabel = \"Beta Cup\"\n",
            "1.0.0", "Alpha");
    package("beta", feature("b1", "B One") + feature("b2", "B Two"), "1.0.0", "Beta");
    // A chain of 20 features where each cN requires cN+1, up to c19, which requires nothing.
    std::string chain;
    for (int i = 0; i < 20; ++i)
        chain += feature("c" + std::to_string(i), "C", i < 19 ? "requires = \"deep/c" + std::to_string(i + 1) + "\"\n" : "");
    package("deep", chain);
    // A 600-character package description that the package record cuts to 511 characters.
    write_package(root, "long", "1.0.0", manifest_head("long", "1.0.0", "Long", sha, std::string(600, 'd')) + feature("f", "F"));
    start();

    ProviderFeatureInfo main = feature_info("alpha", "main");
    // The description is followed by one "Requires <package name> (<feature name>)." sentence per
    // requirement, in the order the requirements are listed.
    EXPECT_STREQ(main.description, "Faster karts. Requires Beta (B One). Requires Beta (B Two).");
    EXPECT_STREQ(feature_info("alpha", "bare").description, "Requires Beta (B One).");
    // experimental = true shows as maturity 1.
    EXPECT_EQ(main.maturity, 1);
    EXPECT_EQ(main.option_count, 2);
    EXPECT_STREQ(main.status, "Disabled");
    EXPECT_STREQ(main.package_name, "Alpha");

    // On with its requirements; off turns off what needs it.
    ASSERT_EQ(p->feature_enable(nullptr, "alpha", "main", 1), 1);
    EXPECT_TRUE(enabled("beta", "b1"));
    EXPECT_TRUE(enabled("beta", "b2"));
    EXPECT_STREQ(feature_info("alpha", "main").status, "Enabled");
    // Turning off b2 also turns off alpha/main, which requires it. b1 stays on.
    ASSERT_EQ(p->feature_enable(nullptr, "beta", "b2", 0), 1);
    EXPECT_FALSE(enabled("alpha", "main"));
    EXPECT_TRUE(enabled("beta", "b1"));

    // A chain too deep to turn on fails and changes nothing.
    EXPECT_EQ(p->feature_enable(nullptr, "deep", "c0", 1), 0);
    EXPECT_EQ(error(), "Cannot turn this feature on: its chain of requirements is more than 18 features long.");
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(enabled("deep", "c" + std::to_string(i))) << i;
    EXPECT_EQ(p->enable(nullptr, "deep", 1), 0);
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(enabled("deep", "c" + std::to_string(i))) << i;
    ASSERT_EQ(p->feature_enable(nullptr, "deep", "c2", 1), 1);  // 18 links from here fit
    EXPECT_TRUE(enabled("deep", "c19"));

    // The package switch turns every feature of the selected version on or off.
    ASSERT_EQ(p->enable(nullptr, "beta", 1), 1);
    EXPECT_TRUE(enabled("beta", "b2"));
    ASSERT_EQ(p->enable(nullptr, "beta", 0), 1);
    EXPECT_FALSE(enabled("beta", "b1"));
    EXPECT_FALSE(enabled("alpha", "bare"));
    ProviderPackageInfo pkg;
    int checked = 0;
    // The package order is not assumed. The loop looks for the two packages it checks and counts
    // them.
    for (int i = 0; i < p->package_count(nullptr); ++i) {
        ASSERT_EQ(p->package_get(nullptr, i, &pkg), 1);
        if (std::string(pkg.id) == "long") {
            EXPECT_EQ(std::string(pkg.description), std::string(511, 'd'));  // cut to the field
            ++checked;
        }
        if (std::string(pkg.id) == "alpha") {
            EXPECT_STREQ(pkg.status, "Installed");
            EXPECT_EQ(pkg.option_count, 2);
            EXPECT_EQ(pkg.removable, 1);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 2);
}

// Checks option and choice records by index, and how feature_set_option validates values against
// each option's type and range.
TEST_F(Provider, OptionsChoicesAndValues) {
    package("alpha", feature("main", "Main") +
                         "[[option]]\nfeature = \"main\"\nid = \"mirror\"\nlabel = \"Mirror\"\ndefault = false\n"
                         "[[option]]\nfeature = \"main\"\nid = \"laps\"\nlabel = \"Laps\"\ntype = \"integer\"\n"
                         "min = 0\nmax = 10\nstep = 5\ndefault = 5\n"
                         "[[option]]\nfeature = \"main\"\nid = \"cup\"\nlabel = \"Cup\"\ntype = \"choice\"\ndefault = \"b\"\n"
                         "[[option.choice]]\nvalue = \"a\"\nlabel = \"Alpha Cup\"\n"
                         "[[option.choice]]\nvalue = \"b\"\nlabel = \"Beta Cup\"\n");
    start();
    ProviderOptionInfo o;
    ASSERT_EQ(p->feature_option_get(nullptr, "alpha", "main", 1, &o), 1);
    EXPECT_STREQ(o.id, "laps");
    // An integer option reports type 2 and a choice option type 1, as the next record shows.
    EXPECT_EQ(o.type, 2);
    EXPECT_EQ(o.min, 0);
    EXPECT_EQ(o.max, 10);
    EXPECT_EQ(o.step, 5);
    EXPECT_STREQ(o.value, "5");
    ASSERT_EQ(p->feature_option_get(nullptr, "alpha", "main", 2, &o), 1);
    EXPECT_EQ(o.type, 1);
    EXPECT_EQ(o.choice_count, 2);
    EXPECT_EQ(p->feature_option_get(nullptr, "alpha", "main", 3, &o), 0);
    ProviderChoiceInfo c;
    ASSERT_EQ(p->feature_choice_get(nullptr, "alpha", "main", "cup", 1, &c), 1);
    EXPECT_STREQ(c.value, "b");
    EXPECT_STREQ(c.label, "Beta Cup");
    EXPECT_EQ(p->feature_choice_get(nullptr, "alpha", "main", "cup", 2, &c), 0);

    struct Case {
        const char* option;
        const char* value;
        int result;
        std::string error;
    };
    // 3 lies between 0 and 10 but off the step of 5, yet it is refused with the range message.
    // "5.0" is not accepted as an integer. 10 is the maximum and is accepted.
    const std::vector<Case> cases = {
        {"mirror", "maybe", 0, "Mirror must be true or false"},
        {"laps", "3", 0, "Laps is outside its allowed range"},
        {"laps", "5.0", 0, "Laps is outside its allowed range"},
        {"laps", "10", 1, ""},
        {"mirror", "true", 1, ""},
    };
    // The error is checked after successful calls too: a successful set leaves the last error
    // empty.
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.option) + "=" + k.value);
        EXPECT_EQ(p->feature_set_option(nullptr, "alpha", "main", k.option, k.value), k.result);
        EXPECT_EQ(error(), k.error);
    }
    ASSERT_EQ(p->feature_option_get(nullptr, "alpha", "main", 1, &o), 1);
    EXPECT_STREQ(o.value, "10");  // the refused values were not stored
    EXPECT_STREQ(o.default_value, "5");
}

// Checks resource records, the diagnostics raised by a missing required resource, and a path
// shared between packages through shared_key.
TEST_F(Provider, ResourcesAndDiagnostics) {
    const std::string shared = "[[resource]]\nfeature = \"f\"\nid = \"tracks\"\nlabel = \"Tracks\"\n"
                               "format = \"folder\"\nshared_key = \"shared.tracks\"\n";
    package("alpha", feature("f", "F", "default_enabled = true\n") + shared +
                         "[[resource]]\nfeature = \"f\"\nid = \"rom\"\nlabel = \"ROM\"\nrequired = false\n");
    package("beta", feature("f", "F", "requires = \"ghost/x\"\n") + shared);
    start();
    ASSERT_EQ(p->feature_resource_count(nullptr, "alpha", "f"), 2);
    ProviderResourceInfo r;
    ASSERT_EQ(p->feature_resource_get(nullptr, "alpha", "f", 0, &r), 1);
    // A required folder resource with no path is not ok, and its status asks for a folder.
    EXPECT_STREQ(r.status, "Required: select a folder");
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.required, 1);
    EXPECT_STREQ(r.format, "folder");
    // An optional resource with no path is still ok. With no patterns declared, its file pattern
    // is "*".
    ASSERT_EQ(p->feature_resource_get(nullptr, "alpha", "f", 1, &r), 1);
    EXPECT_STREQ(r.status, "Not selected");
    EXPECT_EQ(r.ok, 1);
    EXPECT_STREQ(r.file_patterns, "*");

    ProviderDiagnosticInfo d;
    // The missing required folder gives exactly one diagnostic, of severity 2, keyed by the
    // resource id.
    ASSERT_EQ(p->diagnostic_count(nullptr, "alpha", "f"), 1);
    ASSERT_EQ(p->diagnostic_get(nullptr, "alpha", "f", 0, &d), 1);
    EXPECT_EQ(d.severity, 2);
    EXPECT_STREQ(d.key, "resource:tracks");
    EXPECT_STREQ(d.message, "Required: select a folder");
    EXPECT_EQ(p->diagnostic_get(nullptr, "alpha", "f", 1, &d), 0);
    EXPECT_EQ(p->diagnostic_count(nullptr, "nobody", "f"), 0);
    ProviderPackageInfo pkg;
    ASSERT_EQ(p->package_get(nullptr, 0, &pkg), 1);
    EXPECT_STREQ(pkg.id, "alpha");
    EXPECT_EQ(pkg.needs_attention, 1);
    EXPECT_STREQ(pkg.status, "Needs attention");
    EXPECT_EQ(feature_info("alpha", "f").needs_attention, 1);
    EXPECT_STREQ(feature_info("alpha", "f").status, "Needs attention");

    // One shared path serves every package that uses the key.
    const fs::path folder = dir / "tracks";
    fs::create_directories(folder);
    // The path is set through alpha but read back through beta, because both declare shared_key
    // "shared.tracks".
    ASSERT_EQ(p->feature_resource_set_path(nullptr, "alpha", "f", "tracks", folder.c_str()), 1);
    ASSERT_EQ(p->feature_resource_get(nullptr, "beta", "f", 0, &r), 1);
    EXPECT_STREQ(r.path, folder.c_str());
    EXPECT_STREQ(r.status, "Selected");
    // The diagnostic and needs-attention flags are recomputed after the path change.
    EXPECT_EQ(p->diagnostic_count(nullptr, "alpha", "f"), 0);
    EXPECT_EQ(feature_info("alpha", "f").needs_attention, 0);  // the flags follow the new catalog
    EXPECT_STREQ(feature_info("alpha", "f").status, "Enabled");
    ASSERT_EQ(p->package_get(nullptr, 0, &pkg), 1);
    EXPECT_EQ(pkg.needs_attention, 0);
    // An empty path clears a selection. A resource id the feature does not declare is refused.
    ASSERT_EQ(p->feature_resource_set_path(nullptr, "alpha", "f", "rom", ""), 1);  // "Clear selection"
    EXPECT_EQ(p->feature_resource_set_path(nullptr, "alpha", "f", "nothing", "x"), 0);
}

// Levels of features, each requiring every feature of the next level. With `shared_plugins` the
// features of one level claim one plugin, so no two of them can be on together: then the graph
// has 4^16 requirement paths that a closure revisiting features would walk, trading the plugin
// back and forth.
std::string level_graph(const std::string& package_id, int levels, bool shared_plugins) {
    // With levels = 17 this gives 68 features, named l0a to l16d. l0a requires l1a, l1b, l1c and
    // l1d, and the last level requires nothing.
    std::string body;
    for (int level = 0; level < levels; ++level) {
        for (const char side : std::string("abcd")) {
            const std::string id = "l" + std::to_string(level) + side;
            std::string extra;
            if (level + 1 < levels) {
                extra = "requires = \"";
                for (const char next : std::string("abcd"))
                    extra += (next == 'a' ? "" : ", ") + package_id + "/l" + std::to_string(level + 1) + next;
                extra += "\"\n";
            }
            body += feature(id, "Level " + std::to_string(level) + side, extra);
            body += "[[plugin]]\nfeature = \"" + id + "\"\nid = \"" +
                    (shared_plugins ? "lv" + std::to_string(level) : id) + "\"\n";
        }
    }
    return body;
}

// An enable reports success only if the requested feature ends up on. A failed enable leaves every
// stored choice as it was, including the holder's plugin.
TEST_F(Provider, AnEnableSucceedsOnlyWhenWhatWasAskedForIsOn) {
    package("levels", level_graph("levels", 17, true), "1.0.0", "Levels");
    package("wide", level_graph("wide", 17, false), "1.0.0", "Wide");
    // Holds level 5's plugin from the start; a failed enable must leave it on.
    package("holder", feature("h", "Holder", "default_enabled = true\n") + "[[plugin]]\nfeature = \"h\"\nid = \"lv5\"\n");
    package("cycle", feature("a", "A", "requires = \"cycle/b\"\n") + feature("b", "B", "requires = \"cycle/a\"\n"));
    package("twins", feature("t1", "T1") + feature("t2", "T2") + "[[plugin]]\nfeature = \"t1\"\nid = \"twin\"\n" +
                         "[[plugin]]\nfeature = \"t2\"\nid = \"twin\"\n");
    start();
    auto all_features = [&] {
        std::vector<std::pair<std::string, bool>> list;
        ProviderFeatureInfo info;
        for (int i = 0; i < p->feature_count(nullptr); ++i) {
            EXPECT_EQ(p->feature_get(nullptr, i, &info), 1);
            list.emplace_back(std::string(info.package_id) + "/" + info.feature_id, info.enabled != 0);
        }
        return list;
    };
    const auto before = all_features();
    // A copy of the stored states, compared whole after each failed enable.
    const auto states = mod_runtime().package_states;
    ASSERT_TRUE(enabled("holder", "h"));

    // Level 1's four features cannot all be on, so level 0 cannot stay on: the enable fails, says
    // why, and every choice is as it was.
    EXPECT_EQ(p->feature_enable(nullptr, "levels", "l0a", 1), 0);
    EXPECT_EQ(mod_runtime().package_states, states);
    EXPECT_EQ(error(), "Cannot turn this feature on: features it needs claim the same trusted plugin, so they cannot "
                       "all be on.");
    EXPECT_EQ(all_features(), before);
    EXPECT_EQ(p->enable(nullptr, "levels", 1), 0);
    EXPECT_EQ(error(), "Cannot turn this package on: features it needs claim the same trusted plugin, so they cannot "
                       "all be on.");
    EXPECT_EQ(all_features(), before);
    // The last level needs nothing: it turns on, taking the plugin from its sibling.
    ASSERT_EQ(p->feature_enable(nullptr, "levels", "l16a", 1), 1);
    EXPECT_TRUE(enabled("levels", "l16a"));

    // The same shape without shared plugins turns on the feature and all 64 below it.
    ASSERT_EQ(p->feature_enable(nullptr, "wide", "l0a", 1), 1) << error();
    EXPECT_EQ(error(), "");
    const auto& wide = mod_runtime().package_states.at("wide").features;
    for (int level = 0; level < 17; ++level)
        for (const char side : std::string("abcd")) {
            const auto state = wide.find("l" + std::to_string(level) + side);
            ASSERT_NE(state, wide.end());
            EXPECT_EQ(state->second.enabled, level > 0 || side == 'a') << level << side;
        }
    // The holder's plugin id lv5 is claimed only by the levels package, so the wide enable does
    // not take it.
    EXPECT_TRUE(enabled("holder", "h"));

    // Requirement cycles close on themselves.
    ASSERT_EQ(p->feature_enable(nullptr, "cycle", "a", 1), 1);
    EXPECT_TRUE(enabled("cycle", "a"));
    EXPECT_TRUE(enabled("cycle", "b"));

    // A package whose own features share a plugin cannot be on as a whole; each feature can.
    EXPECT_EQ(p->enable(nullptr, "twins", 1), 0);
    EXPECT_EQ(error(), "Cannot turn this package on: features it needs claim the same trusted plugin, so they cannot "
                       "all be on.");
    EXPECT_FALSE(enabled("twins", "t1"));
    EXPECT_FALSE(enabled("twins", "t2"));
    ASSERT_EQ(p->feature_enable(nullptr, "twins", "t1", 1), 1);
    ASSERT_EQ(p->feature_enable(nullptr, "twins", "t2", 1), 1);
    // Turning t2 on took the plugin from t1, so t1 is now off.
    EXPECT_FALSE(enabled("twins", "t1"));
    EXPECT_TRUE(enabled("twins", "t2"));
}

// The launcher asks for every record by index on every redraw: listing 20,000 features, or the
// 20,000 options of one feature with their choices, costs their number, not its square, and every
// record still tells its own requirements, options and diagnostics. The listing follows each change.
TEST_F(Provider, ListingManyFeatures) {
    // 20,000 features, each with one option. Every feature except f0 requires big/f0.
    constexpr int kCount = 20000;
    std::string body;
    for (int i = 0; i < kCount; ++i) {
        const std::string n = std::to_string(i);
        body += feature("f" + n, "F" + n, i == 0 ? "" : "requires = \"big/f0\"\n");
        body += "[[option]]\nfeature = \"f" + n + "\"\nid = \"o\"\nlabel = \"O\"\n";
    }
    package("big", body, "1.0.0", "Big");
    // One feature with 20,000 choice options. Each option's second label carries its index, so a
    // record read through the wrong option shows at once.
    std::string choices;  // one feature of 20,000 options, each with two choices
    for (int i = 0; i < kCount; ++i)
        choices += "[[option]]\nfeature = \"f\"\nid = \"o" + std::to_string(i) + "\"\nlabel = \"O\"\ntype = \"choice\"\n"
                   "default = \"a\"\n[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"\n[[option.choice]]\nvalue = \"b\"\n"
                   "label = \"B" + std::to_string(i) + "\"\n";
    package("opts", feature("f", "F") + choices, "1.0.0", "Opts");
    start();
    EXPECT_EQ(feature_info("opts", "f").option_count, kCount);
    ProviderOptionInfo option;
    ProviderChoiceInfo choice;
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(p->feature_option_get(nullptr, "opts", "f", i, &option), 1);
        ASSERT_EQ(option.id, "o" + std::to_string(i));
        ASSERT_EQ(option.choice_count, 2);
        ASSERT_EQ(p->feature_choice_get(nullptr, "opts", "f", option.id, 1, &choice), 1);
        ASSERT_EQ(choice.label, "B" + std::to_string(i));
    }
    EXPECT_EQ(p->feature_option_get(nullptr, "opts", "f", kCount, &option), 0);
    // The last option is changed and read back by index, so the listing follows the change.
    ASSERT_EQ(p->feature_set_option(nullptr, "opts", "f", "o19999", "b"), 1);
    ASSERT_EQ(p->feature_option_get(nullptr, "opts", "f", kCount - 1, &option), 1);
    EXPECT_STREQ(option.value, "b");
    // The count includes the single feature of opts and the engine-owned coverage feature, which
    // is listed while hidden.
    ASSERT_EQ(p->feature_count(nullptr), kCount + 2);  // with opts/f and the engine-owned feature
    int listed = 0;
    ProviderFeatureInfo info;
    for (int i = 0; i < kCount + 2; ++i) {
        ASSERT_EQ(p->feature_get(nullptr, i, &info), 1);
        if (std::string(info.package_id) != "big") continue;
        ++listed;
        EXPECT_EQ(info.option_count, 1);
        EXPECT_EQ(info.needs_attention, 0);
        if (std::string(info.feature_id) != "f0") EXPECT_STREQ(info.description, "Requires Big (F0).");
    }
    EXPECT_EQ(listed, kCount);

    // f5 on with f0; then f0 off takes f5 with it. Each state shows in the next listing.
    ASSERT_EQ(p->feature_enable(nullptr, "big", "f5", 1), 1);
    EXPECT_TRUE(enabled("big", "f0"));
    ASSERT_EQ(p->feature_enable(nullptr, "big", "f0", 0), 1);
    EXPECT_FALSE(enabled("big", "f5"));
    // A second version with another shape, selected: the listing follows the selection.
    package("big", feature("only", "Only"), "2.0.0", "Big");
    start();
    ASSERT_EQ(p->select(nullptr, "big", "2.0.0"), 1);
    EXPECT_EQ(p->feature_count(nullptr), 3);
    EXPECT_GE(feature_index("big", "only"), 0);
    ASSERT_EQ(p->select(nullptr, "big", "1.0.0"), 1);
    EXPECT_EQ(p->feature_count(nullptr), kCount + 2);
    EXPECT_LT(feature_index("big", "only"), 0);
}

// With the capture held off by the launch settings, enabling it fails, and the stored state stays
// off as well.
TEST_F(Provider, TheCaptureHeldOffByTheLaunchOptionsCannotBeTurnedOn) {
    coverage_set_launch(1, -1, 0);  // exposed, and switched off by the launch options
    EXPECT_EQ(p->feature_enable(nullptr, "quartzline.diagnostics.coverage", "capture", 1), 0);
    EXPECT_EQ(error(), "Cannot turn this feature on: the capture is held off by its launch setting.");
    EXPECT_FALSE(enabled("quartzline.diagnostics.coverage", "capture"));
    EXPECT_FALSE(mod_runtime().package_states.at("quartzline.diagnostics.coverage").features.at("capture").enabled);
}

// Texts the launcher prints come from package files: their control bytes arrive escaped.
TEST_F(Provider, TheLastErrorIsPrintable) {
    // The archive has a manifest and an entry whose name climbs with "../" and holds control
    // bytes. Install refuses it.
    const fs::path path = dir / "esc.snesmod";
    write_bytes(path, stored_zip({{"manifest.toml", "x"}, {"../\x1b]0;owned\x07\xc2\x9b", "y"}}));
    EXPECT_EQ(p->install(nullptr, path.c_str()), 0);
    // Both the table and the C entry function return the escaped text, while the runtime stores
    // the raw bytes.
    EXPECT_EQ(error(), "unsafe ZIP path: ../\\x1b]0;owned\\x07\\xc2\\x9b");
    EXPECT_STREQ(snes_mod_runtime_last_error_c(), "unsafe ZIP path: ../\\x1b]0;owned\\x07\\xc2\\x9b");
    EXPECT_EQ(mod_runtime().last_error, "unsafe ZIP path: ../\x1b]0;owned\x07\xc2\x9b");  // kept as it came
}

// Argument errors, unknown ids and out-of-range indexes return 0 without replacing the last error.
TEST_F(Provider, OrdinaryFailuresLeaveTheLastErrorAlone) {
    package("alpha", feature("f", "F"));
    start();
    // Sets a known error that the failing calls below must leave in place.
    p->select(nullptr, "alpha", "0.0");
    const std::string marker = error();
    ASSERT_EQ(marker, "Unknown package version.");
    ProviderPackageInfo pkg;
    ProviderFeatureInfo f;
    ProviderVersionInfo v;
    ProviderOptionInfo o;
    ProviderResourceInfo r;
    ProviderDiagnosticInfo d;
    // Each call runs as this list is built, in order, before any result is checked.
    const std::vector<std::pair<const char*, int>> calls = {
        {"package_get -1", p->package_get(nullptr, -1, &pkg)},
        {"package_get null", p->package_get(nullptr, 0, nullptr)},
        {"package_get past end", p->package_get(nullptr, 5, &pkg)},
        {"feature_get -1", p->feature_get(nullptr, -1, &f)},
        {"version_count null", p->version_count(nullptr, nullptr)},
        {"version_get unknown", p->version_get(nullptr, "ghost", 0, &v)},
        {"version_get -1", p->version_get(nullptr, "alpha", -1, &v)},
        {"install null", p->install(nullptr, nullptr)},
        {"remove null", p->remove(nullptr, "alpha", nullptr)},
        {"enable unknown", p->enable(nullptr, "ghost", 1)},
        {"select null", p->select(nullptr, nullptr, "1.0.0")},
        {"feature_enable unknown", p->feature_enable(nullptr, "alpha", "ghost", 1)},
        {"feature_option_get none", p->feature_option_get(nullptr, "alpha", "f", 0, &o)},
        {"feature_set_option unknown", p->feature_set_option(nullptr, "alpha", "f", "ghost", "1")},
        {"resource_get none", p->feature_resource_get(nullptr, "alpha", "f", 0, &r)},
        {"resource_set_path null", p->feature_resource_set_path(nullptr, "alpha", "f", "x", nullptr)},
        {"diagnostic_get null", p->diagnostic_get(nullptr, nullptr, "f", 0, &d)},
    };
    for (const auto& [name, result] : calls) EXPECT_EQ(result, 0) << name;
    EXPECT_EQ(error(), marker);
}

// Switching the capture on from the Mods page succeeds even where its folder cannot be made; the
// failure shows when the capture prepares its files, and the provider keeps working.
TEST_F(Provider, ACaptureFolderThatCannotBeMadeDoesNotFailTheSwitch) {
    // A plain file named "blocker" stands where the capture directory's parent would be, so the
    // folder below it cannot be made.
    std::ofstream(dir / "blocker") << "x";
    ::setenv("QUARTZLINE_COVERAGE_DIR", (dir / "blocker" / "coverage").c_str(), 1);
    coverage_reset_for_tests();
    EXPECT_EQ(p->feature_enable(nullptr, "quartzline.diagnostics.coverage", "capture", 1), 1);
    EXPECT_STREQ(feature_info("quartzline.diagnostics.coverage", "capture").status, "Capturing (mod)");
    ::testing::internal::CaptureStderr();
    // The failure shows only when the journal is opened: the call returns null, prints a message
    // and sets coverage_failed. The provider table stays available afterwards.
    EXPECT_EQ(coverage_journal_open("vortles1"), nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ::unsetenv("QUARTZLINE_COVERAGE_DIR");
    EXPECT_NE(err.find("[coverage] cannot create capture directory/path\n"), std::string::npos) << err;
    EXPECT_TRUE(coverage_failed());
    EXPECT_EQ(snes_mod_runtime_launcher_provider_c(), p);
}

// Commits through the table: a different ROM image is refused with a message, and the matching one
// writes state.toml.
TEST_F(Provider, CommitThroughTheTable) {
    package("alpha", feature("f", "F", "default_enabled = true\n"));
    start();
    write_bytes(dir / "game.sfc", rom_image());
    write_bytes(dir / "other.sfc", rom_image(3));
    EXPECT_EQ(p->commit(nullptr, (dir / "other.sfc").c_str()), 0);
    EXPECT_EQ(error(), "The selected ROM does not match this mod catalog target.");
    EXPECT_EQ(p->commit(nullptr, (dir / "game.sfc").c_str()), 1);
    EXPECT_EQ(error(), "");
    EXPECT_TRUE(fs::exists(root / "state.toml"));
    // A commit with no ROM path also reports success.
    EXPECT_EQ(p->commit(nullptr, nullptr), 1);
}

}  // namespace
