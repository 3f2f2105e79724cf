// The [KeyMap] key table, host commands and the gamepad binding chains.
#include "host/config/config_ini.h"
#include "host/input/hotkeys.h"
#include "host/input/pad_bindings.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <string>

namespace {
// Runs one [KeyMap] row through keymap_parse_keys with standard error captured, so a test can
// compare the exact refusal messages. An empty result means every item was taken. FIRST is the
// command of the first item, and COUNT is how many consecutive commands the row may bind.
std::string parse(const char* value, int first, int count) {
  testing::internal::CaptureStderr();
  keymap_parse_keys(value, first, count);
  return testing::internal::GetCapturedStderr();
}
// Stays -1 until vsync_changed runs, then holds the last value the vsync hook received.
int g_vsync_seen = -1;
void vsync_changed(int v) { g_vsync_seen = v; }
}  // namespace

class Bindings : public ::testing::Test {
 protected:
  // The key table, the pad words and the action hooks are globals shared by every test. Each test
  // therefore starts from two players, the non-function-key defaults and zeroed words with no hook
  // installed.
  void SetUp() override {
    config_set_player_count(2);
    config_function_key_defaults(false);
    config_reset_defaults();
    g_pad_words = HostPadWords{};
    g_hotkey_actions = HotkeyActions{};
  }
};

// F11 is the eleventh Load item, so both orders are tried; the menu key must end up on F11
// whichever row was parsed first.
TEST_F(Bindings, MenuKeysWinOverStateSlotKeysInEitherOrder) {
  EXPECT_EQ(parse("F1,F2,F3,F4,F5,F6,F7,F8,F9,F10,F11", kCmdLoad, 20), "");
  // Parsed after the Load row, the menu binding takes F11 over from the state slot without a
  // message.
  EXPECT_EQ(parse("F11", kCmdSaveStateMenu, 1), "");
  EXPECT_EQ(hotkey_lookup(SDLK_F11, 0), kCmdSaveStateMenu);

  config_reset_defaults();
  EXPECT_EQ(parse("F12", kCmdRewind, 1), "");
  EXPECT_EQ(parse("F1,F2,F3,F4,F5,F6,F7,F8,F9,F10,F11,F12", kCmdLoad, 20), "");  // dropped silently
  EXPECT_EQ(hotkey_lookup(SDLK_F12, 0), kCmdRewind);
  // The eleventh Load item keeps its slot, kCmdLoad + 10; only the clashing F12 was skipped.
  EXPECT_EQ(hotkey_lookup(SDLK_F11, 0), kCmdLoad + 10);

  // Any other clash refuses the later binding.
  EXPECT_EQ(parse("F1", kCmdPause, 1), "Duplicate key: 'F1'\n");
  // The refused Pause leaves F1 on the first Load slot.
  EXPECT_EQ(hotkey_lookup(SDLK_F1, 0), kCmdLoad);
  // A menu key also wins when it is parsed after a state slot, so F11 moves from kCmdLoad + 10 to
  // the menu. A second menu command on the same key is then refused.
  EXPECT_EQ(parse("F11", kCmdSaveStateMenu, 1), "");
  EXPECT_EQ(parse("F11", kCmdRewind, 1), "Duplicate key: 'F11'\n");
}

