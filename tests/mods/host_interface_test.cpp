// The host's view of the mod runtime: its C entry functions and the provider table, driven in the
// order the desktop host uses them, with the variant registry read back afterwards.
#include "mods/host_interface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/catalog/mod_kit.h"
#include "host/startup/rom_check.h"
#include "mods/commit_variants.h"
#include "runtime/coverage.h"
#include "mods/launcher_provider.h"
#include "runtime/registries.h"
#include "support/test_paths.h"

// The runtime's hook lists and process-wide values, declared here rather than through
// mods/mod_runtime.h: its manifest records cannot share a unit with the registry header above.
std::vector<void (*)()>& mod_plugin_activators();
// The frame-tick hook list. In HookWalks, snes_mod_runtime_frame_tick_c calls its entries in
// order, and a throwing hook stops that walk.
std::vector<void (*)()>& mod_frame_tick_hooks();
// The APU write filters, each given an address and a value. In these tests,
// snes_mod_runtime_filter_apu_write_c returns 1 only when a filter returned true, and 0 when the
// list is empty.
std::vector<bool (*)(uint16_t, uint8_t)>& mod_apu_write_filters();
// The catalog pointer and count handed over by snes_mod_runtime_set_rom_catalog_c.
// RomCatalogHandOver reads them back directly.
extern const KnownRomRow* mod_known_roms;
extern int32_t mod_known_rom_count;
// Every snes_mod_runtime_set_rom_catalog_c call raises this generation by one, including calls
// that clear the catalog: three calls add 3.
extern int32_t mod_rom_catalog_generation;
// An activator sets this value, and snes_mod_runtime_synthetic_sram_size_c reads it back.
extern int32_t mod_synthetic_sram_size;

namespace {

namespace fs = std::filesystem;
using namespace modkit;

// Both counters are process-wide and are zeroed in SetUp, so each test counts only its own ticks
// and activations.
int g_ticks = 0;
int g_activations = 0;

void tick() { ++g_ticks; }
// A hook that throws, used to check that the tick walk stops at the exception and records it as
// the last error.
void tick_throws() { throw std::runtime_error("tick failed"); }
// Only the pair (0x2140, 0x55) is consumed. Changing either the address or the value must let the
// write through, which the scripted test checks both ways.
bool consume_0x55(uint16_t address, uint8_t value) { return address == 0x2140 && value == 0x55; }
// The activator appends unconditionally on every call. After two activations the tick list would
// hold two hooks unless the runtime empties it first, so the size the test reads back shows
// whether that reset happened.
void activator() {
    ++g_activations;
    mod_frame_tick_hooks().push_back(tick);
    mod_apu_write_filters().push_back(consume_0x55);
    mod_synthetic_sram_size = 0x2000;
}

// Returns "(unset)" when the variable is absent, so a test can tell "never set" apart from "set to
// an empty string". A commit without a pack leaves the variable set to the empty string.
std::string msu1_env() {
    const char* v = std::getenv("QUARTZLINE_MSU1");
    return v ? v : "(unset)";
}

// Each test gets its own temporary folder, with the mod root two levels below it. The ROM image
// and its SHA-256 hex digest serve as the target identity passed to every initialise call.
struct HostInterface : ::testing::Test {
    fs::path dir = test_temp_dir("host_interface");
    fs::path root = dir / "mods" / "preloaded";
    std::vector<uint8_t> rom = rom_image();
    std::string sha = sha256_hex(rom);

