// The prepared game copies and the Mods screen over the rig's scenarios on a private X server:
// the game card's MSU-1 offer, a ROM patch over an unverified game, and the mod runtime's own
// table on a temporary root driven through the window.
#include "launcher/rig/rig_client.h"
#include "common/hash.h"
#include "support/test_paths.h"
#include "support/xvfb_suite.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/files_under.h"
#include "support/launcher_shots.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class ModsRig : public XvfbSuite {
 protected:
  std::vector<std::string> env(const std::string& script, const std::vector<std::string>& more = {}) const {
    std::vector<std::string> e = rig_env(x(), script);
    e.insert(e.end(), more.begin(), more.end());
    return e;
  }
};

// "Patch ROM" writes game.msu1.sfc beside the game with the IPS patch's byte and selects it (the
// card names it and, being no known dump, it no longer verifies). A copy that cannot be written
// leaves no file and the offer stays; "Skip" hides the offer.
TEST_F(ModsRig, Msu1OfferPatchesACopyBesideTheGameAndSelectsIt) {
  std::string dir = test_temp_dir("rig_msu1");
  // One byte $A5 at offset $000200.
  std::ofstream(dir + "/msu1.ips", std::ios::binary) << std::string("PATCH\x00\x02\x00\x00\x01\xA5" "EOF", 14);
  const std::vector<std::string> rom{"--rom", "rig_expected.sfc"};
  RigOutcome look = rig_run("msu1", rom, env("wait:3;quit"), dir);
  ASSERT_TRUE(look.has("msu1_patch_block")) << look.output;
  ASSERT_TRUE(look.has("Patch ROM")) << look.output;
  EXPECT_TRUE(look.has("file: rig_expected.sfc")) << look.output;

  // No temporary can be made (as on a full disk): the write fails and nothing is left.
  RigOutcome failed =
      rig_run("msu1", rom, env("wait:3;" + look.click("Patch ROM") + ";wait:3;quit", {"RIG_CREATE_FAULT=1"}), dir);
  ASSERT_EQ(failed.exit_code, 0) << failed.output;
  EXPECT_FALSE(std::filesystem::exists(dir + "/rig_expected.msu1.sfc"));
  EXPECT_TRUE(failed.has("msu1_patch_block")) << failed.output;
  EXPECT_NE(failed.output.find("launcher: cannot write "), std::string::npos) << failed.output;

  // A folder left at the name the temporary once had (rig_expected.msu1.sfc.tmp) is left as it is.
  std::filesystem::create_directories(dir + "/rig_expected.msu1.sfc.tmp");

  std::string original = slurp(dir + "/rig_expected.sfc");
  RigOutcome patched = rig_run("msu1", rom, env("wait:3;" + look.click("Patch ROM") + ";wait:3;quit"), dir);
  ASSERT_EQ(patched.exit_code, 0) << patched.output;
  std::string copy = slurp(dir + "/rig_expected.msu1.sfc");
  ASSERT_EQ(copy.size(), original.size());
  original[0x200] = '\xA5';
  EXPECT_TRUE(copy == original);
  EXPECT_EQ(slurp(dir + "/rig_expected.sfc").size(), copy.size());
  EXPECT_NE(slurp(dir + "/rig_expected.sfc")[0x200], '\xA5') << "the game file itself was changed";
  EXPECT_TRUE(patched.has("file: rig_expected.msu1.sfc")) << patched.output;
  EXPECT_TRUE(patched.has("verdict:warn:ROM not recognized")) << patched.output;
  EXPECT_NE(patched.output.find("launcher: wrote MSU-1 patched ROM: "), std::string::npos) << patched.output;
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/rig_expected.msu1.sfc.tmp"));

  // "Skip" answers the offer: the box is gone, so a click where "Patch ROM" was writes nothing.
  std::filesystem::remove(dir + "/rig_expected.msu1.sfc");
  RigOutcome skip = rig_run("msu1", rom,
                            env("wait:3;" + look.click("Skip (Play Unpatched)") + ";wait:3;" + look.click("Patch ROM") +
                                    ";wait:3;quit"),
                            dir);
  ASSERT_EQ(skip.exit_code, 0) << skip.output;
  EXPECT_FALSE(std::filesystem::exists(dir + "/rig_expected.msu1.sfc"));
  EXPECT_EQ(skip.output.find("launcher: wrote MSU-1 patched ROM"), std::string::npos) << skip.output;
}

