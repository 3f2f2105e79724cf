// The launcher model built from the host's records: clamps and defaults, PLAY readiness, screens,
// and the profile, console kind and theme choices.
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Each call makes a fresh model through zivo_model_init with the given settings and descriptor,
// either of which may be null, and a null last argument, so every case below starts from
// initialisation rather than from a model an earlier case has changed.
std::unique_ptr<ZivoModel> build(const ZivoHostSettings* s, const ZivoDescriptor* d) {
  auto m = std::make_unique<ZivoModel>();
  zivo_model_init(m.get(), s, d, nullptr);
  return m;
}

// The lower-case console name still selects the "snes" profile, as the profile table further down
// checks, so tests that start from this descriptor get the 12-button pad and its player limits.
ZivoDescriptor snes() {
  ZivoDescriptor d{};
  d.console_name = "super nintendo";
  d.cache_path_fixed = 1;
  return d;
}

TEST(LauncherModel, ClampsAtInit) {
  auto s = std::make_unique<ZivoHostSettings>();
  ZivoDescriptor d = snes();
  struct Rewind {
    int depth, interval, want_depth, want_interval;
  } const rewinds[] = {{60, 6, 50, 15}, {200, 30, 200, 30}, {100, 12, 100, 12}, {0, 0, 50, 15}};
  // The same settings record is reused and only the two rewind fields change per row: depth 60
  // with interval 6 comes back as 50 and 15, 200/30 and 100/12 are kept, and 0/0 also falls back
  // to 50 and 15.
  for (const Rewind& r : rewinds) {
    s->rewind_depth = r.depth;
    s->rewind_interval = r.interval;
    auto m = build(s.get(), &d);
    EXPECT_EQ(m->settings.rewind_depth, r.want_depth) << r.depth;
    EXPECT_EQ(m->settings.rewind_interval, r.want_interval) << r.interval;
  }

  // Players: 0 means 2; 12 is at most 8; a profile of 4 players then limits 8 to 4.
  struct Players {
    const char* console;
    uint32_t count;
    int want;
  } const players[] = {{"SUPER NINTENDO", 0, 2}, {"SUPER NINTENDO", 12, 8}, {"SEGA GENESIS", 12, 4}};
  for (const Players& p : players) {
    d.console_name = p.console;
    d.player_count = p.count;
    // Settings are null here, so only the descriptor's console name and player count decide the
    // result; "SEGA GENESIS" with 12 first caps to 8, then its profile cuts that to 4.
    EXPECT_EQ(build(nullptr, &d)->player_count, p.want) << p.console << " " << p.count;
  }

  // Discs: a stored number of 0 picks the first disc, 9 the last of three.
  d = snes();
  const ZivoDiscRow discs[3] = {{1, "Disc 1", "d1.cue"}, {2, "Disc 2", "d2.cue"}, {3, "Disc 3", "d3.cue"}};
  d.disc_set = discs;
  d.disc_set_count = 3;
  // The stored number counts discs from one while disc_index counts from zero: stored 2 gives
  // index 1, 0 gives the first disc, and 9, past the end, gives index 2, the last.
  for (auto [stored, want] : {std::pair{0, 0}, std::pair{9, 2}, std::pair{2, 1}}) {
    s->disc_number = stored;
    auto m = build(s.get(), &d);
    EXPECT_EQ(m->disc_count, 3);
    EXPECT_EQ(m->disc_index, want) << stored;
  }
  // Without a descriptor there is no disc set, and the index is -1 rather than 0.
  EXPECT_EQ(build(s.get(), nullptr)->disc_index, -1);

  // Shared deadzones: player 1's value rounded down to 5 and at most 50, for both players.
  d = snes();
  d.offers_shared_deadzone = 1;
  // Player 2's 80 is ignored once the deadzone is shared: player 1's 33 rounds down to 30 and is
  // copied to both.
  s->deadzone_percent[0] = 33;
  s->deadzone_percent[1] = 80;
  auto m = build(s.get(), &d);
  EXPECT_EQ(m->settings.deadzone_percent[0], 30);
  EXPECT_EQ(m->settings.deadzone_percent[1], 30);
  // Only player 1's value changes; 80 is over the limit of 50, and player 2 gets that shared 50.
  s->deadzone_percent[0] = 80;
  EXPECT_EQ(build(s.get(), &d)->settings.deadzone_percent[1], 50);

  // A mouse sensitivity of 0 resets the mouse block and puts player 1 on the keyboard.
  d = snes();
  d.offers_keyboard_mouse = 1;
  // Input source 2 for player 1 is set together with a zero sensitivity; the zero resets the whole
  // mouse block to its defaults and moves player 1 to source 1, the keyboard.
  s->input_source[0] = 2;
  s->mouse_sensitivity = 0;
  m = build(s.get(), &d);
  EXPECT_EQ(m->settings.input_source[0], 1);
  EXPECT_FLOAT_EQ(m->settings.mouse_sensitivity, 0.06f);
  EXPECT_EQ(m->settings.mouse_enabled, 1);
  EXPECT_EQ(m->settings.mouse_invert_y, 1);
  EXPECT_EQ(m->settings.mouse_click[1], 2);
  EXPECT_EQ(m->settings.mouse_click[2], -1);
  // A sensitivity above the range is capped rather than reset: 0.9 comes back as 0.5.
  s->mouse_sensitivity = 0.9f;
  EXPECT_FLOAT_EQ(build(s.get(), &d)->settings.mouse_sensitivity, 0.5f);

  // The match block never survives into a new opening; run-ahead stays within 0..4.
  d = snes();
  d.offers_runahead = 1;
  // The stored match block is marked valid and run-ahead is 9; after init the block's valid word
  // is 0 and run-ahead is clamped to 4.
  s->netplay_match.valid = 1;
  s->runahead_frames = 9;
  m = build(s.get(), &d);
  EXPECT_EQ(m->settings.netplay_match.valid, 0u);
  EXPECT_EQ(m->settings.runahead_frames, 4);

  // Without a descriptor: a usable model with no optional features.
  m = build(nullptr, nullptr);
  EXPECT_STREQ(m->title, "Unknown Game");
  EXPECT_STREQ(m->file_word, "ROM");
  EXPECT_EQ(m->player_count, 2);
  EXPECT_STREQ(m->profile->id, "snes");
  EXPECT_STREQ(m->players[0].key_labels[11], "RShift");
  EXPECT_STREQ(m->players[1].key_labels[0], "(unbound)");
}

