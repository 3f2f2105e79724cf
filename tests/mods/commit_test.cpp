/*
 * Tests mod_runtime_commit against a temporary mods folder, a ROM dump written as game.sfc and
 * that dump's SHA-256. Each test writes packages with the manifest helpers and calls start() to
 * scan them and mark the runtime initialised. It then commits against a ROM path and checks the
 * result text, state.toml, the resolved and active catalogs and the MSU-1 environment variable.
 * The commit helper reduces each call to "ok" or rt.last_error. Coverage capture state is reset
 * before and after each test so none sees another's switches.
 */
#include "mods/commit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/catalog/mod_kit.h"
#include "mods/catalog.h"
#include "runtime/coverage.h"
#include "mods/host_interface.h"
#include "mods/package_store.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace modkit;

// Returns "(unset)" for an absent variable, so a test can tell a cleared value ("") from one that
// was never set.
std::string msu1_env() {
    const char* v = std::getenv(kModMsu1Environment);
    return v ? v : "(unset)";
}

// Members initialise in declaration order: root is built from dir, and sha is hashed from rom, so
// rom must stay declared before sha.
struct Commit : ::testing::Test {
    fs::path dir = test_temp_dir("commit");
    fs::path root = dir / "mods";
    std::vector<uint8_t> rom = rom_image();
    std::string sha = sha256_hex(rom);
    ModRuntime rt;

    // Points the runtime at the temporary root and this dump's hash, and writes the matching dump
    // that most commits name.
    void SetUp() override {
        coverage_reset_for_tests();
        rt.root = root;
        rt.game_id = kGame;
        rt.rom_sha256 = sha;
        write_bytes(dir / "game.sfc", rom);
    }
    void TearDown() override { coverage_reset_for_tests(); }
    // Every package is version 1.0.0 and targets this ROM's hash, so only the body varies between
    // tests.
    void package(const std::string& id, const std::string& body) {
        write_package(root, id, "1.0.0", manifest_head(id, "1.0.0", id, sha) + body);
    }
    // What initialisation leaves: packages scanned, choices loaded, marked initialised.
    void start() {
        std::string error;
        ASSERT_TRUE(mod_packages_scan(rt, &error)) << error;
        rt.initialised = true;
    }
    // The error starts as "untouched" so the check shows that commit overwrote it: cleared on
    // success, or copied from last_error on failure.
    std::string commit(const fs::path& rom_path) {
        std::string error = "untouched";
        const bool ok = mod_runtime_commit(rt, rom_path, &error);
        EXPECT_EQ(error, ok ? "" : rt.last_error);
        return ok ? "ok" : rt.last_error;
    }
};

// Without initialisation, commit reports success but changes nothing: last_error keeps its old
// text, no state file is written and the MSU-1 variable stays as the user set it.
TEST_F(Commit, BeforeInitialisationNothingHappens) {
    ::setenv(kModMsu1Environment, "/user/choice", 1);
    rt.last_error = "earlier";
    EXPECT_TRUE(mod_runtime_commit(rt, dir / "missing.sfc"));
    EXPECT_EQ(rt.last_error, "earlier");
    EXPECT_FALSE(fs::exists(root / "state.toml"));
    EXPECT_EQ(msu1_env(), "/user/choice");
}

TEST_F(Commit, RomMustBeTheTargetDump) {
    // 512 bytes of filler ahead of the dump, the size of a copier header, which the commit accepts
    // as the same dump.
    std::vector<uint8_t> headered(512, 0xEE);
    headered.insert(headered.end(), rom.begin(), rom.end());
    std::vector<uint8_t> padded = rom;  // 1 MiB + 1,024: no copier header, hashed whole
    padded.resize(padded.size() + 1024, 0);
    write_bytes(dir / "headered.smc", headered);
    write_bytes(dir / "padded.sfc", padded);
    write_bytes(dir / "other.sfc", rom_image(7));
    struct Case {
        fs::path path;
        std::string result;
    };
    const std::vector<Case> cases = {
        {dir / "game.sfc", "ok"},
        {dir / "headered.smc", "ok"},
        {"", "ok"},
        {dir / "padded.sfc", "The selected ROM does not match this mod catalog target."},
        {dir / "other.sfc", "The selected ROM does not match this mod catalog target."},
        {dir / "missing.sfc", "cannot open " + (dir / "missing.sfc").string()},
    };
    // All cases share one initialised runtime, so the failing cases run after successful commits
    // on it.
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(commit(c.path), c.result);
    }
}

// The enabled feature requires "ghost/x", which no package provides. The commit resolves, finds
// exactly that one diagnostic and refuses before writing state. The active catalog keeps no
// diagnostics and the runtime stays initialised.
TEST_F(Commit, DiagnosticsRefuseThePlanAfterResolving) {
    package("alpha", feature("f", "F", "default_enabled = true\nrequires = \"ghost/x\"\n"));
    start();
    rt.active_catalog.ok = true;
    EXPECT_EQ(commit(dir / "game.sfc"), "Resolve the highlighted mod conflicts before Play.");
    ASSERT_EQ(rt.resolved_catalog.diagnostics.size(), 1u);
    EXPECT_EQ(rt.resolved_catalog.diagnostics[0].key, "requires:ghost/x");
    EXPECT_FALSE(fs::exists(root / "state.toml"));
    EXPECT_TRUE(rt.active_catalog.diagnostics.empty());
    EXPECT_TRUE(rt.initialised);
}

TEST_F(Commit, StateFileFailureIsReported) {
    start();
    // A directory at the temporary path makes opening it fail, which shows that the state is
    // written through state.toml.tmp.
    fs::create_directories(root / "state.toml.tmp");  // the temporary file cannot be opened
    EXPECT_EQ(commit(""), "cannot write mod state");
}