TEST_F(Bindings, KeyItemsModifiersAndNames) {
  // A VolumeUp row written as Shift+= is stored as the keypad plus key instead. Shift+= then finds
  // nothing, and the migration flag reports that the row needs rewriting.
  EXPECT_EQ(parse("Shift+=", kCmdVolumeUp, 1), "");
  EXPECT_EQ(hotkey_lookup(SDLK_KP_PLUS, 0), kCmdVolumeUp);
  EXPECT_EQ(hotkey_lookup(SDLK_EQUALS, KMOD_LSHIFT), 0);
  EXPECT_TRUE(config_volume_keys_migrated());
  // "=" without Shift, or for another command, is bound as written.
  EXPECT_EQ(parse("=", kCmdVolumeDown, 1), "");
  EXPECT_EQ(hotkey_lookup(SDLK_EQUALS, 0), kCmdVolumeDown);

  // A one-command row binds every item; a counted row binds one command per item.
  EXPECT_EQ(parse("P, Home , None,(unbound),, ctrl+shift+alt+End", kCmdPause, 1), "");
  // Items are trimmed of spaces, and None, (unbound) and the empty item bind nothing and raise no
  // message. Modifier names are read without regard to case. Right Ctrl and right Alt match the
  // row's Ctrl and Alt, while a missing Alt makes the chord miss.
  EXPECT_EQ(hotkey_lookup(SDLK_p, 0), kCmdPause);
  EXPECT_EQ(hotkey_lookup(SDLK_HOME, 0), kCmdPause);
  EXPECT_EQ(hotkey_lookup(SDLK_END, KMOD_RCTRL | KMOD_LSHIFT | KMOD_RALT), kCmdPause);
  EXPECT_EQ(hotkey_lookup(SDLK_END, KMOD_RCTRL | KMOD_LSHIFT), 0);
  // With a count of two, a binds kCmdControls and None leaves kCmdControls + 1 free; c and d fall
  // past the row.
  EXPECT_EQ(parse("a, None, c, d", kCmdControls, 2), "");
  EXPECT_EQ(hotkey_lookup(SDLK_a, 0), kCmdControls);
  EXPECT_EQ(hotkey_lookup(SDLK_c, 0), 0);  // past the row's two items
  // After a Controls key is bound, keyboard_pad_players reads 1.
  EXPECT_EQ(g_pad_words.keyboard_pad_players, 1);

  // Each bad item gets its own line with its text as written. A modifier with no key after it
  // counts as an unknown key.
  EXPECT_EQ(parse("Bogus Key, Shift+", kCmdReset, 1), "Unknown key: 'Bogus Key'\nUnknown key: 'Shift+'\n");
  // A code beyond the packed range finds nothing.
  EXPECT_EQ(hotkey_lookup(0x1234, 0), 0);
  // A modifier key pressed alone is looked up without its own modifier.
  EXPECT_EQ(parse("Left Ctrl", kCmdTurbo, 1), "");
  // The keycode is a modifier key and the held mask includes that same key, yet the lookup still
  // matches the binding that named no modifier.
  EXPECT_EQ(hotkey_lookup(SDLK_LCTRL, KMOD_LCTRL), kCmdTurbo);
}

