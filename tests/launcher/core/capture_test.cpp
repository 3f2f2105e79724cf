// The binding capture over synthetic window events, the raw pad-code texts, and the launcher's
// gamepad slots over SDL virtual joysticks (pad buttons, idle, the slot step and the SNES pad step).
#include "host/input/keybinds.h"
#include "launcher/core/capture.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/services/binds.h"
#include "launcher/services/ini_writer.h"
#include "launcher/services/keybinds_file.h"
#include "launcher/services/pad_slots.h"
#include "platform/sdl_adapter.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string read_text(const std::string& path) {
  std::vector<uint8_t> v = test_read_file(path);
  return std::string(v.begin(), v.end());
}

struct Fixture {
  std::unique_ptr<ZivoModel> model = std::make_unique<ZivoModel>();
  ZivoModel* m = model.get();
  std::string dir;
  explicit Fixture(const char* profile = "snes") {
    memset(m, 0, sizeof *m);
    m->profile = zivo_profile_by_id(profile);
    m->player_count = 2;
    m->assist_chord_row = -1;
    dir = test_temp_dir("capture");
    zivo_binds_set_paths((dir + "/config.ini").c_str(), nullptr);
    zivo_keybinds_reset_all();
    zivo_keybinds_load((dir + "/x").c_str());
  }
  std::string config() { return read_text(dir + "/config.ini"); }
};

// Without a video subsystem SDL has no keymap: the keycode is given with the scancode.
SDL_Event key(SDL_Scancode sc, SDL_Keycode sym, Uint16 mod = 0, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}
SDL_Event button(int which, int b) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERBUTTONDOWN;
  e.cbutton.which = which;
  e.cbutton.button = (Uint8)b;
  return e;
}
SDL_Event axis(int which, int a, int v) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.which = which;
  e.caxis.axis = (Uint8)a;
  e.caxis.value = (Sint16)v;
  return e;
}
SDL_Event mouse(int b) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = (Uint8)b;
  return e;
}

TEST(LauncherCapture, IdleCapturePassesEverythingOn) {
  Fixture f;
  SDL_Event e = key(SDL_SCANCODE_K, SDLK_k);
  EXPECT_FALSE(zivo_capture_event(f.m, &e));
  zivo_capture_key_begin(f.m, 12);  // past the 12 rows: nothing starts
  EXPECT_FALSE(zivo_capture_listening(f.m));
}

// Keyboard capture of row A (player 1): Left Shift binds, Escape keeps the old key, Backspace
// unbinds; a mouse click is swallowed on a one-slot profile.
TEST(LauncherCapture, KeyboardRowA) {
  Fixture f;
  struct Step {
    SDL_Event event;
    int scancode;       // player 1's a afterwards
    const char* label;  // row A's label
    bool still;         // the capture still listens
  } const steps[] = {
      {mouse(1), 27, "", true},
      {key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), 225, "Left Shift", false},
      {key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), 225, "Left Shift", false},
      {key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), 0, "(unbound)", false},
  };
  for (const Step& s : steps) {
    zivo_capture_key_begin(f.m, 4);
    ASSERT_TRUE(zivo_capture_event(f.m, &s.event));
    EXPECT_EQ(zivo_keybinds_get(1, 0), s.scancode);
    if (*s.label) EXPECT_STREQ(f.m->players[0].key_labels[4], s.label);
    EXPECT_EQ(zivo_capture_listening(f.m), s.still);
    zivo_capture_stop(f.m);
  }
  keybinds_set_defaults();
  ASSERT_TRUE(keybinds_load((f.dir + "/keybinds.ini").c_str()));
  EXPECT_EQ(g_keybinds[0].keys[0], 0);
}

// Pad capture with a pad assigned (instance 5): another pad is ignored, a stick at 15000 does
// nothing, one at 25000 is refused by the SNES mapping (sticks bind nothing), a trigger binds L2,
// a button binds.
TEST(LauncherCapture, PadRowsOfAnAssignedPad) {
  Fixture f;
  zivo_set_player_input_source(f.m, 0, 2, 5, "Pad", "03ab");
  struct Step {
    int row;
    SDL_Event event;
    int slot;
    const char* name;
    bool still;
  } const steps[] = {
      {4, button(6, 0), 6, "B", true},    // another pad
      {4, axis(5, 4, 15000), 6, "B", true},
      {8, axis(5, 4, 25000), 10, "L2", false},
      {9, axis(5, 0, -25000), 11, "Rb", false},  // a stick: taken by the capture, refused by the mapping
      {4, button(5, 0), 6, "A", false},
  };
  for (const Step& s : steps) {
    zivo_capture_pad_begin(f.m, s.row);
    ASSERT_TRUE(zivo_capture_event(f.m, &s.event));
    char names[kSnesMappingSlots][kSnesMappingName];
    zivo_binds_snes_read_mapping(0, names);
    EXPECT_STREQ(names[s.slot], s.name) << s.row;
    EXPECT_EQ(zivo_capture_listening(f.m), s.still);
    zivo_capture_stop(f.m);
  }
  // No pad known yet: a press on any pad binds.
  zivo_set_player_input_source(f.m, 1, 2, 0, nullptr, nullptr);
  f.m->players[1].pad_instance = 0;
  f.m->controller_player = 1;
  zivo_capture_pad_begin(f.m, 4);
  SDL_Event any = button(42, 2);
  ASSERT_TRUE(zivo_capture_event(f.m, &any));
  EXPECT_NE(f.config().find("ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, X,"), std::string::npos);
}

