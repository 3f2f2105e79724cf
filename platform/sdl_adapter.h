// The SDL3-shaped calls the host makes, over the SDL2 that this platform ships.
//
// Names SDL2 does not have are offered under their SDL3 spelling, so the host reads the same on
// either library. Where SDL2 has a call of the same name but another contract (SDL_Init's return,
// SDL_PollEvent's device indices, the keyboard state's element type), the adapter offers a
// `platform_sdl_*` function with the SDL3 contract instead of shadowing SDL2's.
//
// Identity: SDL3 hands out joystick instance ids everywhere; SDL2 mixes device indices (enumeration,
// open, "added" events) and instance ids (everything else). Every call here takes and returns
// instance ids; the adapter finds the device index itself.
#pragma once
#include <SDL.h>
#include <cstdint>

// ---- initialisation -------------------------------------------------------------------------
#ifndef SDL_INIT_GAMEPAD
#define SDL_INIT_GAMEPAD SDL_INIT_GAMECONTROLLER
#endif
// True on success (SDL3 contract; SDL2 returns 0 on success).
// True when no video driver was asked for (SDL_VIDEODRIVER unset or empty) and the session offers
// no display to open a window on (on Linux and the BSDs: neither DISPLAY nor WAYLAND_DISPLAY set).
// The video library would then fall to its off-screen driver and run a window nobody can see.
bool platform_display_missing();
bool platform_sdl_init(Uint32 flags);
void platform_sdl_quit();

// ---- keyboard -------------------------------------------------------------------------------
// SDL2 spells the modifier masks KMOD_*; SDL3 SDL_KMOD_*.
#ifndef SDL_KMOD_CTRL
#define SDL_KMOD_LSHIFT KMOD_LSHIFT
#define SDL_KMOD_RSHIFT KMOD_RSHIFT
#define SDL_KMOD_LCTRL KMOD_LCTRL
#define SDL_KMOD_RCTRL KMOD_RCTRL
#define SDL_KMOD_LALT KMOD_LALT
#define SDL_KMOD_RALT KMOD_RALT
#define SDL_KMOD_CTRL KMOD_CTRL
#define SDL_KMOD_SHIFT KMOD_SHIFT
#define SDL_KMOD_ALT KMOD_ALT
#endif
// SDL_GetKeyFromName, SDL_GetScancodeFromName and SDL_GetScancodeName have the same names and
// contracts in both libraries and are used as they stand; SDL2 spells the names as SDL3 does
// ("Return", "Right Shift", "Keypad +").
//
// The keyboard state, one byte per scancode, non-zero while the key is down (SDL3 hands out an
// array of bool, which has the same layout).
const uint8_t* platform_sdl_keyboard_state(int* numkeys);

// ---- joysticks and gamepads -----------------------------------------------------------------
typedef SDL_GameController SDL_Gamepad;

