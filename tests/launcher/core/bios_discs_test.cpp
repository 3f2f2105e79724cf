// The BIOS choice (checks, switch and undo), disc sets (sibling search, stems, the current disc)
// and the solar sensor's setters, on models built from the host's records.
#include "launcher/core/bios.h"
#include "launcher/core/jobs.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/core/solar.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the title's check answers, by the chosen file's name.
struct Check {
  int calls = 0;
  std::string last_path, last_game;
  int32_t answer = 1;
};
Check g_check;
std::vector<std::string> g_saved_bios;

int32_t check_hook(uint64_t, const char* bios, const char* game, ZivoBiosVerdict* v) {
  ++g_check.calls;
  g_check.last_path = bios;
  g_check.last_game = game;
  std::string name = bios;
  if (name.find("retail") != std::string::npos) {
    v->needs_rebuild = 1;
  } else if (name.find("junk") != std::string::npos) {
    snprintf(v->message, sizeof v->message, "Not a PlayStation BIOS.");
  } else if (name.empty()) {
    v->no_user_bios_needed = 1;
  } else {
    v->usable = 1;
    v->warning = name.find("warn") != std::string::npos;
  }
  return g_check.answer;
}

void saved_hook(uint64_t, const char*, const char* bios) { g_saved_bios.push_back(bios); }

struct Bios : ::testing::Test {
  void SetUp() override {
    dir = test_temp_dir("bios_choice");
    g_check = Check{};
    g_saved_bios.clear();
    d.console_name = "PLAYSTATION";
    d.cache_path_fixed = 1;
    d.keep_cache_files = 1;  // the cache hook sees each save; no file is written
    d.cached_paths_hook = saved_hook;
    d.bios_required = 1;
    s = std::make_unique<ZivoHostSettings>();
  }
  std::unique_ptr<ZivoModel> build() {
    auto m = std::make_unique<ZivoModel>();
    zivo_model_init(m.get(), s.get(), &d, nullptr);
    return m;
  }
  std::string file(const char* name) {
    std::string p = dir + "/" + name;
    std::ofstream(p) << "bios";
    return p;
  }
  std::string dir;
  ZivoDescriptor d{};
  std::unique_ptr<ZivoHostSettings> s;
};

TEST_F(Bios, RefreshWithAndWithoutTheTitlesCheck) {
  struct Case {
    bool hook;
    int32_t answer;
    const char* path;  // "" none, "missing" a file that is not there, else a file made here
    bool ready;
    const char* status;
  } const cases[] = {
      {false, 1, "", true, "Using OpenBIOS."},
      {false, 1, "missing", false, "BIOS file not found."},
      {false, 1, "scph.bin", true, ""},
      {true, 0, "scph.bin", false, "BIOS verification failed."},
      {true, 0, "", false, "BIOS verification failed."},
      {true, 1, "junk.bin", false, "Not a PlayStation BIOS."},
      {true, 1, "scph.bin", true, ""},
      {true, 1, "", true, "Using OpenBIOS."},
  };
  for (const Case& c : cases) {
    g_check = Check{};
    g_check.answer = c.answer;
    d.bios_check_hook = c.hook ? check_hook : nullptr;
    std::string path = !*c.path ? "" : strcmp(c.path, "missing") == 0 ? dir + "/missing.bin" : file(c.path);
    snprintf(s->bios_path, sizeof s->bios_path, "%s", path.c_str());
    auto m = build();
    EXPECT_EQ(m->bios_ready, c.ready) << c.path << " hook " << c.hook << " answer " << c.answer;
    EXPECT_STREQ(m->bios_status, c.status) << c.path;
    EXPECT_EQ(g_check.calls, c.hook ? 1 : 0) << c.path;
  }
  // A title that needs no BIOS: always ready, no check asked.
  d.bios_required = 0;
  d.bios_check_hook = check_hook;
  g_check = Check{};
  EXPECT_TRUE(build()->bios_ready);
  EXPECT_EQ(g_check.calls, 0);
}

