// The program's entry with built-in images (the vortle_synth build, three synthetic images): a
// copy of the program in a fresh folder puts data/s4.sfc and rom.cfg in order before the host
// starts, leaves them alone when they already are, and carries the embedded image's digests; the
// data-set loader hands out copies of the built-in images.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "host/startup/launcher_records.h"
#include "mods/launcher_provider.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/env.h"
#include "common/hash.h"
#include "host/desktop/desk_run.h"
#include "host/startup/title_descriptor.h"
#include "port/data_files.h"
#include "port/game_hooks.h"
#include "runtime/startup.h"
#include "port/settings.h"
#include "port/title.h"
#include "port/widescreen.h"
#include "support/test_paths.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> synth(const char* name) { return test_read_file(std::string(QL_SYNTH_IMAGE_DIR) + "/" + name); }

std::string hex(const uint8_t* d, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    snprintf(b, sizeof b, "%02x", d[i]);
    s += b;
  }
  return s;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream(path, std::ios::binary).write((const char*)b.data(), (std::streamsize)b.size());
}

std::string text_of(const std::string& path) {
  std::vector<uint8_t> b = test_read_file(path);
  return std::string(b.begin(), b.end());
}

ino_t inode(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct ProgramRun : ::testing::Test {
  std::string dir = test_temp_dir("port_entry");
  std::string program = dir + "/vortle";
  std::string script = dir + "/five.txt";
  std::string data = dir + "/data";
  std::string image = data + "/s4.sfc";
  std::string cfg = dir + "/rom.cfg";

  void SetUp() override {
    fs::copy_file(test_bin_path("vortle_synth"), program);
    fs::permissions(program, fs::perms::owner_all);
    std::ofstream(script) << "turbo on\nwait 5\nquit\n";
  }
  DeskRun run(std::vector<std::string> extra_args = {}, std::vector<std::string> env = {}) {
    std::vector<std::string> args = {"--no-launcher", "--script", script};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    env.push_back("SDL_VIDEODRIVER=dummy");
    env.push_back("SDL_AUDIODRIVER=dummy");
    return desk_run_program(program, args, env, dir);
  }
};

TEST_F(ProgramRun, FreshFolderGetsTheImageAndRomCfgOnce) {
  DeskRun first = run();
  ASSERT_EQ(first.exit_code, 0) << first.output;
  EXPECT_NE(first.output.find("[vortle] wrote the built-in s4.sfc to " + image), std::string::npos) << first.output;
  EXPECT_NE(first.output.find("exit: script quit after"), std::string::npos) << first.output;
  EXPECT_EQ(test_read_file(image), synth("s4.sfc"));
  EXPECT_EQ(text_of(cfg), image + "\n");

  ino_t image_inode = inode(image), cfg_inode = inode(cfg);
  DeskRun second = run();
  ASSERT_EQ(second.exit_code, 0) << second.output;
  EXPECT_EQ(second.output.find("[vortle]"), std::string::npos) << second.output;
  EXPECT_EQ(inode(image), image_inode);  // the replacing write would have made a new file
  EXPECT_EQ(inode(cfg), cfg_inode);
}

TEST_F(ProgramRun, ADifferingCopyOrRomCfgIsRewritten) {
  std::vector<uint8_t> s4 = synth("s4.sfc");
  std::vector<uint8_t> changed = s4;
  changed[0x1234] ^= 1;
  std::vector<uint8_t> longer = s4;
  longer.push_back(0);
  struct Case {
    const char* what;
    std::vector<uint8_t> copy;
    std::string cfg_text;
    bool copy_rewritten, cfg_rewritten;
    bool plays;  // the host reads rom.cfg by its own rule, which keeps trailing spaces
  } cases[] = {
      {"same copy, CR LF", s4, image + "\r\n", false, false, true},
      {"same copy, spaces", s4, image + "   \n", false, false, false},
      {"same copy, tab", s4, image + "\t\n", false, true, true},
      {"same copy, another path", s4, dir + "/other.sfc\n", false, true, true},
      {"one byte changed", changed, image + "\n", true, false, true},
      {"one byte more", longer, image + "\n", true, false, true},
  };
  fs::create_directory(data);
  for (const Case& c : cases) {
    write_bytes(image, c.copy);
    std::ofstream(cfg, std::ios::binary) << c.cfg_text;
    DeskRun r = run();
    if (c.plays) EXPECT_EQ(r.exit_code, 0) << c.what << r.output;
    EXPECT_EQ(r.output.find("[vortle] wrote") != std::string::npos, c.copy_rewritten) << c.what << r.output;
    EXPECT_EQ(test_read_file(image), s4) << c.what;
    EXPECT_EQ(text_of(cfg), c.cfg_rewritten ? image + "\n" : c.cfg_text) << c.what;
  }
}

TEST_F(ProgramRun, DataFolderFromTheEnvironment) {
  std::string elsewhere = dir + "/elsewhere";
  DeskRun r = run({}, {"VORTLE_DATA=" + elsewhere});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(test_read_file(elsewhere + "/s4.sfc"), synth("s4.sfc"));
  EXPECT_EQ(text_of(cfg), elsewhere + "/s4.sfc\n");

  DeskRun empty = run({}, {"VORTLE_DATA="});  // as if unset
  ASSERT_EQ(empty.exit_code, 0) << empty.output;
  EXPECT_EQ(test_read_file(image), synth("s4.sfc"));
  EXPECT_EQ(text_of(cfg), image + "\n");
}

// A data folder that cannot be made (its parent is a file) is reported and the game goes on.
TEST_F(ProgramRun, UnwritableDataFolderIsReportedAndPlayGoesOn) {
  std::ofstream(dir + "/plain") << "x";
  std::string bad = dir + "/plain/data";
  write_bytes(dir + "/game.sfc", synth("s4.sfc"));
  DeskRun r = run({"--rom", dir + "/game.sfc"}, {"VORTLE_DATA=" + bad});
  EXPECT_NE(r.output.find("[vortle] cannot write " + bad + "/s4.sfc: "), std::string::npos) << r.output;
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("exit: script quit after"), std::string::npos) << r.output;
}

