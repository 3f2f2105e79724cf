// The port's page in the launcher through its provider table over the mod runtime's own table on
// a temporary root: the port's package and features first, the mods folders next, the runtime's
// entries after them, and the switches and values kept in vortle.ini and "disabled" markers.
#include "port/launcher_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "common/env.h"
#include "mods/host_interface.h"
#include "port/settings.h"
#include "support/test_paths.h"
#include "tests/mods/fixtures/catalog/mod_kit.h"

namespace {

namespace fs = std::filesystem;

// Each test starts with no mods root and no runtime folder, an empty vortle.ini, and a port
// provider p built over the mod runtime's provider rt, which lists one package "alpha" holding one
// feature "main".
struct PortPage : ::testing::Test {
  std::string dir = test_temp_dir("port_page");
  std::string root = dir + "/mods";
  const LauncherProvider* rt = nullptr;
  const LauncherProvider* p = nullptr;

  void SetUp() override {
    // The temporary folders are cleared first so that folders from an earlier run do not show up
    // as extra packages.
    fs::remove_all(root);
    fs::remove_all(dir + "/runtime");
    std::ofstream(dir + "/vortle.ini") << "";
    setenv("VORTLE_SETTINGS", (dir + "/vortle.ini").c_str(), 1);
    setenv("VORTLE_MODS", root.c_str(), 1);
    env_cache_clear_for_tests();
    port_settings_reset_for_tests();
    // The manifest carries the hash of the same image whose hash is passed to the runtime, so the
    // initialize call can succeed and list "alpha".
    const std::string sha = modkit::sha256_hex(modkit::rom_image());
    modkit::write_package(dir + "/runtime", "alpha", "1.0.0",
                          modkit::manifest_head("alpha", "1.0.0", "Alpha", sha) + modkit::feature("main", "Main"));
    ASSERT_EQ(snes_mod_runtime_initialize_c((dir + "/runtime").c_str(), modkit::kGame.c_str(), sha.c_str()), 1);
    rt = snes_mod_runtime_launcher_provider_c();
    ASSERT_NE(rt, nullptr);
    // p is made after rt is ready, and it reuses rt->user_data, so every p callback is called with
    // the runtime's own state pointer.
    p = port_launcher_provider(rt);
  }
  void TearDown() override {
    unsetenv("VORTLE_SETTINGS");
    unsetenv("VORTLE_MODS");
    env_cache_clear_for_tests();
    port_settings_reset_for_tests();
  }
  // Reads vortle.ini back whole, so tests can check exactly what the provider wrote there.
  std::string ini() const {
    std::ifstream in(dir + "/vortle.ini");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_F(PortPage, WithoutAModsFolderThePortComesFirst) {
  // SetUp removed the mods root, so the only extra package is the port's own at index 0, and each
  // runtime index is shifted up by one.
  ASSERT_EQ(p->package_count(p->user_data), 1 + rt->package_count(rt->user_data));
  ProviderPackageInfo pkg;
  ASSERT_EQ(p->package_get(p->user_data, 0, &pkg), 1);
  EXPECT_STREQ(pkg.id, "vortle");
  EXPECT_STREQ(pkg.name, "Vortle Renzo Rally");
  ASSERT_EQ(p->package_get(p->user_data, 1, &pkg), 1);
  EXPECT_STREQ(pkg.id, "alpha");  // runtime index 1 - 1 - 0
  // The port's four features come before the runtime's, so runtime feature k sits at index 4 + k.
  ASSERT_EQ(p->feature_count(p->user_data), 4 + rt->feature_count(rt->user_data));
  const char* ids[] = {"game", "sprites", "sound", "courses"};
  ProviderFeatureInfo f;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(p->feature_get(p->user_data, i, &f), 1);
    EXPECT_STREQ(f.feature_id, ids[i]);
    EXPECT_STREQ(f.package_id, "vortle");
    EXPECT_EQ(f.enabled, 1);
    EXPECT_STREQ(f.status, "On");
    EXPECT_EQ(f.quick_mod, i == 0 ? 1 : 0) << ids[i];  // only "game" is a Quick Mod
  }
  // f still holds feature 3, "courses", from the loop, which has no options; "game" at index 0 has
  // nine.
  EXPECT_EQ(f.option_count, 0);
  ASSERT_EQ(p->feature_get(p->user_data, 4, &f), 1);
  EXPECT_STREQ(f.package_id, "alpha");  // runtime index 4 - 4 - 0
  EXPECT_STREQ(f.feature_id, "main");
  ASSERT_EQ(p->feature_get(p->user_data, 0, &f), 1);
  EXPECT_EQ(f.option_count, 9);
}

TEST_F(PortPage, FoldersAreListedAndSwitched) {
  fs::create_directories(root + "/Preloaded");
  std::ofstream(root + "/loose.txt") << "no folder";
  // There are 71 folders here counting "Preloaded", yet the count below expects 64 folder
  // packages, and every listed id starts with "folder.m", so "Preloaded" and the loose file add
  // nothing.
  for (int i = 0; i < 70; ++i) fs::create_directories(root + "/m" + std::to_string(i));
  ASSERT_EQ(p->package_count(p->user_data), 1 + 64 + rt->package_count(rt->user_data));
  std::set<std::string> seen;
  ProviderPackageInfo pkg;
  for (int i = 1; i <= 64; ++i) {
    ASSERT_EQ(p->package_get(p->user_data, i, &pkg), 1);
    EXPECT_EQ(std::string(pkg.id).rfind("folder.m", 0), 0u) << pkg.id;
    EXPECT_STREQ(pkg.version, "folder");
    seen.insert(pkg.id);
  }
  // The set size shows that the 64 listed ids are all different.
  EXPECT_EQ(seen.size(), 64u);
  ASSERT_EQ(p->package_get(p->user_data, 65, &pkg), 1);
  EXPECT_STREQ(pkg.id, "alpha");
  ProviderFeatureInfo f;
  // Index 4 is the first folder package's feature; its package id and name are copied so they
  // outlast the next feature_get into f.
  ASSERT_EQ(p->feature_get(p->user_data, 4, &f), 1);
  const std::string id = f.package_id, name = f.name;
  EXPECT_STREQ(f.group, "Mods folder");
  // Switching off a folder's "main" feature writes an empty "disabled" file into the folder named
  // by the feature's name.
  EXPECT_EQ(p->feature_enable(p->user_data, id.c_str(), "main", 0), 1);
  EXPECT_TRUE(fs::is_regular_file(root + "/" + name + "/disabled"));
  EXPECT_EQ(fs::file_size(root + "/" + name + "/disabled"), 0u);
  ASSERT_EQ(p->feature_get(p->user_data, 4, &f), 1);
  EXPECT_EQ(f.enabled, 0);
  EXPECT_STREQ(f.status, "Off (a 'disabled' file is in the folder)");
  // Enabling at package level removes that marker again.
  EXPECT_EQ(p->enable(p->user_data, id.c_str(), 1), 1);
  EXPECT_FALSE(fs::exists(root + "/" + name + "/disabled"));
  // A folder package has no options or files; an id that is no listed folder goes to the runtime.
  ProviderOptionInfo o;
  EXPECT_EQ(p->feature_option_get(p->user_data, id.c_str(), "main", 0, &o), 0);
  // Comparing with rt's answer, whatever it is, shows that the unlisted id was passed on
  // unchanged.
  EXPECT_EQ(p->enable(p->user_data, "folder.missing", 0), rt->enable(rt->user_data, "folder.missing", 0));
}

// Links in mods/ never carry a "disabled" mark out of it: a link to a folder elsewhere is not
// listed, and a real folder whose "disabled" is a link to a file that does not exist yet is not
// switched off through it.
TEST_F(PortPage, LinksInTheModsFolderAreNotWrittenThrough) {
  fs::create_directories(dir + "/elsewhere");
  fs::create_directories(root + "/real");
  fs::create_directory_symlink(dir + "/elsewhere", root + "/linked");
  // This "disabled" entry is a dangling link; its target does not exist yet.
  fs::create_symlink(dir + "/outside_marker", root + "/real/disabled");
  std::set<std::string> ids;
  ProviderPackageInfo pkg;
  // The loop starts at 1 to skip the port's own package.
  for (int i = 1; i < p->package_count(p->user_data); ++i)
    if (p->package_get(p->user_data, i, &pkg) == 1) ids.insert(pkg.id);
  EXPECT_EQ(ids.count("folder.real"), 1u);
  EXPECT_EQ(ids.count("folder.linked"), 0u);
  EXPECT_EQ(p->enable(p->user_data, "folder.linked", 0), rt->enable(rt->user_data, "folder.linked", 0));
  // Switching off "folder.real" is refused, because its "disabled" path is a link.
  EXPECT_EQ(p->enable(p->user_data, "folder.real", 0), 0);
  EXPECT_FALSE(fs::exists(dir + "/elsewhere/disabled"));
  // symlink_status is used so that even a link created at the target would fail this check.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir + "/outside_marker")));
}

TEST_F(PortPage, OptionsAndFilesLiveInVortleIni) {
  // A value outside the three choices is still accepted and stored as written.
  EXPECT_EQ(p->feature_set_option(p->user_data, "vortle", "game", "pace", "weird"), 1);
  EXPECT_NE(ini().find("game.pace = weird"), std::string::npos) << ini();
  ProviderOptionInfo o;
  // "pace" is option 7 of the "game" feature's nine options.
  ASSERT_EQ(p->feature_option_get(p->user_data, "vortle", "game", 7, &o), 1);
  EXPECT_STREQ(o.id, "pace");
  EXPECT_STREQ(o.value, "weird");
  EXPECT_STREQ(o.default_value, "normal");
  EXPECT_EQ(o.type, 1);
  EXPECT_EQ(o.choice_count, 3);
  ProviderChoiceInfo c;
  // Choice index 2 of "engine" gives 0, while index 1 is "native".
  EXPECT_EQ(p->feature_choice_get(p->user_data, "vortle", "game", "engine", 2, &c), 0);
  ASSERT_EQ(p->feature_choice_get(p->user_data, "vortle", "game", "engine", 1, &c), 1);
  EXPECT_STREQ(c.value, "native");
  // A value holding a line break is refused and vortle.ini keeps its text.
  const std::string before = ini();
  EXPECT_EQ(p->feature_set_option(p->user_data, "vortle", "game", "pace", "hard\nfeature.sound = 0"), 0);
  EXPECT_EQ(ini(), before);
  // Each of the eight course slots is one resource.
  EXPECT_EQ(p->feature_resource_count(p->user_data, "vortle", "courses"), 8);
  // Setting a path is accepted even when the file is missing; the problem shows up only in the
  // resource's status.
  EXPECT_EQ(p->feature_resource_set_path(p->user_data, "vortle", "sprites", "drako", (dir + "/none.png").c_str()), 1);
  ProviderResourceInfo r;
  ASSERT_EQ(p->feature_resource_get(p->user_data, "vortle", "sprites", 1, &r), 1);
  EXPECT_STREQ(r.status, "File not found");
  EXPECT_EQ(r.ok, 0);
  EXPECT_STREQ(r.format, "file");
  ASSERT_EQ(p->feature_resource_get(p->user_data, "vortle", "sprites", 0, &r), 1);
  EXPECT_STREQ(r.status, "Not set (original)");
  // Feature switches go into vortle.ini as "feature.<id> = 0".
  EXPECT_EQ(p->feature_enable(p->user_data, "vortle", "sound", 0), 1);
  EXPECT_NE(ini().find("feature.sound = 0"), std::string::npos) << ini();
  // An unknown feature id is refused.
  EXPECT_EQ(p->feature_enable(p->user_data, "vortle", "nothing", 0), 0);
}

TEST_F(PortPage, SlotsAndTheNullRuntime) {
  // The port leaves these slots empty, sets use_prepare_job to 0, and passes the flag, user_data
  // and several callbacks straight through from rt.
  EXPECT_EQ(p->prepare_check, nullptr);
  EXPECT_EQ(p->prepare_context, nullptr);
  EXPECT_EQ(p->quick_mods_set, nullptr);
  EXPECT_EQ(p->commit_progress, nullptr);
  EXPECT_EQ(p->flags.use_prepare_job, 0);
  EXPECT_EQ(p->flags.lock_hidden_features, rt->flags.lock_hidden_features);
  EXPECT_EQ(p->user_data, rt->user_data);
  EXPECT_EQ(p->install, rt->install);
  // Diagnostics: the port answers for its own package (none while game.engine names an engine)
  // and hands every other package to the runtime.
  ASSERT_NE(p->diagnostic_count, nullptr);
  EXPECT_EQ(p->diagnostic_count(p->user_data, "vortle", "game"), 0);
  if (rt->diagnostic_count)
    EXPECT_EQ(p->diagnostic_count(p->user_data, "other.pack", "x"), rt->diagnostic_count(rt->user_data, "other.pack", "x"));
  EXPECT_EQ(p->load_error_count, rt->load_error_count);
  EXPECT_EQ(p->resource_import, rt->resource_import);
  EXPECT_EQ(p->package_extension, rt->package_extension);
  fs::create_directories(root + "/one");
  // With no runtime there is only the port's package plus the single folder "one", so there are 2
  // packages and 4 + 1 = 5 features, and index 5 is out of range.
  const LauncherProvider* alone = port_launcher_provider(nullptr);
  EXPECT_EQ(alone->package_count(alone->user_data), 2);
  EXPECT_EQ(alone->feature_count(alone->user_data), 5);
  ProviderFeatureInfo f;
  EXPECT_EQ(alone->feature_get(alone->user_data, 5, &f), 0);
  // Without a runtime, commit still succeeds with an empty error text, and install is left null.
  EXPECT_EQ(alone->commit(alone->user_data, "game.sfc"), 1);
  EXPECT_STREQ(alone->error(alone->user_data), "");
  EXPECT_EQ(alone->install, nullptr);
}

}  // namespace
