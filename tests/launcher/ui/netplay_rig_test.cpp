// The launcher's netplay screens through the launcher rig on a private X server, over the rig's
// in-memory netplay service (scenario "netplay"): the mode choice, the sign-in states, the lobby
// list with its footer, hosting LAN and online, the lobby room (seats, drag, chat, PLAY) and the
// "Mod files needed" dialog. The service prints every call that changes something ("[net] ...").
#include "launcher/rig/rig_client.h"
#include "host/desktop/desk_run.h"
#include "support/test_paths.h"
#include "support/xvfb_suite.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace {

// A glyph's ink as a bitmap cut to its bounding box.
struct Ink {
  int w = 0, h = 0;
  std::vector<bool> on;
  bool at(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && on[(size_t)y * w + x]; }
};

Ink crop(int w, int h, const std::vector<bool>& on) {
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (on[(size_t)y * w + x]) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  Ink ink;
  if (x1 < 0) return ink;
  ink.w = x1 - x0 + 1, ink.h = y1 - y0 + 1;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) ink.on.push_back(on[(size_t)y * w + x]);
  return ink;
}

// The bright text pixels of a screenshot inside a control's rectangle, kept 4 pixels off its frame:
// channels summing over 400 (the text colour's sum to about 680), the glyph's core without its
// blended edge.
Ink screen_ink(const std::string& png, const RigRect& r) {
  int w = 0, h = 0;
  unsigned char* px = stbi_load(png.c_str(), &w, &h, nullptr, 3);
  if (!px) return {};
  int x0 = (int)r.x0 + 4, y0 = (int)r.y0 + 4, cw = (int)(r.x1 - r.x0) - 8, ch = (int)(r.y1 - r.y0) - 8;
  std::vector<bool> on((size_t)std::max(cw, 0) * std::max(ch, 0));
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      const unsigned char* p = px + ((size_t)(y0 + y) * w + x0 + x) * 3;
      on[(size_t)y * cw + x] = x0 + x < w && y0 + y < h && p[0] + p[1] + p[2] > 400;
    }
  stbi_image_free(px);
  return crop(cw, ch, on);
}

// A character of a font file rasterised at PIXELS high, as the launcher builds its fonts.
Ink font_ink(const std::string& font, int code_point, float pixels) {
  std::ifstream f(font, std::ios::binary);
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  stbtt_fontinfo info;
  if (data.empty() || !stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0))) return {};
  int w = 0, h = 0;
  unsigned char* a = stbtt_GetCodepointBitmap(&info, 0, stbtt_ScaleForPixelHeight(&info, pixels), code_point, &w, &h,
                                              nullptr, nullptr);
  std::vector<bool> on((size_t)w * h);
  for (int i = 0; i < w * h; ++i) on[(size_t)i] = a[i] > 110;
  stbtt_FreeBitmap(a, nullptr);
  return crop(w, h, on);
}

// How far two glyphs' ink agrees, their boxes' top-left corners laid on each other: shared pixels
// over the pixels of either (1 the same, 0 nothing in common).
double overlap(const Ink& a, const Ink& b) {
  int both = 0, either = 0;
  for (int y = 0; y < std::max(a.h, b.h); ++y)
    for (int x = 0; x < std::max(a.w, b.w); ++x) both += a.at(x, y) && b.at(x, y), either += a.at(x, y) || b.at(x, y);
  return either ? (double)both / either : 0;
}