    // The registries, the coverage state and the three hook lists live for the whole process.
    // Clearing them here keeps one test's hooks and variants out of the next.
    void SetUp() override {
        registries_reset_for_tests();
        coverage_reset_for_tests();
        mod_plugin_activators().clear();
        mod_frame_tick_hooks().clear();
        mod_apu_write_filters().clear();
        g_ticks = g_activations = 0;
    }
    // Handing over a null catalog empties mod_known_roms, so the runtime is not left pointing at a
    // static row array from a test that has finished.
    void TearDown() override {
        mod_plugin_activators().clear();
        mod_frame_tick_hooks().clear();
        mod_apu_write_filters().clear();
        snes_mod_runtime_set_rom_catalog_c(nullptr, 0);
    }
};

// Builds eight "address=value" pairs: i = 0 gives "0x7E0010=1" and i = 7 gives "0x7E0017=8". The
// digits 10+i are appended to "0x7E00", so the addresses run 0x7E0010 to 0x7E0017.
std::string pokes() {
    std::string text;
    for (int i = 0; i < 8; ++i) text += (i ? ", " : "") + std::string("0x7E00") + std::to_string(10 + i) + "=" + std::to_string(i + 1);
    return text;
}

TEST_F(HostInterface, ScriptedRunFromCatalogToFrameTick) {
    // Both are static because the catalog keeps the row pointer and the digest's c_str after this
    // statement. The strings must outlive the call until TearDown clears the catalog.
    static KnownRomRow rows[1];
    static std::string row_sha;
    row_sha = sha;
    rows[0] = {"Vortle (Test)", row_sha.c_str(), nullptr, nullptr, nullptr};
    snes_mod_runtime_set_rom_catalog_c(rows, 1);
    EXPECT_EQ(mod_known_rom_count, 1);

    // A successful initialise leaves an empty last error, not a null pointer, and only then does
    // the provider table become available.
    ASSERT_EQ(snes_mod_runtime_initialize_c(root.c_str(), kGame.c_str(), sha.c_str()), 1);
    ASSERT_NE(snes_mod_runtime_last_error_c(), nullptr);
    EXPECT_STREQ(snes_mod_runtime_last_error_c(), "");
    const LauncherProvider* p = snes_mod_runtime_launcher_provider_c();
    ASSERT_NE(p, nullptr);

    // The package: "turbo" requires "engine"; an option, an MSU-1 pack, a source ROM, a patch and
    // two variants (one of a feature that stays off).
    const std::string long_name(70, 'L');
    // 64 hex digits of 'c' parse to 32 bytes of 0xCC. The check below reads only the first byte.
    const std::string source_sha(64, 'c');
    // This digest's second byte is 0x11 and its last is 0xFF. The test checks both ends of the
    // parsed array.
    const std::string target_sha = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    const std::string manifest =
        manifest_head("demo.pack", "1.0.0", "Demo", sha) + feature("engine", "Engine") +
        feature("turbo", "Turbo", "requires = \"demo.pack/engine\"\n") + feature("ghost", "Ghost") +
        "[[option]]\nfeature = \"turbo\"\nid = \"boost\"\nlabel = \"Boost\"\ntype = \"integer\"\nmin = 0\nmax = 4\ndefault = 1\n"
        "[[resource]]\nfeature = \"turbo\"\nid = \"music\"\nlabel = \"Music\"\nformat = \"folder\"\n"
        "identity = \"snes.msu1.pack\"\nrequired = false\n"
        "[[external_rom]]\nfeature = \"turbo\"\nid = \"base\"\nlabel = \"Base ROM\"\nrequired = false\nsha256 = \"" +
        source_sha + "\"\n"
        "[[patch]]\nfeature = \"turbo\"\nid = \"p\"\nfile = \"patches/p.bps\"\ntarget_sha256 = \"" + target_sha + "\"\n"
        "[[variant]]\nfeature = \"turbo\"\nid = \"turbo-cut\"\ndisplay_name = \"" + long_name + "\"\nmodule = \"turbo_mod\"\n"
        "source_rom = \"base\"\npatch = \"p\"\nboot_pokes = \"" + pokes() + "\"\nboot_entry = \"0x808000\"\n"
        "selector_wram = \"0x1F00=0x02\"\nselector_order = 4\n"
        "[[variant]]\nfeature = \"ghost\"\nid = \"ghost-cut\"\nmodule = \"ghost_mod\"\n";
    const fs::path archive = dir / "demo.snesmod";
    // A stored ZIP holding the manifest and a patch file. Install is called with a null user_data
    // pointer, as every provider slot is in these tests.
    write_bytes(archive, stored_zip({{"manifest.toml", manifest}, {"patches/p.bps", "BPS1"}}));
    ASSERT_EQ(p->install(nullptr, archive.c_str()), 1) << p->error(nullptr);

    // Turning on "turbo" also pulls in the "engine" feature it requires.
    ASSERT_EQ(p->feature_enable(nullptr, "demo.pack", "turbo", 1), 1);
    ASSERT_EQ(p->feature_set_option(nullptr, "demo.pack", "turbo", "boost", "3"), 1);
    const fs::path pack = dir / "msu";
    fs::create_directories(pack);
    // The pack folder must exist before its path is set. The commit later exports this path as the
    // MSU-1 variable.
    ASSERT_EQ(p->feature_resource_set_path(nullptr, "demo.pack", "turbo", "music", pack.c_str()), 1);

    // Commit with the plain ROM, then with a copier header in front.
    ::setenv("QUARTZLINE_MSU1", "/user/setting", 1);
    write_bytes(dir / "game.sfc", rom);
    // A copy with 512 zero bytes in front of the ROM. The loop expects the commit to accept this
    // file as well as the plain one.
    std::vector<uint8_t> headered(512, 0);
    headered.insert(headered.end(), rom.begin(), rom.end());
    write_bytes(dir / "game.smc", headered);
    // The variable is preset to a different value, so each commit has to overwrite it with the
    // selected pack's path.
    for (const char* file : {"game.sfc", "game.smc"}) {
        SCOPED_TRACE(file);
        ASSERT_EQ(snes_mod_runtime_commit_c((dir / file).c_str()), 1) << snes_mod_runtime_last_error_c();
        EXPECT_STREQ(snes_mod_runtime_last_error_c(), "");
        EXPECT_EQ(msu1_env(), pack.string());
    }
    // The commit persists choices to state.toml: the option is stored as the quoted string "3",
    // and the resource path is stored in full.
    const std::string state = read_text(root / "state.toml");
    EXPECT_NE(state.find("boost = \"3\""), std::string::npos) << state;
    EXPECT_NE(state.find(pack.string()), std::string::npos) << state;

    // Both variants reach the registry, the one whose feature is off too.
    ASSERT_EQ(g_variant_registry.count, 2);
    const VariantSlot* turbo = variant_registry_slot("turbo-cut");
    ASSERT_NE(turbo, nullptr);
    const PackageVariantDesc& d = turbo->desc;
    // The 70-character display name comes back as its first 63 characters.
    EXPECT_EQ(std::string(d.display_name), long_name.substr(0, 63));
    EXPECT_STREQ(d.package_id, "demo.pack");
    EXPECT_STREQ(d.feature_id, "turbo");
    EXPECT_STREQ(d.module, "turbo_mod");
    // The save namespace equals the variant id, since the manifest names none.
    EXPECT_STREQ(d.save_namespace, "turbo-cut");
    EXPECT_EQ(d.selector_order, 4);
    EXPECT_EQ(d.has_selector_wram, 1);
    EXPECT_EQ(d.selector_wram_address, 0x1F00u);
    EXPECT_EQ(d.selector_wram_value, 2);
    ASSERT_EQ(d.boot_poke_count, 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(d.boot_pokes[i].address, 0x7E0010u + i);
        EXPECT_EQ(d.boot_pokes[i].value, i + 1);
    }
    EXPECT_EQ(d.boot_entry, 0x808000u);
    EXPECT_EQ(d.has_source_rom_sha256, 1);
    EXPECT_EQ(d.source_rom_sha256[0], 0xCC);
    EXPECT_EQ(d.has_patch_target_sha256, 1);
    EXPECT_EQ(d.patch_target_sha256[1], 0x11);
    EXPECT_EQ(d.patch_target_sha256[31], 0xFF);
    // The patch path resolves under the installed package: root/packages/<id>/<version>/ followed
    // by the manifest's relative file path.
    EXPECT_EQ(std::string(d.patch_path), (root / "packages" / "demo.pack" / "1.0.0" / "patches/p.bps").string());
    // Commit publishes variants without checking them, so the status stays at its initial text.
    EXPECT_STREQ(turbo->check_status, "not yet checked");
    const VariantSlot* ghost = variant_registry_slot("ghost-cut");
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->desc.has_source_rom_sha256, 0);
    EXPECT_EQ(ghost->desc.boot_poke_count, 0u);