TEST(LauncherCapture, HotkeyModifiersAndComposedKeys) {
  Fixture f;
  zivo_capture_hotkey(f.m, 0);
  SDL_Event ctrl = key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL);
  ASSERT_TRUE(zivo_capture_event(f.m, &ctrl));
  EXPECT_TRUE(f.m->capture_hotkey);  // a modifier alone keeps listening
  SDL_Event combo = key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL | KMOD_RALT);
  ASSERT_TRUE(zivo_capture_event(f.m, &combo));
  EXPECT_FALSE(f.m->capture_hotkey);
  EXPECT_STREQ(f.m->hotkey_labels[0], "Ctrl+Alt+Return");
  EXPECT_NE(f.config().find("[KeyMap]\nFullscreen = Ctrl+Alt+Return\n"), std::string::npos);
  zivo_capture_hotkey(f.m, 9);
  SDL_Event bs = key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
  ASSERT_TRUE(zivo_capture_event(f.m, &bs));
  EXPECT_NE(f.config().find("DisplayPerf = None\n"), std::string::npos);
  EXPECT_STREQ(f.m->hotkey_labels[9], "(unbound)");
}

// Assist rows keep raw codes: a lone "select" press is ignored, another button stores its code,
// a chord row stores 1000 + the bit, an axis 100 + 2 x axis (+1 positive); a mouse button on a
// two-slot profile stores 512 + n.
TEST(LauncherCapture, AssistRowsAndMouseButtons) {
  Fixture f;
  f.m->assist_count = 3;
  f.m->assist_chord_row = 2;
  struct Step {
    int row;
    bool pad;
    SDL_Event event;
    bool still;
    int code;
  } const steps[] = {
      {0, true, button(42, SDL_CONTROLLER_BUTTON_BACK), true, 0},
      {0, true, button(42, SDL_CONTROLLER_BUTTON_START), false, 7},
      {2, true, button(42, SDL_CONTROLLER_BUTTON_A), false, 1001},
      {1, true, axis(42, 5, 19999), true, 0},
      {1, true, axis(42, 5, 20000), false, 111},
      {1, true, axis(42, 0, -30000), false, 100},
  };
  for (const Step& s : steps) {
    f.m->settings.assist_pad_codes[s.row] = 0;
    zivo_capture_assist_key(f.m, s.row, s.pad);
    ASSERT_TRUE(zivo_capture_event(f.m, &s.event));
    EXPECT_EQ(zivo_capture_listening(f.m), s.still) << s.row;
    EXPECT_EQ(f.m->settings.assist_pad_codes[s.row], s.code) << s.row;
    zivo_capture_stop(f.m);
  }
  Fixture psx("psx");
  psx.m->assist_count = 1;
  // The mouse flag comes with a key capture's start and stays through the assist row's start.
  zivo_capture_key_begin(psx.m, 0);
  zivo_capture_assist_key(psx.m, 0, false);
  SDL_Event side = mouse(4);
  ASSERT_TRUE(zivo_capture_event(psx.m, &side));
  EXPECT_EQ(psx.m->settings.assist_key_codes[0], 516);
  zivo_capture_assist_key(psx.m, 0, false);
  SDL_Event six = mouse(6);
  ASSERT_TRUE(zivo_capture_event(psx.m, &six));
  EXPECT_TRUE(zivo_capture_listening(psx.m));  // only buttons 1..5 bind
}

TEST(LauncherCapture, PadBindingLabels) {
  struct Case {
    int code;
    const char* text;
  } const cases[] = {{0, "(unbound)"},   {-3, "(unbound)"}, {5, "select"},          {1, "a"},
                     {10, "l1"},         {101, "leftx+"},   {108, "lefttrigger-"},  {1000, "(unbound)"},
                     {1000 + 2049, "a + dpup"}};
  for (const Case& c : cases) {
    char out[96];
    zivo_pad_binding_label(c.code, out, sizeof out);
    EXPECT_STREQ(out, c.text) << c.code;
  }
  EXPECT_STREQ(zivo_pad_button_name(99), "button");
}

// ---- virtual pads -------------------------------------------------------------------------