// A UDP port held open by the test, so that the launcher finds it taken.
struct HeldPort {
  int fd = -1;
  explicit HeldPort(int port) {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    held = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~HeldPort() {
    if (fd >= 0) close(fd);
  }
  bool held = false;
};

bool port_free(int port) { return HeldPort(port).held; }

class NetplayRig : public XvfbSuite {
 protected:
  void SetUp() override {
    XvfbSuite::SetUp();
    if (IsSkipped()) return;
    dir = test_temp_dir("rig_netplay");
  }
  RigOutcome run(const std::string& script, std::vector<std::string> more = {}, bool rom = true) {
    std::vector<std::string> e = rig_env(x(), script);
    e.insert(e.end(), more.begin(), more.end());
    std::vector<std::string> args;
    if (rom) args = {"--rom", "rig_expected.sfc"};
    return rig_run("netplay", args, e, dir);
  }
  // How many times the output holds LINE.
  static int times(const RigOutcome& o, const std::string& line) {
    int n = 0;
    for (size_t at = o.output.find(line); at != std::string::npos; at = o.output.find(line, at + 1)) ++n;
    return n;
  }
  static std::string centre(const RigOutcome& o, const std::string& label) {
    auto it = o.items.find(label);
    if (it == o.items.end()) return "0,0";
    char text[64];
    snprintf(text, sizeof text, "%d,%d", (int)((it->second.x0 + it->second.x1) / 2), (int)((it->second.y0 + it->second.y1) / 2));
    return text;
  }
  // The service's pump count when the run ended ("[net] calls pump=N").
  static int pumps_at(const RigOutcome& o) {
    size_t at = o.output.find(" pump=");
    return at == std::string::npos ? 0 : atoi(o.output.c_str() + at + 6);
  }
  static bool said(const RigOutcome& o, const std::string& line) { return o.output.find(line) != std::string::npos; }
  std::string dir;
};

// NETPLAY, LAN / Direct IP, Host Lobby: with port 7777 held here the LAN lobby is refused with the
// exact text and nothing is created. Online, the same port moves the lobby to 7778; the room seats
// the host and a guest, a dragged guest moves from P2 to P3, chat lines appear both ways, and PLAY
// hands the started match over (result 0, the block set); quitting instead leaves it zeroed.
TEST_F(NetplayRig, HostLanAndOnlineThenPlayOrQuit) {
  HeldPort held(7777);
  ASSERT_TRUE(held.held || !port_free(7777));
  RigOutcome home = run("wait:3;quit");
  ASSERT_EQ(home.exit_code, 0) << home.output;
  ASSERT_TRUE(home.has("NETPLAY")) << home.output;
  const std::string open = "wait:3;" + home.click("NETPLAY") + ";wait:3;";
  RigOutcome mode = run(open + "quit");
  ASSERT_TRUE(mode.has("card:lan") && mode.has("card:online")) << mode.output;
  EXPECT_TRUE(mode.has("text:RigAccount")) << mode.output;  // "Signed in as" the account
  // The title hears that a netplay screen opened, once, and that the player went back.
  EXPECT_TRUE(said(mode, "[rig] activity 1 8")) << mode.output;
  ASSERT_TRUE(mode.has("< Back")) << mode.output;
  RigOutcome home_again = run(open + mode.click("< Back") + ";wait:3;quit");
  EXPECT_TRUE(said(home_again, "[rig] activity 0 0")) << home_again.output;

  const std::string lan = open + mode.click("card:lan") + ";wait:4;";
  RigOutcome list = run(lan + "quit");
  ASSERT_TRUE(list.has("Host Lobby") && list.has("Join Direct")) << list.output;
  EXPECT_TRUE(list.has("lobby:Ann's Lobby") && list.has("lobby:LAN Den  [locked]")) << list.output;
  RigOutcome dialog = run(lan + list.click("Host Lobby") + ";wait:4;quit");
  ASSERT_TRUE(dialog.has("Create Lobby")) << dialog.output;
  RigOutcome refused = run(lan + list.click("Host Lobby") + ";wait:4;" + dialog.click("Create Lobby") + ";wait:3;quit");
  EXPECT_TRUE(refused.has("text:Port 7777 is already in use. Choose a different port for this LAN lobby."))
      << refused.output;
  EXPECT_FALSE(said(refused, "create_lobby")) << refused.output;

  const std::string online = open + mode.click("card:online") + ";wait:4;";
  RigOutcome olist = run(online + "quit");
  ASSERT_TRUE(olist.has("Host Lobby")) << olist.output;
  EXPECT_TRUE(said(olist, "[net] connect_lobby_server")) << olist.output;
  EXPECT_TRUE(olist.has("chat:Ann: anyone up for a race?")) << olist.output;
  EXPECT_TRUE(olist.has("online:Ann") && olist.has("online:Rig Host")) << olist.output;
  RigOutcome odialog = run(online + olist.click("Host Lobby") + ";wait:4;quit");
  ASSERT_TRUE(odialog.has("Create Lobby")) << odialog.output;
  const std::string room = online + olist.click("Host Lobby") + ";wait:4;" + odialog.click("Create Lobby") + ";wait:4;";
  RigOutcome seats = run(room + "quit");
  if (port_free(7778))
    EXPECT_TRUE(said(seats, "[net] create_lobby name=Rig Host's Lobby address=192.168.1.20:7778 password=none lan=0 max=4"))
        << seats.output;
  else
    EXPECT_TRUE(said(seats, "[net] create_lobby name=Rig Host's Lobby address=192.168.1.20:77")) << seats.output;
  ASSERT_TRUE(seats.has("member:P1:Rig Host") && seats.has("member:P2:Guest Bo")) << seats.output;
  EXPECT_TRUE(seats.has("text:  2 / 4 seated")) << seats.output;
  EXPECT_TRUE(seats.has("chat:Guest Bo: hello from Bo") && seats.has("text:Guest Bo joined the lobby.")) << seats.output;
  EXPECT_EQ(seats.result, 1) << seats.output;
  EXPECT_TRUE(said(seats, "[rig] match valid=0 slot=0 session=0 zero=1")) << seats.output;

  const std::string moved = room + "drag:" + centre(seats, "handle:P2") + "," + centre(seats, "seat:P3") + ";wait:6;" +
                            seats.click("chat_edit") + ";wait:2;text:hi Bo;wait:2;key:return;wait:3;";
  RigOutcome after = run(moved + "quit");
  EXPECT_TRUE(said(after, "[net] move_member 1 -> 2")) << after.output;
  EXPECT_TRUE(after.has("member:P3:Guest Bo")) << after.output;
  EXPECT_TRUE(said(after, "[net] send_chat hi Bo")) << after.output;
  EXPECT_TRUE(after.has("chat:Rig Host: hi Bo")) << after.output;
  ASSERT_TRUE(after.has("PLAY")) << after.output;

  RigOutcome play = run(moved + after.click("PLAY") + ";wait:4;quit");
  EXPECT_EQ(play.result, 0) << play.output;
  // The guest's 49 ms gives the automatic delay 4 and prediction 8 (rollback on).
  EXPECT_TRUE(said(play, "[net] set_input_delay 4")) << play.output;
  EXPECT_TRUE(said(play, "[net] set_input_prediction 8")) << play.output;
  EXPECT_TRUE(said(play, "[net] start_match")) << play.output;
  EXPECT_TRUE(said(play, "[net] take_launch")) << play.output;
  EXPECT_TRUE(said(play, "[net] launch_taken")) << play.output;
  EXPECT_TRUE(said(play, "[rig] match valid=1 slot=0 session=24301 zero=0")) << play.output;
}

// The automatch button: "⚡ Automatch" with its tooltip; a click queues (the default queue) and the
// label counts the queued time; the tooltip follows the waiting count.
TEST_F(NetplayRig, AutomatchLabelAndTooltips) {
  RigOutcome home = run("wait:3;quit");
  const std::string open = "wait:3;" + home.click("NETPLAY") + ";wait:3;";
  RigOutcome mode = run(open + "quit");
  const std::string online = open + mode.click("card:online") + ";wait:4;";
  RigOutcome list = run(online + "quit");
  ASSERT_TRUE(list.has("automatch:\u26A1 Automatch")) << list.output;
  const std::string hover = "click:" + centre(list, "automatch:\u26A1 Automatch");
  RigOutcome queued = run(online + hover + ";wait:4;quit");
  EXPECT_TRUE(said(queued, "[net] join_queue ''")) << queued.output;
  EXPECT_TRUE(queued.has("automatch:\u26A1 Queued 1:05")) << queued.output;
  EXPECT_TRUE(queued.has("tooltip:Others are waiting in this queue - click to leave")) << queued.output;
  RigOutcome alone = run(online + hover + ";wait:4;quit", {"RIG_NET_WAITING=0"});
  EXPECT_TRUE(alone.has("tooltip:Nobody else is waiting yet - click to leave")) << alone.output;
  // A build without the lobby server: the online card says so and cannot be chosen.
  RigOutcome none = run(open + mode.click("card:online") + ";wait:4;quit", {"RIG_NET_NO_ONLINE=1"});
  EXPECT_TRUE(none.has("online-card:Online play is not available in this build.")) << none.output;
  EXPECT_FALSE(none.has("Host Lobby")) << none.output;
  RigOutcome left = run(online + hover + ";wait:4;" + hover + ";wait:4;quit");
  EXPECT_TRUE(said(left, "[net] leave_queue")) << left.output;
  EXPECT_TRUE(left.has("tooltip:Queue for a match against anyone else waiting")) << left.output;
}

// Sign-in: signed out, the online card leads to SIGN IN; its button starts the sign-in, which waits
// ("Waiting for Discord…") and then fails with the service's text, shown there and on the mode
// choice; a sign-in that succeeds moves on to the lobby list by itself.
TEST_F(NetplayRig, SignInStates) {
  RigOutcome home = run("wait:3;quit");
  const std::string open = "wait:3;" + home.click("NETPLAY") + ";wait:3;";
  RigOutcome mode = run(open + "quit", {"RIG_NET_SIGNIN=0"});
  ASSERT_TRUE(mode.has("card:online")) << mode.output;
  const std::string sign = open + mode.click("card:online") + ";wait:3;";
  RigOutcome screen = run(sign + "quit", {"RIG_NET_SIGNIN=0"});
  ASSERT_TRUE(screen.has("Sign in with Discord")) << screen.output;
  const std::string start = sign + screen.click("Sign in with Discord") + ";wait:3;";
  RigOutcome waiting = run(start + "quit", {"RIG_NET_SIGNIN=0"});
  EXPECT_TRUE(said(waiting, "[net] start_sign_in")) << waiting.output;
  EXPECT_TRUE(waiting.has("text:Waiting for Discord\u2026")) << waiting.output;
  EXPECT_FALSE(waiting.has("Retry Discord Sign In")) << waiting.output;

  RigOutcome failed = run(start + "wait:8;quit", {"RIG_NET_SIGNIN=0", "RIG_NET_SIGNIN_AFTER=2", "RIG_NET_SIGNIN_RESULT=3"});
  EXPECT_TRUE(said(failed, "[net] sign_in_state -> 3")) << failed.output;
  EXPECT_TRUE(failed.has("text:Discord said no.")) << failed.output;
  RigOutcome back = run(start + "wait:8;" + failed.click("Back") + ";wait:3;quit",
                        {"RIG_NET_SIGNIN=0", "RIG_NET_SIGNIN_AFTER=2", "RIG_NET_SIGNIN_RESULT=3"});
  EXPECT_TRUE(back.has("text:Not signed in \u2014 Discord said no.")) << back.output;

  RigOutcome in = run(start + "wait:8;quit", {"RIG_NET_SIGNIN=0", "RIG_NET_SIGNIN_AFTER=2", "RIG_NET_SIGNIN_RESULT=2"});
  EXPECT_TRUE(said(in, "[net] connect_lobby_server")) << in.output;
  EXPECT_TRUE(in.has("Host Lobby")) << in.output;
}

// A saved sign-in still being checked: the online card is held for 5 seconds, then offered with
// "Still checking..."; on SIGN IN a wait over 10 seconds offers "Retry Discord Sign In", which
// starts the sign-in again. The UI's clock is real time, so this run waits about 14 seconds.
TEST_F(NetplayRig, SavedSignInCheckAndTheTenSecondRetry) {
  RigOutcome home = run("wait:3;quit");
  const std::string open = "wait:3;" + home.click("NETPLAY") + ";wait:3;";
  RigOutcome checking = run(open + "quit", {"RIG_NET_SIGNIN=1"});
  EXPECT_TRUE(checking.has("text:Checking your saved sign-in\u2026")) << checking.output;
  EXPECT_TRUE(checking.has("online-card:Checking your saved sign-in\u2026")) << checking.output;
  // Frames come at any rate: wait for what the clock brings rather than for a frame count.
  const std::string still_script = open + "wait-item:text:Still checking your saved sign-in. Online play requires sign-in.;";
  RigOutcome still = run(still_script + "quit", {"RIG_NET_SIGNIN=1"});
  EXPECT_TRUE(still.has("text:Still checking your saved sign-in. Online play requires sign-in.")) << still.output;
  ASSERT_TRUE(still.has("card:online")) << still.output;
  std::string retry = still_script + still.click("card:online") + ";";
  retry += "wait-item:Retry Discord Sign In;wait:3;";
  RigOutcome offered = run(retry + "quit", {"RIG_NET_SIGNIN=1"});
  ASSERT_TRUE(offered.has("Retry Discord Sign In")) << offered.output;
  const std::string again = retry + offered.click("Retry Discord Sign In") + ";wait:3;quit";
  RigOutcome restarted = run(again, {"RIG_NET_SIGNIN=1"});
  EXPECT_TRUE(said(restarted, "[net] start_sign_in")) << restarted.output;
  EXPECT_TRUE(offered.has("text:Still waiting. If the browser never opened, or you closed the page, start again:"))
      << offered.output;
}

// "Mod files needed" opens when the room's mod plan appears and again when it grows, after the
// player put it off with "Later"; a plan that shrinks does not open it.
TEST_F(NetplayRig, ModFilesNeededOpensOnGrowthOnly) {
  HeldPort held(7777);
  RigOutcome home = run("wait:3;quit");
  const std::string open = "wait:3;" + home.click("NETPLAY") + ";wait:3;";
  RigOutcome mode = run(open + "quit");
  const std::string online = open + mode.click("card:online") + ";wait:4;";
  RigOutcome list = run(online + "quit");
  RigOutcome dialog = run(online + list.click("Host Lobby") + ";wait:4;quit");
  const std::string room = online + list.click("Host Lobby") + ";wait:4;" + dialog.click("Create Lobby") + ";wait:4;";
  const std::vector<std::string> plan{"RIG_NET_PLAN_GROW=100000"};
  RigOutcome first = run(room + "quit", plan);
  ASSERT_TRUE(first.has("opened:Mod files needed:1")) << first.output;
  EXPECT_TRUE(first.has("text:Track data ROM")) << first.output;
  ASSERT_TRUE(first.has("modfiles:Later")) << first.output;
  // Put off, then the plan gains the music file some frames later: it opens again.
  const std::string later = room + first.click("modfiles:Later") + ";wait:3;";
  RigOutcome grows = run(later + "wait:40;quit", {"RIG_NET_PLAN_GROW=" + std::to_string(pumps_at(first) + 10)});
  EXPECT_TRUE(grows.has("opened:Mod files needed:2")) << grows.output;
  EXPECT_TRUE(grows.has("text:Music ROM")) << grows.output;
  // Grown before the room, put off, then shrinking: no second opening.
  RigOutcome shrinks = run(later + "wait:40;quit", {"RIG_NET_PLAN_GROW=0", "RIG_NET_PLAN_SHRINK=" + std::to_string(pumps_at(first) + 10)});
  EXPECT_TRUE(shrinks.has("opened:Mod files needed:1")) << shrinks.output;
  EXPECT_FALSE(shrinks.has("opened:Mod files needed:2")) << shrinks.output;
}

// Joining: a listed online lobby seats this player as a guest (Room Info, View Mods, the host's
// seat); the host's missing mod is fetched only after a confirmation naming it with its version
// and package id, and Cancel fetches nothing. In LAN / Direct IP mode a locked row asks for its
// password ("Incorrect password." when refused) and Join Direct reports an address that answers
// nothing.
TEST_F(NetplayRig, JoinAsGuestAndFetchModsOnlyAfterConfirming) {
  const std::vector<std::string> mods{"RIG_NET_GUEST_MODS=1"};
  RigOutcome home = run("wait:3;quit");
  const std::string open = "wait:3;" + home.click("NETPLAY") + ";wait:3;";
  RigOutcome mode = run(open + "quit");
  const std::string online = open + mode.click("card:online") + ";wait:4;";
  RigOutcome list = run(online + "quit", mods);
  ASSERT_TRUE(list.has("join:Ann's Lobby")) << list.output;
  const std::string room = online + list.click("join:Ann's Lobby") + ";wait:4;";
  RigOutcome guest = run(room + "quit", mods);
  EXPECT_TRUE(said(guest, "[net] join_lobby address=lobby:ann password=none bind=0.0.0.0:77")) << guest.output;
  ASSERT_TRUE(guest.has("member:P1:Ann") && guest.has("member:P2:Rig Host")) << guest.output;
  ASSERT_TRUE(guest.has("Room Info") && guest.has("room:View Mods")) << guest.output;

  RigOutcome info = run(room + guest.click("Room Info") + ";wait:3;quit", mods);
  EXPECT_TRUE(info.has("dialog:Lobby Settings")) << info.output;

  const std::string view = room + guest.click("room:View Mods") + ";wait:3;";
  RigOutcome plan = run(view + "quit", mods);
  ASSERT_TRUE(plan.has("dialog:Lobby Mods") && plan.has("Download All") && plan.has("get:rig.skins")) << plan.output;
  RigOutcome asked = run(view + plan.click("Download All") + ";wait:3;quit", mods);
  EXPECT_TRUE(asked.has("dialog:Download mods from the host?")) << asked.output;
  EXPECT_TRUE(asked.has("text:Rig Skins 0.9 (rig.skins)")) << asked.output;
  EXPECT_FALSE(asked.has("text:Rig Tracks 1.2 (rig.tracks)")) << asked.output;  // installed here already
  EXPECT_FALSE(said(asked, "download_missing_mods")) << asked.output;
  ASSERT_TRUE(asked.has("download:Cancel") && asked.has("download:Download")) << asked.output;
  RigOutcome cancelled = run(view + plan.click("Download All") + ";wait:3;" + asked.click("download:Cancel") + ";wait:3;quit", mods);
  EXPECT_FALSE(said(cancelled, "download_missing_mods")) << cancelled.output;
  RigOutcome all = run(view + plan.click("Download All") + ";wait:3;" + asked.click("download:Download") + ";wait:3;quit", mods);
  EXPECT_TRUE(said(all, "[net] download_missing_mods")) << all.output;
  RigOutcome one = run(view + plan.click("get:rig.skins") + ";wait:3;quit", mods);
  EXPECT_TRUE(one.has("text:Rig Skins 0.9 (rig.skins)")) << one.output;
  RigOutcome fetched = run(view + plan.click("get:rig.skins") + ";wait:3;" + one.click("download:Download") + ";wait:3;quit", mods);
  EXPECT_TRUE(said(fetched, "[net] download_mod 1")) << fetched.output;
  EXPECT_FALSE(said(fetched, "download_missing_mods")) << fetched.output;

  const std::string lan = open + mode.click("card:lan") + ";wait:4;";
  RigOutcome lan_list = run(lan + "quit");
  ASSERT_TRUE(lan_list.has("join:LAN Den") && lan_list.has("Join Direct")) << lan_list.output;
  RigOutcome locked = run(lan + lan_list.click("join:LAN Den") + ";wait:3;quit");
  ASSERT_TRUE(locked.has("dialog:Join Lobby") && locked.has("join_password")) << locked.output;
  RigOutcome wrong = run(lan + lan_list.click("join:LAN Den") + ";wait:3;" + locked.click("join_password") +
                         ";wait:2;text:letmein;wait:2;" + locked.click("join:Join") + ";wait:3;quit");
  EXPECT_TRUE(said(wrong, "[net] join_lobby address=lan:192.168.1.30:7777 password=set")) << wrong.output;
  EXPECT_FALSE(said(wrong, "letmein")) << wrong.output;  // the password goes to the service only
  EXPECT_TRUE(wrong.has("text:Incorrect password.")) << wrong.output;
  RigOutcome direct = run(lan + lan_list.click("Join Direct") + ";wait:3;quit");
  ASSERT_TRUE(direct.has("direct:Join Direct")) << direct.output;
  RigOutcome silent = run(lan + lan_list.click("Join Direct") + ";wait:3;" + direct.click("direct:Join Direct") + ";wait:3;quit");
  EXPECT_TRUE(said(silent, "[net] join_lobby address=lan:127.0.0.1:7777 password=none")) << silent.output;
  EXPECT_TRUE(silent.has("text:No response from that IP:port. Check the host is in the LAN waiting room, UDP is "
                         "forwarded, and the firewall allows the game port."))
      << silent.output;
}

// Network Settings puts the edited lobby server address into the service and into
// "saves/netplay/network settings" (with the advertised address and the port); Player Name renames
// a signed-out player and the default lobby name follows; without any name the lobby list asks for
// one, and cancelling returns to the dashboard.
TEST_F(NetplayRig, NetworkSettingsAndPlayerName) {
  const std::vector<std::string> out{"RIG_NET_SIGNIN=0"};
  RigOutcome home = run("wait:3;quit");
  const std::string open = "wait:3;" + home.click("NETPLAY") + ";wait:3;";
  RigOutcome mode = run(open + "quit", out);
  const std::string lan = open + mode.click("card:lan") + ";wait:4;";
  RigOutcome list = run(lan + "quit", out);
  ASSERT_TRUE(list.has("Network Settings") && list.has("player-name-button")) << list.output;
  RigOutcome settings = run(lan + list.click("Network Settings") + ";wait:3;quit", out);
  ASSERT_TRUE(settings.has("lobby_server_url") && settings.has("network:Save")) << settings.output;
  RigOutcome saved = run(lan + list.click("Network Settings") + ";wait:3;" + settings.click("lobby_server_url") +
                             ";wait:2;key:End;text:/eu;wait:2;" + settings.click("network:Save") + ";wait:3;quit",
                         out);
  EXPECT_TRUE(said(saved, "[net] set_lobby_url wss://lobby.rig.test/eu")) << saved.output;
  EXPECT_EQ(desk_read(dir + "/saves/netplay/network settings"),
            "lobby_url=wss://lobby.rig.test/eu\npreferred_ip=192.168.1.20\npreferred_port=7777\n");

  RigOutcome name = run(lan + list.click("player-name-button") + ";wait:3;quit", out);
  ASSERT_TRUE(name.has("dialog:Player Name") && name.has("player_name") && name.has("name:Save")) << name.output;
  EXPECT_TRUE(name.has("Sign in with Discord")) << name.output;  // the sign-in block of a signed-out player
  const std::string renamed = lan + list.click("player-name-button") + ";wait:3;" + name.click("player_name") +
                              ";wait:2;key:End;text: Jr;wait:2;" + name.click("name:Save") + ";wait:3;";
  RigOutcome host = run(renamed + list.click("Host Lobby") + ";wait:4;quit", out);
  EXPECT_TRUE(said(host, "[net] set_player_name Rig Host Jr")) << host.output;
  EXPECT_TRUE(host.has("lobby-name:Rig Host Jr's Lobby")) << host.output;

  const std::vector<std::string> nameless{"RIG_NET_SIGNIN=0", "RIG_NET_NO_NAME=1"};
  RigOutcome asked = run(lan + "quit", nameless);
  ASSERT_TRUE(asked.has("dialog:Player Name") && asked.has("name:Cancel")) << asked.output;
  RigOutcome back = run(lan + asked.click("name:Cancel") + ";wait:3;quit", nameless);
  EXPECT_TRUE(said(back, "[rig] activity 0 0")) << back.output;
}

// A right click on a name opens the player menu: blocking Cy keeps "moderation.ini" beside the
// program, sends the blocked ids to the service and hides Cy from PLAYERS ONLINE; the moderation
// list (another name's menu) shows the entry and Remove takes it away again.
TEST_F(NetplayRig, PlayerMenuBlockAndTheModerationList) {
  const std::string ini = rig_program_folder(dir) + "/moderation.ini";
  ASSERT_EQ(desk_read(ini).find("acc-cy"), std::string::npos) << "a moderation list is already there: " << ini;
  RigOutcome home = run("wait:3;quit");
  const std::string open = "wait:3;" + home.click("NETPLAY") + ";wait:3;";
  RigOutcome mode = run(open + "quit");
  const std::string online = open + mode.click("card:online") + ";wait:4;";
  RigOutcome list = run(online + "quit");
  ASSERT_TRUE(list.has("online:Cy") && list.has("online:Ann")) << list.output;
  const std::string menu = online + "r" + list.click("online:Cy") + ";wait:3;";
  RigOutcome opened = run(menu + "quit");
  ASSERT_TRUE(opened.has("menu:Block Player") && opened.has("menu:Ignore Player")) << opened.output;
  RigOutcome blocked = run(menu + opened.click("menu:Block Player") + ";wait:4;quit");
  EXPECT_TRUE(said(blocked, "[net] set_blocked_ids acc-cy")) << blocked.output;
  EXPECT_NE(desk_read(ini).find("acc-cy"), std::string::npos) << desk_read(ini);

  RigOutcome hidden = run(online + "quit");
  EXPECT_FALSE(hidden.has("online:Cy")) << hidden.output;
  const std::string list_menu = online + "r" + hidden.click("online:Ann") + ";wait:3;";
  RigOutcome ann = run(list_menu + "quit");
  ASSERT_TRUE(ann.has("menu:Moderation list...")) << ann.output;
  const std::string dialog = list_menu + ann.click("menu:Moderation list...") + ";wait:3;";
  RigOutcome shown = run(dialog + "quit");
  ASSERT_TRUE(shown.has("dialog:Ignored & Blocked") && shown.has("moderation:Remove:Cy")) << shown.output;
  RigOutcome removed = run(dialog + shown.click("moderation:Remove:Cy") + ";wait:3;quit");
  EXPECT_EQ(desk_read(ini).find("acc-cy"), std::string::npos) << desk_read(ini);
  EXPECT_TRUE(removed.has("online:Cy")) << removed.output;
}

}  // namespace