// Another image than the embedded one: the host names the digest the title was built with and
// goes on with the image; the mod runtime's commit, which holds the title's digest as its catalog
// target, then refuses it.
TEST_F(ProgramRun, AnotherImageIsNamedAgainstTheBuiltInDigest) {
  std::vector<uint8_t> other = synth("s3.sfc");
  write_bytes(dir + "/other.sfc", other);
  uint8_t digest[32];
  std::vector<uint8_t> s4 = synth("s4.sfc");
  sha256_digest(s4.data(), s4.size(), digest);
  DeskRun r = run({"--rom", dir + "/other.sfc"});
  EXPECT_NE(r.output.find("does not match any known dump"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(hex(digest, 32)), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("needs Vortle S3-4 (JPN)"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("continuing anyway with an unverified ROM"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("mods: plan rejected: The selected ROM does not match this mod catalog target."),
            std::string::npos)
      << r.output;
}

// vortle.ini beside the program and the environment reach the frame hook: the forced rider, and
// the race's Select jump to the next scheduled minute only without the broadcast clock.
TEST_F(ProgramRun, SettingsReachTheFrameHook) {
  const std::string pokes = "wait 2\npoke 76 03\npoke 1ffff 1e\npoke 21 20\nwait 3\n";
  std::ofstream(script) << "turbo on\nwait 2\nuntil 154f == 1 5\nuntil 15fe == 5 5\n" << pokes
                        << "until 1ffff != 1e 5\nquit\n";
  DeskRun r = run({}, {"VORTLE_FORCE_CHAR=5"});
  EXPECT_EQ(r.exit_code, 0) << r.output;

  std::ofstream(dir + "/vortle.ini") << "game.flow = broadcast\n";
  std::ofstream(script) << "turbo on\n" << pokes << "until 1ffff == 1e 5\nquit\n";
  r = run();
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output.find("until timed out"), std::string::npos) << r.output;
}

// game.engine takes "recompiled" or "native"; another word is refused with a line naming both,
// an empty value with a line saying it is empty, and the recompiled engine plays.
TEST_F(ProgramRun, AnUnknownEngineIsRefusedByName) {
  const std::string engines = " refused: the engines are \"recompiled\" and \"native\"; the recompiled engine runs";
  struct Case {
    const char* ini;
    std::string refusal;  // empty: none
  } const cases[] = {{"game.engine = interpreter\n", "[vortle] game.engine = interpreter" + engines},
                     {"game.engine =\n", "[vortle] game.engine is empty:" + engines},
                     {"game.engine = recompiled\n", ""},
                     {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    std::ofstream(dir + "/vortle.ini") << c.ini;
    DeskRun r = run();
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("exit: script quit after"), std::string::npos) << r.output;
    const bool refused = !c.refusal.empty();
    EXPECT_EQ(refused && r.output.find(c.refusal) != std::string::npos, refused) << r.output;
    EXPECT_EQ(r.output.find("game.engine"), refused ? r.output.find(c.refusal) + 9 : std::string::npos) << r.output;
  }
}

// The built-in companion sets: s1 (its checksum the build's own) gives Stadium 1 its courses at
// start-up, with the race rows where it differs from the game image; s3 gives the sixth rider.
TEST_F(ProgramRun, StadiumOneAndTassoFromTheBuiltInCompanionSets) {
  std::ofstream(dir + "/vortle.ini") << "game.stadium = 1\n";
  DeskRun r = run();
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("[vortle] using Stadium 1 courses from the Gen A ROM\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("[vortle] Gen A race rows: 2 tile words differ\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("needs data/s1.sfc"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("unverified"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("not available yet"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("[roster] Tasso sound set: 6403 bytes"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("[roster] Tasso added (character 5)"), std::string::npos) << r.output;
}

// The build knows the embedded s1.sfc's checksum: another 1 MiB set named by VORTLE_GENA_ROM is
// refused and Stadium 1 falls back to Stadium 3.
TEST_F(ProgramRun, AnotherStadiumOneDumpIsRefused) {
  std::vector<uint8_t> other = synth("s1.sfc");
  other[0x8C81] ^= 0xFF;
  write_bytes(dir + "/other_s1.sfc", other);
  std::ofstream(dir + "/vortle.ini") << "game.stadium = 1\n";
  DeskRun r = run({}, {"VORTLE_GENA_ROM=" + dir + "/other_s1.sfc"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("[vortle] the Stadium 1 dump is not the expected one\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("[vortle] Stadium 1 needs data/s1.sfc"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("using Stadium 1 courses"), std::string::npos) << r.output;
}

// On the waiting screen (the synthetic game stays in game mode 0) R steps from Stadium 4 to 1,
// which the built-in companion set serves, and on for every frame end that sees it (the synthetic
// game never clears its pad byte); the choice is kept in vortle.ini. The picture is 16:9.
TEST_F(ProgramRun, StadiumSelectorInThePlayingProgram) {
  std::ofstream(dir + "/vortle.ini") << "display.widescreen = 16:9\n";
  std::ofstream(script) << "turbo on\nwait 3\npoke 26 10\nwait 1\npoke 26 00\nwait 3\nquit\n";
  DeskRun r = run();
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("[vortle] using Stadium 1 courses from the Gen A ROM\n"), std::string::npos) << r.output;
  std::string ini = text_of(dir + "/vortle.ini");
  size_t at = ini.find("game.stadium = ");
  ASSERT_NE(at, std::string::npos) << ini;
  char kept = ini[at + 15];
  EXPECT_TRUE(kept >= '1' && kept <= '4') << ini;
  EXPECT_NE(ini.find("display.widescreen = 16:9\n"), std::string::npos) << ini;
}

// A mods folder beside the program's data: the init hook applies it once at start-up (one summary
// line), and the script's game restart applies nothing again.
TEST_F(ProgramRun, ModsFolderAppliedOnceAtStartUp) {
  // One byte near the end of the last bank of the 1 MiB image ($9F:FF00, offset $FFF00).
  fs::create_directories(dir + "/mods/one/rom");
  std::ofstream(dir + "/mods/one/rom/9FFF00_marker.bin", std::ios::binary) << "M";
  std::ofstream(script) << "turbo on\nwait 3\nreset\nwait 3\nquit\n";
  DeskRun r = run({}, {"VORTLE_MODS=" + dir + "/mods", "VORTLE_MODS_DUMP=" + dir + "/dump.sfc"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::string line = "mods: 1 change(s) applied from " + dir + "/mods";
  size_t at = r.output.find(line);
  ASSERT_NE(at, std::string::npos) << r.output;
  EXPECT_EQ(r.output.find(line, at + 1), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("mods: 9FFF00_marker.bin -> $9FFF00 (1 bytes)"), std::string::npos) << r.output;
  std::vector<uint8_t> dump = test_read_file(dir + "/dump.sfc");
  ASSERT_GE(dump.size(), 0x100000u);
  EXPECT_EQ(dump[0xFFF00], 'M');
}

// The program built without game images writes nothing and says once that the image it plays is
// unverified.
TEST(ProgramWithoutImages, PlaysAnyImageUnverified) {
  if (QL_ROM_GIVEN) GTEST_SKIP() << "this build carries the game's images";
  std::string dir = test_temp_dir("port_no_images");
  std::string program = private_program(dir, "vortle");
  std::ofstream(dir + "/five.txt") << "turbo on\nwait 5\nquit\n";
  DeskRun r = desk_run_program(program, {"--no-launcher", "--script", dir + "/five.txt", "--rom", test_cart_path("desk_input")},
                               {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("[vortle] this build knows no digest of the game: the image is unverified (the game is "
                          "the 1,048,576-byte s4.sfc)"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("exit: script quit after"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(dir + "/data"));
}

TEST(PortDataSets, BuiltInImagesComeAsFreshCopies) {
  std::string dir = test_temp_dir("port_data_sets");
  setenv("VORTLE_DATA", (dir + "/none").c_str(), 1);
  env_cache_clear_for_tests();
  port_data_folder_reset_for_tests();
  std::vector<uint8_t> s3 = synth("s3.sfc");
  uint8_t* a = port_data_set_load("s3.sfc");
  uint8_t* b = port_data_set_load("s3.sfc");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(std::vector<uint8_t>(a, a + kBuiltinRomSize), s3);
  a[0] ^= 0xFF;  // a copy, not the program's own bytes
  EXPECT_EQ(std::vector<uint8_t>(b, b + kBuiltinRomSize), s3);
  free(a);
  free(b);
  EXPECT_EQ(port_data_set_load("S3.SFC"), nullptr);  // names compare case-sensitively

  // Files in the data folder: exactly 1 MiB loads, one byte more is refused with a message.
  setenv("VORTLE_DATA", dir.c_str(), 1);
  env_cache_clear_for_tests();
  port_data_folder_reset_for_tests();
  write_bytes(dir + "/s2.sfc", std::vector<uint8_t>(kBuiltinRomSize, 0x22));
  write_bytes(dir + "/big.sfc", std::vector<uint8_t>(kBuiltinRomSize + 1, 0x22));
  write_bytes(dir + "/sparse.sfc", {});
  ASSERT_EQ(truncate((dir + "/sparse.sfc").c_str(), (off_t)8 << 30), 0);
  ASSERT_EQ(mkfifo((dir + "/pipe.sfc").c_str(), 0600), 0);
  uint8_t* s2 = port_data_set_load("s2.sfc");
  ASSERT_NE(s2, nullptr);
  EXPECT_EQ(s2[kBuiltinRomSize - 1], 0x22);
  free(s2);
  testing::internal::CaptureStderr();
  EXPECT_EQ(port_data_set_load("big.sfc"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[vortle] " + dir + "/big.sfc: refused, 1048577 bytes is more than the 1048576 this file may hold\n");
  // A sparse 8 GB file and a pipe: refused at once, nothing read, nothing waited for.
  testing::internal::CaptureStderr();
  EXPECT_EQ(port_data_set_load("sparse.sfc"), nullptr);
  EXPECT_EQ(port_data_set_load("pipe.sfc"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[vortle] " + dir + "/sparse.sfc: refused, 8589934592 bytes is more than the 1048576 this file may hold\n"
            "[vortle] " + dir + "/pipe.sfc: refused, a pipe, not a regular file\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(port_data_set_load("absent.sfc"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  unsetenv("VORTLE_DATA");
  env_cache_clear_for_tests();
  port_data_folder_reset_for_tests();
}

TEST(PortDescriptor, TitleTextsAndHooks) {
  const TitleDescriptor* d = port_title_descriptor();
  EXPECT_STREQ(d->display_name, "Vortle S3-4");
  EXPECT_STREQ(d->window_title, "Vortle S3-4");
  EXPECT_EQ(d->launcher_title, nullptr);  // the host makes "Vortle S3-4 — Launcher"
  EXPECT_STREQ(d->region, "JPN");
  EXPECT_STREQ(d->rom_file, "s4.sfc");
  EXPECT_STREQ(d->game_id, "vortles4-jpn");
  EXPECT_STREQ(d->version, "0.1.0");
  EXPECT_STREQ(d->save_path, "saves/save.srm");  // the file the game writes
  EXPECT_EQ(d->max_players, 2);
  EXPECT_EQ(d->widescreen, 1u);
  EXPECT_EQ(d->ingame_launcher, 1u);
  EXPECT_NE(d->get_mod_provider, nullptr);
  EXPECT_EQ(d->output_size, port_ws_output_size);
  EXPECT_EQ(d->on_frame_end, port_ws_frame_end);
  // The launcher model hook turns on the Quick Mods card and changes nothing else.
  ASSERT_NE(d->on_launcher_model, nullptr);
  ZivoDescriptor zd{};
  d->on_launcher_model(&zd);
  EXPECT_EQ(zd.quick_mods, 1u);
  ZivoDescriptor zero{};
  zd.quick_mods = 0;
  EXPECT_EQ(memcmp(&zd, &zero, sizeof zd), 0);
  // The mod provider puts the port's package first.
  const LauncherProvider* lp = static_cast<const LauncherProvider*>(d->get_mod_provider());
  ASSERT_NE(lp, nullptr);
  ProviderPackageInfo pkg;
  ASSERT_EQ(lp->package_get(lp->user_data, 0, &pkg), 1);
  EXPECT_STREQ(pkg.id, "vortle");
  ASSERT_EQ(d->game_info, &vortle_game_info);
  EXPECT_STREQ(vortle_game_info.title_id, "vortles1");
  EXPECT_STREQ(vortle_game_info.save_prefix, "save_genb");
  EXPECT_EQ(vortle_game_info.state_allowed_fn, nullptr);  // saving a state always proceeds
  EXPECT_EQ(vortle_game_info.frame_fn, vortle_frame);
  EXPECT_EQ(vortle_game_info.init_fn, vortle_init);
  // The digests are those of the embedded synthetic s4.sfc, computed here independently.
  std::vector<uint8_t> s4 = synth("s4.sfc");
  uint8_t digest[32];
  sha256_digest(s4.data(), s4.size(), digest);
  ASSERT_NE(d->rom_sha256, nullptr);
  EXPECT_EQ(std::string(d->rom_sha256), hex(digest, 32));
  ASSERT_NE(d->rom_crc32, nullptr);
  char crc[9];
  snprintf(crc, sizeof crc, "%08x", crc32_compute(s4.data(), s4.size()));
  EXPECT_STREQ(d->rom_crc32, crc);
}

}  // namespace