// The ROM patch over a game that does not verify (a title stating no expected dump, so PLAY is
// offered): PLAY stays in the launcher, on the Mods screen with the refusal's text, and nothing
// is written to the cache.
TEST_F(ModsRig, PatchOverAnUnverifiedGameKeepsTheLauncherOnMods) {
  std::string dir = test_temp_dir("rig_patch_unverified");
  std::filesystem::create_directories(dir + "/patch_cache");
  std::ofstream(dir + "/fix.ips", std::ios::binary) << std::string("PATCH\x00\x01\x00\x00\x01\x5A" "EOF", 14);
  std::ofstream(dir + "/other.sfc", std::ios::binary) << std::string(32768, '\x5a');  // one bank: an image in size
  const std::vector<std::string> rom{"--rom", "other.sfc"};
  const std::vector<std::string> more{"RIG_PATCH=" + dir + "/fix.ips", "RIG_UNSTATED=1"};
  RigOutcome look = rig_run("patch", rom, env("wait:3;quit", more), dir);
  ASSERT_TRUE(look.has("PLAY")) << look.output;
  EXPECT_TRUE(look.tooltip().empty()) << look.output;
  RigOutcome play = rig_run("patch", rom, env("wait:3;" + look.click("PLAY") + ";wait:10;quit", more), dir);
  EXPECT_EQ(play.result, 1) << play.output;
  EXPECT_TRUE(play.has("status: The source ROM must verify before applying a patch.")) << play.output;
  EXPECT_TRUE(std::filesystem::is_empty(dir + "/patch_cache"));
}