TEST(LauncherModel, RestoreDefaultsKeepsTheRewindChoices) {
  auto defaults = std::make_unique<ZivoHostSettings>();
  // The defaults record's rewind depth 150 and interval 30 pass through unchanged, while its
  // run-ahead of 7 is clamped to 4 like a stored value.
  defaults->rewind_depth = 150;
  defaults->rewind_interval = 30;
  defaults->runahead_frames = 7;
  defaults->volume = 42;
  ZivoDescriptor d = snes();
  auto m = build(nullptr, &d);
  m->settings.volume = 90;
  // The first model is built before d.defaults is set, so restoring has no record to copy and the
  // volume of 90 stays.
  zivo_restore_defaults(m.get());  // no defaults record: nothing changes
  EXPECT_EQ(m->settings.volume, 90);
  d.defaults = defaults.get();
  m = build(nullptr, &d);
  // Asking only raises the confirmation flag; the restore itself clears it again.
  zivo_restore_defaults_ask(m.get());
  EXPECT_TRUE(m->confirm_restore_defaults);
  zivo_restore_defaults(m.get());
  EXPECT_EQ(m->settings.volume, 42);
  EXPECT_EQ(m->settings.rewind_depth, 150);
  EXPECT_EQ(m->settings.rewind_interval, 30);
  EXPECT_EQ(m->settings.runahead_frames, 4);
  EXPECT_FALSE(m->confirm_restore_defaults);
}

// The activity hook is a plain function pointer, so the captureless lambda below records its calls
// in these globals instead of in captured state.
int g_activity_calls;
int g_last_active, g_last_screen;