#ifndef SDL_GAMEPAD_BUTTON_SOUTH
// SDL2 numbers the gamepad buttons in the same positions as SDL3 (its "A" is the south button).
enum {
  SDL_GAMEPAD_BUTTON_INVALID = SDL_CONTROLLER_BUTTON_INVALID,
  SDL_GAMEPAD_BUTTON_SOUTH = SDL_CONTROLLER_BUTTON_A,
  SDL_GAMEPAD_BUTTON_EAST = SDL_CONTROLLER_BUTTON_B,
  SDL_GAMEPAD_BUTTON_WEST = SDL_CONTROLLER_BUTTON_X,
  SDL_GAMEPAD_BUTTON_NORTH = SDL_CONTROLLER_BUTTON_Y,
  SDL_GAMEPAD_BUTTON_BACK = SDL_CONTROLLER_BUTTON_BACK,
  SDL_GAMEPAD_BUTTON_GUIDE = SDL_CONTROLLER_BUTTON_GUIDE,
  SDL_GAMEPAD_BUTTON_START = SDL_CONTROLLER_BUTTON_START,
  SDL_GAMEPAD_BUTTON_LEFT_STICK = SDL_CONTROLLER_BUTTON_LEFTSTICK,
  SDL_GAMEPAD_BUTTON_RIGHT_STICK = SDL_CONTROLLER_BUTTON_RIGHTSTICK,
  SDL_GAMEPAD_BUTTON_LEFT_SHOULDER = SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
  SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER = SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
  SDL_GAMEPAD_BUTTON_DPAD_UP = SDL_CONTROLLER_BUTTON_DPAD_UP,
  SDL_GAMEPAD_BUTTON_DPAD_DOWN = SDL_CONTROLLER_BUTTON_DPAD_DOWN,
  SDL_GAMEPAD_BUTTON_DPAD_LEFT = SDL_CONTROLLER_BUTTON_DPAD_LEFT,
  SDL_GAMEPAD_BUTTON_DPAD_RIGHT = SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
};
enum {
  SDL_GAMEPAD_AXIS_LEFTX = SDL_CONTROLLER_AXIS_LEFTX,
  SDL_GAMEPAD_AXIS_LEFTY = SDL_CONTROLLER_AXIS_LEFTY,
  SDL_GAMEPAD_AXIS_RIGHTX = SDL_CONTROLLER_AXIS_RIGHTX,
  SDL_GAMEPAD_AXIS_RIGHTY = SDL_CONTROLLER_AXIS_RIGHTY,
  SDL_GAMEPAD_AXIS_LEFT_TRIGGER = SDL_CONTROLLER_AXIS_TRIGGERLEFT,
  SDL_GAMEPAD_AXIS_RIGHT_TRIGGER = SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
};
#define SDL_JOYSTICK_TYPE_GAMEPAD SDL_JOYSTICK_TYPE_GAMECONTROLLER
#endif

// Connected joysticks as instance ids, in SDL's enumeration order; free with SDL_free. Null when
// none are connected (count 0).
SDL_JoystickID* SDL_GetJoysticks(int* count);
bool SDL_IsGamepad(SDL_JoystickID id);
const char* SDL_GetJoystickNameForID(SDL_JoystickID id);
SDL_Gamepad* SDL_OpenGamepad(SDL_JoystickID id);
void SDL_CloseGamepad(SDL_Gamepad* gamepad);
SDL_JoystickID SDL_GetGamepadID(SDL_Gamepad* gamepad);
const char* SDL_GetGamepadName(SDL_Gamepad* gamepad);
int SDL_GetGamepadPlayerIndex(SDL_Gamepad* gamepad);
SDL_Gamepad* SDL_GetGamepadFromID(SDL_JoystickID id);
SDL_Joystick* SDL_GetGamepadJoystick(SDL_Gamepad* gamepad);
SDL_Joystick* SDL_OpenJoystick(SDL_JoystickID id);
void SDL_CloseJoystick(SDL_Joystick* joystick);
SDL_JoystickID SDL_GetJoystickID(SDL_Joystick* joystick);
const char* SDL_GetJoystickName(SDL_Joystick* joystick);

// The connected joysticks that SDL knows as gamepads, as instance ids in SDL's order; free with
// SDL_free. Null when none (count 0).
SDL_JoystickID* SDL_GetGamepads(int* count);
const char* SDL_GetGamepadNameForID(SDL_JoystickID id);
// The device's GUID (zero when the id is unknown) and its text form (33 bytes with the NUL).
SDL_JoystickGUID SDL_GetJoystickGUIDForID(SDL_JoystickID id);
void SDL_GUIDToString(SDL_JoystickGUID guid, char* text, int capacity);
// The mapping string of an opened gamepad; release with SDL_free. Null when SDL has none.
char* SDL_GetGamepadMapping(SDL_Gamepad* gamepad);
bool SDL_GetGamepadButton(SDL_Gamepad* gamepad, int button);
Sint16 SDL_GetGamepadAxis(SDL_Gamepad* gamepad, int axis);
// SDL's short names of gamepad buttons and axes ("a", "leftshoulder", "lefttrigger"); null when
// the number has none.
const char* SDL_GetGamepadStringForButton(int button);
const char* SDL_GetGamepadStringForAxis(int axis);
// SDL2 reads 21 gamepad buttons and 6 axes (SDL3 26 buttons).
constexpr int kPlatformGamepadButtons = SDL_CONTROLLER_BUTTON_MAX;
constexpr int kPlatformGamepadAxes = SDL_CONTROLLER_AXIS_MAX;