// Each case names a command, the player hotkey_player_of must report for it, and the one bit that
// pressing it sets in that player's word.
TEST_F(Bindings, CommandsDrivePadWordsAndSettings) {
  struct Case {
    int command;
    int player;   // 0-7
    uint16_t bit; // in that player's 12-bit word
  } const cases[] = {
      {kCmdControls + 0, 0, 0x010},  {kCmdControls + 6, 0, 0x100},  {kCmdControls + 7, 0, 0x001},
      {kCmdControls + 4, 0, 0x004},  {kCmdControlsP2 + 11, 1, 0x800}, {kCmdControlsP2 + 9, 1, 0x002},
      {kCmdControlsP3 + 5, 2, 0x008}, {152, 7, 0x800},               {141, 7, 0x010},
  };
  // The words are cleared for each case so the check sees only this command's bit.
  for (const Case& c : cases) {
    g_pad_words = HostPadWords{};
    EXPECT_EQ(hotkey_player_of(c.command), c.player) << c.command;
    hotkey_command(c.command, true);
    // Player 0 uses the low twelve bits of keyboard12 and player 1 the next twelve. For example,
    // kCmdControlsP2 + 11 sets 0x800 in the upper half, so keyboard12 reads 0x800000. Players 2 to
    // 7 use keyboard[player].
    uint16_t word = c.player == 0   ? (uint16_t)(g_pad_words.keyboard12 & 0xFFF)
                    : c.player == 1 ? (uint16_t)(g_pad_words.keyboard12 >> 12)
                                    : g_pad_words.keyboard[c.player];
    EXPECT_EQ(word, c.bit) << c.command;
    // The release must clear the same bit, leaving both the shared word and the player's own entry
    // at zero.
    hotkey_command(c.command, false);
    EXPECT_EQ(g_pad_words.keyboard12, 0u);
    EXPECT_EQ(g_pad_words.keyboard[c.player], 0);
  }
  // Commands outside the pad rows belong to no player. This covers the Load slots and 153, just
  // past player 7's last command, 152.
  EXPECT_EQ(hotkey_player_of(kCmdLoad), -1);
  EXPECT_EQ(hotkey_player_of(153), -1);

  hotkey_command(kCmdTurbo, true);
  EXPECT_TRUE(g_pad_words.turbo_held);
  hotkey_command(kCmdTurbo, false);
  EXPECT_FALSE(g_pad_words.turbo_held);
  hotkey_command(kCmdPause, false);  // only presses act
  EXPECT_FALSE(g_pad_words.paused);
  hotkey_command(kCmdPause, true);
  EXPECT_TRUE(g_pad_words.paused);

  // Each press steps VSync from 2 to 0, then to 1. It passes the new value to the vsync hook and
  // marks the settings as changed.
  g_hotkey_actions.vsync_changed = vsync_changed;
  g_config.vsync = 2;
  g_settings_changed = false;
  hotkey_command(kCmdToggleVSync, true);
  EXPECT_EQ(g_config.vsync, 0);
  EXPECT_EQ(g_vsync_seen, 0);
  EXPECT_TRUE(g_settings_changed);
  hotkey_command(kCmdToggleVSync, true);
  EXPECT_EQ(g_config.vsync, 1);
  // Six presses from the reset default leave run_ahead at 6.
  for (int i = 0; i < 6; ++i) hotkey_command(kCmdToggleRunAhead, true);
  EXPECT_EQ(g_config.run_ahead, 6);
  hotkey_command(999, true);  // unknown numbers do nothing
}