namespace {

// The PS1 profile's room (opened with this player already seated): the firmware note over the
// seated players follows the members' BIOS reports, and P2's memory-card icon lets the guest offer
// their slot-1 card and the host turn guest cards off, each with the tooltip of its new state.
TEST_F(NetplayRig, Ps1RoomFirmwareNoteAndP2MemoryCard) {
  const std::vector<std::string> guest{"RIG_NET_PSX=1", "RIG_NET_ROOM=guest", "RIG_NET_BIOS=lacks"};
  RigOutcome look = run("wait-item:p2card;wait:3;quit", guest);
  ASSERT_TRUE(look.has("member:P2:Rig Host") && look.has("p2card")) << look.output;
  EXPECT_TRUE(look.has("text:1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead.\nNote: "
                       "Save states are not cross compatible with SCPH1001 and OpenBIOS sessions"))
      << look.output;
  const std::string click = "wait-item:p2card;wait:3;" + look.click("p2card") + ";wait:4;quit";
  RigOutcome offered = run(click, guest);
  EXPECT_TRUE(said(offered, "[net] set_card_offer 1 1")) << offered.output;
  EXPECT_TRUE(offered.has("text:P2 (Rig Host) brings their memory card \u2014 it is slot 2 for everyone this match."))
      << offered.output;
  EXPECT_TRUE(offered.has("tooltip:P2's memory card is in: Rig Host brings their slot-1 card and it becomes\nslot 2 for "
                          "everyone this match. The host's slot-2 card is not used.\nClick to turn it off."))
      << offered.output;
  // No card in slot 1 here: nothing to offer, and the tooltip says where to enable one.
  std::vector<std::string> no_card = guest;
  no_card.push_back("RIG_NET_NO_CARD=1");
  RigOutcome empty = run(click, no_card);
  EXPECT_FALSE(said(empty, "[net] set_card_offer")) << empty.output;
  EXPECT_TRUE(empty.has("tooltip:No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it to "
                        "the match."))
      << empty.output;

  // The host: on OpenBIOS the note says so; with every dump proprietary they agree; the host's
  // click on the guest's card in use turns guest cards off.
  RigOutcome open = run("wait-item:p2card;wait:3;quit", {"RIG_NET_PSX=1", "RIG_NET_ROOM=host", "RIG_NET_BIOS=open"});
  ASSERT_TRUE(open.has("member:P2:Guest Bo") && open.has("p2card")) << open.output;
  EXPECT_TRUE(open.has("text:Host has selected OpenBIOS for this session.\nNote: Save states are not cross compatible "
                       "with SCPH1001 and OpenBIOS sessions"))
      << open.output;
  EXPECT_TRUE(open.has("text:P2 (Guest Bo) brings their memory card \u2014 it is slot 2 for everyone this match."))
      << open.output;
  RigOutcome off = run("wait-item:p2card;wait:3;" + open.click("p2card") + ";wait:4;quit",
                       {"RIG_NET_PSX=1", "RIG_NET_ROOM=host", "RIG_NET_BIOS=agree"});
  EXPECT_TRUE(off.has("text:All users agree on proprietary BIOS SCPH1001.bin for this session.\nNote: Save states "
                      "are not cross compatible with SCPH1001 and OpenBIOS sessions"))
      << off.output;
  EXPECT_TRUE(said(off, "[net] set_guest_cards_allowed 0")) << off.output;
  EXPECT_TRUE(off.has("tooltip:Guest memory cards are turned off by the host \u2014 the match uses the\nhost's slot "
                      "choices only.\nClick to allow P2's card."))
      << off.output;
}

}  // namespace