// A ".snesmod" package of stored entries, made the way the mod runtime's own tests make theirs.
std::string stored_zip(const std::string& name, const std::string& data) {
  std::string out, dir;
  auto put16 = [](std::string& b, uint32_t v) {
    b.push_back(char(v & 0xFF));
    b.push_back(char((v >> 8) & 0xFF));
  };
  auto put32 = [&](std::string& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
  };
  uint32_t crc = crc32_compute(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  put32(out, 0x04034B50);
  for (uint32_t v : {20u, 0u, 0u, 0u, 0u}) put16(out, v);
  put32(out, crc);
  put32(out, (uint32_t)data.size());
  put32(out, (uint32_t)data.size());
  put16(out, (uint32_t)name.size());
  put16(out, 0);
  out += name + data;
  put32(dir, 0x02014B50);
  for (uint32_t v : {20u, 20u, 0u, 0u, 0u, 0u}) put16(dir, v);
  put32(dir, crc);
  put32(dir, (uint32_t)data.size());
  put32(dir, (uint32_t)data.size());
  put16(dir, (uint32_t)name.size());
  for (uint32_t v : {0u, 0u, 0u, 0u}) put16(dir, v);
  put32(dir, 0);
  put32(dir, 0);
  dir += name;
  uint32_t dir_offset = (uint32_t)out.size();
  out += dir;
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  put16(out, 1);
  put16(out, 1);
  put32(out, (uint32_t)dir.size());
  put32(out, dir_offset);
  put16(out, 0);
  return out;
}

std::string manifest(const std::string& id, const std::string& sha, const std::string& features) {
  return "format_version = 1\nid = \"" + id + "\"\nversion = \"1.0.0\"\nname = \"" + id +
         "\"\nauthor = \"Tester\"\ndescription = \"\"\n[[target]]\ngame_id = \"rigrally\"\nrom_sha256 = \"" + sha +
         "\"\n" + features;
}

// The Mods screen opened from the dashboard, by the items' names.
const char* const kOpenMods = "wait-item:Mods;wait:3;click-item:Mods;wait-item:Installed packages;wait:3;";

// Writes DIR/rig.snesmod, the package ID with FEATURES whose manifest targets the game image the
// rig wrote (DIR/rig_expected.sfc, by its SHA-256), and installs it through the Mods screen's
// built-in browser (MORE keeps the desktop chooser off PATH): the run that ends with the package
// listed.
RigOutcome install_package(const std::string& dir, const std::vector<std::string>& rom,
                           const std::vector<std::string>& more, const std::string& id, const std::string& features) {
  const std::string image = slurp(dir + "/rig_expected.sfc");
  uint8_t digest[32];
  sha256_digest(reinterpret_cast<const uint8_t*>(image.data()), image.size(), digest);
  std::ofstream(dir + "/rig.snesmod", std::ios::binary)
      << stored_zip("manifest.toml", manifest(id, hash_hex(digest, sizeof digest), features));
  std::vector<std::string> env = rig_env(XvfbSuite::x(), std::string(kOpenMods) +
                                                             "wait-item:Install .snesmod;click-item:Install .snesmod;"
                                                             "wait-item:Use selected file;wait:3;text:" + dir +
                                                             "/rig.snesmod;wait:2;click-item:Use selected file;"
                                                             "wait-item:feature:Turbo Start;wait:2;quit");
  env.insert(env.end(), more.begin(), more.end());
  RigOutcome installed = rig_run("snes", rom, env, dir);
  EXPECT_EQ(installed.output.find("wait-item gave up"), std::string::npos) << installed.output;
  return installed;
}

// The mod runtime's own table on a temporary root: a package installed through the built-in
// browser, one of its features ticked and its integer option stepped up, and PLAY: the runtime's
// state.toml holds the choice and the launcher hands back the game. A feature whose requirement
// is missing makes the runtime refuse the commit: the launcher stays on the Mods screen with the
// runtime's text and launches nothing.
TEST_F(ModsRig, InstallTickConfigureAndPlayThroughTheModRuntime) {
  std::string dir = test_temp_dir("rig_mod_runtime");
  std::string root = dir + "/mods root";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  const std::vector<std::string> rom{"--rom", "rig_expected.sfc"};
  std::vector<std::string> more{"PATH=" + dir, "RIG_MODS_ROOT=" + root};  // no zenity: the browser serves
  RigOutcome look = rig_run("snes", rom, env("wait:3;quit", more), dir);
  ASSERT_EQ(look.exit_code, 0) << look.output;
  ASSERT_TRUE(look.has("Mods")) << look.output;
  RigOutcome installed =
      install_package(dir, rom, more, "rig.pack",
                      "[[feature]]\nid = \"turbo\"\nname = \"Turbo Start\"\n"
                      "[[option]]\nfeature = \"turbo\"\nid = \"laps\"\nlabel = \"Laps\"\ntype = \"integer\"\n"
                      "min = 0\nmax = 10\nstep = 1\ndefault = 3\n"
                      "[[feature]]\nid = \"broken\"\nname = \"Zz Needs Ghost\"\nrequires = \"ghost/x\"\n");
  ASSERT_EQ(installed.exit_code, 0) << installed.output;
  ASSERT_TRUE(installed.has("feature:Turbo Start")) << installed.output;
  ASSERT_TRUE(installed.has("feature:Zz Needs Ghost")) << installed.output;

  const std::string mods = "wait:3;" + look.click("Mods") + ";wait:3;";
  // A later opening lists the installed package by itself; the feature's row is selected by a
  // click right of its box, which shows its options.
  RigOutcome listed = rig_run("snes", rom, env(mods + "quit", more), dir);
  ASSERT_TRUE(listed.has("feature:Turbo Start")) << listed.output;
  const RigRect box = listed.items.at("feature:Turbo Start");
  char select[64];
  snprintf(select, sizeof select, "click:%d,%d", (int)box.x1 + 60, (int)((box.y0 + box.y1) / 2));
  RigOutcome detail = rig_run("snes", rom, env(mods + select + ";wait:3;quit", more), dir);
  ASSERT_TRUE(detail.has("option:Laps")) << detail.output;
  const RigRect field = detail.items.at("option:Laps");
  char plus[64];
  snprintf(plus, sizeof plus, "click:%d,%d", (int)(field.x1 - 8), (int)((field.y0 + field.y1) / 2));
  RigOutcome play = rig_run("snes", rom,
                            env(mods + listed.click("feature:Turbo Start") + ";wait:2;" + select + ";wait:3;" + plus +
                                    ";wait:3;" + look.click("PLAY") + ";wait:20;quit",
                                more),
                            dir);
  ASSERT_EQ(play.exit_code, 0) << play.output;
  EXPECT_EQ(play.result, 0) << play.output;
  EXPECT_EQ(play.path, "rig_expected.sfc") << play.output;
  std::string state = slurp(root + "/state.toml");
  EXPECT_NE(state.find("package_id = \"rig.pack\"\nid = \"turbo\"\nenabled = true\n\n[feature.values]\nlaps = \"4\"\n"),
            std::string::npos)
      << state;

  // The feature whose requirement is missing: the commit is refused.
  RigOutcome refused = rig_run("snes", rom,
                               env(mods + listed.click("feature:Zz Needs Ghost") + ";wait:2;" + look.click("PLAY") +
                                       ";wait:10;quit",
                                   more),
                               dir);
  ASSERT_EQ(refused.exit_code, 0) << refused.output;
  EXPECT_EQ(refused.result, 1) << refused.output;
  EXPECT_EQ(refused.path, "");
  EXPECT_TRUE(refused.has("status: Resolve the highlighted mod conflicts before Play.")) << refused.output;
}

// Pixels of the window's top 60 rows whose brightness differs by more than 60 between two
// screenshots (-1 when either cannot be read or their sizes differ).
int top_band_changes(const std::string& a, const std::string& b) {
  const launcher_shots::Picture p = launcher_shots::load_png(a), q = launcher_shots::load_png(b);
  if (p.px.empty() || q.px.empty() || p.w != q.w || p.h != q.h) return -1;
  return launcher_shots::changed_pixels(p, q, {0, 0, p.w, 60});
}

// "Remove mod package?" over a package installed in the mod runtime's root: Escape keeps it (every
// file under the root as it was, byte for byte), then Enter removes it (its files leave the
// root). Each time the dialog is gone after the key: the window's top band, dimmed behind the
// open dialog, shows again as before it opened (the pointer parked in the corner for each shot).
TEST_F(ModsRig, RemovePackageTakesEnterAndKeepsItOnEscape) {
  std::string dir = test_temp_dir("rig_mod_remove");
  std::string root = dir + "/mods root";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  const std::vector<std::string> rom{"--rom", "rig_expected.sfc"};
  std::vector<std::string> more{"PATH=" + dir, "RIG_MODS_ROOT=" + root};  // no zenity: the browser serves
  RigOutcome first = rig_run("snes", rom, env("wait:3;quit", more), dir);  // writes the game's image
  ASSERT_EQ(first.exit_code, 0) << first.output;
  RigOutcome installed = install_package(dir, rom, more, "rig.gone", "[[feature]]\nid = \"turbo\"\nname = \"Turbo Start\"\n");
  ASSERT_EQ(installed.exit_code, 0) << installed.output;
  ASSERT_TRUE(installed.has("feature:Turbo Start")) << installed.output;
  const std::map<std::string, std::string> kept = files_under(root);
  std::vector<std::string> package;
  for (const auto& [path, bytes] : kept)
    if (path.find("rig.gone") != std::string::npos) package.push_back(path);
  ASSERT_FALSE(package.empty()) << "no file of the package under the root";

  for (const char* key : {"escape", "Return"}) {
    SCOPED_TRACE(key);
    const std::string shots = dir + "/" + (key[0] == 'e' ? "escape" : "enter");
    RigOutcome r = rig_run("snes", rom,
                           env(std::string(kOpenMods) + "click-item:Installed packages;wait-item:Remove;wait:3;wheel:2,2,0;wait:6;shot:" +
                                   shots + "_base.png;click-item:Remove;wait-item:Remove##confirm;wait:4;"
                                   "wait-item:Remove##confirm;shot:" + shots + "_open.png;key:" + key +
                                   ";wheel:2,2,0;wait:6;shot:" + shots + "_after.png;quit",
                               more),
                           dir);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find("wait-item gave up"), std::string::npos) << r.output;
    const int opened = top_band_changes(shots + "_base.png", shots + "_open.png");
    const int closed = top_band_changes(shots + "_base.png", shots + "_after.png");
    EXPECT_GT(opened, 20) << "the dialog was not drawn";
    EXPECT_GE(closed, 0);
    EXPECT_LT(closed, opened / 4) << "the dialog is still open after " << key;
    const std::map<std::string, std::string> now = files_under(root);
    if (key[0] == 'e') {
      EXPECT_TRUE(now == kept) << "the root changed after Escape";
    } else {
      for (const std::string& path : package) EXPECT_EQ(now.count(path), 0u) << path << " is still there";
    }
  }
}

