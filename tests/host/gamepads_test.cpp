// Gamepad slots: sticks, triggers, attachment rules over a fake device list, removal, and a
// virtual SDL gamepad driving player 1's pad word end to end.
#include "host/input/gamepads.h"

#include "host/config/config_ini.h"
#include "host/input/hotkeys.h"
#include "host/input/pad_bindings.h"
#include "platform/sdl_adapter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(PadStick, SectorsAndDeadzone) {
  struct Case {
    int x, y;
    uint8_t bits;
  } const cases[] = {
      {20000, -20000, 0x90}, {0, -30000, 0x10},   {30000, 0, 0x80},    {20000, 20000, 0xA0},
      {0, 30000, 0x20},      {-20000, 20000, 0x60}, {-30000, 0, 0x40}, {-20000, -20000, 0x50},
      {30000, -1, 0x80},     {-32768, -32768, 0x50}, {32767, 32767, 0xA0},
      // Either side of the border between right and down-right.
      {30000, 10000, 0x80},  {30000, 15000, 0xA0},
      {3000, 1000, 0x00},    {2317, 2317, 0x00},   {2318, 2318, 0xA0},  // deadzone 3,277 on the length
  };
  for (const Case& c : cases) EXPECT_EQ(pad_stick_direction(c.x, c.y, 3277), c.bits) << c.x << "," << c.y;
  // A length of about 28,284 is inside a deadzone of 30,000, so a full diagonal gives no
  // direction.
  EXPECT_EQ(pad_stick_direction(20000, -20000, 30000), 0);
}

class PadSlots : public ::testing::Test {
 protected:
  // Each test starts with two players, default settings, empty pad and hotkey words, free slots
  // and the default bindings for two players.
  void SetUp() override {
    config_set_player_count(2);
    config_reset_defaults();
    g_pad_words = HostPadWords{};
    g_hotkey_actions = HotkeyActions{};
    gamepads_reset_slots();
    gamepad_default_bindings(2, 0);
  }
  // Marks slot p as attached without a device: instance id 100 + p differs from the -1 that a free
  // slot has.
  PlayerPadSlot* slot(int p) {
    PlayerPadSlot* s = &g_pad_slots[p];
    s->instance_id = 100 + p;
    s->player = (uint8_t)p;
    return s;
  }
};

// The trigger has hysteresis. It presses at 16,000 or more and then stays pressed down to 12,000,
// releasing only below it. Once released, 15,999 does not press it again.
TEST_F(PadSlots, TriggersPressAtSixteenThousandAndReleaseBelowTwelve) {
  // R2 drives the console's R button, which appears as 0x800 in player 1's word.
  gamepad_map_parse_row("R2", kCmdControls + 11, 1, 0);  // R2 as the console's R button
  PlayerPadSlot* s = slot(0);
  struct Step {
    int value;
    bool pressed;
  } const steps[] = {{14000, false}, {16000, true}, {13000, true}, {12000, true}, {11999, false}, {15999, false},
                     {32767, true},  {0, false}};
  for (const Step& st : steps) {
    pad_axis_event(s, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, st.value);
    EXPECT_EQ((s->pressed >> kPadR2) & 1, st.pressed ? 1u : 0u) << st.value;
    EXPECT_EQ(pad_gamepad_word(0), st.pressed ? 0x800 : 0) << st.value;
  }
  pad_axis_event(s, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 20000);
  // The R2 bit was cleared by the final 0 step, so only L2 is left set.
  EXPECT_EQ(s->pressed, 1u << kPadL2);
}

// LEFTX 20,000 alone gives right (0x80). Adding LEFTY -20,000 gives up-right (0x90).
TEST_F(PadSlots, StickAxesFeedTheDirectionBits) {
  PlayerPadSlot* s = slot(1);
  pad_axis_event(s, SDL_GAMEPAD_AXIS_LEFTX, 20000);
  EXPECT_EQ(pad_stick_bits(1), 0x80);
  pad_axis_event(s, SDL_GAMEPAD_AXIS_LEFTY, -20000);
  EXPECT_EQ(pad_stick_bits(1), 0x90);
  // The deadzone is read from the configuration when an axis event comes in. A stick at (0, -5000)
  // is 5,000 long, inside 10,000.
  g_config.gamepad_deadzone = 10000;
  pad_axis_event(s, SDL_GAMEPAD_AXIS_LEFTX, 0);
  pad_axis_event(s, SDL_GAMEPAD_AXIS_LEFTY, -5000);
  EXPECT_EQ(pad_stick_bits(1), 0);
  pad_axis_event(s, SDL_GAMEPAD_AXIS_RIGHTX, 30000);  // other axes do nothing
  EXPECT_EQ(pad_stick_bits(1), 0);
  EXPECT_EQ(pad_stick_bits(0), 0);
}