    // Activation binds the run's hooks; the frame tick and the APU filter walk them.
    mod_plugin_activators().push_back(nullptr);
    mod_plugin_activators().push_back(activator);
    snes_mod_runtime_activate_plugins_c();
    snes_mod_runtime_activate_plugins_c();  // a second activation starts from empty lists
    EXPECT_EQ(g_activations, 2);
    EXPECT_EQ(mod_frame_tick_hooks().size(), 1u);
    EXPECT_EQ(snes_mod_runtime_synthetic_sram_size_c(), 0x2000);
    snes_mod_runtime_frame_tick_c();
    snes_mod_runtime_frame_tick_c();
    EXPECT_EQ(g_ticks, 2);
    // Only the exact pair accepted by consume_0x55 is swallowed; the next two calls each change
    // one half of it.
    EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2140, 0x55), 1);
    EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2140, 0x54), 0);
    EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2141, 0x55), 0);

    // Without a pack the next commit clears the switch.
    ASSERT_EQ(p->feature_resource_set_path(nullptr, "demo.pack", "turbo", "music", ""), 1);
    ASSERT_EQ(snes_mod_runtime_commit_c(nullptr), 1);
    EXPECT_EQ(msu1_env(), "");
}

// Publishes a variant directly and checks how each oversized or malformed field is stored in the
// fixed-size description.
TEST_F(HostInterface, VariantDescriptionIsCutToItsFields) {
    ModVariantPublish v;
    v.id = std::string(80, 'v');
    v.selector_group = "";
    // 0x100000007 keeps only its low 32 bits, which gives 7.
    v.selector_order = int64_t(0x100000007);  // the low 32 bits
    v.source_rom_sha256 = std::string(63, 'a') + "g";  // not 64 hexadecimal digits: no digest
    v.patch_target_sha256 = std::string(64, 'F');      // upper-case digits read as well
    // 1500 characters are cut to 1023, as strlen shows below. Ten boot pokes are cut to the first
    // eight.
    v.patch_path = std::string(1500, 'p');
    for (uint32_t i = 0; i < 10; ++i) v.boot_pokes.emplace_back(0x7E2000 + i, uint8_t(i));
    mod_variant_registry_publish(v);
    ASSERT_EQ(g_variant_registry.count, 1);
    const PackageVariantDesc& d = g_variant_registry.slots[0].desc;
    EXPECT_EQ(std::string(d.id), std::string(63, 'v'));
    EXPECT_EQ(std::string(d.display_name), std::string(63, 'v'));  // the registry fills it from the id
    // An empty selector group is stored as "default".
    EXPECT_STREQ(d.selector_group, "default");
    EXPECT_EQ(d.selector_order, 7);
    EXPECT_EQ(d.has_source_rom_sha256, 0);
    EXPECT_EQ(d.has_patch_target_sha256, 1);
    EXPECT_EQ(d.patch_target_sha256[0], 0xFF);
    EXPECT_EQ(std::strlen(d.patch_path), 1023u);
    EXPECT_EQ(d.boot_poke_count, 8u);
    EXPECT_EQ(d.boot_pokes[7].address, 0x7E2007u);
    // After prune the registry count drops back to zero.
    mod_variant_registry_prune();
    EXPECT_EQ(g_variant_registry.count, 0);
}