TEST(LauncherModel, ScreensAndPlayReadiness) {
  ZivoNetplayService net{};
  ZivoDescriptor d = snes();
  d.netplay = &net;
  d.netplay_enabled = 1;
  d.netplay_activity_hook = [](int32_t active, int32_t screen) {
    ++g_activity_calls;
    g_last_active = active;
    g_last_screen = screen;
  };
  auto m = build(nullptr, &d);
  // Screen 12 is refused and the model stays on screen 0.
  zivo_set_screen(m.get(), 12);
  EXPECT_EQ(m->screen, 0);
  zivo_set_screen(m.get(), 8);
  zivo_set_screen(m.get(), 3);
  m->lobby_list_pending = 1;
  // Moving to 8 and then on to 3 reports activity once, with screen 8, and the later pending lobby
  // list is set by hand so the return to 0 can be seen to clear it.
  EXPECT_EQ(g_activity_calls, 1);
  EXPECT_EQ(g_last_screen, 8);
  zivo_set_screen(m.get(), 0);
  // Setting screen 0 twice reports inactivity only once, so the hook count rises by one, not two.
  zivo_set_screen(m.get(), 0);
  EXPECT_EQ(g_activity_calls, 2);
  EXPECT_EQ(g_last_active, 0);
  EXPECT_EQ(m->lobby_list_pending, 0);
  EXPECT_EQ(m->screen, 0);

  // Readiness: a readable, verified file and no job running.
  m->game_selected = 1;
  snprintf(m->game_size_text, sizeof m->game_size_text, "1.00 MB (8 Mbit)");
  m->rom_verdict = kRomNotVerified;
  // A known size text, no expected checksum and no known dumps make the file ready even though it
  // was never verified.
  EXPECT_TRUE(zivo_local_ready(m.get()));  // the title states nothing
  const ZivoKnownDump beta{"Beta", "ab", nullptr, nullptr, 0, nullptr};
  m->known_dumps = &beta;
  m->known_dump_count = 1;
  EXPECT_FALSE(zivo_local_ready(m.get()));  // a known dump, even one not accepted, asks for verification
  m->known_dump_count = 0;
  m->expected_crc32_set = 1;
  // An expected CRC32 alone also demands a verified verdict, so the same unverified file is no
  // longer ready until the verdict turns to kRomVerified.
  EXPECT_FALSE(zivo_local_ready(m.get()));
  m->rom_verdict = kRomVerified;
  EXPECT_TRUE(zivo_local_ready(m.get()));
  m->job_running = 1;
  EXPECT_FALSE(zivo_local_ready(m.get()));
  m->job_running = 0;
  m->bios_required = 1;
  m->bios_ready = 0;  // a title without a BIOS counts as ready; this one's is not
  EXPECT_FALSE(zivo_local_ready(m.get()));
  m->bios_ready = 1;
  EXPECT_TRUE(zivo_local_ready(m.get()));
  // "--" as the size text marks an unreadable file, and that alone makes PLAY unready again.
  snprintf(m->game_size_text, sizeof m->game_size_text, "--");
  EXPECT_FALSE(zivo_local_ready(m.get()));

  // Skip-launcher confirmation.
  zivo_skip_launcher_toggle(m.get());
  EXPECT_TRUE(m->confirm_skip_launcher);
  zivo_skip_launcher_confirm(m.get());
  EXPECT_EQ(m->settings.skip_launcher, 1);
  zivo_skip_launcher_toggle(m.get());
  EXPECT_EQ(m->settings.skip_launcher, 0);
}

TEST(LauncherModel, NetplayDefaultsAndReturnToLobby) {
  ZivoNetplayService net{};
  // Each service hook ignores its context pointer; the max-players hook answers 2 for LAN and 12
  // otherwise, and the rollback hook turns rollback off above 4 players.
  net.saved_player_name = [](void*) -> const char* { return "Renzo"; };
  net.lobby_url = [](void*) -> const char* { return "lobby.example:7000"; };
  net.get_max_players = [](void*, int32_t lan) { return lan ? 2 : 12; };
  net.rollback_default = [](void*, int32_t players) { return players > 4 ? 0 : 1; };
  net.in_lobby = [](void*) { return 1; };
  net.get_input_delay = [](void*) { return 1; };
  ZivoDescriptor d = snes();
  d.netplay = &net;
  d.netplay_enabled = 1;
  d.return_to_lobby = 1;
  d.lobby_address = "192.168.1.20:7777";
  auto m = build(nullptr, &d);
  EXPECT_STREQ(m->settings.netplay_name, "Renzo");
  EXPECT_STREQ(m->lobby_name, "Renzo's Lobby");
  EXPECT_STREQ(m->lobby_server_url, "lobby.example:7000");
  EXPECT_EQ(m->lobby_max_players, 8);  // the service's 12, capped
  EXPECT_EQ(m->rollback_enabled, 0);   // its default for 8 players
  // Returning to the lobby opens screen 3 with a list request pending, in LAN mode at the
  // descriptor's address.
  EXPECT_EQ(m->screen, 3);
  EXPECT_TRUE(m->lobby_list_pending);
  EXPECT_TRUE(m->lan_lobby);
  EXPECT_STREQ(m->lan_lobby_address, "192.168.1.20:7777");
  EXPECT_EQ(m->input_delay, 6);  // below 2 gives the default
  // The join port is the part of the lobby address after the colon.
  EXPECT_STREQ(m->join_port, "7777");
  EXPECT_EQ(m->selected_lobby, -1);
  // Without the enable word the table is ignored: no netplay, seats from the player count.
  d.netplay_enabled = 0;
  // With the enable word cleared the model stays on screen 0, and seats come from the profile's
  // default of 2 players, for which rollback stays on.
  m = build(nullptr, &d);
  EXPECT_EQ(m->screen, 0);
  EXPECT_EQ(m->lobby_max_players, 2);
  EXPECT_EQ(m->rollback_enabled, 1);
}

