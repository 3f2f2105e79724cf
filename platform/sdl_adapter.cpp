#include "platform/sdl_adapter.h"

// SDL2 opens and enumerates by device index; find the index that currently holds an instance id.
static int device_index_of(SDL_JoystickID id) {
  if (id < 0) return -1;
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
  return -1;
}

bool platform_sdl_init(Uint32 flags) { return SDL_Init(flags) == 0; }
void platform_sdl_quit() { SDL_Quit(); }

const uint8_t* platform_sdl_keyboard_state(int* numkeys) { return SDL_GetKeyboardState(numkeys); }

SDL_JoystickID* SDL_GetJoysticks(int* count) {
  int n = SDL_NumJoysticks();
  if (n < 0) n = 0;
  if (count) *count = n;
  if (n == 0) return nullptr;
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
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  int index = SDL_JoystickAttachVirtualEx(&d);
  if (index < 0) return -1;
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
    e->jdevice.which = SDL_JoystickGetDeviceInstanceID(e->jdevice.which);
  } else if (e->type == SDL_CONTROLLERDEVICEADDED) {
    e->cdevice.which = SDL_JoystickGetDeviceInstanceID(e->cdevice.which);
  }
}

bool platform_sdl_poll_event(SDL_Event* event) {
  if (!SDL_PollEvent(event)) return false;
  platform_sdl_event_normalize(event);
  return true;
}