// L1+A runs pause and A alone runs turbo. With L1 held, pressing A runs the chord instead of
// turbo.
TEST_F(PadSlots, ChordFiresOnlyWhileItsModifierIsHeld) {
  gamepad_map_parse_row("L1+A", kCmdPause, 1, 0);
  gamepad_map_parse_row("A", kCmdTurbo, 1, 0);
  PlayerPadSlot* s = slot(0);
  pad_button_event(s, kPadA, true);
  EXPECT_TRUE(g_pad_words.turbo_held);
  pad_button_event(s, kPadA, true);  // no change, nothing happens
  pad_button_event(s, kPadA, false);
  EXPECT_FALSE(g_pad_words.turbo_held);
  pad_button_event(s, kPadL1, true);
  pad_button_event(s, kPadA, true);
  EXPECT_TRUE(g_pad_words.paused);
  EXPECT_FALSE(g_pad_words.turbo_held);
  pad_button_event(s, kPadA, false);
  // While an overlay holds the pad, hotkeys do not run; pad buttons still do.
  g_pad_hotkeys_blocked = true;
  pad_button_event(s, kPadA, true);
  pad_button_event(s, kPadDpadUp, true);
  g_pad_hotkeys_blocked = false;
  EXPECT_TRUE(g_pad_words.paused);
  // 0x010 comes from the up button and 0x400 from L1. The A button held here adds nothing to the
  // word.
  EXPECT_EQ(pad_gamepad_word(0), 0x010 | 0x400);  // L1 is also the console's L by default
}

// ---- attachment over a fake device list -----------------------------------------------------

namespace {
// A device in the fake list. If openable is false, opening it yields no handle, so attachment must
// skip it.
struct FakeDevice {
  int32_t id;
  bool gamepad;
  int player_index;
  std::string name;
  bool openable = true;
};
// The list the fake device functions read, and each id whose handle was closed, in order.
std::vector<FakeDevice> g_devices;
std::vector<int32_t> g_closed;

FakeDevice* find(int32_t id) {
  for (FakeDevice& d : g_devices)
    if (d.id == id) return &d;
  return nullptr;
}
// Returns at most max ids. Devices beyond that are left out of the count.
int fake_list(int32_t* ids, int max) {
  int n = 0;
  for (const FakeDevice& d : g_devices)
    if (n < max) ids[n++] = d.id;
  return n;
}
bool fake_is_gamepad(int32_t id) { return find(id) && find(id)->gamepad; }
const char* fake_name_for_id(int32_t id) { return find(id) ? find(id)->name.c_str() : nullptr; }
void* fake_open(int32_t id) {
  FakeDevice* d = find(id);
  return d && d->openable ? d : nullptr;
}
// The handle is the FakeDevice itself, so these functions read straight from it and ignore the
// bool argument.
int32_t fake_id_of(void* h, bool) { return static_cast<FakeDevice*>(h)->id; }
const char* fake_name_of(void* h, bool) { return static_cast<FakeDevice*>(h)->name.c_str(); }
int fake_player_index(void* h) { return static_cast<FakeDevice*>(h)->player_index; }
void fake_close(void* h, bool) { g_closed.push_back(static_cast<FakeDevice*>(h)->id); }
const char* fake_error() { return "no such device"; }
// fake_open fills two entries of the table, so every openable device opens the same way through
// either entry.
const PadDeviceOps kFakeOps = {fake_list, fake_is_gamepad, fake_name_for_id, fake_open, fake_open,
                               fake_id_of, fake_name_of, fake_player_index, fake_close, fake_error};

// Player index (0-7) of each device id after attaching, -1 without a slot.
std::vector<int> owners(const std::vector<int32_t>& ids) {
  std::vector<int> out;
  for (int32_t id : ids) {
    int owner = -1;
    // Scans all eight slots. If two slots held the same id, the higher player would be reported.
    for (int p = 0; p < 8; ++p)
      if (g_pad_slots[p].instance_id == id) owner = p;
    out.push_back(owner);
  }
  return out;
}
}  // namespace