// Sensors, as far as SDL2 has them (accelerometer and gyroscope of a gamepad).
bool SDL_GamepadHasSensor(SDL_Gamepad* gamepad, SDL_SensorType type);
bool SDL_SetGamepadSensorEnabled(SDL_Gamepad* gamepad, SDL_SensorType type, bool enabled);
bool SDL_GetGamepadSensorData(SDL_Gamepad* gamepad, SDL_SensorType type, float* data, int num_values);

// Virtual joysticks. SDL3 takes its own, larger description record; the fields the host fills
// (type, naxes, nbuttons, name) exist in SDL2's record under the same names, so the SDL2 record is
// taken here. The caller zeroes it; the adapter sets the version. Returns the instance id, or -1.
SDL_JoystickID SDL_AttachVirtualJoystick(const SDL_VirtualJoystickDesc* desc);
bool SDL_DetachVirtualJoystick(SDL_JoystickID id);
bool SDL_SetJoystickVirtualButton(SDL_Joystick* joystick, int button, bool down);
bool SDL_SetJoystickVirtualAxis(SDL_Joystick* joystick, int axis, Sint16 value);

// ---- events ---------------------------------------------------------------------------------
#ifndef SDL_EVENT_GAMEPAD_ADDED
enum {
  SDL_EVENT_JOYSTICK_AXIS_MOTION = SDL_JOYAXISMOTION,
  SDL_EVENT_JOYSTICK_BUTTON_DOWN = SDL_JOYBUTTONDOWN,
  SDL_EVENT_JOYSTICK_BUTTON_UP = SDL_JOYBUTTONUP,
  SDL_EVENT_JOYSTICK_ADDED = SDL_JOYDEVICEADDED,
  SDL_EVENT_JOYSTICK_REMOVED = SDL_JOYDEVICEREMOVED,
  SDL_EVENT_GAMEPAD_AXIS_MOTION = SDL_CONTROLLERAXISMOTION,
  SDL_EVENT_GAMEPAD_BUTTON_DOWN = SDL_CONTROLLERBUTTONDOWN,
  SDL_EVENT_GAMEPAD_BUTTON_UP = SDL_CONTROLLERBUTTONUP,
  SDL_EVENT_GAMEPAD_ADDED = SDL_CONTROLLERDEVICEADDED,
  SDL_EVENT_GAMEPAD_REMOVED = SDL_CONTROLLERDEVICEREMOVED,
  SDL_EVENT_KEY_DOWN = SDL_KEYDOWN,
  SDL_EVENT_KEY_UP = SDL_KEYUP,
  SDL_EVENT_QUIT = SDL_QUIT,
};
#endif
// The joystick instance id an input event is about (every joystick and gamepad event; -1 for
// others). After platform_sdl_poll_event this is an instance id for "added" events too.
SDL_JoystickID platform_sdl_event_device(const SDL_Event* event);
// SDL_PollEvent with SDL3's identity: the "added" events of SDL2 carry a device index, which is
// replaced here by the device's instance id.
bool platform_sdl_poll_event(SDL_Event* event);
// The same rewrite for an event obtained elsewhere (SDL_PeepEvents, a test).
void platform_sdl_event_normalize(SDL_Event* event);