namespace {

// The host's room (opened already seated, Guest Bo in P2): the boot kicks the guest; a swap
// request asks "Swap seats?" and Swap trades the seats; "Keep my seat" declines this request and,
// for 30 seconds, every further one without asking; MATCH SETTINGS' manual input delay goes to the
// service at once and is kept at PLAY, where only the prediction is worked out (4 + D = 11); the
// host's Mods lists the features installed here and turning one on tells the service the set changed.
TEST_F(NetplayRig, HostRoomKickSwapManualDelayAndMods) {
  const std::vector<std::string> host{"RIG_NET_ROOM=host"};
  const std::string seated = "wait-item:kick:P2;wait:3;";
  RigOutcome look = run(seated + "shot:" + dir + "/room.png;quit", host);
  ASSERT_TRUE(look.has("kick:P2") && look.has("Settings") && look.has("PLAY")) << look.output;
  // No colour glyph draws the boot here: the button shows the launcher font's heavy cross (DejaVu
  // Sans at 18 pixels), not the "?" of a character the font lacks.
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  Ink kick = screen_ink(dir + "/room.png", look.items.at("kick:P2")), cross = font_ink(font, 0x2716, 18),
      question = font_ink(font, '?', 18);
  ASSERT_GT(cross.w, 0) << "no " << font;
  ASSERT_GT(kick.w, 0) << "nothing drawn on the Kick button";
  EXPECT_GT(overlap(kick, cross), 0.7) << kick.w << " x " << kick.h << " against " << cross.w << " x " << cross.h;
  EXPECT_LT(overlap(kick, question), 0.4) << kick.w << " x " << kick.h << " against " << question.w << " x " << question.h;
  RigOutcome kicked = run(seated + look.click("kick:P2") + ";wait:4;quit", host);
  EXPECT_TRUE(said(kicked, "[net] kick_member 1")) << kicked.output;
  EXPECT_TRUE(kicked.has("text:  1 / 4 seated")) << kicked.output;

  const std::string asked = "wait-item:swap:Keep my seat;wait:2;";
  RigOutcome swap = run(asked + "quit", {"RIG_NET_ROOM=host", "RIG_NET_SWAP=1"});
  ASSERT_TRUE(swap.has("swap:Swap") && swap.has("swap:Keep my seat")) << swap.output;
  EXPECT_TRUE(swap.has("text:Guest Bo wants to swap seats with you.")) << swap.output;
  EXPECT_TRUE(swap.has("text:They are in P2; you would move there.")) << swap.output;
  RigOutcome swapped = run(asked + swap.click("swap:Swap") + ";wait:4;quit", {"RIG_NET_ROOM=host", "RIG_NET_SWAP=1"});
  EXPECT_TRUE(said(swapped, "[net] answer_swap 1")) << swapped.output;
  EXPECT_TRUE(swapped.has("member:P1:Guest Bo") && swapped.has("member:P2:Rig Host")) << swapped.output;
  // Three requests: the first answered by the button, the next two declined without a dialog.
  RigOutcome kept = run(asked + swap.click("swap:Keep my seat") + ";wait:6;quit", {"RIG_NET_ROOM=host", "RIG_NET_SWAP=3"});
  EXPECT_EQ(times(kept, "[net] answer_swap 0"), 3) << kept.output;
  EXPECT_FALSE(said(kept, "[net] answer_swap 1")) << kept.output;
  EXPECT_TRUE(kept.has("text:Declining seat requests for another 30 s.")) << kept.output;

  const std::string settings = seated + look.click("Settings") + ";wait-item:match:input_delay;wait:2;";
  RigOutcome dialog = run(settings + "quit", host);
  ASSERT_TRUE(dialog.has("dialog:Lobby Settings") && dialog.has("match:manual_input_delay") &&
              dialog.has("settings:Close"))
      << dialog.output;
  // The field's step buttons end it: "+" is the last, one frame-height square.
  const RigRect field = dialog.items.at("match:input_delay");
  char plus[64];
  snprintf(plus, sizeof plus, "click:%d,%d", (int)(field.x1 - (field.y1 - field.y0) / 2), (int)((field.y0 + field.y1) / 2));
  RigOutcome played = run(settings + dialog.click("match:manual_input_delay") + ";wait:3;" + plus + ";wait:3;" +
                              dialog.click("settings:Close") + ";wait:3;" + look.click("PLAY") + ";wait:4;quit",
                          host);
  EXPECT_TRUE(said(played, "[net] set_input_delay 7")) << played.output;  // the model's 6, one step up
  EXPECT_FALSE(said(played, "[net] set_input_delay 4")) << played.output;  // no automatic delay over it
  EXPECT_TRUE(said(played, "[net] set_input_prediction 11")) << played.output;
  EXPECT_TRUE(said(played, "[net] start_match")) << played.output;
  EXPECT_EQ(played.result, 0) << played.output;
  const std::vector<std::string> mods{"RIG_NET_ROOM=host", "RIG_NET_HOST_MODS=1"};
  const std::string plan = seated + look.click("room:Mods") + ";wait-item:lobbymod:trackpack;wait:2;";
  RigOutcome listed = run(plan + "quit", mods);
  ASSERT_TRUE(listed.has("dialog:Lobby Mods") && listed.has("lobbymod:trackpack")) << listed.output;
  EXPECT_FALSE(said(listed, "[net] mod_set_changed")) << listed.output;
  RigOutcome enabled = run(plan + listed.click("lobbymod:trackpack") + ";wait:4;quit", mods);
  EXPECT_TRUE(said(enabled, "[net] feature_enable rig.trackpack trackpack 1")) << enabled.output;
  EXPECT_TRUE(said(enabled, "[net] mod_set_changed")) << enabled.output;
}

// A guest without a game file: the room asks for it ("Game ROM needed"), Later puts it off for the
// rest of the stay and the footer offers "Select ROM…" instead; "Your display" changes only this
// player's view size, kept in the settings.
TEST_F(NetplayRig, GuestRoomGameRomNeededAndYourDisplay) {
  dir = test_temp_dir("rig_netplay_norom");  // no remembered game file
  const std::vector<std::string> guest{"RIG_NET_ROOM=guest", "RIG_NET_DISPLAY=1"};
  const std::string asked = "wait-item:rom:Later;wait:2;";
  RigOutcome need = run(asked + "quit", guest, false);
  ASSERT_TRUE(need.has("dialog:Game ROM needed") && need.has("rom:Later")) << need.output;
  EXPECT_TRUE(need.has("text:Every player runs the match from their own copy of Rig Rally. Select your ROM so the match "
                       "can start."))
      << need.output;
  EXPECT_TRUE(need.has("Select ROM\u2026")) << need.output;
  ASSERT_TRUE(need.has("Your display")) << need.output;
  const std::string later = asked + need.click("rom:Later") + ";wait:3;" + need.click("Your display") + ";wait:3;";
  RigOutcome combo = run(later + "quit", guest, false);
  ASSERT_TRUE(combo.has("display:2x")) << combo.output;
  EXPECT_TRUE(combo.has("tooltip:Only changes your view. Other players can use a different size.")) << combo.output;
  RigOutcome chosen = run(later + combo.click("display:2x") + ";wait:20;quit", guest, false);
  EXPECT_EQ(chosen.changed["netplay_display"], "0 -> 1") << chosen.output;
  EXPECT_TRUE(chosen.has("opened:Game ROM needed:1")) << chosen.output;
  EXPECT_FALSE(chosen.has("opened:Game ROM needed:2")) << chosen.output;  // put off, it stays closed
}

}  // namespace