// Each case starts from an empty root, cleared choices and a user value in the MSU-1 variable. In
// the first case, "first" has no path and the next selected resource, "second", sets the variable;
// "third", selected after it, is ignored. In the second case, a missing folder fails the commit
// and keeps the user's value. In the third case, a feature that is not enabled clears it.
TEST_F(Commit, Msu1PackSelection) {
    const fs::path pack = dir / "msu-pack";
    fs::create_directories(pack);
    const std::string msu = "identity = \"snes.msu1.pack\"\nformat = \"folder\"\n";
    struct Case {
        const char* name;
        std::string body;
        std::map<std::string, std::string> paths;  // resource id -> path
        std::string result;
        std::string env;
    };
    const std::vector<Case> cases = {
        {"the first selected pack of an enabled feature",
         feature("f", "F", "default_enabled = true\n") +
             "[[resource]]\nfeature = \"f\"\nid = \"first\"\nlabel = \"First\"\nrequired = false\n" + msu +
             "[[resource]]\nfeature = \"f\"\nid = \"second\"\nlabel = \"Second\"\n" + msu +
             "[[resource]]\nfeature = \"f\"\nid = \"third\"\nlabel = \"Third\"\n" + msu,
         {{"second", pack.string()}, {"third", dir.string()}},
         "ok",
         pack.string()},
        {"an optional pack that names no folder",
         feature("f", "F", "default_enabled = true\n") +
             "[[resource]]\nfeature = \"f\"\nid = \"first\"\nlabel = \"First\"\nrequired = false\n" + msu,
         {{"first", (dir / "no-such-folder").string()}},
         "Folder not found",
         "/user/choice"},
        {"no enabled pack clears the user's setting",
         feature("f", "F") + "[[resource]]\nfeature = \"f\"\nid = \"first\"\nlabel = \"First\"\n" + msu,
         {{"first", (dir / "no-such-folder").string()}},
         "ok",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's package files and stored choices so neither leaks into this
        // case.
        fs::remove_all(root);
        rt.package_states.clear();
        ::setenv(kModMsu1Environment, "/user/choice", 1);
        package("alpha", c.body);
        start();
        for (const auto& [id, path] : c.paths)
            mod_feature_state(rt, *mod_package_selected(rt, "alpha"), "f").resource_paths[id] = path;
        EXPECT_EQ(commit(dir / "game.sfc"), c.result);
        EXPECT_EQ(msu1_env(), c.env);
        EXPECT_TRUE(fs::exists(root / "state.toml"));  // written before the pack is checked
    }
}

// The option allows 1 to 9 with a default of 3. Storing 7 must reach state.toml, a stale error
// must be cleared, and the temporary file must not remain after the write.
TEST_F(Commit, SuccessWritesStateAndActivatesTheCatalog) {
    package("alpha", feature("f", "F", "default_enabled = true\n") +
                         "[[option]]\nfeature = \"f\"\nid = \"laps\"\nlabel = \"Laps\"\ntype = \"integer\"\n"
                         "min = 1\nmax = 9\ndefault = 3\n");
    start();
    mod_feature_state(rt, *mod_package_selected(rt, "alpha"), "f").values["laps"] = "7";
    rt.last_error = "stale";
    EXPECT_EQ(commit(dir / "game.sfc"), "ok");
    EXPECT_TRUE(rt.last_error.empty());
    EXPECT_TRUE(rt.active_catalog.ok);
    const std::string state = read_text(root / "state.toml");
    EXPECT_NE(state.find("laps = \"7\""), std::string::npos) << state;
    EXPECT_FALSE(fs::exists(root / "state.toml.tmp"));
}

// The capture never stops a commit: with its folder impossible to make (a file stands where a
// folder should be), the coverage feature still turns on, and the failure is reported when the
// capture prepares its files.
TEST_F(Commit, ACaptureFolderThatCannotBeMadeStillTurnsTheFeatureOn) {
    // A regular file named blocker makes the capture folder beneath it impossible to create.
    write_bytes(dir / "blocker", rom);
    ::setenv("QUARTZLINE_COVERAGE_DIR", (dir / "blocker" / "coverage").c_str(), 1);
    // Reset again once the variable is set, so no capture state from SetUp predates the new
    // folder.
    coverage_reset_for_tests();
    ASSERT_EQ(snes_mod_runtime_initialize_c(root.c_str(), kGame.c_str(), sha.c_str()), 1);
    const LauncherProvider* p = snes_mod_runtime_launcher_provider_c();
    // Enables the coverage feature through the launcher's C provider with a null context, as a
    // player's choice would.
    ASSERT_EQ(p->feature_enable(nullptr, "quartzline.diagnostics.coverage", "capture", 1), 1);
    EXPECT_EQ(snes_mod_runtime_commit_c((dir / "game.sfc").c_str()), 1);
    EXPECT_STREQ(snes_mod_runtime_last_error_c(), "");
    EXPECT_EQ(coverage_capture_enabled(), 1);
    EXPECT_STREQ(coverage_capture_source(), "mod");
    ::testing::internal::CaptureStderr();
    // Opening a journal is where the folder failure shows: it returns null, writes one line to
    // stderr and counts one write failure.
    EXPECT_EQ(coverage_journal_open("vortles1"), nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ::unsetenv("QUARTZLINE_COVERAGE_DIR");
    EXPECT_NE(err.find("[coverage] cannot create capture directory/path\n"), std::string::npos) << err;
    EXPECT_TRUE(coverage_failed());
    EXPECT_EQ(coverage_journal_write_failures(), 1u);
}

}  // namespace