// The host prints the last error to the terminal as it stands: a manifest key full of terminal
// commands arrives escaped, a lone byte 0x9B (no UTF-8 character) and U+009B alike.
TEST_F(HostInterface, TheLastErrorArrivesPrintable) {
    // The manifest key holds ESC, a lone 0x9B and the pair C2 9B. Initialise fails, and the error
    // text quotes each of these bytes as a \x escape.
    write_package(root, "evil", "1.0.0", manifest_head("evil", "1.0.0", "Evil", sha) + "\x1b[2J\x9b\xc2\x9bk = 1\n");
    EXPECT_EQ(snes_mod_runtime_initialize_c(root.c_str(), kGame.c_str(), sha.c_str()), 0);
    EXPECT_STREQ(snes_mod_runtime_last_error_c(),
                 "invalid or unsupported manifest field '\\x1b[2J\\x9b\\xc2\\x9bk' on line 10");
}

// Four bad identities: an empty game name, a 63-digit digest, a 65-digit digest, and one with an
// upper-case hex digit. Each must leave the runtime uninitialised.
TEST_F(HostInterface, IdentityIsCheckedBeforeAnythingElse) {
    const std::string upper = std::string(63, 'a') + "A";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", sha}, {kGame, sha.substr(1)}, {kGame, sha + "0"}, {kGame, upper}};
    for (const auto& [game, digest] : cases) {
        SCOPED_TRACE(game + " " + digest);
        EXPECT_EQ(snes_mod_runtime_initialize_c(root.c_str(), game.c_str(), digest.c_str()), 0);
        EXPECT_STREQ(snes_mod_runtime_last_error_c(), "invalid SNES mod target identity");
        EXPECT_EQ(snes_mod_runtime_launcher_provider_c(), nullptr);
        // While uninitialised, the provider is null, commit reports success, and activation never
        // calls the registered activator.
        EXPECT_EQ(snes_mod_runtime_commit_c((dir / "missing.sfc").c_str()), 1);  // not initialised: nothing to do
        mod_plugin_activators().push_back(activator);
        snes_mod_runtime_activate_plugins_c();
        EXPECT_EQ(g_activations, 0);
        mod_plugin_activators().clear();
    }
    // No rejected identity creates the mod root on disk. A null digest is refused the same way.
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(snes_mod_runtime_initialize_c(root.c_str(), kGame.c_str(), nullptr), 0);
}