namespace {

// The online lobby list's automatch with several queues: the button opens "Automatch", a queue's
// button joins that queue, and the match the service finds asks "Match found" (opponent, queue,
// latency, the answer's countdown); Accept answers it and waits for the opponent. A narrow window
// folds the footer into "Actions", whose entries act as the buttons do. A right click on a chat
// line reports it with the chosen reason and note.
TEST_F(NetplayRig, AutomatchQueuesMatchFoundNarrowActionsAndReport) {
  const std::vector<std::string> queues{"RIG_NET_QUEUES=2", "RIG_NET_OFFER=1"};
  RigOutcome home = run("wait:3;quit");
  const std::string open = "wait:3;" + home.click("NETPLAY") + ";wait:3;";
  RigOutcome mode = run(open + "quit");
  const std::string online = open + mode.click("card:online") + ";wait-item:automatch:\u26A1 Automatch;wait:2;";
  RigOutcome list = run(online + "quit", queues);
  ASSERT_TRUE(list.has("automatch:\u26A1 Automatch") && list.has("chat:Ann: anyone up for a race?")) << list.output;
  const std::string pick = online + list.click("automatch:\u26A1 Automatch") + ";wait-item:queue:cup;wait:2;";
  RigOutcome dialog = run(pick + "quit", queues);
  ASSERT_TRUE(dialog.has("dialog:Automatch") && dialog.has("queue:sprint") && dialog.has("queue:cup")) << dialog.output;
  EXPECT_FALSE(said(dialog, "[net] join_queue")) << dialog.output;  // nothing joined before a queue is picked
  const std::string found = pick + dialog.click("queue:cup") + ";wait-item:offer:Accept;wait:2;";
  RigOutcome offer = run(found + "quit", queues);
  EXPECT_TRUE(said(offer, "[net] join_queue 'cup'")) << offer.output;
  ASSERT_TRUE(offer.has("dialog:Match found") && offer.has("offer:Accept")) << offer.output;
  EXPECT_TRUE(offer.has("opponent:Dee") && offer.has("text:Queue: Casual Cup")) << offer.output;
  EXPECT_TRUE(offer.has("text:Estimated latency: ~60 ms") && offer.has("text:Auto-declines in 25s")) << offer.output;
  RigOutcome accepted = run(found + offer.click("offer:Accept") + ";wait:4;quit", queues);
  EXPECT_TRUE(said(accepted, "[net] answer_match_offer 1")) << accepted.output;
  EXPECT_TRUE(accepted.has("text:Waiting for Dee to accept...")) << accepted.output;

  // Report: the menu of the line's author name (just left of the recorded text), the reason
  // "Spam" (the fifth), a note, Send Report.
  const RigRect said_line = list.items.at("chat:Ann: anyone up for a race?");
  char author[64];
  snprintf(author, sizeof author, "rclick:%d,%d", (int)said_line.x0 - 18, (int)((said_line.y0 + said_line.y1) / 2));
  const std::string report = online + author + ";wait-item:menu:Report Message...;wait:2;";
  RigOutcome line_menu = run(report + "quit");
  ASSERT_TRUE(line_menu.has("menu:Report Message...")) << line_menu.output;
  const std::string form = report + line_menu.click("menu:Report Message...") + ";wait-item:report_reason;wait:2;";
  RigOutcome dialog2 = run(form + "quit");
  ASSERT_TRUE(dialog2.has("dialog:Report Message") && dialog2.has("report_note") && dialog2.has("report_reason"))
      << dialog2.output;
  const std::string reasons = form + dialog2.click("report_reason") + ";wait-item:reason:Spam;wait:2;";
  RigOutcome combo = run(reasons + "quit");
  ASSERT_TRUE(combo.has("reason:Spam")) << combo.output;
  RigOutcome sent = run(reasons + combo.click("reason:Spam") + ";wait:3;" + dialog2.click("report_note") +
                            ";wait:2;text:rude;wait:2;" + dialog2.click("report:Send Report") + ";wait:4;quit");
  EXPECT_TRUE(said(sent, "[net] report_messages msg-ann-1 reason=4 note=rude")) << sent.output;
  EXPECT_TRUE(sent.has("text:Report sent to the moderation queue.")) << sent.output;

  // Narrow: the footer is one "Actions" menu; its automatch entry joins the only queue. The window
  // keeps its size from one run to the next, so the runs in a folder of their own start narrow.
  dir = test_temp_dir("rig_netplay_narrow");
  RigOutcome resized = run("size:640x760;wait:4;quit");
  ASSERT_EQ(resized.exit_code, 0) << resized.output;
  RigOutcome small_home = run("wait:3;quit");
  ASSERT_TRUE(small_home.has("NETPLAY")) << small_home.output;
  const std::string small_open = "wait:3;" + small_home.click("NETPLAY") + ";wait-item:card:online;wait:2;";
  RigOutcome small_mode = run(small_open + "quit");
  ASSERT_TRUE(small_mode.has("card:online")) << small_mode.output;
  const std::string narrow = small_open + small_mode.click("card:online") + ";wait-item:Actions;wait:2;";
  RigOutcome folded = run(narrow + "quit");
  ASSERT_TRUE(folded.has("Actions")) << folded.output;
  EXPECT_FALSE(folded.has("Network Settings")) << folded.output;  // the wide footer's buttons are gone
  const std::string menu = narrow + folded.click("Actions") + ";wait-item:menu:Host Lobby;wait:2;";
  RigOutcome entries = run(menu + "quit");
  ASSERT_TRUE(entries.has("menu:Host Lobby") && entries.has("menu:Network Settings") && entries.has("menu:Refresh") &&
              entries.has("menu:automatch:\u26A1 Automatch"))
      << entries.output;
  RigOutcome joined = run(menu + entries.click("menu:automatch:\u26A1 Automatch") + ";wait:4;quit");
  EXPECT_TRUE(said(joined, "[net] join_queue ''")) << joined.output;
  RigOutcome hosting = run(menu + entries.click("menu:Host Lobby") + ";wait:4;quit");
  EXPECT_TRUE(hosting.has("Create Lobby")) << hosting.output;
}

}  // namespace

// A guest that still has to pick files: the status tooltip names them by the labels of the
// features' required files (each once), a feature requiring none by its own id, and skips a piece
// that is not "package/feature".
TEST_F(NetplayRig, RoomTooltipNamesTheMissingFiles) {
  const std::vector<std::string> env{"RIG_NET_ROOM=host", "RIG_NET_PLAN_GROW=0", "RIG_NET_PLAN_SHRINK=0",
                                     "RIG_NET_GUEST_FILES=rig.tracks/tracks;rig.tracks/music;;rig.tracks/tracks;loose"};
  // This player's own files dialog opens first; "Later" puts it away.
  RigOutcome open = run("wait-item:modfiles:Later;wait:3;quit", env);
  ASSERT_TRUE(open.has("status:Guest Bo") && open.has("modfiles:Later")) << open.output;
  const std::string later = "wait-item:modfiles:Later;wait:3;" + open.click("modfiles:Later") + ";wait:3;";
  RigOutcome hover = run(later + open.click("status:Guest Bo") + ";wait:3;quit", env);
  EXPECT_TRUE(hover.has("tooltip:Has to select: Track data ROM, music")) << hover.output;
}