// A mod option's key binding through the window: a click on its first slot starts the capture,
// the next key press becomes "key:N" (N the key's scancode, A is 4) and only that slot is kept;
// Escape ends a capture without a change.
TEST_F(ModsRig, BindingCaptureTakesTheNextKeyAndEscapeCancels) {
  std::string dir = test_temp_dir("rig_binding");
  const std::vector<std::string> rom{"--rom", "rig_expected.sfc"};
  RigOutcome look = rig_run("mods-fake", rom, env("wait:3;quit"), dir);
  ASSERT_TRUE(look.has("Mods")) << look.output;
  const std::string mods = "wait:3;" + look.click("Mods") + ";wait:3;";
  RigOutcome screen = rig_run("mods-fake", rom, env(mods + "quit"), dir);
  const std::string slot = "binding:Boost key 1: Add...";
  ASSERT_TRUE(screen.has(slot)) << screen.output;
  RigOutcome waiting = rig_run("mods-fake", rom, env(mods + screen.click(slot) + ";wait:2;quit"), dir);
  EXPECT_TRUE(waiting.has("binding:Boost key 1: Press...")) << waiting.output;
  RigOutcome bound = rig_run("mods-fake", rom, env(mods + screen.click(slot) + ";wait:2;key:a;wait:3;quit"), dir);
  EXPECT_NE(bound.output.find("[fake] set boost = key:4\n"), std::string::npos) << bound.output;
  EXPECT_TRUE(bound.has("binding:Boost key 1: A")) << bound.output;
  RigOutcome cancelled =
      rig_run("mods-fake", rom, env(mods + screen.click(slot) + ";wait:2;key:escape;wait:3;quit"), dir);
  EXPECT_EQ(cancelled.output.find("[fake] set"), std::string::npos) << cancelled.output;
  EXPECT_TRUE(cancelled.has("binding:Boost key 1: Add...")) << cancelled.output;
}