TEST(LauncherModel, CaptureSequenceAndTransferPak) {
  ZivoDescriptor d = snes();
  auto m = build(nullptr, &d);
  m->controller_player = 1;
  m->settings.input_source[1] = 2;
  snprintf(m->settings.device_id[1], 40, "0300abcd");
  m->capture_sequence = 1;
  // The SNES pad has 12 buttons: the stick steps (16..19) start no capture of their own.
  std::vector<int> started;
  // The loop is bounded at 30 steps so a sequence that never ends fails the test instead of
  // hanging; capture_active is cleared before each step so only a capture started by that step is
  // recorded.
  for (int i = 0; i < 30 && m->capture_sequence; ++i) {
    m->capture_active = 0;
    zivo_capture_sequence_next(m.get());
    if (m->capture_active) started.push_back(m->capture_button);
    if (m->capture_sequence) {
      EXPECT_TRUE(m->capture_wait_release);
    }
  }
  // Eleven buttons are captured, in the profile's capture order rather than by number, and the
  // sequence ends with its step back at 0.
  EXPECT_EQ(started, (std::vector<int>{1, 2, 3, 6, 5, 7, 4, 8, 9, 10, 11}));
  EXPECT_FALSE(m->capture_sequence);
  EXPECT_FALSE(m->capture_active);
  EXPECT_EQ(m->capture_step, 0);

  // Transfer Pak: a title with the offer, the hook and four input players.
  ZivoDescriptor n64{};
  n64.console_name = "NINTENDO 64";
  n64.cache_path_fixed = 1;
  n64.player_count = 4;
  n64.offers_tpak = 1;
  // The hook writes "cart|save" into the player's record, at most 152 bytes, using "(default)"
  // when no save path is given, so the tests can read back what it was called with.
  n64.tpak_cart_hook = [](const char* cart, const char* save, void* record) {
    snprintf(static_cast<char*>(record), 152, "%s|%s", cart, save ? save : "(default)");
    return 1;
  };
  auto s = std::make_unique<ZivoHostSettings>();
  // Only the third player has a stored cartridge path, so only players[2] is identified at init.
  snprintf(s->tpak_cart_path[2], 512, "pokemon.gb");
  m = build(s.get(), &n64);
  EXPECT_EQ(zivo_input_player_count(m.get()), 4);  // the n64 profile lets every player configure input
  EXPECT_TRUE(m->players[2].tpak_identified);
  EXPECT_STREQ(reinterpret_cast<const char*>(m->players[2].tpak_record), "pokemon.gb|(default)");
  zivo_tpak_set_save_path(m.get(), 2, "saves/red.sav");
  EXPECT_STREQ(reinterpret_cast<const char*>(m->players[2].tpak_record), "pokemon.gb|saves/red.sav");
  zivo_tpak_toggle(m.get(), 2);
  EXPECT_EQ(m->settings.tpak_switch[2], -1);  // a cartridge is in: 0 becomes off
  zivo_tpak_toggle(m.get(), 2);
  EXPECT_EQ(m->settings.tpak_switch[2], 1);
  // Removing the cartridge clears identification, the switch and the save path together; a later
  // toggle then goes from 0 straight to 1.
  zivo_tpak_remove_cartridge(m.get(), 2);
  EXPECT_FALSE(m->players[2].tpak_identified);
  EXPECT_EQ(m->settings.tpak_switch[2], 0);
  EXPECT_STREQ(m->settings.tpak_save_path[2], "");
  zivo_tpak_toggle(m.get(), 2);
  EXPECT_EQ(m->settings.tpak_switch[2], 1);
  zivo_tpak_toggle(m.get(), 6);  // beyond the input players: nothing
  EXPECT_EQ(m->settings.tpak_switch[6], 0);
  // Without the profile's lift, the title's cap limits the input players.
  d = snes();
  d.player_count = 4;
  d.input_player_cap = 3;
  // The SNES profile does not lift the cap, so the title's 3 wins over its player count of 4.
  EXPECT_EQ(zivo_input_player_count(build(nullptr, &d).get()), 3);
}

