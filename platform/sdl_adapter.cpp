/*
 * Presents SDL2 through SDL3-style calls keyed by joystick instance ids, along with the host's
 * window, renderer and audio helpers. Each id-based call looks up the device index that holds the
 * id at that moment, because SDL2 opens and queries devices by index. Polled events are normalized
 * so that every joystick and controller event carries an instance id. SDL2 cannot report vsync, so
 * the value last set is remembered for one renderer. SDL2's pull-style audio callback becomes a
 * stream whose puts copy straight into the device buffer while that callback runs.
 */
#include "platform/sdl_adapter.h"

#include <cstdlib>

// SDL2 opens and enumerates by device index; find the index that currently holds an instance id.
static int device_index_of(SDL_JoystickID id) {
  // A negative id, the -1 this file uses for no device, never matches; otherwise the scan checks
  // each attached joystick in turn.
  if (id < 0) return -1;
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
  return -1;
}

bool platform_sdl_init(Uint32 flags) { return SDL_Init(flags) == 0; }

bool platform_display_missing() {
#if defined(_WIN32) || defined(__APPLE__)
  return false;
#else
  auto set = [](const char* name) {
    const char* v = getenv(name);
    return v && *v;
  };
  // An empty variable counts as unset; when none of the three is set, SDL has no display to open a
  // window on.
  return !set("SDL_VIDEODRIVER") && !set("DISPLAY") && !set("WAYLAND_DISPLAY");
#endif
}
void platform_sdl_quit() { SDL_Quit(); }

const uint8_t* platform_sdl_keyboard_state(int* numkeys) { return SDL_GetKeyboardState(numkeys); }

SDL_JoystickID* SDL_GetJoysticks(int* count) {
  int n = SDL_NumJoysticks();
  if (n < 0) n = 0;
  if (count) *count = n;
  if (n == 0) return nullptr;
  // One extra slot holds a terminating 0 after the N ids; the caller releases the array with
  // SDL_free.
  SDL_JoystickID* ids = static_cast<SDL_JoystickID*>(SDL_malloc(sizeof(SDL_JoystickID) * (size_t)(n + 1)));
  if (!ids) {
    if (count) *count = 0;
    return nullptr;
  }
  for (int i = 0; i < n; ++i) ids[i] = SDL_JoystickGetDeviceInstanceID(i);
  ids[n] = 0;
  return ids;
}

bool SDL_IsGamepad(SDL_JoystickID id) {
  int index = device_index_of(id);
  return index >= 0 && SDL_IsGameController(index) == SDL_TRUE;
}

const char* SDL_GetJoystickNameForID(SDL_JoystickID id) {
  int index = device_index_of(id);
  return index >= 0 ? SDL_JoystickNameForIndex(index) : nullptr;
}

SDL_Gamepad* SDL_OpenGamepad(SDL_JoystickID id) {
  int index = device_index_of(id);
  if (index < 0) {
    // The failure is reported through SDL_GetError, which is where SDL3-style callers look.
    SDL_SetError("There is no joystick with instance id %d", (int)id);
    return nullptr;
  }
  return SDL_GameControllerOpen(index);
}

void SDL_CloseGamepad(SDL_Gamepad* gamepad) {
  if (gamepad) SDL_GameControllerClose(gamepad);
}

SDL_JoystickID SDL_GetGamepadID(SDL_Gamepad* gamepad) {
  SDL_Joystick* j = gamepad ? SDL_GameControllerGetJoystick(gamepad) : nullptr;
  // -1 means the gamepad is null or has no joystick behind it.
  return j ? SDL_JoystickInstanceID(j) : -1;
}

const char* SDL_GetGamepadName(SDL_Gamepad* gamepad) { return gamepad ? SDL_GameControllerName(gamepad) : nullptr; }
int SDL_GetGamepadPlayerIndex(SDL_Gamepad* gamepad) { return gamepad ? SDL_GameControllerGetPlayerIndex(gamepad) : -1; }
SDL_Gamepad* SDL_GetGamepadFromID(SDL_JoystickID id) { return SDL_GameControllerFromInstanceID(id); }
SDL_Joystick* SDL_GetGamepadJoystick(SDL_Gamepad* gamepad) { return gamepad ? SDL_GameControllerGetJoystick(gamepad) : nullptr; }