// One button can carry several bindings that differ in the modifier buttons held with it. The
// lookup is given the pressed button and the mask of held buttons.
TEST_F(Bindings, GamepadChordsPreferTheMostHeldModifiers) {
  testing::internal::CaptureStderr();
  // These rows share one capture, so both messages of the last row are compared in order. Names
  // are read without regard to case, and a space before a '+' is skipped.
  gamepad_map_parse_row("A", kCmdFullscreen, 1, 0);
  gamepad_map_parse_row("L1+A", kCmdPause, 1, 0);
  gamepad_map_parse_row("l1 +R1+a", kCmdReset, 1, 0);
  gamepad_map_parse_row("Start+ A, Bogus, Lb", kCmdLoad, 2, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unknown gamepad button: 'Start+ A'\nUnknown gamepad button: 'Bogus'\n");
  // Each mask bit is one button index of player 0.
  const uint32_t a = 1u << kPadA, l1 = 1u << kPadL1, r1 = 1u << kPadR1;
  EXPECT_EQ(gamepad_binding_lookup(kPadA, a), kCmdFullscreen);
  // With L1 held, the L1+A chain beats the plain A binding. With L1 and R1 both held, the
  // three-button chain wins because it has the most held modifiers.
  EXPECT_EQ(gamepad_binding_lookup(kPadA, a | l1), kCmdPause);
  EXPECT_EQ(gamepad_binding_lookup(kPadA, a | l1 | r1), kCmdReset);
  // No chain needs R1 alone, so the plain A binding is the only one whose modifiers are all held.
  EXPECT_EQ(gamepad_binding_lookup(kPadA, a | r1), kCmdFullscreen);
  EXPECT_EQ(gamepad_binding_lookup(kPadL1, l1), 0);  // the third item was past the row's two
  // Another player's buttons have their own chains.
  EXPECT_EQ(gamepad_binding_lookup(kPadButtonsPerPlayer + kPadA, a), 0);

  // gamepad_button_from_name advances the pointer past the name it read. Reaching the terminator
  // shows each whole name was consumed, whatever its case.
  int button = -1;
  for (const char* name : {"back", "DPADDOWN", "Rb", "R2", "Y"}) {
    const char* p = name;
    button = gamepad_button_from_name(&p);
    EXPECT_GE(button, 0) << name;
    EXPECT_EQ(*p, 0) << name;
  }
  EXPECT_EQ(button, kPadY);
}

// Players 0 and 1 start twelve commands apart, at 1 and 13. Players 2 and up start at 81 and also
// step by twelve, so player 7 starts at 81 + 5 × 12 = 141.
TEST_F(Bindings, DefaultGamepadLayoutFillsPlayersWithoutControls) {
  EXPECT_EQ(pad_first_command(0), 1);
  EXPECT_EQ(pad_first_command(1), 13);
  EXPECT_EQ(pad_first_command(2), 81);
  EXPECT_EQ(pad_first_command(7), 141);

  // Player 0's own Controls row binds only its first two commands.
  gamepad_map_parse_row("DpadUp, DpadDown", kCmdControls, 12, 0);
  // With three players and mask bit 0 set, player 0 already has a Controls row, so only players 1
  // and 2 receive the default layout.
  gamepad_default_bindings(3, 0x01);
  // Player 1 keeps its own row only.
  EXPECT_EQ(gamepad_binding_lookup(kPadDpadUp, 0), kCmdControls);
  // Defaults are not merged into a player that gave its own row.
  EXPECT_EQ(gamepad_binding_lookup(kPadB, 0), 0);
  // Players 2 and 3 get the default layout: A on the east button, B on the south one.
  const int p2 = kPadButtonsPerPlayer, p3 = 2 * kPadButtonsPerPlayer;
  // Each default binding is the player's first command plus a fixed offset: DpadRight 3, Back 4, B
  // 6, A 7, Y 8, R1 11.
  EXPECT_EQ(gamepad_binding_lookup(p2 + kPadDpadRight, 0), 13 + 3);
  EXPECT_EQ(gamepad_binding_lookup(p2 + kPadBack, 0), 13 + 4);
  EXPECT_EQ(gamepad_binding_lookup(p2 + kPadB, 0), 13 + 6);
  EXPECT_EQ(gamepad_binding_lookup(p2 + kPadA, 0), 13 + 7);
  EXPECT_EQ(gamepad_binding_lookup(p3 + kPadY, 0), 81 + 8);
  EXPECT_EQ(gamepad_binding_lookup(p3 + kPadR1, 0), 81 + 11);
  // A fourth player gets nothing while the count is three.
  EXPECT_EQ(gamepad_binding_lookup(3 * kPadButtonsPerPlayer + kPadA, 0), 0);
}

// Reading a Controls row through config_handle_key sets bit 0 of the mask, so the default layout
// skips player 0 and fills player 1.
TEST_F(Bindings, ConfigWithOnlyPlayerOneControlsGivesPlayerTwoTheDefaults) {
  config_handle_key("GamepadMap", "Controls", "B, A");
  EXPECT_EQ(config_gamepad_players_mask(), 0x01);
  gamepad_default_bindings(config_player_count(), config_gamepad_players_mask());
  EXPECT_EQ(gamepad_binding_lookup(kPadB, 0), kCmdControls);
  EXPECT_EQ(gamepad_binding_lookup(kPadDpadUp, 0), 0);
  EXPECT_EQ(gamepad_binding_lookup(kPadButtonsPerPlayer + kPadDpadUp, 0), kCmdControlsP2);
}
