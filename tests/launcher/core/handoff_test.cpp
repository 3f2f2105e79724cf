// The netplay hand-off with a test service table: a negotiated match starts without the launcher's
// window, and the other instance learns the outcome from the ".status" answer file.
#include "launcher/core/entry.h"
#include "mods/launcher_provider.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records what the hooks saw and steers their answers. A set refusal makes accept_launch fail with
// that text, and settle false makes take_launch report no match.
struct Service {
  int accepted_calls = 0;
  int taken_calls = 0;
  std::string seen_text;
  const char* refusal = nullptr;  // written into the error text when set
  bool settle = true;
};
// The hooks get a void* context they ignore, so they share this global state. SetUp resets it
// before every test.
Service g_service;

// Returns 0 to accept. With a refusal set, it copies that text into the error buffer and returns
// 1. An empty refusal is still a refusal, with empty error text.
int32_t accept_launch(void*, const char* text, char* error, size_t capacity) {
  ++g_service.accepted_calls;
  g_service.seen_text = text;
  if (g_service.refusal) {
    snprintf(error, capacity, "%s", g_service.refusal);
    return 1;
  }
  return 0;
}
// Returning 0 means no match could be settled. On success it fills a match with slot 1, session
// 4242 and a marker byte, which the accepted test expects copied into the settings.
int32_t take_launch(void*, ZivoNetplayMatch* out) {
  if (!g_service.settle) return 0;
  out->valid = 1;
  out->local_slot = 1;
  out->session = 4242;
  out->opaque0[0] = 0x5A;
  return 1;
}
// Counted so the accepted test can check that the match was marked as taken exactly once.
void launch_taken(void*) { ++g_service.taken_calls; }
// This text is expected at the end of the "could not settle the match" reason.
const char* pending_error(void*) { return "relay_unavailable"; }

std::string read_text(const std::string& path) {
  std::vector<uint8_t> v = test_read_file(path);
  return std::string(v.begin(), v.end());
}

class Handoff : public ::testing::Test {
 protected:
  std::string dir = test_temp_dir("handoff");
  std::string record = dir + "/launch.json";
  ZivoNetplayService net{};
  ZivoDescriptor d{};
  std::unique_ptr<ZivoHostSettings> s = std::make_unique<ZivoHostSettings>();
  char out[512];
  void SetUp() override {
    g_service = Service{};
    net.accept_launch_text = accept_launch;
    net.take_launch = take_launch;
    net.launch_taken = launch_taken;
    net.pending_error = pending_error;
    d.netplay = &net;
    d.netplay_enabled = 1;
    // The environment variable names the launch record file. The hand-off reads it, and the
    // ".status" answer is written beside it.
    setenv("RECOMP_NETPLAY_LAUNCH", record.c_str(), 1);
    // A sentinel that shows whether the hand-off wrote the game path into out.
    snprintf(out, sizeof out, "untouched");
  }
  void TearDown() override { unsetenv("RECOMP_NETPLAY_LAUNCH"); }
  // The tests expect 1 when a launch record was handled, whether it worked or not, with result 0
  // for success and 1 for failure. They expect 0 for an ordinary opening.
  int run(int* result) { return zivo_netplay_handoff(s.get(), &d, "/games/game.sfc", out, sizeof out, result); }
};

TEST_F(Handoff, AcceptedRecordStartsTheMatch) {
  // The record text is expected to reach accept_launch_text verbatim.
  std::ofstream(record) << "{\"session\":4242}";
  int result = -1;
  EXPECT_EQ(run(&result), 1);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(g_service.seen_text, "{\"session\":4242}");
  EXPECT_EQ(g_service.taken_calls, 1);
  EXPECT_EQ(s->netplay_match.valid, 1u);
  EXPECT_EQ(s->netplay_match.session, 4242u);
  EXPECT_EQ(s->netplay_match.opaque0[0], 0x5A);
  EXPECT_STREQ(out, "/games/game.sfc");
  EXPECT_EQ(read_text(record + ".status"), "{\"ok\":true}\n");
  // The variable is set to empty rather than removed, and the second run below then counts as an
  // ordinary opening.
  EXPECT_STREQ(getenv("RECOMP_NETPLAY_LAUNCH"), "");
  // Consumed: a second opening is an ordinary one.
  EXPECT_EQ(run(&result), 0);
}