SDL_Joystick* SDL_OpenJoystick(SDL_JoystickID id) {
  int index = device_index_of(id);
  if (index < 0) {
    SDL_SetError("There is no joystick with instance id %d", (int)id);
    return nullptr;
  }
  return SDL_JoystickOpen(index);
}

void SDL_CloseJoystick(SDL_Joystick* joystick) {
  if (joystick) SDL_JoystickClose(joystick);
}
SDL_JoystickID SDL_GetJoystickID(SDL_Joystick* joystick) { return joystick ? SDL_JoystickInstanceID(joystick) : -1; }
const char* SDL_GetJoystickName(SDL_Joystick* joystick) { return joystick ? SDL_JoystickName(joystick) : nullptr; }

SDL_JoystickID* SDL_GetGamepads(int* count) {
  int n = SDL_NumJoysticks();
  if (n < 0) n = 0;
  // Room is taken for every joystick although only game controllers are kept, so K never exceeds N
  // and the terminator always fits.
  SDL_JoystickID* ids = n ? static_cast<SDL_JoystickID*>(SDL_malloc(sizeof(SDL_JoystickID) * (size_t)(n + 1))) : nullptr;
  int k = 0;
  if (ids) {
    for (int i = 0; i < n; ++i)
      if (SDL_IsGameController(i)) ids[k++] = SDL_JoystickGetDeviceInstanceID(i);
    ids[k] = 0;
  }
  if (count) *count = k;
  // No controllers, or a failed allocation, gives a null array and a count of 0.
  if (k == 0) {
    SDL_free(ids);
    return nullptr;
  }
  return ids;
}

const char* SDL_GetGamepadNameForID(SDL_JoystickID id) {
  int index = device_index_of(id);
  return index >= 0 ? SDL_GameControllerNameForIndex(index) : nullptr;
}

SDL_JoystickGUID SDL_GetJoystickGUIDForID(SDL_JoystickID id) {
  int index = device_index_of(id);
  if (index >= 0) return SDL_JoystickGetDeviceGUID(index);
  // An id with no device gives a GUID cleared with SDL_zero.
  SDL_JoystickGUID zero;
  SDL_zero(zero);
  return zero;
}

void SDL_GUIDToString(SDL_JoystickGUID guid, char* text, int capacity) {
  // Nothing is written when TEXT is null or CAPACITY is not positive.
  if (text && capacity > 0) SDL_JoystickGetGUIDString(guid, text, capacity);
}

char* SDL_GetGamepadMapping(SDL_Gamepad* gamepad) { return gamepad ? SDL_GameControllerMapping(gamepad) : nullptr; }
bool SDL_GetGamepadButton(SDL_Gamepad* gamepad, int button) {
  return gamepad && SDL_GameControllerGetButton(gamepad, (SDL_GameControllerButton)button) != 0;
}
Sint16 SDL_GetGamepadAxis(SDL_Gamepad* gamepad, int axis) {
  return gamepad ? SDL_GameControllerGetAxis(gamepad, (SDL_GameControllerAxis)axis) : 0;
}
const char* SDL_GetGamepadStringForButton(int button) {
  return SDL_GameControllerGetStringForButton((SDL_GameControllerButton)button);
}
const char* SDL_GetGamepadStringForAxis(int axis) {
  return SDL_GameControllerGetStringForAxis((SDL_GameControllerAxis)axis);
}

bool SDL_GamepadHasSensor(SDL_Gamepad* gamepad, SDL_SensorType type) {
  return gamepad && SDL_GameControllerHasSensor(gamepad, type) == SDL_TRUE;
}
bool SDL_SetGamepadSensorEnabled(SDL_Gamepad* gamepad, SDL_SensorType type, bool enabled) {
  return gamepad && SDL_GameControllerSetSensorEnabled(gamepad, type, enabled ? SDL_TRUE : SDL_FALSE) == 0;
}
bool SDL_GetGamepadSensorData(SDL_Gamepad* gamepad, SDL_SensorType type, float* data, int num_values) {
  return gamepad && SDL_GameControllerGetSensorData(gamepad, type, data, num_values) == 0;
}

SDL_JoystickID SDL_AttachVirtualJoystick(const SDL_VirtualJoystickDesc* desc) {
  if (!desc) return -1;
  SDL_VirtualJoystickDesc d = *desc;
  // Working on a copy lets the version field SDL2 checks be set without touching the caller's
  // descriptor.
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  int index = SDL_JoystickAttachVirtualEx(&d);
  if (index < 0) return -1;
  // SDL2 answers with a device index, which is turned into an instance id at once, before another
  // attach or removal can shift the indexes.
  return SDL_JoystickGetDeviceInstanceID(index);
}

