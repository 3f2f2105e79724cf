/*
 * Runs a scripted check of the overlays through an SDL virtual gamepad, with all progress kept in
 * g_pad. overlay_selftest_pad_start reads the start frame F, attaches and opens the pad and seats
 * it as player 1. overlay_selftest_pad_frame, called on every loop pass, presses the browser
 * gesture at F and the rewind gesture at F + 60, then prints the verdict at F + 120. Inside an
 * open overlay, overlay_selftest_pad_step marks it opened and steers it shut.
 * overlay_selftest_pad_stop detaches the pad.
 */
#include "host/play/selftest_pad.h"

#include "host/input/gamepads.h"
#include "host/config/host_env.h"
#include "platform/sdl_adapter.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kButtons = 15;

struct SelftestPad {
  long frame = -1;  // F; -1 off
  SDL_JoystickID id = -1;
  SDL_Joystick* joystick = nullptr;
  bool failed = false;
  // marked is set by the frame step when a gesture is pressed. opened is set at pump 0 only once
  // marked, so an overlay opened some other way does not count.
  bool marked[2] = {};  // the step for this overlay ran
  bool opened[2] = {};
  bool reported = false;
  long last_frame = -1;  // the loop passes several times per frame; each frame's step runs once
};
SelftestPad g_pad;

// Does nothing when the pad never opened, so release and step stay harmless after a failed attach.
void press(int button, bool down) {
  if (g_pad.joystick) SDL_SetJoystickVirtualButton(g_pad.joystick, button, down);
}

}  // namespace

void overlay_selftest_pad_start() {
  // Resetting first means that with the switch off, frame stays -1 and both the frame and step
  // functions return at once.
  g_pad = SelftestPad{};
  long f = host_getenv_long("OVERLAY_SELFTEST_PAD", -1, true);
  if (f < 0) return;
  g_pad.frame = f;
  SDL_VirtualJoystickDesc desc;
  memset(&desc, 0, sizeof desc);
  desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
  desc.naxes = 6;
  desc.nbuttons = kButtons;
  desc.name = "quartzline self-test pad";
  g_pad.id = SDL_AttachVirtualJoystick(&desc);
  if (g_pad.id >= 0) g_pad.joystick = SDL_OpenJoystick(g_pad.id);
  bool ok = g_pad.id >= 0 && g_pad.joystick;
  fprintf(stderr, "[overlay_selftest_pad] virtual gamepad %s\n", ok ? "attached" : "FAILED to attach");
  if (!ok) {
    g_pad.failed = true;
    return;
  }
  // While the self-test pad exists only it is attached, to player 1.
  gamepads_set_selftest_pad(g_pad.id);
}

void overlay_selftest_pad_release() {
  for (int b = 0; b < kButtons; ++b) press(b, false);
}

void overlay_selftest_pad_frame(uint32_t frame) {
  if (g_pad.frame < 0 || g_pad.reported || (long)frame == g_pad.last_frame) return;
  g_pad.last_frame = (long)frame;
  long f = g_pad.frame;
  // With F = 300, Select+R is pressed at 300, Select+R3 at 360 and the verdict comes at 420. Any
  // other frame releases every button, so each gesture is held for one guest frame only.
  if ((long)frame == f) {
    fprintf(stderr, "[overlay_selftest_pad] frame %u: holding Select+R on the pad\n", frame);
    g_pad.marked[kSelftestBrowser] = true;
    press(SDL_GAMEPAD_BUTTON_BACK, true);
    press(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, true);
  } else if ((long)frame == f + 60) {
    fprintf(stderr, "[overlay_selftest_pad] frame %u: holding Select+R3 on the pad\n", frame);
    g_pad.marked[kSelftestRewind] = true;
    press(SDL_GAMEPAD_BUTTON_BACK, true);
    press(SDL_GAMEPAD_BUTTON_RIGHT_STICK, true);
  } else if ((long)frame == f + 120) {
    // When neither overlay opened, the message names the save-state browser alone.
    bool both = g_pad.opened[kSelftestBrowser] && g_pad.opened[kSelftestRewind];
    if (!both)
      fprintf(stderr, "[overlay_selftest_pad] FAIL: %s never opened from the pad gesture\n",
              g_pad.opened[kSelftestBrowser] ? "rewind" : "the save-state browser");
    fprintf(stderr, "[overlay_selftest_pad] %s\n",
            g_pad.failed || !both ? "FAIL" : "ok: browser and rewind both opened and closed from the pad");
    g_pad.reported = true;
    overlay_selftest_pad_release();
  } else {
    overlay_selftest_pad_release();
  }
}

// Pump schedule: 0 marks the overlay opened, 2 lets go of the gesture, 6 to 9 taps down (browser)
// or left (rewind), and 14 presses South. South stays held until the next release. Reaching 40
// reports failure and tells the overlay to close.
bool overlay_selftest_pad_step(SelftestOverlay overlay, int pump) {
  if (g_pad.frame < 0) return false;
  switch (pump) {
    case 0:
      if (g_pad.marked[overlay]) g_pad.opened[overlay] = true;
      break;
    case 2:
      overlay_selftest_pad_release();
      break;
    case 6:
      press(overlay == kSelftestBrowser ? SDL_GAMEPAD_BUTTON_DPAD_DOWN : SDL_GAMEPAD_BUTTON_DPAD_LEFT, true);
      break;
    case 9:
      press(overlay == kSelftestBrowser ? SDL_GAMEPAD_BUTTON_DPAD_DOWN : SDL_GAMEPAD_BUTTON_DPAD_LEFT, false);
      break;
    case 14:
      press(SDL_GAMEPAD_BUTTON_SOUTH, true);
      break;
    case 40:
      fprintf(stderr, "[overlay_selftest_pad] FAIL: %s did not close from the pad within 40 pumps\n",
              overlay == kSelftestBrowser ? "save-state browser" : "rewind");
      g_pad.failed = true;
      return true;
    default:
      break;
  }
  return false;
}

// The joystick is closed before its virtual device is detached, and -1 hands player 1 back to the
// ordinary pads.
void overlay_selftest_pad_stop() {
  if (g_pad.joystick) SDL_CloseJoystick(g_pad.joystick);
  if (g_pad.id >= 0) SDL_DetachVirtualJoystick(g_pad.id);
  gamepads_set_selftest_pad(-1);
  g_pad = SelftestPad{};
}