class Attach : public ::testing::Test {
 protected:
  std::string out;
  void SetUp() override {
    config_set_player_count(2);
    config_reset_defaults();
    gamepads_reset_slots();
    gamepads_set_device_ops(&kFakeOps);
    gamepads_set_selftest_pad(-1);
    g_devices.clear();
    g_closed.clear();
  }
  // Passing nullptr, as the virtual-gamepad test does before using real SDL devices, keeps the
  // fake list out of later tests.
  void TearDown() override { gamepads_set_device_ops(nullptr); }
  // Output to stderr is captured and dropped. Only stdout is kept for the checks.
  void attach() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    gamepads_attach();
    testing::internal::GetCapturedStderr();
    out = testing::internal::GetCapturedStdout();
  }
};

TEST_F(Attach, RulesForWhichPlayerGetsWhichPad) {
  struct Case {
    const char* label;
    int players;
    std::vector<FakeDevice> devices;
    std::vector<uint8_t> enabled;    // players 1-8
    std::vector<int32_t> remembered; // instance id + 1 per player
    int32_t selftest;
    std::vector<int> owners;         // per device
  } const cases[] = {
      {"in order", 2, {{5, true, -1, "P"}, {6, true, -1, "Q"}}, {1, 1}, {}, -1, {0, 1}},
      {"second pad reported as player 1 goes to player 2", 2, {{5, true, 0, "P"}, {6, true, 0, "Q"}}, {1, 1}, {}, -1, {0, 1}},
      {"second pad skips a disabled player", 4, {{5, true, 0, "P"}, {6, true, 0, "Q"}}, {1, 0, 1, 0}, {}, -1, {0, 2}},
      {"SDL's player index is followed", 3, {{5, true, 2, "P"}, {6, true, -1, "Q"}}, {1, 1, 1}, {}, -1, {2, 0}},
      {"index beyond the player count is ignored", 2, {{5, true, 5, "P"}}, {1, 1}, {}, -1, {0}},
      {"remembered pad goes home", 3, {{5, true, 0, "P"}}, {1, 1, 1}, {0, 0, 6}, -1, {2}},
      {"disabled second player leaves the second pad without a slot", 2, {{5, true, -1, "P"}, {6, true, -1, "Q"}}, {1, 0}, {}, -1, {0, -1}},
      {"a connected remembered pad keeps its player free", 2, {{5, true, -1, "P"}, {6, true, -1, "Q"}}, {1, 1}, {7, 0}, -1, {1, 0}},
      {"a remembered pad that is absent reserves nothing", 2, {{5, true, -1, "P"}}, {1, 1}, {40, 0}, -1, {0}},
      {"raw joystick to the lowest free player", 2, {{5, true, 1, "P"}, {6, false, -1, "R"}}, {1, 1}, {}, -1, {1, 0}},
      {"raw joystick without a free player", 2, {{5, true, -1, "P"}, {6, true, -1, "Q"}, {7, false, -1, "R"}}, {1, 1}, {}, -1, {0, 1, -1}},
      {"self-test pad only, as player 1", 2, {{5, true, 1, "P"}, {9, true, 1, "self"}}, {1, 1}, {}, 9, {-1, 0}},
      {"unopenable pad is skipped", 2, {{5, true, -1, "P", false}, {6, true, -1, "Q"}}, {1, 1}, {}, -1, {-1, 0}},
  };
  for (const Case& c : cases) {
    // All cases share one test, so each case resets players, slots and configuration before
    // applying its own.
    SetUp();
    config_set_player_count(c.players);
    for (size_t p = 0; p < c.enabled.size(); ++p) g_config.enable_gamepad[p] = c.enabled[p];
    // The remembered value is the device's instance id plus one. For example, {7, 0} means player
    // 1 remembers device 6, so device 6 goes to player 1 and device 5 to player 2, giving owners
    // {1, 0}.
    for (size_t p = 0; p < c.remembered.size(); ++p) g_config.gamepad_device[p] = c.remembered[p];
    gamepads_set_selftest_pad(c.selftest);
    g_devices = c.devices;
    attach();
    std::vector<int32_t> ids;
    for (const FakeDevice& d : c.devices) ids.push_back(d.id);
    EXPECT_EQ(owners(ids), c.owners) << c.label << "\n" << out;
  }
}