TEST_F(HostInterface, NullRootMeansModsInTheWorkingFolder) {
    const fs::path before = fs::current_path();
    // The working folder is restored before any assertion, so a failed check cannot leave the
    // process in the test's temporary folder.
    fs::current_path(dir);
    const int ok = snes_mod_runtime_initialize_c(nullptr, kGame.c_str(), sha.c_str());
    fs::current_path(before);
    EXPECT_EQ(ok, 1);
    EXPECT_TRUE(fs::is_directory(dir / "mods" / "packages"));
}

// The provider pointer taken after the first initialise is used again after the second. The record
// it returns must reflect the state file as rewritten in between.
TEST_F(HostInterface, ReinitialiseStartsFromWhatTheStateFileHoldsNow) {
    write_package(root, "alpha", "1.0.0", manifest_head("alpha", "1.0.0", "Alpha", sha) + feature("f", "F"));
    // A minimal state.toml that selects alpha 1.0.0 and sets its feature f to the given enabled
    // value.
    const auto state = [](const char* enabled) {
        return std::string("format_version = 1\n[[package]]\nid = \"alpha\"\nversion = \"1.0.0\"\n"
                           "[[feature]]\npackage_id = \"alpha\"\nid = \"f\"\nenabled = ") +
               enabled + "\n";
    };
    write_text(root / "state.toml", state("true"));
    ASSERT_EQ(snes_mod_runtime_initialize_c(root.c_str(), kGame.c_str(), sha.c_str()), 1);
    const LauncherProvider* p = snes_mod_runtime_launcher_provider_c();
    ProviderFeatureInfo f;
    ASSERT_EQ(p->feature_get(nullptr, 0, &f), 1);
    ASSERT_STREQ(f.package_id, "alpha");
    EXPECT_EQ(f.enabled, 1);
    write_text(root / "state.toml", state("false"));
    ASSERT_EQ(snes_mod_runtime_initialize_c(root.c_str(), kGame.c_str(), sha.c_str()), 1);
    ASSERT_EQ(p->feature_get(nullptr, 0, &f), 1);
    EXPECT_EQ(f.enabled, 0);
}

TEST_F(HostInterface, RomCatalogHandOver) {
    static const KnownRomRow rows[2] = {{"A", nullptr, nullptr, nullptr, nullptr}, {"B", nullptr, nullptr, nullptr, nullptr}};
    const int32_t generation = mod_rom_catalog_generation;
    // A null row pointer with a positive count, and a valid pointer with a negative count, both
    // leave an empty catalog. Only the third call installs the rows.
    snes_mod_runtime_set_rom_catalog_c(nullptr, 3);
    EXPECT_EQ(mod_known_roms, nullptr);
    EXPECT_EQ(mod_known_rom_count, 0);
    snes_mod_runtime_set_rom_catalog_c(rows, -1);
    EXPECT_EQ(mod_known_roms, nullptr);
    EXPECT_EQ(mod_known_rom_count, 0);
    snes_mod_runtime_set_rom_catalog_c(rows, 2);
    EXPECT_EQ(mod_known_roms, rows);
    EXPECT_EQ(mod_known_rom_count, 2);
    EXPECT_EQ(mod_rom_catalog_generation, generation + 3);
}

// With empty lists the filter answers 0 and the tick does nothing.
TEST_F(HostInterface, HookWalks) {
    EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2140, 0x55), 0);  // empty lists
    snes_mod_runtime_frame_tick_c();
    // The walk runs tick, steps over the null entry, then stops at tick_throws, so the final tick
    // never runs and g_ticks stays 1. The failure is printed to stderr and becomes the last error.
    mod_frame_tick_hooks() = {tick, nullptr, tick_throws, tick};
    ::testing::internal::CaptureStderr();
    snes_mod_runtime_frame_tick_c();  // the exception ends this walk
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_ticks, 1);
    EXPECT_NE(err.find("mods: snes_mod_runtime_frame_tick_c failed: tick failed\n"), std::string::npos) << err;
    EXPECT_STREQ(snes_mod_runtime_last_error_c(), "Mods are unavailable: tick failed");
    // The runtime keeps ticking after the earlier failure: two more hooks raise the count from 1
    // to 3.
    mod_frame_tick_hooks() = {tick, tick};
    snes_mod_runtime_frame_tick_c();
    EXPECT_EQ(g_ticks, 3);
}

}  // namespace