TEST(LauncherProfiles, ProfileKindAndTheme) {
  struct P {
    const char* name;
    uint32_t bios;
    const char* want;
  } const profiles[] = {{"super nintendo", 0, "snes"}, {"FaMiCoM", 0, "nes"}, {"Genesis", 0, "genesis"},
                        {"Game Boy", 0, "gb"},         {"Mystery", 1, "psx"}, {"Mystery", 0, "snes"},
                        {nullptr, 0, "snes"}};
  // Names match regardless of case, and an unknown or missing name falls back to snes unless the
  // title needs a BIOS, in which case it gets psx.
  for (const P& p : profiles) {
    ZivoDescriptor d{};
    d.console_name = p.name;
    d.bios_required = p.bios;
    EXPECT_STREQ(zivo_profile_for_console(&d)->id, p.want) << (p.name ? p.name : "(null)");
  }
  EXPECT_STREQ(zivo_profile_for_console(nullptr)->id, "snes");
  const ZivoPlatformProfile* s = zivo_profile_by_id("snes");
  EXPECT_EQ(s->button_count, 12);
  EXPECT_STREQ(s->buttons[10].name, "Start");
  EXPECT_EQ(s->hotkey_mask, 0xC7FFu);
  EXPECT_EQ(s->file_pattern_count, 4);
  EXPECT_EQ(zivo_profile_by_id("smsgg")->file_pattern_count, 0);
  EXPECT_EQ(zivo_profile_by_id("psx")->disc_based, 1);

  // Console words are found inside longer text and in either case; empty and null text both give
  // kind 0.
  EXPECT_EQ(zivo_console_kind_of("Sony ps1 port"), 1);
  EXPECT_EQ(zivo_console_kind_of("my SNES"), 3);
  EXPECT_EQ(zivo_console_kind_of("Game Boy Advance"), 2);
  EXPECT_EQ(zivo_console_kind_of(""), 0);
  EXPECT_EQ(zivo_console_kind_of(nullptr), 0);

  ZivoTheme def, t;
  zivo_default_theme(&def);
  EXPECT_FLOAT_EQ(def.colours[kThemeAccent][0], 0.604f);
  EXPECT_FLOAT_EQ(def.colours[kThemeShade][3], 0.18f);
  EXPECT_FLOAT_EQ(def.metrics[7], 18.0f);
  EXPECT_EQ(def.scanlines, 1);
  struct Th {
    const char* id;
    float accent_red;
    int scanlines;
  } const themes[] = {{"psx", 0.18f, 0},   {"ps2", 0.18f, 0},    {"PSP", 0.18f, 0},  {"gbc", 0.859f, 0},
                      {"gb", 0.545f, 0},   {"gbx", 0.545f, 0},   {"gba", 0.463f, 0}, {"genesis", 0.09f, 1},
                      {"snes", 0.604f, 1}, {nullptr, 0.604f, 1}, {"n64", 0.878f, 0}, {"nes", 0.898f, 1}};
  // Each theme is built from the default and changes the accent and scanlines by console id: "PSP"
  // in upper case gets the psx family's accent, "gbx" falls back to the gb accent, and a null id
  // keeps the default theme.
  for (const Th& th : themes) {
    zivo_theme_for_console(&t, th.id);
    EXPECT_FLOAT_EQ(t.colours[kThemeAccent][0], th.accent_red) << (th.id ? th.id : "(none)");
    EXPECT_EQ(t.scanlines, th.scanlines) << (th.id ? th.id : "(none)");
    EXPECT_FLOAT_EQ(t.colours[kThemeOk][1], 0.89f);  // colours 13 to 16 are the default theme's
  }
}

}  // namespace
