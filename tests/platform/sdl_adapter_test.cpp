// The adapter's keyboard names and its joystick calls, over the SDL2 this platform ships.
#include "platform/sdl_adapter.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(SdlAdapter, KeyNamesAreSpelledAsSdlSpellsThem) {
  // The names the host's defaults and generated files use, with the code SDL gives each.
  struct Case {
    const char* name;
    SDL_Scancode scancode;
  } const cases[] = {
      {"Return", SDL_SCANCODE_RETURN}, {"Right Shift", SDL_SCANCODE_RSHIFT}, {"Keypad +", SDL_SCANCODE_KP_PLUS},
      {"Keypad -", SDL_SCANCODE_KP_MINUS}, {"Up", SDL_SCANCODE_UP}, {"Tab", SDL_SCANCODE_TAB},
      {"F11", SDL_SCANCODE_F11}, {"X", SDL_SCANCODE_X}, {"Left", SDL_SCANCODE_LEFT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SDL_GetScancodeFromName(c.name), c.scancode) << c.name;
    EXPECT_STREQ(SDL_GetScancodeName(c.scancode), c.name);
  }
  EXPECT_EQ(SDL_GetKeyFromName("Keypad +"), SDLK_KP_PLUS);
  EXPECT_EQ(SDL_GetKeyFromName("r"), SDLK_r);
  EXPECT_EQ(SDL_GetKeyFromName("="), SDLK_EQUALS);
  EXPECT_EQ(SDL_GetKeyFromName("no such key"), SDLK_UNKNOWN);
}

class SdlJoystick : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform_sdl_init(SDL_INIT_GAMEPAD | SDL_INIT_JOYSTICK)) << SDL_GetError(); }
  void TearDown() override { platform_sdl_quit(); }
};

TEST_F(SdlJoystick, VirtualGamepadIsSeenByInstanceId) {
  SDL_VirtualJoystickDesc desc;
  memset(&desc, 0, sizeof desc);
  desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
  desc.naxes = 6;
  desc.nbuttons = 15;
  desc.name = "test pad";
  SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
  ASSERT_GE(id, 0) << SDL_GetError();

  int count = 0;
  SDL_JoystickID* ids = SDL_GetJoysticks(&count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(ids[0], id);
  SDL_free(ids);
  EXPECT_TRUE(SDL_IsGamepad(id));
  EXPECT_STREQ(SDL_GetJoystickNameForID(id), "test pad");

  SDL_Gamepad* pad = SDL_OpenGamepad(id);
  ASSERT_NE(pad, nullptr) << SDL_GetError();
  EXPECT_EQ(SDL_GetGamepadID(pad), id);
  EXPECT_EQ(SDL_GetGamepadFromID(id), pad);

  // The "added" events carry the instance id once normalised, as SDL3's do.
  bool saw_added = false;
  SDL_Event ev;
  while (platform_sdl_poll_event(&ev))
    if (ev.type == SDL_EVENT_GAMEPAD_ADDED) saw_added = platform_sdl_event_device(&ev) == id;
  EXPECT_TRUE(saw_added);

  ASSERT_TRUE(SDL_SetJoystickVirtualButton(SDL_GetGamepadJoystick(pad), SDL_GAMEPAD_BUTTON_SOUTH, true));
  SDL_GameControllerUpdate();
  bool saw_down = false;
  while (platform_sdl_poll_event(&ev))
    if (ev.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN && ev.cbutton.button == SDL_GAMEPAD_BUTTON_SOUTH)
      saw_down = platform_sdl_event_device(&ev) == id;
  EXPECT_TRUE(saw_down);
  // A virtual pad has no motion sensors; the query answers without failing.
  EXPECT_FALSE(SDL_GamepadHasSensor(pad, SDL_SENSOR_GYRO));

  SDL_CloseGamepad(pad);
  EXPECT_TRUE(SDL_DetachVirtualJoystick(id));
  EXPECT_FALSE(SDL_IsGamepad(id));
  EXPECT_EQ(SDL_OpenGamepad(id), nullptr);
}
