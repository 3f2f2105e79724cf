// The controller page's own rules without a window: the motion meter's output for given gyro
// readings (SDL's virtual pads have no gyro), the source label, the player's pad entry and the
// setters' bounds.
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/services/pad_slots.h"
#include "launcher/ui/controller_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The expected output is -128 × reading × sensitivity, clamped to ±1536. For example, 0.5 × 0.25 ×
// -128 = -16, and 20 × 1 × -128 = -2560, which is clamped to -1536.
TEST(ControllerPage, GyroMeterOutput) {
  struct Case {
    float reading, sensitivity, output;
  } const cases[] = {{0, 1, 0}, {1, 1, -128}, {-2, 2, 512}, {0.5f, 0.25f, -16}, {20, 1, -1536}, {-20, 4, 1536}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(zivo_gyro_meter_output(c.reading, c.sensitivity), c.output) << c.reading;
}

TEST(ControllerPage, SourceLabelsPadEntryAndSetters) {
  auto holder = std::make_unique<ZivoModel>();
  ZivoModel* m = holder.get();
  // Every field of the model starts at zero, and the cases then set only what they need.
  memset(m, 0, sizeof *m);
  m->profile = zivo_profile_by_id("snes");
  m->player_count = 2;
  ZivoHostSettings& s = m->settings;
  char label[80];
  struct Case {
    int source;
    const char* name;
    const char* id;
    bool mouse_offered, mouse_on;
    const char* label;
  } const cases[] = {
      {0, "", "", false, false, "None"},
      {1, "", "", false, true, "Keyboard"},
      {1, "", "", true, true, "Keyboard + Mouse"},
      {1, "", "", true, false, "Keyboard"},
      {2, "Blue pad", "03ab", false, false, "Blue pad"},
      {2, "Gamepad", "03ab", false, false, "03ab"},
      {2, "", "", false, false, "Gamepad"},
      {7, "", "", false, false, "Gamepad"},  // a source past 2 counts as 2
  };
  // For a pad, the label is its display name. If that name is "Gamepad", the device id is shown
  // instead, and if both are empty the label is "Gamepad". "Keyboard + Mouse" appears only when
  // the mouse is both offered and enabled.
  for (const Case& c : cases) {
    s.input_source[0] = c.source;
    strcpy(m->players[0].pad_display_name, c.name);
    strcpy(s.device_id[0], c.id);
    m->gate_mouse = c.mouse_offered;
    s.mouse_enabled = c.mouse_on;
    zivo_input_source_label(m, 0, label, sizeof label);
    EXPECT_STREQ(label, c.label);
  }
  ZivoPadInfo pads[2] = {};
  pads[0].instance_id = 3;
  strcpy(pads[0].guid, "aa");
  pads[1].instance_id = 4;
  strcpy(pads[1].guid, "bb");
  s.input_source[0] = 2;
  s.pad_number[0] = 5;
  strcpy(s.device_id[0], "zz");
  // Neither pad matches device id "zz", and the expected entry is the second pad.
  EXPECT_EQ(zivo_player_pad_entry(m, 0, pads, 2), &pads[1]);
  s.pad_number[0] = 0;
  strcpy(s.device_id[0], "aa");
  // Device id "aa" matches the first pad's guid.
  EXPECT_EQ(zivo_player_pad_entry(m, 0, pads, 2), &pads[0]);
  s.input_source[0] = 1;
  // A keyboard source has no pad entry.
  EXPECT_EQ(zivo_player_pad_entry(m, 0, pads, 2), nullptr);

  // Player 9 is clamped to the last index, 7, and 140 percent is clamped to 100.
  zivo_set_deadzone(m, 9, 140);
  EXPECT_EQ(s.deadzone_percent[7], 100);
  zivo_set_mouse_sensitivity(m, 0.9f);
  EXPECT_FLOAT_EQ(s.mouse_sensitivity, 0.5f);
  m->gate_gyro = 0;
  s.gyro_sensitivity = 1;
  // While gyro is not offered, the setter leaves the sensitivity at 1. Once it is offered, 9 is
  // clamped to 4.
  zivo_set_gyro_sensitivity(m, 3);
  EXPECT_FLOAT_EQ(s.gyro_sensitivity, 1);
  m->gate_gyro = 1;
  zivo_set_gyro_sensitivity(m, 9);
  EXPECT_FLOAT_EQ(s.gyro_sensitivity, 4);
  zivo_set_mouse_button(m, 1, -7);
  EXPECT_EQ(s.mouse_click[1], -1);
  zivo_set_mouse_button(m, 3, 2);  // only buttons 0..2
  m->gate_mouse = 0;
  s.input_source[0] = 2;
  // Without the mouse offer, the player stays on the gamepad. With the offer, the player moves to
  // source 1 with the mouse on and the device id cleared.
  zivo_set_player1_keyboard(m, true);
  EXPECT_EQ(s.input_source[0], 2);
  m->gate_mouse = 1;
  zivo_set_player1_keyboard(m, true);
  EXPECT_EQ(s.input_source[0], 1);
  EXPECT_EQ(s.mouse_enabled, 1);
  EXPECT_EQ(s.device_id[0][0], 0);
  // Player 11 is clamped to 7 and the page opens on screen 2.
  zivo_open_controller_config(m, 11);
  EXPECT_EQ(m->screen, 2);
  EXPECT_EQ(m->controller_player, 7);
}

}  // namespace