// ---- windows and displays -------------------------------------------------------------------
// Window flag bits have the same values in both libraries (full screen 0x1, OpenGL 0x2,
// borderless 0x10, resizable 0x20). Full screen here means the desktop-sized full screen, as
// SDL3's default is.
SDL_Window* platform_sdl_create_window(const char* title, int w, int h, Uint32 flags);
bool platform_sdl_set_fullscreen(SDL_Window* window, bool on);
// The usable area of the display the window is on; false when unknown.
bool platform_sdl_window_usable_bounds(SDL_Window* window, SDL_Rect* out);
// Refresh rate of the current mode of the window's display; 0 when unknown.
double platform_sdl_window_refresh_rate(SDL_Window* window);

// ---- 2D renderer ----------------------------------------------------------------------------
// SDL3's SDL_CreateRenderer takes a driver name (null = SDL's choice).
SDL_Renderer* platform_sdl_create_renderer(SDL_Window* window, const char* driver);
// Vsync 1 on, 0 off; SDL2 knows no adaptive mode, so -1 fails here and the caller retries with 1.
bool SDL_SetRenderVSync(SDL_Renderer* renderer, int vsync);
bool SDL_GetRenderVSync(SDL_Renderer* renderer, int* vsync);
const char* SDL_GetRendererName(SDL_Renderer* renderer);
bool SDL_GetRenderOutputSize(SDL_Renderer* renderer, int* w, int* h);
bool SDL_RenderTexture(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_FRect* src, const SDL_FRect* dst);

// ---- OpenGL ---------------------------------------------------------------------------------
// Swap interval with SDL3's result (true on success).
bool platform_sdl_gl_set_swap_interval(int interval);

// ---- audio ----------------------------------------------------------------------------------
// SDL3's playback stream with a callback, over SDL2's callback device. The stream callback is
// asked for `additional` bytes each time the device wants data and answers by putting them with
// SDL_PutAudioStreamData; bytes it does not put are played as silence. SDL3 names the type
// SDL_AudioStream, which SDL2 uses for something else, hence the platform name.
struct PlatformAudioStream;
typedef void (*PlatformAudioStreamCallback)(void* userdata, PlatformAudioStream* stream, int additional, int total);
// Devices are opened paused, as SDL3 does. FORMAT, CHANNELS and FREQ as SDL2's record has them;
// SAMPLES is the device buffer size in frames. Null on failure (SDL_GetError tells why).
PlatformAudioStream* SDL_OpenAudioDeviceStream(int freq, SDL_AudioFormat format, int channels, int samples,
                                               PlatformAudioStreamCallback callback, void* userdata);
bool SDL_PutAudioStreamData(PlatformAudioStream* stream, const void* buf, int len);
SDL_AudioDeviceID SDL_GetAudioStreamDevice(PlatformAudioStream* stream);
// The format the device really plays.
bool SDL_GetAudioStreamFormat(PlatformAudioStream* stream, int* freq, SDL_AudioFormat* format, int* channels,
                              int* samples);
bool SDL_PauseAudioStreamDevice(PlatformAudioStream* stream);
bool SDL_ResumeAudioStreamDevice(PlatformAudioStream* stream);
// Forgets data put but not yet played (nothing is queued between callbacks here).
bool SDL_ClearAudioStream(PlatformAudioStream* stream);
void SDL_DestroyAudioStream(PlatformAudioStream* stream);
int platform_sdl_audio_output_count();
const char* platform_sdl_audio_output_name(int index);

// ---- WAV files --------------------------------------------------------------------------------
// Loads a WAV file whole with SDL3's contract: true with its samples in *AUDIO_BUF (SDL_free them)
// and their format in *SPEC; false with SDL_GetError telling why. (SDL2's SDL_LoadWAV is a macro of
// another contract.)
bool platform_sdl_load_wav(const char* path, SDL_AudioSpec* spec, Uint8** audio_buf, Uint32* audio_len);
// SDL3's sample conversion over SDL2's audio stream: *DST_DATA (SDL_free it) holds SRC_DATA in
// DST_SPEC's format, channels and rate.
bool SDL_ConvertAudioSamples(const SDL_AudioSpec* src_spec, const Uint8* src_data, int src_len,
                             const SDL_AudioSpec* dst_spec, Uint8** dst_data, int* dst_len);