bool SDL_DetachVirtualJoystick(SDL_JoystickID id) {
  int index = device_index_of(id);
  return index >= 0 && SDL_JoystickDetachVirtual(index) == 0;
}

bool SDL_SetJoystickVirtualButton(SDL_Joystick* joystick, int button, bool down) {
  return joystick && SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0) == 0;
}
bool SDL_SetJoystickVirtualAxis(SDL_Joystick* joystick, int axis, Sint16 value) {
  return joystick && SDL_JoystickSetVirtualAxis(joystick, axis, value) == 0;
}

// Events that belong to no device give -1, an id that no device holds.
SDL_JoystickID platform_sdl_event_device(const SDL_Event* e) {
  switch (e->type) {
    case SDL_JOYAXISMOTION: return e->jaxis.which;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: return e->jbutton.which;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED: return e->jdevice.which;
    case SDL_CONTROLLERAXISMOTION: return e->caxis.which;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: return e->cbutton.which;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED: return e->cdevice.which;
    default: return -1;
  }
}

void platform_sdl_event_normalize(SDL_Event* e) {
  // Only the "added" events carry a device index in SDL2. The index is the device's position when
  // the event was queued; by the time it is read the device is normally still there. When it is
  // already gone the id becomes -1, which no slot owns.
  if (e->type == SDL_JOYDEVICEADDED) {
    // After this conversion, which holds an instance id for every joystick and controller event,
    // the same kind of value platform_sdl_event_device returns for axis and button events.
    e->jdevice.which = SDL_JoystickGetDeviceInstanceID(e->jdevice.which);
  } else if (e->type == SDL_CONTROLLERDEVICEADDED) {
    e->cdevice.which = SDL_JoystickGetDeviceInstanceID(e->cdevice.which);
  }
}

bool platform_sdl_poll_event(SDL_Event* event) {
  if (!SDL_PollEvent(event)) return false;
  // Every event polled here is normalized first, so callers of this function never see a raw
  // device index.
  platform_sdl_event_normalize(event);
  return true;
}

// ---- windows and displays -------------------------------------------------------------------

SDL_Window* platform_sdl_create_window(const char* title, int w, int h, Uint32 flags) {
  // Exclusive fullscreen is swapped for desktop fullscreen, so the display mode is never changed;
  // the window opens centered.
  if (flags & SDL_WINDOW_FULLSCREEN) flags = (flags & ~(Uint32)SDL_WINDOW_FULLSCREEN) | SDL_WINDOW_FULLSCREEN_DESKTOP;
  return SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
}

bool platform_sdl_set_fullscreen(SDL_Window* window, bool on) {
  return SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool platform_sdl_window_usable_bounds(SDL_Window* window, SDL_Rect* out) {
  if (!window) return false;
  int display = SDL_GetWindowDisplayIndex(window);
  if (display < 0) return false;
  // A zero-sized area counts as a failure, so callers never receive an empty width or height.
  return SDL_GetDisplayUsableBounds(display, out) == 0 && out->w > 0 && out->h > 0;
}

double platform_sdl_window_refresh_rate(SDL_Window* window) {
  if (!window) return 0;
  int display = SDL_GetWindowDisplayIndex(window);
  SDL_DisplayMode mode;
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  // 0 means the rate is unknown: no window, no display, a failed query, or a rate SDL2 reports as
  // 0.
  return mode.refresh_rate > 0 ? (double)mode.refresh_rate : 0;
}

// ---- 2D renderer ----------------------------------------------------------------------------

namespace {
// The vsync value last set on the one renderer the host keeps (SDL2 cannot be asked).
SDL_Renderer* g_vsync_renderer;
int g_vsync_value;
}  // namespace

SDL_Renderer* platform_sdl_create_renderer(SDL_Window* window, const char* driver) {
  int index = -1;
  if (driver && *driver) {
    int n = SDL_GetNumRenderDrivers();
    for (int i = 0; i < n; ++i) {
      SDL_RendererInfo info;
      // The loop keeps the last driver with a matching name; an index of -1 leaves the choice of
      // driver to SDL.
      if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && SDL_strcmp(info.name, driver) == 0) index = i;
    }
    if (index < 0) {
      SDL_SetError("render driver '%s' is not available", driver);
      return nullptr;
    }
  }
  // The software driver is also requested by flag.
  Uint32 flags = (driver && SDL_strcmp(driver, "software") == 0) ? SDL_RENDERER_SOFTWARE : 0;
  SDL_Renderer* r = SDL_CreateRenderer(window, index, flags);
  if (r) {
    g_vsync_renderer = r;
    // A new renderer starts with vsync recorded as off, so SDL_GetRenderVSync answers for it
    // before any set.
    g_vsync_value = 0;
  }
  return r;
}

