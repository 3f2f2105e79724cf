// The launcher's debug script (ORP_SCRIPT): a few commands, one run per frame after the frame was
// drawn and before it is presented, so that a screenshot shows the frame just drawn. The launcher
// closes when the script ends.
#pragma once
#include <SDL.h>

struct ZivoModel;
struct ZivoPlatform;

void zivo_script_load();
int zivo_script_count();
const char* zivo_script_command(int index);
// Runs at most one command; true when the script has ended. Without a model only the commands
// that need none run; the others wait for a step with the model.
bool zivo_script_step(ZivoPlatform* p, ZivoModel* m);
void zivo_script_step_model(ZivoPlatform* p, ZivoModel* m);
bool zivo_script_step_plain(ZivoPlatform* p);
void zivo_push_key_press(ZivoPlatform* p, SDL_Keycode key);
bool zivo_screenshot_png(const char* path, int width, int height);
// A scripted drag holds the left button between its press and its release (pushed events do not
// change the button state the UI backend reads back).
bool zivo_script_mouse_held();
// The script's "wait-item:" LABEL holds the script until an item of that label is drawn (the
// launcher notes every recorded item here), or until 20 seconds passed without one, which it
// reports. It waits on what the window shows rather than on a frame count that a loaded machine
// may not keep up with. A LABEL ending in "*" takes any label that starts with the rest. The item
// found is reported with its rectangle in window units ("[dbg] item LABEL @ X0,Y0,X1,Y1");
// "click-item:" LABEL waits the same way and then clicks the item's middle. "wheel:X,Y,STEPS"
// moves the pointer to X,Y and turns the mouse wheel STEPS notches (negative: down).
void zivo_script_note_item(const char* label);
// Forgets the process's position in the script (tests run several scripts in one process).
void zivo_script_rewind();