// The Quick Mods card of a title that wants it: the dashboard lists the provider's Quick Mods
// feature, and a click on its box or on its name switches it through the feature enable slot; the
// Mods screen's "Show in Quick Mods" sets the feature's flag through the Quick Mods slot.
TEST_F(ModsRig, QuickModsCardSwitchesAFeatureFromTheDashboard) {
  std::string dir = test_temp_dir("rig_quick");
  const std::vector<std::string> rom{"--rom", "rig_expected.sfc"};
  RigOutcome look = rig_run("mods-fake", rom, env("wait:3;quit"), dir);
  ASSERT_TRUE(look.has("Quick Mods card")) << look.output;
  ASSERT_TRUE(look.has("quick:Slow Commit")) << look.output;
  const RigRect box = look.items.at("quick:Slow Commit");
  RigOutcome off = rig_run("mods-fake", rom, env("wait:3;" + look.click("quick:Slow Commit") + ";wait:3;quit"), dir);
  EXPECT_NE(off.output.find("[fake] enable 0\n"), std::string::npos) << off.output;
  char name[64];
  snprintf(name, sizeof name, "click:%d,%d", (int)box.x1 + 20, (int)((box.y0 + box.y1) / 2));
  RigOutcome by_name = rig_run("mods-fake", rom, env("wait:3;" + std::string(name) + ";wait:3;quit"), dir);
  EXPECT_NE(by_name.output.find("[fake] enable 0\n"), std::string::npos) << by_name.output;
  const std::string mods = "wait:3;" + look.click("Mods") + ";wait:3;";
  RigOutcome screen = rig_run("mods-fake", rom, env(mods + "quit"), dir);
  ASSERT_TRUE(screen.has("Show in Quick Mods")) << screen.output;
  RigOutcome hide = rig_run("mods-fake", rom, env(mods + screen.click("Show in Quick Mods") + ";wait:3;quit"), dir);
  EXPECT_NE(hide.output.find("[fake] quick 0\n"), std::string::npos) << hide.output;
}

// The preparing window is 420 wide and its progress text changes while the commit runs.
// With the background check offered, a settled game arms the preparation without PLAY: the
// commit runs to its end and nothing launches; PLAY afterwards launches at once.
TEST_F(ModsRig, PreparingWindowAndBackgroundArming) {
  std::string dir = test_temp_dir("rig_prepare");
  const std::vector<std::string> rom{"--rom", "rig_expected.sfc"};
  RigOutcome look = rig_run("mods-fake", rom, env("wait:3;quit"), dir);
  ASSERT_TRUE(look.has("PLAY")) << look.output;
  RigOutcome early = rig_run("mods-fake", rom, env("wait:3;" + look.click("PLAY") + ";wait:8;quit"), dir);
  ASSERT_TRUE(early.has("Preparing game##launch_commit")) << early.output;
  const RigRect w = early.items.at("Preparing game##launch_commit");
  EXPECT_FLOAT_EQ(w.x1 - w.x0, 420) << early.output;
  // Every text the window showed is one recorded label: more than one means it changed.
  int texts = 0;
  for (const auto& [label, rect] : early.items) texts += label.rfind("progress: Copying file ", 0) == 0;
  EXPECT_GE(texts, 2) << early.output;

  // The background preparation takes its own time (two seconds of the fake commit), however fast
  // the frames go: the window behind comes back (PLAY drawn again) only once it is done.
  RigOutcome armed = rig_run("mods-fake", rom, env("wait:300;wait-item:PLAY;quit", {"RIG_FAKE_ARM=1"}), dir);
  EXPECT_NE(armed.output.find("[fake] commit done\n"), std::string::npos) << armed.output;
  EXPECT_EQ(armed.result, 1) << armed.output;
  RigOutcome play = rig_run("mods-fake", rom, env("wait:300;wait-item:PLAY;" + look.click("PLAY") + ";wait:10;quit", {"RIG_FAKE_ARM=1"}), dir);
  EXPECT_EQ(play.result, 0) << play.output;
  EXPECT_EQ(play.path, "rig_expected.sfc") << play.output;
  size_t done = play.output.find("[fake] commit done\n");
  ASSERT_NE(done, std::string::npos) << play.output;
  EXPECT_EQ(play.output.find("[fake] commit done\n", done + 1), std::string::npos) << "committed twice";
}