class LauncherPads : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform_sdl_init(SDL_INIT_GAMEPAD | SDL_INIT_JOYSTICK)) << SDL_GetError(); }
  void TearDown() override {
    zivo_pads_close();
    platform_sdl_quit();
  }
  static SDL_JoystickID attach() {
    SDL_VirtualJoystickDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = 6;
    desc.nbuttons = 15;
    desc.name = "launcher test pad";
    return SDL_AttachVirtualJoystick(&desc);
  }
  static SDL_Joystick* joystick(SDL_JoystickID id) { return SDL_GetGamepadJoystick(SDL_GetGamepadFromID(id)); }
  static void settle() {
    SDL_GameControllerUpdate();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
  }
};

TEST_F(LauncherPads, ButtonsIdleAndSlots) {
  SDL_JoystickID id = attach();
  ASSERT_GE(id, 0) << SDL_GetError();
  zivo_pad_list_refresh(false);
  int count = 0;
  const ZivoPadInfo* list = zivo_pad_list(&count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(list[0].instance_id, (uint32_t)id);
  EXPECT_STREQ(list[0].name, "launcher test pad");
  EXPECT_EQ(strlen(list[0].guid), 32u);
  EXPECT_EQ(list[0].has_gyro, 0);  // virtual pads have no gyro
  SDL_Joystick* j = joystick(id);
  ASSERT_NE(j, nullptr);
  EXPECT_TRUE(zivo_pad_idle((uint32_t)id));
  SDL_SetJoystickVirtualButton(j, 0, true);
  SDL_SetJoystickVirtualButton(j, 11, true);
  settle();
  EXPECT_EQ(zivo_pad_buttons((uint32_t)id), 2049u);
  EXPECT_FALSE(zivo_pad_idle((uint32_t)id));
  EXPECT_EQ(zivo_pad_buttons(12345), 0u);
  EXPECT_TRUE(zivo_pad_idle(12345));  // no slot holds it
  SDL_SetJoystickVirtualButton(j, 0, false);
  SDL_SetJoystickVirtualButton(j, 11, false);
  struct Case {
    int value;
    bool idle;
  } const cases[] = {{7999, true}, {8000, false}, {-7999, true}, {-8000, false}};
  for (const Case& c : cases) {
    SDL_SetJoystickVirtualAxis(j, 0, (Sint16)c.value);
    settle();
    EXPECT_EQ(zivo_pad_idle((uint32_t)id), c.idle) << c.value;
  }
  // An assist chord: button 0 held on this pad while 11 is pressed stores both bits.
  Fixture f;
  f.m->assist_count = 1;
  SDL_SetJoystickVirtualAxis(j, 0, 0);
  SDL_SetJoystickVirtualButton(j, 0, true);
  settle();
  zivo_capture_assist_key(f.m, 0, true);
  SDL_Event press = {};
  press.type = SDL_CONTROLLERBUTTONDOWN;
  press.cbutton.which = id;
  press.cbutton.button = 11;
  ASSERT_TRUE(zivo_capture_event(f.m, &press));
  EXPECT_EQ(f.m->settings.assist_pad_codes[0], 1000 + 2049);
  // Unplugged: the next refresh lists nothing and closes the slot.
  ASSERT_TRUE(SDL_DetachVirtualJoystick(id));
  zivo_pad_list_refresh(false);
  zivo_pad_list(&count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(zivo_pad_find((uint32_t)id), nullptr);
}

// A virtual pad is given to a gamepad player without a device on the next frame, keeps its
// device id when it leaves, and is found again when a pad with the same GUID returns.
TEST_F(LauncherPads, SnesPadStepOverVirtualPads) {
  Fixture f;
  zivo_set_player_input_source(f.m, 0, 2, -1, nullptr, nullptr);
  auto frame = [&] {
    zivo_pad_list_refresh(false);
    int count = 0;
    const ZivoPadInfo* pads = zivo_pad_list(&count);
    zivo_binds_snes_pads_sync(f.m, pads, count);
  };
  SDL_JoystickID id = attach();
  ASSERT_GE(id, 0);
  frame();
  const ZivoHostSettings& s = f.m->settings;
  EXPECT_EQ(s.pad_number[0], id + 1);
  std::string guid = s.device_id[0];
  EXPECT_EQ(guid.size(), 32u);
  EXPECT_STREQ(f.m->players[0].pad_display_name, "launcher test pad");
  ASSERT_TRUE(SDL_DetachVirtualJoystick(id));
  frame();
  EXPECT_EQ(s.pad_number[0], 0);
  EXPECT_EQ(std::string(s.device_id[0]), guid);
  SDL_JoystickID again = attach();
  ASSERT_GE(again, 0);
  ASSERT_NE(again, id);
  frame();
  EXPECT_EQ(s.pad_number[0], again + 1);
  EXPECT_EQ(f.m->players[0].pad_instance, again);
}

}  // namespace