TEST_F(Attach, MessagesAndDevicesAddedLater) {
  g_devices = {{5, true, -1, "Pad"}, {6, false, -1, "Stick"}};
  g_config.enable_gamepad[2] = 1;
  // Player 3 is enabled but only two devices exist. The raw joystick without a mapping takes
  // player 2, and its slot is marked raw.
  attach();
  EXPECT_EQ(out,
            "[Gamepad] SDL reports 2 joystick(s). enable_gamepad=[1,1,1,0,0]\n"
            "[Gamepad]   #5 name=Pad is_game_controller=1\n"
            "Found controller 'Pad' assigning to player 1\n"
            "[Gamepad]   #6 name=Stick is_game_controller=0\n"
            "Found unmapped raw joystick 'Stick' assigning to player 2\n");
  EXPECT_EQ(g_pad_slots[1].raw, 1);

  // The same device again is closed and keeps its slot; a new one takes the next player.
  g_devices.push_back({7, true, -1, "Late"});
  testing::internal::CaptureStdout();
  // Device 5 already owns player 1, so its new handle is closed and the slot is left as it was.
  // Device 7 finds no free player while the count is two, so nothing is printed.
  gamepad_attach_one(5);
  gamepad_attach_one(7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // a two-player title has no third slot
  EXPECT_EQ(g_closed, std::vector<int32_t>{5});
  config_set_player_count(3);
  testing::internal::CaptureStdout();
  gamepad_attach_one(7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Found controller 'Late' assigning to player 3\n");

  g_devices.clear();
  testing::internal::CaptureStdout();
  // With the list now empty, reattaching frees every slot. A later attach reports that no
  // joysticks were found.
  gamepads_reattach();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(owners({5, 6, 7}), (std::vector<int>{-1, -1, -1}));
  attach();
  EXPECT_NE(out.find("[Gamepad] No joysticks detected."), std::string::npos);
}

TEST_F(Attach, RemovingAPadReleasesWhatItHeld) {
  g_devices = {{5, true, -1, "Pad"}};
  gamepad_default_bindings(2, 0);
  // R3 (the right stick button) is bound to turbo. East is the console's A, 0x100 in player 1's
  // word.
  gamepad_map_parse_row("R3", kCmdTurbo, 1, 0);
  attach();
  SDL_Event ev;
  memset(&ev, 0, sizeof ev);
  ev.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
  ev.cbutton.which = 5;
  ev.cbutton.button = SDL_GAMEPAD_BUTTON_RIGHT_STICK;
  EXPECT_TRUE(pad_event(&ev));
  ev.cbutton.button = SDL_GAMEPAD_BUTTON_EAST;
  EXPECT_TRUE(pad_event(&ev));
  ev.cbutton.button = 15;  // beyond SDL's standard buttons: ignored
  // Button 15 changes nothing but is still reported as handled.
  EXPECT_TRUE(pad_event(&ev));
  EXPECT_TRUE(g_pad_words.turbo_held);
  EXPECT_EQ(pad_gamepad_word(0), 0x100);
  // A joystick event for a gamepad slot is not its business.
  ev.type = SDL_EVENT_JOYSTICK_BUTTON_UP;
  ev.jbutton.which = 5;
  ev.jbutton.button = SDL_GAMEPAD_BUTTON_EAST;
  // A joystick-type event for a gamepad slot is consumed but leaves the word unchanged.
  EXPECT_TRUE(pad_event(&ev));
  EXPECT_EQ(pad_gamepad_word(0), 0x100);

  ev.type = SDL_EVENT_GAMEPAD_REMOVED;
  ev.cdevice.which = 5;
  // Removing the device releases turbo and the console buttons, frees slot 0 and closes handle 5.
  EXPECT_TRUE(pad_event(&ev));
  EXPECT_FALSE(g_pad_words.turbo_held);
  EXPECT_EQ(pad_gamepad_word(0), 0);
  EXPECT_EQ(g_pad_slots[0].instance_id, -1);
  EXPECT_EQ(g_closed, std::vector<int32_t>{5});

  ev.type = SDL_EVENT_KEY_DOWN;
  // Events that are not pad events are not consumed.
  EXPECT_FALSE(pad_event(&ev));
}

// ---- a virtual SDL gamepad end to end -------------------------------------------------------

TEST(PadSdl, VirtualGamepadDrivesPlayerOne) {
  // Real SDL devices are used here. The device functions are reset to nullptr below, so attach
  // sees the virtual pad.
  ASSERT_TRUE(platform_sdl_init(SDL_INIT_GAMEPAD | SDL_INIT_JOYSTICK)) << SDL_GetError();
  config_set_player_count(2);
  config_reset_defaults();
  g_pad_words = HostPadWords{};
  gamepads_set_device_ops(nullptr);
  gamepads_set_selftest_pad(-1);
  gamepads_reset_slots();
  gamepad_default_bindings(2, 0);

  SDL_VirtualJoystickDesc desc;
  memset(&desc, 0, sizeof desc);
  desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
  desc.naxes = 6;
  // 15 buttons cover indices 0 to 14, so index 15 is the first beyond them, as the removal test
  // uses.
  desc.nbuttons = 15;
  desc.name = "quartzline self-test pad";
  SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
  ASSERT_GE(id, 0) << SDL_GetError();

  testing::internal::CaptureStdout();
  gamepads_attach();
  // Each pump refreshes gamepad state and passes every pending SDL event to pad_event.
  auto pump = [] {
    SDL_GameControllerUpdate();
    SDL_Event ev;
    while (platform_sdl_poll_event(&ev)) pad_event(&ev);
  };
  pump();  // the "added" events of the pad find it attached already
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Found controller 'quartzline self-test pad' assigning to player 1\n"), std::string::npos) << out;
  ASSERT_EQ(g_pad_slots[0].instance_id, id);

  SDL_Joystick* joy = SDL_GetGamepadJoystick(SDL_GetGamepadFromID(id));
  ASSERT_NE(joy, nullptr);
  // Up gives 0x010, East (the console's A) 0x100 and Start 0x008 in player 1's word, and player
  // 2's word stays empty.
  SDL_SetJoystickVirtualButton(joy, SDL_GAMEPAD_BUTTON_DPAD_UP, true);
  SDL_SetJoystickVirtualButton(joy, SDL_GAMEPAD_BUTTON_EAST, true);   // the console's A
  SDL_SetJoystickVirtualButton(joy, SDL_GAMEPAD_BUTTON_START, true);
  pump();
  EXPECT_EQ(pad_gamepad_word(0), 0x010 | 0x100 | 0x008);
  EXPECT_EQ(pad_gamepad_word(1), 0);

  SDL_SetJoystickVirtualButton(joy, SDL_GAMEPAD_BUTTON_EAST, false);
  // Releasing East drops 0x100 from the word. The stick at x = -30,000 shows up separately as left
  // (0x40) in the stick bits.
  SDL_SetJoystickVirtualAxis(joy, SDL_GAMEPAD_AXIS_LEFTX, -30000);
  pump();
  EXPECT_EQ(pad_gamepad_word(0), 0x010 | 0x008);
  EXPECT_EQ(pad_stick_bits(0), 0x40);

  // Unplugging releases everything the pad held and frees player 1.
  ASSERT_TRUE(SDL_DetachVirtualJoystick(id));
  // Detaching produces a removal event, which frees player 1's slot and clears its word.
  pump();
  EXPECT_EQ(pad_gamepad_word(0), 0);
  EXPECT_EQ(g_pad_slots[0].instance_id, -1);
  // Shuts SDL down again, since this test called platform_sdl_init itself.
  platform_sdl_quit();
}