// The port's page in the launcher (the program's own mod provider and model hook over the rig's
// title): the installed packages list "Vortle Renzo Rally" first and then the mods folder; the
// features tab lists the port's four features and the folder; unticking the folder writes its
// "disabled" marker; Rival pace set to Hard is in vortle.ini after PLAY; the dashboard shows the
// Quick Mods card.
TEST_F(ModsRig, PortPageSwitchesAFolderAndKeepsTheGameOptions) {
  std::string dir = test_temp_dir("rig_port_page");
  std::filesystem::remove_all(dir + "/mods");
  std::filesystem::create_directories(dir + "/mods/myfolder/rom");
  std::ofstream(dir + "/vortle.ini") << "";
  const std::vector<std::string> rom{"--rom", "rig_expected.sfc"};
  const std::vector<std::string> more{"VORTLE_MODS=" + dir + "/mods", "VORTLE_SETTINGS=" + dir + "/vortle.ini"};
  // A window tall enough that the Game feature's options reach Rival pace below the page's header
  // (its note on the missing mod runtime takes a line of its own).
  std::ofstream(dir + "/launcher-window.ini") << "logical_width=1100\nlogical_height=950\n";
  RigOutcome look = rig_run("port", rom, env("wait:3;quit", more), dir);
  ASSERT_EQ(look.exit_code, 0) << look.output;
  EXPECT_TRUE(look.has("Quick Mods card")) << look.output;
  // The card holds the port's Game feature; a click on it turns feature.game off in vortle.ini.
  ASSERT_TRUE(look.has("quick:Game")) << look.output;
  RigOutcome quick = rig_run("port", rom, env("wait:3;" + look.click("quick:Game") + ";wait:3;quit", more), dir);
  ASSERT_EQ(quick.exit_code, 0) << quick.output;
  EXPECT_NE(slurp(dir + "/vortle.ini").find("feature.game = 0"), std::string::npos) << slurp(dir + "/vortle.ini");
  std::ofstream(dir + "/vortle.ini") << "";
  const std::string mods = "wait:3;" + look.click("Mods") + ";wait:3;";
  RigOutcome features = rig_run("port", rom, env(mods + "quit", more), dir);
  for (const char* f : {"feature:Game", "feature:Sprite swaps", "feature:Music & sound", "feature:Custom courses",
                        "feature:myfolder"})
    EXPECT_TRUE(features.has(f)) << f << features.output;
  ASSERT_TRUE(features.has("Installed packages")) << features.output;
  // No mod runtime in this run: the screen says why nothing installs instead of offering Install.
  EXPECT_TRUE(features.has("note: Mod packages cannot be installed: the mod runtime is off in this build (it knows "
                           "no digest of the game).")) << features.output;
  EXPECT_FALSE(features.has("Install .zuvido")) << features.output;
  RigOutcome packages = rig_run("port", rom, env(mods + features.click("Installed packages") + ";wait:3;quit", more), dir);
  ASSERT_TRUE(packages.has("package:Vortle Renzo Rally")) << packages.output;
  ASSERT_TRUE(packages.has("package:myfolder")) << packages.output;
  EXPECT_LT(packages.items.at("package:Vortle Renzo Rally").y0, packages.items.at("package:myfolder").y0);

  RigOutcome off = rig_run("port", rom, env(mods + features.click("feature:myfolder") + ";wait:3;quit", more), dir);
  ASSERT_EQ(off.exit_code, 0) << off.output;
  EXPECT_TRUE(std::filesystem::exists(dir + "/mods/myfolder/disabled")) << off.output;

  // The Game feature's options: its row selected by a click right of its box.
  const RigRect box = features.items.at("feature:Game");
  char select[64];
  snprintf(select, sizeof select, "click:%d,%d", (int)box.x1 + 60, (int)((box.y0 + box.y1) / 2));
  RigOutcome game = rig_run("port", rom, env(mods + select + ";wait:3;quit", more), dir);
  ASSERT_TRUE(game.has("option:Rival pace")) << game.output;
  RigOutcome open = rig_run("port", rom, env(mods + select + ";wait:3;" + game.click("option:Rival pace") + ";wait:3;quit", more), dir);
  ASSERT_TRUE(open.has("choice:Hard: rivals 15% faster")) << open.output;
  RigOutcome play = rig_run("port", rom,
                            env(mods + select + ";wait:3;" + game.click("option:Rival pace") + ";wait:3;" +
                                    open.click("choice:Hard: rivals 15% faster") + ";wait:3;" + look.click("PLAY") +
                                    ";wait:20;quit",
                                more),
                            dir);
  EXPECT_EQ(play.result, 0) << play.output;
  EXPECT_EQ(play.path, "rig_expected.sfc");
  EXPECT_NE(slurp(dir + "/vortle.ini").find("game.pace = hard"), std::string::npos) << slurp(dir + "/vortle.ini");
}

