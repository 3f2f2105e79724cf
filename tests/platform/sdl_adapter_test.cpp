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
    // The second check wants SDL's exact spelling back, so each name in the table must match SDL's
    // own spelling, not merely be one SDL accepts.
    EXPECT_EQ(SDL_GetScancodeFromName(c.name), c.scancode) << c.name;
    EXPECT_STREQ(SDL_GetScancodeName(c.scancode), c.name);
  }
  // Keycodes come from names too: the lowercase "r" gives SDLK_r, and an unknown name gives
  // SDLK_UNKNOWN rather than failing.
  EXPECT_EQ(SDL_GetKeyFromName("Keypad +"), SDLK_KP_PLUS);
  EXPECT_EQ(SDL_GetKeyFromName("r"), SDLK_r);
  EXPECT_EQ(SDL_GetKeyFromName("="), SDLK_EQUALS);
  EXPECT_EQ(SDL_GetKeyFromName("no such key"), SDLK_UNKNOWN);
}

// Each test gets its own initialisation of the joystick and gamepad subsystems through the
// adapter, and a quit after it.
class SdlJoystick : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform_sdl_init(SDL_INIT_GAMEPAD | SDL_INIT_JOYSTICK)) << SDL_GetError(); }
  void TearDown() override { platform_sdl_quit(); }
};

TEST_F(SdlJoystick, VirtualGamepadIsSeenByInstanceId) {
  SDL_VirtualJoystickDesc desc;
  // Zeroing first leaves every descriptor field not set below at zero.
  memset(&desc, 0, sizeof desc);
  desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
  desc.naxes = 6;
  desc.nbuttons = 15;
  desc.name = "test pad";
  SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
  // A negative id is a failed attach, reported with SDL's message.
  ASSERT_GE(id, 0) << SDL_GetError();

  int count = 0;
  // The returned list is SDL-allocated and freed with SDL_free; a count of exactly 1 expects no
  // other joystick attached.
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
  // Drains the queue; saw_added keeps the result of the last gamepad-added event, compared through
  // the adapter's device id.
  while (platform_sdl_poll_event(&ev))
    if (ev.type == SDL_EVENT_GAMEPAD_ADDED) saw_added = platform_sdl_event_device(&ev) == id;
  EXPECT_TRUE(saw_added);

  ASSERT_TRUE(SDL_SetJoystickVirtualButton(SDL_GetGamepadJoystick(pad), SDL_GAMEPAD_BUTTON_SOUTH, true));
  // The update turns the virtual button's new state into events before the queue is polled.
  SDL_GameControllerUpdate();
  bool saw_down = false;
  while (platform_sdl_poll_event(&ev))
    if (ev.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN && ev.cbutton.button == SDL_GAMEPAD_BUTTON_SOUTH)
      saw_down = platform_sdl_event_device(&ev) == id;
  EXPECT_TRUE(saw_down);
  // A virtual pad has no motion sensors; the query answers without failing.
  EXPECT_FALSE(SDL_GamepadHasSensor(pad, SDL_SENSOR_GYRO));

  // The pad is closed before its joystick is detached; afterwards the id is neither a gamepad nor
  // openable.
  SDL_CloseGamepad(pad);
  EXPECT_TRUE(SDL_DetachVirtualJoystick(id));
  EXPECT_FALSE(SDL_IsGamepad(id));
  EXPECT_EQ(SDL_OpenGamepad(id), nullptr);
}

// The playback stream over SDL2's callback device: opened paused, asked for whole device buffers
// once resumed, and fed by what the callback puts.
namespace {
// calls is atomic because the audio callback counts it while the test thread reads it; the other
// fields are read only after the pause.
struct StreamProbe {
  SDL_atomic_t calls;
  int additional, total;
  PlatformAudioStream* seen;
};
void stream_probe(void* user, PlatformAudioStream* stream, int additional, int total) {
  auto* p = static_cast<StreamProbe*>(user);
  p->additional = additional;
  p->total = total;
  p->seen = stream;
  static uint8_t data[1 << 16];
  // Puts zeros from the static buffer, capped at 65536 bytes, so a request of 2048 puts 2048.
  SDL_PutAudioStreamData(stream, data, additional < (int)sizeof(data) ? additional : (int)sizeof(data));
  SDL_AtomicAdd(&p->calls, 1);
}
}  // namespace

TEST(SdlAdapter, AudioStreamCallbackShape) {
  ASSERT_TRUE(platform_sdl_init(SDL_INIT_AUDIO)) << SDL_GetError();
  StreamProbe probe{};
  PlatformAudioStream* s = SDL_OpenAudioDeviceStream(48000, AUDIO_S16LSB, 2, 512, stream_probe, &probe);
  ASSERT_NE(s, nullptr) << SDL_GetError();
  int freq = 0, channels = 0, samples = 0;
  SDL_AudioFormat fmt = 0;
  ASSERT_TRUE(SDL_GetAudioStreamFormat(s, &freq, &fmt, &channels, &samples));
  EXPECT_EQ(freq, 48000);
  EXPECT_EQ(fmt, AUDIO_S16LSB);
  EXPECT_EQ(channels, 2);
  EXPECT_NE(SDL_GetAudioStreamDevice(s), 0u);
  SDL_Delay(50);
  EXPECT_EQ(SDL_AtomicGet(&probe.calls), 0);  // paused until resumed
  ASSERT_TRUE(SDL_ResumeAudioStreamDevice(s));
  // Polls every 5 ms, for up to 2000 tries (about 10 seconds), until two callbacks have run.
  for (int i = 0; i < 2000 && SDL_AtomicGet(&probe.calls) < 2; ++i) SDL_Delay(5);
  EXPECT_GE(SDL_AtomicGet(&probe.calls), 2);
  EXPECT_TRUE(SDL_PauseAudioStreamDevice(s));
  EXPECT_EQ(probe.seen, s);
  // Each request is one whole device buffer: 2 channels of 2-byte samples make 4 bytes a frame, so
  // 512 frames ask for 2048 bytes.
  EXPECT_EQ(probe.additional, samples * 4);
  EXPECT_EQ(probe.total, probe.additional);
  SDL_DestroyAudioStream(s);
  platform_sdl_quit();
}