TEST_F(Bios, SelectCommitSwitchAndUndo) {
  d.bios_check_hook = check_hook;
  std::string good = file("scph.bin"), retail = file("retail.bin"), junk = file("junk.bin");
  snprintf(s->bios_path, sizeof s->bios_path, "%s", good.c_str());
  auto m = build();
  ASSERT_TRUE(m->bios_ready);

  // The same file again: nothing, no check.
  g_check.calls = 0;
  zivo_select_bios(m.get(), good.c_str());
  EXPECT_EQ(g_check.calls, 0);
  EXPECT_TRUE(g_saved_bios.empty());
  // Another letter case is another file here: it is checked.
  std::string upper = dir + "/SCPH.bin";
  zivo_select_bios(m.get(), upper.c_str());
  EXPECT_EQ(g_check.calls, 2);  // the choice, then the refresh after committing it
  EXPECT_STREQ(m->settings.bios_path, upper.c_str());
  zivo_select_bios(m.get(), good.c_str());

  // A relative path is stored in its full form.
  std::string cwd = std::filesystem::current_path().string();
  zivo_select_bios(m.get(), "relative-bios.bin");
  EXPECT_EQ(std::string(m->settings.bios_path), cwd + "/relative-bios.bin");
  zivo_select_bios(m.get(), good.c_str());

  // Refused: the reason, the error flag, the path kept.
  g_saved_bios.clear();
  zivo_select_bios(m.get(), junk.c_str());
  EXPECT_STREQ(m->settings.bios_path, good.c_str());
  EXPECT_STREQ(m->bios_status, "Not a PlayStation BIOS.");
  EXPECT_TRUE(m->bios_error_shown);
  EXPECT_TRUE(g_saved_bios.empty());

  // A hook answering 0 for a file: treated as needing a rebuild, with its message.
  g_check.answer = 0;
  zivo_select_bios(m.get(), junk.c_str());
  EXPECT_TRUE(m->bios_switch_prompt);
  EXPECT_STREQ(m->bios_pending_path, junk.c_str());
  EXPECT_STREQ(m->bios_status, "BIOS verification failed.");
  zivo_bios_switch_cancel(m.get());
  EXPECT_FALSE(m->bios_switch_prompt);
  EXPECT_STREQ(m->bios_pending_path, "");
  g_check.answer = 1;

  // A retail BIOS that needs a rebuild opens "Switch BIOS?"; confirming switches and remembers
  // the previous one, which comes back (and is saved) when the job fails.
  zivo_select_bios(m.get(), retail.c_str());
  ASSERT_TRUE(m->bios_switch_prompt);
  EXPECT_STREQ(m->settings.bios_path, good.c_str());
  EXPECT_STREQ(m->bios_status,
               "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use "
               "OpenBIOS).");
  zivo_bios_switch_confirm(m.get());
  EXPECT_FALSE(m->bios_switch_prompt);
  EXPECT_STREQ(m->settings.bios_path, retail.c_str());
  EXPECT_STREQ(m->bios_previous_path, good.c_str());
  EXPECT_TRUE(m->bios_restore_pending);
  EXPECT_TRUE(m->bios_needs_rebuild);
  g_saved_bios.clear();
  zivo_undo_bios_switch(m.get());
  EXPECT_STREQ(m->settings.bios_path, good.c_str());
  EXPECT_FALSE(m->bios_restore_pending);
  EXPECT_STREQ(m->bios_previous_path, "");
  ASSERT_EQ(g_saved_bios.size(), 1u);
  EXPECT_EQ(g_saved_bios[0], good);
  zivo_undo_bios_switch(m.get());  // nothing pending: nothing happens
  EXPECT_EQ(g_saved_bios.size(), 1u);

  // In the first-run setup the retail BIOS is applied at once and remembered for restoring.
  m->setup_needed = 1;
  zivo_select_bios(m.get(), retail.c_str());
  EXPECT_FALSE(m->bios_switch_prompt);
  EXPECT_STREQ(m->settings.bios_path, retail.c_str());
  EXPECT_STREQ(m->bios_previous_path, good.c_str());
  EXPECT_TRUE(m->bios_restore_pending);
  EXPECT_STREQ(m->bios_status,
               "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use "
               "OpenBIOS).");
  m->setup_needed = 0;

  // Back to the built-in firmware: committed and saved.
  g_saved_bios.clear();
  zivo_select_bios(m.get(), "");
  EXPECT_STREQ(m->settings.bios_path, "");
  EXPECT_FALSE(m->bios_restore_pending);
  EXPECT_TRUE(m->bios_ready);
  EXPECT_EQ(g_saved_bios.size(), 1u);

  // Cancel after a switch the setup started reopens the setup.
  zivo_select_bios(m.get(), retail.c_str());
  m->setup_return = 1;
  zivo_bios_switch_cancel(m.get());
  EXPECT_TRUE(m->setup_needed);
  EXPECT_FALSE(m->setup_return);
}