// Credit links: the https address opens through the desktop's opener (a stand-in xdg-open that
// logs what it was given); file:, javascript: and another scheme are plain text that a click
// does not open.
TEST_F(ModsRig, OnlyWebLinksOpen) {
  std::string dir = test_temp_dir("rig_links");
  std::string opener = dir + "/xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " << dir << "/opened.txt\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  std::filesystem::remove(dir + "/opened.txt");
  const std::vector<std::string> rom{"--rom", "rig_expected.sfc"};
  const std::vector<std::string> more{"PATH=" + dir + ":/usr/bin:/bin"};
  RigOutcome look = rig_run("mods-fake", rom, env("wait:3;quit", more), dir);
  const std::string mods = "wait:3;" + look.click("Mods") + ";wait:3;";
  RigOutcome screen = rig_run("mods-fake", rom, env(mods + "quit", more), dir);
  ASSERT_TRUE(screen.has("Ann")) << screen.output;
  for (const char* plain : {"plain:Bob", "plain:Cy", "plain:Dee"}) {
    EXPECT_TRUE(screen.has(plain)) << plain << screen.output;
    EXPECT_FALSE(screen.has(plain + 6)) << plain;
  }
  std::string clicks;
  for (const char* label : {"plain:Bob", "plain:Cy", "plain:Dee", "Ann"})
    clicks += screen.click(label) + ";wait:2;";
  RigOutcome clicked = rig_run("mods-fake", rom, env(mods + clicks + "wait:10;quit", more), dir);
  ASSERT_EQ(clicked.exit_code, 0) << clicked.output;
  for (int i = 0; i < 50 && !std::filesystem::exists(dir + "/opened.txt"); ++i) usleep(100000);
  EXPECT_EQ(slurp(dir + "/opened.txt"), "https://ann.example/\n");
}

// The provider's load errors head the Mods screen ("1 mod package could not be loaded", singular)
// with the package's message; a locked feature that is off is not listed.
TEST_F(ModsRig, LoadErrorsAndLockedFeatures) {
  std::string dir = test_temp_dir("rig_load_errors");
  const std::vector<std::string> rom{"--rom", "rig_expected.sfc"};
  RigOutcome look = rig_run("mods-fake", rom, env("wait:3;quit"), dir);
  RigOutcome screen = rig_run("mods-fake", rom, env("wait:3;" + look.click("Mods") + ";wait:3;quit"), dir);
  EXPECT_TRUE(screen.has("1 mod package could not be loaded")) << screen.output;
  EXPECT_TRUE(screen.has("feature:Slow Commit")) << screen.output;
  EXPECT_FALSE(screen.has("feature:Hidden Tool")) << screen.output;
}

}  // namespace