TEST_F(Handoff, FailuresAnswerWithTheReason) {
  int result = -1;
  // An empty record fails before the service is asked; the reason names the record path.
  std::ofstream(record).close();  // empty
  EXPECT_EQ(run(&result), 1);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(read_text(record + ".status"),
            "{\"ok\":false,\"why\":\"the launch record " + record + " is empty or too large\"}\n");
  EXPECT_STREQ(getenv("RECOMP_NETPLAY_LAUNCH"), "");
  EXPECT_EQ(s->netplay_match.valid, 0u);
  EXPECT_STREQ(out, "untouched");
  EXPECT_EQ(g_service.accepted_calls, 0);

  struct Case {
    const char* refusal;
    bool settle;
    bool with_service;
    std::string why;
  } const cases[] = {
      {"bad \"seat\"\tline\\", true, true, "bad \\\"seat\\\" line\\\\"},
      {"", true, true, "the game refused the launch record"},
      {nullptr, false, true, "the game could not settle the match: relay_unavailable"},
      {nullptr, true, false,
       "this build of the game cannot start a match it did not negotiate itself; update the game"},
  };
  for (const Case& c : cases) {
    std::ofstream(record) << "{}";
    // The variable is set again each pass, because every handled record empties it.
    setenv("RECOMP_NETPLAY_LAUNCH", record.c_str(), 1);
    g_service.refusal = c.refusal;
    g_service.settle = c.settle;
    // Without a service table, the reason tells the user to update the game.
    d.netplay = c.with_service ? &net : nullptr;
    result = -1;
    EXPECT_EQ(run(&result), 1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(read_text(record + ".status"), "{\"ok\":false,\"why\":\"" + c.why + "\"}\n") << c.why;
    EXPECT_EQ(s->netplay_match.valid, 0u);
  }

  // The mod provider's clear slot refuses: the match does not start.
  d.netplay = &net;
  g_service.refusal = nullptr;
  g_service.settle = true;
  LauncherProvider mods{};
  // The lambda returns 0 for the game being opened; the expected answer shows that 0 counts as the
  // mods not being cleared.
  mods.netplay_mods_clear = [](void*, const char* path) { return strcmp(path, "/games/game.sfc") == 0 ? 0 : 1; };
  d.provider = reinterpret_cast<const HostProviderTable*>(&mods);
  setenv("RECOMP_NETPLAY_LAUNCH", record.c_str(), 1);
  EXPECT_EQ(run(&result), 1);
  EXPECT_EQ(read_text(record + ".status"),
            "{\"ok\":false,\"why\":\"the game's mods could not be cleared for the match\"}\n");

  // With the variable removed entirely, the hand-off does nothing and returns 0.
  unsetenv("RECOMP_NETPLAY_LAUNCH");
  EXPECT_EQ(run(&result), 0);
}

TEST(LauncherEntry, BootTimingLines) {
  // The switch is decided at the first checkpoint of the process: this test makes that call.
  setenv("ORP_BOOT_TIMING", "1", 1);
  testing::internal::CaptureStderr();
  // The first checkpoint prints +0.0 ms since the last one and 0.0 ms in total; a null name ends
  // its line with " ?".
  zivo_boot_checkpoint("zivo:run_window:enter");
  zivo_boot_checkpoint(nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv("ORP_BOOT_TIMING");
  EXPECT_TRUE(err.rfind("[boot-timing] +    0.0 ms  total     0.0 ms  zivo:run_window:enter\n", 0) == 0) << err;
  // The second line starts right after the first newline and must carry the same prefix.
  size_t second = err.find('\n') + 1;
  EXPECT_EQ(err.compare(second, 15, "[boot-timing] +"), 0) << err;
  EXPECT_EQ(err.substr(err.size() - 3), " ?\n") << err;
}

TEST(LauncherEntry, WindowIniAndRelaunchPath) {
  // Digits may be followed by whitespace and CR/LF. 150 and 20000 fall outside the accepted range,
  // and "800px" and an empty string are not plain numbers, so each gives 0.
  EXPECT_EQ(zivo_parse_window_extent("1280"), 1280);
  EXPECT_EQ(zivo_parse_window_extent("900 \r\n"), 900);
  EXPECT_EQ(zivo_parse_window_extent("150"), 0);
  EXPECT_EQ(zivo_parse_window_extent("20000"), 0);
  EXPECT_EQ(zivo_parse_window_extent("800px"), 0);
  EXPECT_EQ(zivo_parse_window_extent(""), 0);

  std::string dir = test_temp_dir("window-ini");
  std::string config = dir + "/config.ini";
  ZivoDescriptor d{};
  d.config_path = config.c_str();
  char path[1024];
  // The window file sits beside config.ini. A bare "config.ini" gives a bare name, and an empty
  // config path gives no path at all.
  ASSERT_TRUE(zivo_window_ini_path(&d, path, sizeof path));
  EXPECT_EQ(std::string(path), dir + "/launcher-window.ini");
  d.config_path = "config.ini";
  ASSERT_TRUE(zivo_window_ini_path(&d, path, sizeof path));
  EXPECT_STREQ(path, "launcher-window.ini");
  d.config_path = "";
  EXPECT_FALSE(zivo_window_ini_path(&d, path, sizeof path));

  std::string ini = dir + "/launcher-window.ini";
  int w, h;
  // Width 150 is rejected. The read gives 1100 by 880, not the file's 900 for height, even though
  // 900 alone parses as a valid extent.
  std::ofstream(ini) << "logical_width=150\nlogical_height=900\n";
  zivo_read_window_ini(ini.c_str(), &w, &h);
  EXPECT_EQ(w, 1100);
  EXPECT_EQ(h, 880);
  EXPECT_TRUE(zivo_write_window_ini(ini.c_str(), 1300, 950));
  EXPECT_EQ(read_text(ini), "# Launcher dimensions in logical UI units.\nlogical_width=1300\nlogical_height=950\n");
  // Width 190 makes the write fail, and the next read still gives 1300 by 950.
  EXPECT_FALSE(zivo_write_window_ini(ini.c_str(), 190, 950));
  zivo_read_window_ini(ini.c_str(), &w, &h);
  EXPECT_EQ(w, 1300);
  EXPECT_EQ(h, 950);

  char buf[64];
  zivo_set_relaunch_target("");
  // An empty target gives no path, and capacity 0 fails even with a target set.
  EXPECT_FALSE(zivo_relaunch_path(buf, sizeof buf));
  zivo_set_relaunch_target("/opt/game/vortle");
  EXPECT_FALSE(zivo_relaunch_path(buf, 0));
  // With capacity 8 the path is cut to 7 characters plus the terminator: "/opt/ga".
  ASSERT_TRUE(zivo_relaunch_path(buf, 8));
  EXPECT_STREQ(buf, "/opt/ga");
  EXPECT_STREQ(zivo_tr(nullptr), "");
  // While hosted in a game, the launcher does not own the video.
  zivo_set_hosted_in_game(true);
  EXPECT_FALSE(zivo_video_owned());
  zivo_set_hosted_in_game(false);
  EXPECT_TRUE(zivo_video_owned());
}

}  // namespace