bool SDL_SetRenderVSync(SDL_Renderer* renderer, int vsync) {
  // Only 0 and 1 are accepted: SDL3's -1 (adaptive) and longer intervals are refused with an
  // error.
  if (!renderer || vsync < 0 || vsync > 1) {
    SDL_SetError("vsync mode %d is not supported", vsync);
    return false;
  }
  if (SDL_RenderSetVSync(renderer, vsync) != 0) return false;
  g_vsync_renderer = renderer;
  g_vsync_value = vsync;
  return true;
}

bool SDL_GetRenderVSync(SDL_Renderer* renderer, int* vsync) {
  // Only the renderer last created or set is known; for any other renderer the call gives false
  // and leaves VSYNC unwritten.
  if (!renderer || renderer != g_vsync_renderer) return false;
  *vsync = g_vsync_value;
  return true;
}

const char* SDL_GetRendererName(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0) return nullptr;
  return info.name;
}

bool SDL_GetRenderOutputSize(SDL_Renderer* renderer, int* w, int* h) {
  return renderer && SDL_GetRendererOutputSize(renderer, w, h) == 0;
}

bool SDL_RenderTexture(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_FRect* src, const SDL_FRect* dst) {
  SDL_Rect s;
  // The float source rectangle is truncated to whole pixels (an x of 10.7 becomes 10), while the
  // destination stays in floats.
  if (src) s = SDL_Rect{(int)src->x, (int)src->y, (int)src->w, (int)src->h};
  return SDL_RenderCopyF(renderer, texture, src ? &s : nullptr, dst) == 0;
}

// ---- OpenGL ---------------------------------------------------------------------------------

bool platform_sdl_gl_set_swap_interval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

// ---- audio ----------------------------------------------------------------------------------

struct PlatformAudioStream {
  SDL_AudioDeviceID device;
  SDL_AudioSpec have;
  PlatformAudioStreamCallback callback;
  void* userdata;
  Uint8* out;  // the device buffer of the running callback
  // Bytes of the device buffer still to fill; 0 outside the callback, so a put made then copies
  // nothing.
  int left;
};

// SDL2's device callback: it points the stream at the device buffer, lets the user callback fill
// it through SDL_PutAudioStreamData, and passes LEN as both amounts the user callback receives.
static void audio_trampoline(void* userdata, Uint8* buf, int len) {
  auto* s = static_cast<PlatformAudioStream*>(userdata);
  s->out = buf;
  s->left = len;
  if (s->callback) s->callback(s->userdata, s, len, len);
  // Bytes the callback did not put are zeroed: with 4096 asked and 3000 put, the last 1096 are
  // cleared.
  if (s->left > 0) SDL_memset(s->out, 0, (size_t)s->left);
  // Reset so that a put made after the callback returns copies nothing into a buffer SDL has taken
  // back.
  s->out = nullptr;
  s->left = 0;
}