// The reasons a BIOS rebuild is refused, first failing condition first.
TEST_F(Bios, PrepareRefusalOrder) {
  d.bios_check_hook = check_hook;
  snprintf(s->bios_path, sizeof s->bios_path, "%s", file("retail.bin").c_str());
  auto m = build();
  m->toolchain_present = 1;
  ASSERT_TRUE(zivo_bios_needs_rebuild(m.get()));
  auto prepare = [](const char*, char*, size_t, char*, size_t, ZivoProgressFn, void*) -> int32_t { return 1; };
  const ZivoDiscRow discs[2] = {{1, nullptr, "/nowhere/d1.cue"}, {2, nullptr, "/nowhere/d2.cue"}};
  struct Step {
    const char* why;
    void (*apply)(ZivoModel*);
  };
  m->job_running = 1;
  EXPECT_STREQ(zivo_bios_prepare_refusal(m.get()), "Wait for the current job to finish");
  m->job_running = 0;
  EXPECT_STREQ(zivo_bios_prepare_refusal(m.get()), "Generate is unavailable (project/SDK not found)");
  m->prepare_hook = prepare;
  EXPECT_STREQ(zivo_bios_prepare_refusal(m.get()), "Select a disc image first");
  std::string disc = file("game.cue");
  m->cache_path_fixed = 0;
  zivo_select_game_file(m.get(), disc.c_str());
  ASSERT_TRUE(m->game_selected) << m->game_path;
  ASSERT_STRNE(m->game_size_text, "--") << m->game_path;
  m->disc_set = discs;
  m->disc_count = 2;
  EXPECT_STREQ(zivo_bios_prepare_refusal(m.get()), "Locate every disc of the set first");
  m->disc_set = nullptr;
  m->disc_count = 0;
  m->disc_verdict = 3;
  EXPECT_STREQ(zivo_bios_prepare_refusal(m.get()), "Disc image not accepted");
  m->disc_verdict = 1;
  EXPECT_EQ(zivo_bios_prepare_refusal(m.get()), nullptr);
  m->bios_prepare_hook = [](const char*, char*, size_t, ZivoProgressFn, void*) -> int32_t { return 1; };
  m->prepare_hook = nullptr;
  EXPECT_EQ(zivo_bios_prepare_refusal(m.get()), nullptr);
}

TEST(DiscNames, ReplaceDiscNumber) {
  struct Case {
    const char* source;
    const char* word;
    bool blank;
    int from, to;
    const char* out;
    int count;
  } const cases[] = {
      {"Game (Disc 1).cue", "disc", true, 1, 2, "Game (Disc 2).cue", 1},
      {"game_cd1.bin", "cd", false, 1, 2, "game_cd2.bin", 1},
      {"game_CD1.bin", "cd", false, 1, 12, "game_CD12.bin", 1},
      {"Game (Disc 12).cue", "disc", true, 1, 2, "Game (Disc 12).cue", 0},
      {"Disc 1/Game (Disc 1).cue", "disc", true, 1, 3, "Disc 3/Game (Disc 3).cue", 2},
      {"Game (Disc 1).cue", "disc", false, 1, 2, "Game (Disc 1).cue", 0},
  };
  for (const Case& c : cases) {
    char out[64];
    EXPECT_EQ(zivo_replace_disc_number(c.source, c.word, c.blank, c.from, c.to, out, sizeof out), c.count) << c.source;
    EXPECT_STREQ(out, c.out) << c.source;
  }
  char tiny[8];
  EXPECT_EQ(zivo_replace_disc_number("Game (Disc 1).cue", "disc", true, 1, 2, tiny, sizeof tiny), 0);
}

