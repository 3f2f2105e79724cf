// Firmware, multi-disc and memory-card features of titles that offer them, through the launcher rig
// on a private X server: BIOS choice, switch and undo (psx-bios), a three-disc set with its disc
// check (psx-discs), the Memory Card Manager over an in-memory card service (psx-cards) and the
// solar sensor's page (gba-solar). File choices come from a stand-in desktop chooser that answers
// with the file the test names.
#include "launcher/rig/rig_client.h"
#include "host/desktop/desk_run.h"
#include "support/test_paths.h"
#include "support/xvfb_suite.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class FirmwareCardsRig : public XvfbSuite {
 protected:
  // A desktop chooser that answers with the path in DIR/answer.
  void chooser(const std::string& answer) {
    std::ofstream(dir + "/zenity") << "#!/bin/sh\ncat '" << dir << "/answer'\n";
    chmod((dir + "/zenity").c_str(), 0755);
    std::ofstream(dir + "/answer") << answer << "\n";
  }
  std::vector<std::string> env(const std::string& script, std::vector<std::string> more = {}) const {
    std::vector<std::string> e = rig_env(x(), script);
    e.push_back("PATH=" + dir + ":/usr/bin:/bin");
    e.insert(e.end(), more.begin(), more.end());
    return e;
  }
  bool has_prefix(const RigOutcome& o, const std::string& prefix) const {
    for (const auto& [label, r] : o.items)
      if (label.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::string dir;
};

// psx-bios: a retail BIOS that needs a rebuild, chosen on the SYSTEM page, asks "Switch BIOS?";
// its primary button starts the prepare job, which fails, and the previous BIOS is back with
// bios.cfg written again. "Use OpenBIOS" clears the choice; PLAY with the retail BIOS asks first.
TEST_F(FirmwareCardsRig, BiosSwitchFailsBackToThePreviousBios) {
  dir = test_temp_dir("rig_bios");
  std::ofstream(dir + "/prev.bin") << "bios";
  std::ofstream(dir + "/retail.bin") << "retail";
  std::ofstream(dir + "/game.cue") << "disc";
  chooser(dir + "/retail.bin");
  const std::vector<std::string> rom{"--rom", "game.cue"};
  const std::string prev = "RIG_BIOS=" + dir + "/prev.bin";
  const std::string open = "wait:2;view:settings;wait:3;";
  RigOutcome look = rig_run("psx-bios", rom, env(open + "quit", {prev}), dir);
  ASSERT_EQ(look.exit_code, 0) << look.output;
  ASSERT_TRUE(look.has("bios:" + dir + "/prev.bin")) << look.output;
  ASSERT_TRUE(look.has("Browse")) << look.output;

  std::string pick = open + look.click("Browse") + ";wait:4;";
  RigOutcome ask = rig_run("psx-bios", rom, env(pick + "quit", {prev}), dir);
  ASSERT_TRUE(ask.has("Switch BIOS?")) << ask.output;
  ASSERT_TRUE(ask.has("Generate & rebuild\u2026")) << ask.output;
  EXPECT_EQ(ask.changed.count("bios_path"), 0u) << ask.output;  // nothing switched yet

  std::remove((dir + "/bios.cfg").c_str());
  RigOutcome failed =
      rig_run("psx-bios", rom, env(pick + ask.click("Generate & rebuild\u2026") + ";wait:40;quit", {prev}), dir);
  ASSERT_EQ(failed.exit_code, 0) << failed.output;
  // The switch was saved when the job started, then the previous BIOS was put back and saved.
  size_t tried = failed.output.find("[rig] cached game=game.cue bios=" + dir + "/retail.bin");
  size_t back = failed.output.find("[rig] cached game=game.cue bios=" + dir + "/prev.bin");
  ASSERT_NE(tried, std::string::npos) << failed.output;
  ASSERT_NE(back, std::string::npos) << failed.output;
  EXPECT_LT(tried, back);
  EXPECT_EQ(desk_read(dir + "/bios.cfg"), dir + "/prev.bin\n");
  EXPECT_EQ(failed.changed.count("bios_path"), 0u) << failed.output;

  // Back to the built-in firmware.
  ASSERT_TRUE(look.has("Use OpenBIOS")) << look.output;
  RigOutcome cleared = rig_run("psx-bios", rom, env(open + look.click("Use OpenBIOS") + ";wait:3;quit", {prev}), dir);
  EXPECT_EQ(cleared.changed["bios_path"], dir + "/prev.bin -> ") << cleared.output;
  EXPECT_TRUE(cleared.has("bios:OpenBIOS")) << cleared.output;

  // PLAY with the retail BIOS: "BIOS not ready to Play", and the launcher stays.
  const std::string retail = "RIG_BIOS=" + dir + "/retail.bin";
  RigOutcome home = rig_run("psx-bios", rom, env("wait:3;quit", {retail}), dir);
  ASSERT_TRUE(home.has("PLAY")) << home.output;
  RigOutcome play = rig_run("psx-bios", rom, env("wait:3;" + home.click("PLAY") + ";wait:3;quit", {retail}), dir);
  EXPECT_TRUE(play.has("BIOS not ready to Play")) << play.output;
  EXPECT_TRUE(play.has("Current selection:") || play.has("Generate & rebuild\u2026")) << play.output;
  EXPECT_NE(play.result, 0) << play.output;  // nothing launched
}

// psx-discs: from disc 1, "Find other discs" locates discs 2 and 3 beside it; choosing disc 2 in
// the combo makes it current; a BIOS commit saves a three-line disc.cfg; a disc check asking to
// close ends the opening with 4 and the host's settings untouched.
TEST_F(FirmwareCardsRig, DiscSetsAndTheDiscCheck) {
  dir = test_temp_dir("rig_discs");
  std::filesystem::create_directories(dir + "/discs");
  for (int i = 1; i <= 3; ++i) std::ofstream(dir + "/discs/Game (Disc " + std::to_string(i) + ").cue") << i;
  const std::string disc1 = dir + "/discs/Game (Disc 1).cue";
  const std::vector<std::string> rom{"--rom", disc1};

  RigOutcome setup = rig_run("psx-discs", rom, env("wait:3;quit", {"RIG_FORCE_SETUP=1"}), dir);
  ASSERT_EQ(setup.exit_code, 0) << setup.output;
  ASSERT_TRUE(setup.has("located:1/3")) << setup.output;
  ASSERT_TRUE(setup.has("Find other discs")) << setup.output;
  RigOutcome found = rig_run(
      "psx-discs", rom, env("wait:3;" + setup.click("Find other discs") + ";wait:3;quit", {"RIG_FORCE_SETUP=1"}), dir);
  EXPECT_TRUE(found.has("located:3/3")) << found.output;
  EXPECT_TRUE(found.has("disc2:" + dir + "/discs/Game (Disc 2).cue")) << found.output;
  EXPECT_TRUE(found.has("disc3:" + dir + "/discs/Game (Disc 3).cue")) << found.output;

  RigOutcome home = rig_run("psx-discs", rom, env("wait:3;quit"), dir);
  ASSERT_TRUE(home.has("ctl:Disc Selection")) << home.output;
  RigOutcome list = rig_run("psx-discs", rom, env("wait:3;" + home.click("ctl:Disc Selection") + ";wait:3;quit"), dir);
  ASSERT_TRUE(list.has("disc:Disc 2")) << list.output;
  RigOutcome two = rig_run("psx-discs", rom,
                           env("wait:3;" + home.click("ctl:Disc Selection") + ";wait:3;" + list.click("disc:Disc 2") +
                               ";wait:3;quit"),
                           dir);
  ASSERT_EQ(two.exit_code, 0) << two.output;
  EXPECT_EQ(two.changed["disc_number"], "0 -> 2") << two.output;
  EXPECT_NE(two.output.find("[rig] disc check Game (Disc 2).cue"), std::string::npos) << two.output;

  // A BIOS chosen on the SYSTEM page is committed, which saves every disc's path.
  std::ofstream(dir + "/scph.bin") << "bios";
  chooser(dir + "/scph.bin");
  std::remove((dir + "/disc.cfg").c_str());
  RigOutcome sys = rig_run("psx-discs", rom, env("wait:2;view:settings;wait:3;quit"), dir);
  ASSERT_TRUE(sys.has("Browse")) << sys.output;
  RigOutcome bios =
      rig_run("psx-discs", rom, env("wait:2;view:settings;wait:3;" + sys.click("Browse") + ";wait:3;quit"), dir);
  EXPECT_EQ(bios.changed["bios_path"], " -> " + dir + "/scph.bin") << bios.output;
  EXPECT_EQ(desk_read(dir + "/disc.cfg"), disc1 + "\nGame (Disc 2).cue\nGame (Disc 3).cue\n");

  RigOutcome closed = rig_run("psx-discs", rom, env("wait:5;quit", {"RIG_DISC_CLOSE=1"}), dir);
  ASSERT_EQ(closed.exit_code, 0) << closed.output;
  EXPECT_EQ(closed.result, 4) << closed.output;
  EXPECT_NE(closed.output.find("[rig] settings_same=1"), std::string::npos) << closed.output;
}

// psx-cards: the slots show the probe's block rows; New over an existing card is refused; the
// manager copies saves by button and by drag and drop, imports, exports and saves; closing with
// two unsaved drafts asks about card 1, then card 2; quitting with one unsaved draft asks, and Keep
// Editing keeps the launcher open.
TEST_F(FirmwareCardsRig, MemoryCardSlotsAndTheManager) {
  dir = test_temp_dir("rig_cards");
  const std::string a = dir + "/a.mcd", b = dir + "/b.mcd";
  auto reset_cards = [&]() {
    std::ofstream(a, std::ios::trunc) << "RALLY|BASLUS-001|1\nPUZZLE|BASLUS-002|2\n";
    std::ofstream(b, std::ios::trunc) << "";
  };
  reset_cards();
  auto cards = [&](const std::string& script, const std::string& dialog = "") {
    return env(script, {"RIG_CARD0=" + a, "RIG_CARD1=" + b, "RIG_CARD_DIALOG=" + dialog});
  };
  // The slots sit low on the dashboard: a taller window, and a few frames for the cards' heights.
  const std::string tall = "size:1100x1000;wait:12;";
  RigOutcome look = rig_run("psx-cards", {}, cards(tall + "quit"), dir);
  ASSERT_EQ(look.exit_code, 0) << look.output;
  EXPECT_TRUE(look.has("slot1:blocks:##.............")) << look.output;  // two saves, two blocks lit
  EXPECT_TRUE(look.has("slot2:blocks:...............")) << look.output;
  EXPECT_TRUE(look.has("slot1:name:a.mcd")) << look.output;
  ASSERT_TRUE(look.has("slot2:New")) << look.output;

  // New over an existing file: refused, the file untouched, the slot unchanged.
  chooser(a);
  RigOutcome refused = rig_run("psx-cards", {}, cards(tall + look.click("slot2:New") + ";wait:3;quit"), dir);
  EXPECT_EQ(desk_read(a), "RALLY|BASLUS-001|1\nPUZZLE|BASLUS-002|2\n");
  EXPECT_EQ(refused.changed.count("card_path[1]"), 0u) << refused.output;
  // New under a fresh name: a blank card, used by the slot, with no block lit.
  chooser(dir + "/fresh.mcd");
  RigOutcome fresh = rig_run("psx-cards", {}, cards(tall + look.click("slot2:New") + ";wait:3;quit"), dir);
  EXPECT_EQ(fresh.changed["card_path[1]"], b + " -> " + dir + "/fresh.mcd") << fresh.output;
  EXPECT_EQ(std::filesystem::file_size(dir + "/fresh.mcd"), 131072u);
  EXPECT_TRUE(fresh.has("slot2:blocks:...............")) << fresh.output;

  ASSERT_TRUE(look.has("Open Memory Card Manager")) << look.output;
  const std::string open = tall + look.click("Open Memory Card Manager") + ";wait:4;";
  RigOutcome m = rig_run("psx-cards", {}, cards(open + "quit"), dir);
  ASSERT_TRUE(m.has("Memory Card Manager")) << m.output;
  ASSERT_TRUE(m.has("card1:save:RALLY")) << m.output;
  ASSERT_TRUE(m.has("card1:save:PUZZLE")) << m.output;
  EXPECT_TRUE(m.has("card1:free:12")) << m.output;

  // By button: RALLY to card 2, then Save Card and its confirmation.
  const std::string copy = m.click("card1:save:RALLY") + ";wait:2;" + m.click("card1:Copy to Card 2") + ";wait:3;";
  RigOutcome copied = rig_run("psx-cards", {}, cards(open + copy + "quit"), dir);
  ASSERT_TRUE(copied.has("card2:save:RALLY")) << copied.output;
  EXPECT_TRUE(copied.has("status:Save copied to the other card draft. Use Save Card to write it.")) << copied.output;
  RigOutcome confirm = rig_run("psx-cards", {}, cards(open + copy + m.click("card2:Save Card") + ";wait:3;quit"), dir);
  ASSERT_TRUE(confirm.has("save:Save")) << confirm.output;
  reset_cards();
  RigOutcome saved = rig_run(
      "psx-cards", {},
      cards(open + copy + m.click("card2:Save Card") + ";wait:3;" + confirm.click("save:Save") + ";wait:3;quit"), dir);
  EXPECT_NE(saved.output.find("[card] saved 2 " + b), std::string::npos) << saved.output;
  EXPECT_EQ(desk_read(b), "RALLY|BASLUS-001|1\n");
  EXPECT_TRUE(saved.has("status:Memory Card 2 saved. Backups verified.")) << saved.output;

  // By drag and drop: PUZZLE dropped on card 2's pane.
  reset_cards();
  const RigRect puzzle = m.items.at("card1:save:PUZZLE");
  const RigRect free2 = m.items.at("card2:free:15");
  const std::string drag = "drag:" + std::to_string((puzzle.x0 + puzzle.x1) / 2) + "," +
                           std::to_string((puzzle.y0 + puzzle.y1) / 2) + "," + std::to_string(free2.x0 + 40) + "," +
                           std::to_string(free2.y1 + 120) + ";wait:5;";
  RigOutcome dropped = rig_run("psx-cards", {}, cards(open + drag + "quit"), dir);
  EXPECT_TRUE(dropped.has("card2:save:PUZZLE")) << dropped.output;
  EXPECT_TRUE(dropped.has("card2:free:13")) << dropped.output;

  // Export RALLY to a single save, then import it into card 2.
  const std::string mcs = dir + "/rally.mcs";
  std::remove(mcs.c_str());
  RigOutcome exported = rig_run(
      "psx-cards", {}, cards(open + m.click("card1:save:RALLY") + ";wait:2;" + m.click("card1:Export") + ";wait:3;quit", mcs),
      dir);
  EXPECT_NE(exported.output.find("[rig] card dialog 2 " + dir + "/BASLUS-001.mcs"), std::string::npos)
      << exported.output;
  EXPECT_EQ(desk_read(mcs), "RALLY|BASLUS-001|1\n");
  EXPECT_TRUE(exported.has("status:MCS exported. No card changed and no backup created.")) << exported.output;
  RigOutcome imported = rig_run("psx-cards", {}, cards(open + m.click("card2:Import") + ";wait:3;quit", mcs), dir);
  EXPECT_TRUE(imported.has("card2:save:RALLY")) << imported.output;
  EXPECT_TRUE(imported.has("status:Save imported into the draft. Use Save Card to write changes.")) << imported.output;

  // Two unsaved drafts: the close button asks about card 1, then card 2, then the manager closes.
  reset_cards();
  const RigRect title = m.items.at("Memory Card Manager");
  const std::string close_button =
      "click:" + std::to_string(title.x1 - (title.y1 - title.y0) / 2) + "," + std::to_string((title.y0 + title.y1) / 2);
  // PUZZLE dragged to card 2, then dragged back from card 2 to card 1: both drafts changed.
  const RigRect puzzle2 = dropped.items.at("card2:save:PUZZLE");
  const RigRect rally1 = m.items.at("card1:save:RALLY");
  const std::string back_to_1 = "drag:" + std::to_string((puzzle2.x0 + puzzle2.x1) / 2) + "," +
                                std::to_string((puzzle2.y0 + puzzle2.y1) / 2) + "," + std::to_string(rally1.x0 + 40) +
                                "," + std::to_string(m.items.at("card1:save:PUZZLE").y1 + 80) + ";wait:5;";
  const std::string two_dirty = open + drag + back_to_1;
  RigOutcome both = rig_run("psx-cards", {}, cards(two_dirty + "quit"), dir);
  ASSERT_TRUE(both.has("card1:dirty")) << both.output;
  ASSERT_TRUE(both.has("card2:dirty")) << both.output;
  RigOutcome ask1 = rig_run("psx-cards", {}, cards(two_dirty + close_button + ";wait:3;quit"), dir);
  ASSERT_TRUE(ask1.has("unsaved:1")) << ask1.output;
  EXPECT_FALSE(ask1.has("unsaved:2")) << ask1.output;
  RigOutcome ask2 = rig_run(
      "psx-cards", {}, cards(two_dirty + close_button + ";wait:3;" + ask1.click("Discard Changes") + ";wait:3;quit"), dir);
  EXPECT_TRUE(ask2.has("unsaved:2")) << ask2.output;

  // Quitting the launcher with one unsaved draft: the prompt; Keep Editing keeps it open, so the
  // save that follows still reaches the service.
  reset_cards();
  RigOutcome quit_ask = rig_run("psx-cards", {}, cards(open + copy + "close;wait:4;quit"), dir);
  ASSERT_TRUE(quit_ask.has("unsaved:2")) << quit_ask.output;
  ASSERT_TRUE(quit_ask.has("Keep Editing")) << quit_ask.output;
  RigOutcome kept = rig_run("psx-cards", {},
                            cards(open + copy + "close;wait:4;" + quit_ask.click("Keep Editing") + ";wait:3;" +
                                  m.click("card2:Save Card") + ";wait:3;" + confirm.click("save:Save") + ";wait:3;quit"),
                            dir);
  EXPECT_NE(kept.output.find("[card] saved 2 " + b), std::string::npos) << kept.output;
}

// psx-cards, the card row: 300-wide cards 8 apart with the Quick Mods card closing the row (250
// high, and no second Quick Mods card below the controller card). With two visible players the
// slots grow with their content. With four (the multitap on) the controller card keeps what the
// right column leaves above 300 + 16 pixels, at least 100, and the slots take the column's remaining
// height with the picture shrunk to that height (92 at the least): the text column then starts
// 0.902439 x 92 + 14 pixels from the slot's left instead of 0.902439 x 108 + 14. The tall layout
// holds only while the slots have more than 180 pixels.
TEST_F(FirmwareCardsRig, CardRowLayouts) {
  dir = test_temp_dir("rig_card_row");
  const std::string a = dir + "/a.mcd", b = dir + "/b.mcd";
  std::ofstream(a) << "RALLY|BASLUS-001|1\n";
  std::ofstream(b) << "";
  auto run = [&](const std::string& size, bool multitap, bool quick, const std::string& more = "") {
    std::vector<std::string> e{"RIG_CARD0=" + a, "RIG_CARD1=" + b};
    if (multitap) e.push_back("RIG_MULTITAP=1");
    if (quick) e.push_back("RIG_QUICK_MODS=1");
    return rig_run("psx-cards", {}, env("size:" + size + ";wait:12;" + more + "quit", e), dir);
  };
  auto height = [](const RigRect& r) { return r.y1 - r.y0; };
  // Where the slot's text column starts, from the slot's left (its Browse button's left).
  auto text_offset = [](const RigOutcome& o) { return o.items.at("slot1:Enabled").x0 - o.items.at("slot1:Browse").x0; };
  const float short_offset = 0.902439f * 108 + 14, tall_offset = 0.902439f * 92 + 14;

  RigOutcome two = run("1400x1000", false, true);
  ASSERT_TRUE(two.has("slot1:card") && two.has("slot2:card") && two.has("Quick Mods card")) << two.output;
  EXPECT_FALSE(two.has("dash_ctrl")) << two.output;
  const RigRect s1 = two.items.at("slot1:card"), s2 = two.items.at("slot2:card"), q = two.items.at("Quick Mods card");
  EXPECT_FLOAT_EQ(s1.x1 - s1.x0, 300);
  EXPECT_FLOAT_EQ(s2.x0, s1.x1 + 8);
  EXPECT_FLOAT_EQ(q.x0, s2.x1 + 8);
  EXPECT_FLOAT_EQ(q.x1 - q.x0, 300);
  EXPECT_FLOAT_EQ(q.y0, s1.y0);
  EXPECT_FLOAT_EQ(height(q), 250);
  EXPECT_NEAR(text_offset(two), short_offset, 1) << two.output;
  // The Quick Mods card lives in the row only: the save page stands where it does without one.
  RigOutcome plain = run("1400x1000", false, false);
  EXPECT_FALSE(plain.has("Quick Mods card")) << plain.output;
  EXPECT_FLOAT_EQ(plain.items.at("Open Memory Card Manager").y0, two.items.at("Open Memory Card Manager").y0);
  EXPECT_FLOAT_EQ(height(plain.items.at("slot1:card")), height(s1)) << plain.output;

  RigOutcome four = run("1400x1000", true, true);
  ASSERT_TRUE(four.has("dash_ctrl")) << four.output;
  const RigRect ctrl = four.items.at("dash_ctrl"), t1 = four.items.at("slot1:card"), t2 = four.items.at("slot2:card");
  ASSERT_GT(height(ctrl), 100) << four.output;
  const float column_bottom = ctrl.y0 + height(ctrl) + 300 + 16;
  EXPECT_FLOAT_EQ(t1.y1, column_bottom) << four.output;
  EXPECT_FLOAT_EQ(t2.y1, column_bottom) << four.output;
  EXPECT_GT(height(t1), 180) << four.output;
  EXPECT_NEAR(text_offset(four), tall_offset, 1) << four.output;
  EXPECT_FLOAT_EQ(height(four.items.at("Quick Mods card")), 250) << four.output;
  EXPECT_GT(four.items.at("slot1:Browse").y0, t1.y1 - 60) << "the buttons stand at the slot's foot" << four.output;

  // A short window: the controller card keeps its 100 pixels. At 620 the slots still have more
  // than 180 pixels and fill the column; at 600 they have less and grow with their content.
  RigOutcome low = run("1400x620", true, false);
  ASSERT_TRUE(low.has("dash_ctrl")) << low.output;
  EXPECT_FLOAT_EQ(height(low.items.at("dash_ctrl")), 100) << low.output;
  EXPECT_NEAR(text_offset(low), tall_offset, 1) << low.output;
  EXPECT_GT(height(low.items.at("slot1:card")), 180) << low.output;
  EXPECT_LT(height(low.items.at("slot1:card")), height(s1)) << low.output;
  RigOutcome lower = run("1400x600", true, false);
  EXPECT_FLOAT_EQ(height(lower.items.at("dash_ctrl")), 100) << lower.output;
  EXPECT_NEAR(text_offset(lower), short_offset, 1) << lower.output;
  EXPECT_FLOAT_EQ(height(lower.items.at("slot1:card")), height(s1)) << lower.output;
}

// gba-solar: Live and Fixed, a postal code trimmed, and the full-sun irradiance shown as 900 when
// none is stored and stored at 300 when dragged below.
TEST_F(FirmwareCardsRig, SolarSensorPage) {
  dir = test_temp_dir("rig_solar");
  const std::string open = "wait:2;view:settings;wait:3;";
  RigOutcome look = rig_run("gba-solar", {}, env(open + "quit"), dir);
  ASSERT_EQ(look.exit_code, 0) << look.output;
  ASSERT_TRUE(look.has("solar:live")) << look.output;
  EXPECT_TRUE(look.has("solar:fullsun=900")) << look.output;
  EXPECT_TRUE(look.has("Country: us")) << look.output;
  RigOutcome fixed = rig_run("gba-solar", {}, env(open + look.click("Fixed") + ";wait:3;quit"), dir);
  EXPECT_EQ(fixed.changed["solar_fixed"], "0 -> 1") << fixed.output;
  EXPECT_TRUE(fixed.has("##solarlevel")) << fixed.output;
  const std::string edit = open + look.click("Edit") + ";wait:2;";
  RigOutcome field = rig_run("gba-solar", {}, env(edit + "quit"), dir);
  ASSERT_TRUE(field.has("##solarzip")) << field.output;
  RigOutcome zip = rig_run(
      "gba-solar", {},
      env(edit + field.click("##solarzip") + ";wait:1;text:  SW1A 1AA ;wait:1;key:Return;wait:3;quit"), dir);
  EXPECT_TRUE(zip.has("Postal code: SW1A 1AA")) << zip.output;
  EXPECT_EQ(zip.changed["solar_postal_code"], " -> SW1A 1AA") << zip.output;
  const RigRect slider = look.items.at("##solarfullsun");
  RigOutcome low = rig_run("gba-solar", {},
                           env(open + "drag:" + std::to_string((slider.x0 + slider.x1) / 2) + "," +
                               std::to_string((slider.y0 + slider.y1) / 2) + "," + std::to_string(slider.x0 - 60) + "," +
                               std::to_string((slider.y0 + slider.y1) / 2) + ";wait:3;quit"),
                           dir);
  EXPECT_EQ(low.changed["solar_irradiance"], "0 -> 300") << low.output;
}

}  // namespace