PlatformAudioStream* SDL_OpenAudioDeviceStream(int freq, SDL_AudioFormat format, int channels, int samples,
                                               PlatformAudioStreamCallback callback, void* userdata) {
  // calloc leaves OUT null and LEFT 0 until the first callback.
  auto* s = static_cast<PlatformAudioStream*>(SDL_calloc(1, sizeof(PlatformAudioStream)));
  if (!s) {
    SDL_OutOfMemory();
    return nullptr;
  }
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = freq;
  want.format = format;
  want.channels = (Uint8)channels;
  // A sample count outside 1..32768 falls back to 1024.
  want.samples = (Uint16)(samples > 0 && samples <= 32768 ? samples : 1024);
  want.callback = audio_trampoline;
  want.userdata = s;
  s->callback = callback;
  s->userdata = userdata;
  // Format and channels are converted by SDL when the device differs; the rate may change.
  s->device = SDL_OpenAudioDevice(nullptr, 0, &want, &s->have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  // A device id of 0 means SDL2 could not open one; its reason stays in SDL_GetError.
  if (s->device == 0) {
    SDL_free(s);
    return nullptr;
  }
  // SDL2 opens a device paused, so the callback does not run until SDL_ResumeAudioStreamDevice.
  return s;
}

bool SDL_PutAudioStreamData(PlatformAudioStream* stream, const void* buf, int len) {
  if (!stream || len < 0) return false;
  // Bytes beyond the room left are dropped and the call still returns true: with 100 bytes left, a
  // put of 150 copies 100.
  int n = len < stream->left ? len : stream->left;
  if (n > 0) {
    SDL_memcpy(stream->out, buf, (size_t)n);
    stream->out += n;
    stream->left -= n;
  }
  return true;
}

SDL_AudioDeviceID SDL_GetAudioStreamDevice(PlatformAudioStream* stream) { return stream ? stream->device : 0; }

bool SDL_GetAudioStreamFormat(PlatformAudioStream* stream, int* freq, SDL_AudioFormat* format, int* channels,
                              int* samples) {
  if (!stream) return false;
  if (freq) *freq = stream->have.freq;
  if (format) *format = stream->have.format;
  if (channels) *channels = stream->have.channels;
  if (samples) *samples = stream->have.samples;
  return true;
}

bool SDL_PauseAudioStreamDevice(PlatformAudioStream* stream) {
  if (!stream) return false;
  SDL_PauseAudioDevice(stream->device, 1);
  return true;
}

bool SDL_ResumeAudioStreamDevice(PlatformAudioStream* stream) {
  if (!stream) return false;
  SDL_PauseAudioDevice(stream->device, 0);
  return true;
}

// Nothing is queued between callbacks, so there is nothing to clear; only a null stream gives
// false.
bool SDL_ClearAudioStream(PlatformAudioStream* stream) { return stream != nullptr; }

void SDL_DestroyAudioStream(PlatformAudioStream* stream) {
  if (!stream) return;
  // The device is closed first, which stops its callback before the stream that callback uses is
  // freed.
  SDL_CloseAudioDevice(stream->device);
  SDL_free(stream);
}

// Counts playback devices only (the 0 asks for outputs); SDL2 may answer -1 when the count cannot
// be known.
int platform_sdl_audio_output_count() { return SDL_GetNumAudioDevices(0); }
const char* platform_sdl_audio_output_name(int index) { return SDL_GetAudioDeviceName(index, 0); }

bool platform_sdl_load_wav(const char* path, SDL_AudioSpec* spec, Uint8** audio_buf, Uint32* audio_len) {
  *audio_buf = nullptr;
  *audio_len = 0;
  // The outputs were cleared above, so a failed load leaves a null buffer and a length of 0.
  return SDL_LoadWAV(path, spec, audio_buf, audio_len) != nullptr;
}

bool SDL_ConvertAudioSamples(const SDL_AudioSpec* src_spec, const Uint8* src_data, int src_len,
                             const SDL_AudioSpec* dst_spec, Uint8** dst_data, int* dst_len) {
  *dst_data = nullptr;
  *dst_len = 0;
  // Conversion runs through a one-shot SDL2 audio stream: all input is put, the stream is flushed,
  // then everything available is read.
  SDL_AudioStream* stream = SDL_NewAudioStream(src_spec->format, src_spec->channels, src_spec->freq, dst_spec->format,
                                               dst_spec->channels, dst_spec->freq);
  if (!stream) return false;
  bool ok = SDL_AudioStreamPut(stream, src_data, src_len) == 0 && SDL_AudioStreamFlush(stream) == 0;
  int available = ok ? SDL_AudioStreamAvailable(stream) : 0;
  // At least one byte is allocated so that a conversion yielding nothing still returns a buffer,
  // which the caller releases with SDL_free.
  Uint8* out = ok ? (Uint8*)SDL_malloc(available > 0 ? (size_t)available : 1) : nullptr;
  if (ok && !out) ok = SDL_OutOfMemory() == 0 && false;
  int got = ok && available > 0 ? SDL_AudioStreamGet(stream, out, available) : 0;
  // A failed read discards the buffer and the call returns false.
  if (got < 0) ok = false;
  SDL_FreeAudioStream(stream);
  if (!ok) {
    SDL_free(out);
    return false;
  }
  *dst_data = out;
  *dst_len = got;
  return true;
}