TEST(DiscNames, SameFileStemAndSbi) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } const cases[] = {
      {"/x/Game (Disc 2).cue", "/y/game (disc 2).BIN", true},
      {"C:\\g\\Disc2.cue", "/h/DISC2.chd", true},
      {"/x/.hidden", "/y/.hidden", true},
      {"/x/.hidden", "/y/.HIDDEN", true},
      {"/x/a.cue", "/x/b.cue", false},
      {"", "", false},
      {nullptr, "/x/a", false},
      {"/x/dir/", "/x/dir/", true},  // equal byte for byte
      {"/x/dir/", "/y/dir/", false},  // no stem
      {"/x/dir/", "/y/other/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(zivo_same_file_stem(c.a, c.b), c.same) << (c.a ? c.a : "null") << " " << c.b;
  EXPECT_TRUE(zivo_is_sbi_path("x.SBI"));
  EXPECT_TRUE(zivo_is_sbi_path(".sbi"));
  EXPECT_FALSE(zivo_is_sbi_path("sbi"));
  EXPECT_FALSE(zivo_is_sbi_path("x.sbin"));
}

struct Discs : ::testing::Test {
  void SetUp() override {
    dir = test_temp_dir("disc_set");
    d.console_name = "PLAYSTATION";
    d.cache_path_fixed = 1;
    d.keep_cache_files = 1;
    rows[0] = {1, nullptr, "Game (Disc 1).cue"};
    rows[1] = {2, nullptr, "Game (Disc 2).cue"};
    rows[2] = {3, "Last disc", "Game (Disc 3).cue"};
    d.disc_set = rows;
    d.disc_set_count = 3;
    s = std::make_unique<ZivoHostSettings>();
  }
  std::string file(const std::string& name) {
    std::string p = dir + "/" + name;
    std::ofstream(p) << "disc";
    return p;
  }
  // The host's path is not fixed here (the player picks discs), but no remembered path stands in.
  std::unique_ptr<ZivoModel> build() {
    auto m = std::make_unique<ZivoModel>();
    zivo_model_init(m.get(), s.get(), &d, nullptr);
    m->cache_path_fixed = 0;
    return m;
  }
  std::string dir;
  ZivoDiscRow rows[3];
  ZivoDescriptor d{};
  std::unique_ptr<ZivoHostSettings> s;
};

TEST_F(Discs, FindOtherDiscsAndSwitch) {
  std::string one = file("Game (Disc 1).cue"), two = file("Game (Disc 2).cue"), three = file("Game (Disc 3).cue");
  file("Game (Disc 12).cue");
  auto m = build();
  EXPECT_EQ(zivo_disc_count(m.get()), 3);
  EXPECT_STREQ(zivo_disc_label(m.get(), 1), "Disc 2");
  EXPECT_STREQ(zivo_disc_label(m.get(), 2), "Last disc");
  EXPECT_STREQ(zivo_disc_default_name(m.get(), 0), "Game (Disc 1).cue");
  EXPECT_EQ(zivo_find_other_discs(m.get()), 0);  // nothing located yet (the defaults are relative)

  zivo_select_game_file(m.get(), one.c_str());
  EXPECT_EQ(m->disc_index, 0);
  EXPECT_EQ(m->settings.disc_number, 1);
  EXPECT_EQ(zivo_discs_located(m.get()), 1);
  EXPECT_EQ(zivo_find_other_discs(m.get()), 2);
  EXPECT_STREQ(zivo_disc_path(m.get(), 1), two.c_str());
  EXPECT_STREQ(zivo_disc_path(m.get(), 2), three.c_str());
  EXPECT_EQ(zivo_find_other_discs(m.get()), 0);

  zivo_switch_disc(m.get(), 1);
  EXPECT_EQ(m->disc_index, 1);
  EXPECT_EQ(m->settings.disc_number, 2);
  EXPECT_STREQ(m->game_path, two.c_str());

  // A file whose stem matches disc 3's path ignoring case makes disc 3 current.
  std::string other_case = file("game (DISC 3).bin");
  zivo_select_game_file(m.get(), other_case.c_str());
  EXPECT_EQ(m->disc_index, 2);
  EXPECT_EQ(m->settings.disc_number, 3);
  // A file of no disc's name becomes the current disc's path.
  std::string odd = file("unrelated.cue");
  zivo_select_game_file(m.get(), odd.c_str());
  EXPECT_EQ(m->disc_index, 2);
  EXPECT_STREQ(m->disc_paths[2], odd.c_str());
}

TEST_F(Discs, CdNamesWithoutABlankAndSbiFiles) {
  rows[0] = {1, nullptr, "x_cd1.bin"};
  rows[1] = {2, nullptr, "x_cd2.bin"};
  d.disc_set_count = 2;
  std::string one = file("game_cd1.bin"), two = file("game_cd2.bin");
  auto m = build();
  zivo_select_game_file(m.get(), one.c_str());
  EXPECT_EQ(zivo_find_other_discs(m.get()), 1);
  EXPECT_STREQ(zivo_disc_path(m.get(), 1), two.c_str());

  // An .sbi without the title's hook: refused with its reason, the disc path kept.
  zivo_set_disc_path(m.get(), 1, (dir + "/game.sbi").c_str());
  EXPECT_STREQ(m->job_error, "Select a supported disc first, then select its matching SBI file.");
  EXPECT_STREQ(zivo_disc_path(m.get(), 1), two.c_str());
  // With the hook: its output becomes the disc's path.
  m->sbi_hook = [](const char* disc, const char* sbi, char* out, size_t cap, char*, size_t) -> int32_t {
    snprintf(out, cap, "%s+%s", disc, sbi);
    return 1;
  };
  zivo_set_disc_path(m.get(), 1, (dir + "/game.sbi").c_str());
  EXPECT_EQ(std::string(zivo_disc_path(m.get(), 1)), two + "+" + dir + "/game.sbi");
}

TEST(Solar, SettersTrimCutAndClamp) {
  auto s = std::make_unique<ZivoHostSettings>();
  ZivoDescriptor d{};
  d.console_name = "GAME BOY ADVANCE";
  d.cache_path_fixed = 1;
  auto m = std::make_unique<ZivoModel>();
  zivo_model_init(m.get(), s.get(), &d, nullptr);
  zivo_solar_set_postal_code(m.get(), "12345");  // not offered: nothing
  EXPECT_STREQ(m->settings.solar_postal_code, "");
  m->gate_solar = 1;
  zivo_solar_set_postal_code(m.get(), "  SW1A 1AA \t");
  EXPECT_STREQ(m->settings.solar_postal_code, "SW1A 1AA");
  zivo_solar_set_postal_code(m.get(), "1234567890ABCDEFGH");
  EXPECT_STREQ(m->settings.solar_postal_code, "1234567890ABCDE");
  zivo_solar_set_postal_code(m.get(), nullptr);
  EXPECT_STREQ(m->settings.solar_postal_code, "");
  zivo_solar_set_country_code(m.get(), "Netherlands");
  EXPECT_STREQ(m->settings.solar_country_code, "Netherl");
  zivo_solar_set_fixed(m.get(), 5);
  EXPECT_EQ(m->settings.solar_fixed, 1);
  for (auto [in, out] : {std::pair{-3, 0}, std::pair{4, 4}, std::pair{9, 8}}) {
    zivo_solar_set_level(m.get(), in);
    EXPECT_EQ(m->settings.solar_level, out);
  }
  m->settings.solar_irradiance = 0;
  EXPECT_EQ(zivo_solar_irradiance_shown(m.get()), 900);
  for (auto [in, out] : {std::pair{100, 300}, std::pair{750, 750}, std::pair{5000, 1200}}) {
    zivo_solar_set_irradiance(m.get(), in);
    EXPECT_EQ(m->settings.solar_irradiance, out);
  }
}

}  // namespace