namespace {

// The tick's pixels inside rectangle R of a screenshot: the accent's purple (blue well above
// green), which an empty box does not hold (-1 when the picture cannot be read).
int tick_pixels(const std::string& png, RigRect r) {
  int w = 0, h = 0;
  unsigned char* px = stbi_load(png.c_str(), &w, &h, nullptr, 3);
  if (!px) return -1;
  int n = 0;
  for (int y = std::max(0, (int)r.y0); y < std::min(h, (int)r.y1); ++y)
    for (int x = std::max(0, (int)r.x0); x < std::min(w, (int)r.x1); ++x) {
      const unsigned char* p = px + ((size_t)y * w + x) * 3;
      n += p[2] > 150 && p[2] > p[1] + 60;
    }
  stbi_image_free(px);
  return n;
}

// The port's settings file in a folder that cannot take it: a click on the Quick Mods card's Game
// box, or on the Mods page's Game row, is refused with the file and the reason, and the box
// keeps its tick (the value in memory is the one the file keeps). (Root writes into any folder
// whatever its mode, so a root run uses the kernel's read-only /sys/kernel.)
TEST_F(ModsRig, AnUnwritableVortleIniRefusesQuickModsAndTheModsPage) {
  std::string dir = test_temp_dir("rig_port_readonly");
  std::string folder = dir + "/locked";
  if (getuid() == 0) {
    folder = "/sys/kernel";
  } else {
    std::filesystem::create_directories(folder);
    chmod(folder.c_str(), 0555);
  }
  std::filesystem::create_directories(dir + "/mods");
  const std::vector<std::string> rom{"--rom", "rig_expected.sfc"};
  const std::vector<std::string> more{"VORTLE_MODS=" + dir + "/mods", "VORTLE_SETTINGS=" + folder + "/vortle.ini"};
  const std::string refusal =
      "write error: Could not save " + folder + "/vortle.ini: Permission denied. The change was not kept.";

  RigOutcome look = rig_run("port", rom, env("wait-item:quick:Game;wait:2;shot:quick_before.png;quit", more), dir);
  ASSERT_TRUE(look.has("quick:Game")) << look.output;
  // The window sizes itself on its first frames and is centred after them.
  const std::string click_quick = "wait-item:quick:Game;wait:3;" + look.click("quick:Game") + ";wait-item:" + refusal + ";wait:5;";
  RigOutcome refused = rig_run("port", rom, env(click_quick + "quit", more), dir);
  ASSERT_TRUE(refused.has(refusal)) << refused.output;
  ASSERT_TRUE(refused.has("OK##write_failure")) << refused.output;
  RigOutcome after = rig_run(
      "port", rom,
      env(click_quick + refused.click("OK##write_failure") + ";wait:4;wait-item:quick:Game;shot:quick_after.png;quit", more),
      dir);
  ASSERT_EQ(after.exit_code, 0) << after.output;
  ASSERT_TRUE(after.has("quick:Game")) << after.output;
  const int quick_ticked = tick_pixels(dir + "/quick_before.png", look.items.at("quick:Game"));
  ASSERT_GT(quick_ticked, 20) << "the Game box starts ticked";
  EXPECT_GT(tick_pixels(dir + "/quick_after.png", after.items.at("quick:Game")), quick_ticked / 2)
      << "the Quick Mods box lost its tick";
  EXPECT_FALSE(std::filesystem::exists(folder + "/vortle.ini"));

  // The Mods page's feature row, the same way.
  const std::string mods = "wait-item:Mods;wait:3;" + look.click("Mods") + ";wait-item:feature:Game;wait:3;";
  RigOutcome page = rig_run("port", rom, env(mods + "wait:2;shot:page_before.png;quit", more), dir);
  ASSERT_TRUE(page.has("feature:Game")) << page.output;
  const std::string click_row = mods + page.click("feature:Game") + ";wait-item:" + refusal + ";wait:5;";
  RigOutcome row = rig_run("port", rom, env(click_row + "quit", more), dir);
  ASSERT_TRUE(row.has(refusal)) << row.output;
  RigOutcome row_after = rig_run(
      "port", rom,
      env(click_row + row.click("OK##write_failure") + ";wait:4;wait-item:feature:Game;shot:page_after.png;quit", more),
      dir);
  // The status line above the list moves the row down: its box is compared where it is drawn.
  ASSERT_TRUE(row_after.has("feature:Game")) << row_after.output;
  const int page_ticked = tick_pixels(dir + "/page_before.png", page.items.at("feature:Game"));
  ASSERT_GT(page_ticked, 20) << "the Game row starts ticked";
  EXPECT_GT(tick_pixels(dir + "/page_after.png", row_after.items.at("feature:Game")), page_ticked / 2)
      << "the Mods page's box lost its tick";
  if (getuid() != 0) chmod(folder.c_str(), 0755);
}

// The Mods page of a build whose mod runtime is off: its note wraps on lines of its own, so that
// "Disable all" and the search field stay inside an 800-pixel window, drawn there.
TEST_F(ModsRig, TheModsHeaderStaysInsideAnEightHundredPixelWindow) {
  std::string dir = test_temp_dir("rig_port_narrow");
  std::filesystem::create_directories(dir + "/mods");
  const std::vector<std::string> rom{"--rom", "rig_expected.sfc"};
  const std::vector<std::string> more{"VORTLE_MODS=" + dir + "/mods", "VORTLE_SETTINGS=" + dir + "/vortle.ini"};
  RigOutcome look = rig_run("port", rom, env("size:800x700;wait:4;wait-item:Mods;quit", more), dir);
  ASSERT_TRUE(look.has("Mods")) << look.output;
  RigOutcome page = rig_run(
      "port", rom,
      env("size:800x700;wait:4;wait-item:Mods;" + look.click("Mods") + ";wait-item:Disable all;wait:2;shot:mods.png;quit",
          more),
      dir);
  ASSERT_EQ(page.exit_code, 0) << page.output;
  ASSERT_TRUE(page.has("Disable all") && page.has("##mod_search")) << page.output;
  int w = 0, h = 0;
  unsigned char* px = stbi_load((dir + "/mods.png").c_str(), &w, &h, nullptr, 3);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 800);
  for (const char* label : {"Disable all", "##mod_search"}) {
    SCOPED_TRACE(label);
    const RigRect& r = page.items.at(label);
    EXPECT_LE(r.x1, 800 - 8);
    // Drawn where it was placed: the control's face differs from the page behind it, just inside
    // its right end.
    int x = (int)r.x1 - 3, y = (int)((r.y0 + r.y1) / 2);
    ASSERT_TRUE(x >= 0 && x < w && y >= 0 && y < h);
    const unsigned char* face = px + ((size_t)y * w + x) * 3;
    const unsigned char* behind = px + ((size_t)y * w + std::min(w - 1, (int)r.x1 + 4)) * 3;
    EXPECT_GT(std::abs(face[0] - behind[0]) + std::abs(face[1] - behind[1]) + std::abs(face[2] - behind[2]), 12);
  }
  stbi_image_free(px);
}

}  // namespace
