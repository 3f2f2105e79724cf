// The mod option rows' pieces without a window: integer texts read and clamped, values put on the
// step grid, the decimals a scale shows, binding slots joined and labelled (the Part's cases).
#include "launcher/ui/mod_options.h"

#include <gtest/gtest.h>

namespace {

TEST(ModOptions, IntegersClampAndFallOnTheStepGrid) {
  EXPECT_EQ(zivo_mod_integer_value("not a number", 0, 100), 0);
  EXPECT_EQ(zivo_mod_integer_value("", 5, 100), 5);
  EXPECT_EQ(zivo_mod_integer_value("42x", 5, 100), 5);
  EXPECT_EQ(zivo_mod_integer_value("99999999999999999999", 5, 100), 5);  // out of range
  EXPECT_EQ(zivo_mod_integer_value("250", 0, 100), 100);
  EXPECT_EQ(zivo_mod_integer_value("-3", 0, 100), 0);
  EXPECT_EQ(zivo_mod_integer_on_grid(57, 0, 100, 10), 50);
  EXPECT_EQ(zivo_mod_integer_on_grid(250, 0, 100, 10), 100);
  EXPECT_EQ(zivo_mod_integer_on_grid(12, 3, 100, 5), 8);  // the grid starts at min
  EXPECT_EQ(zivo_mod_integer_on_grid(7, 0, 100, 0), 7);   // a step below 1 counts as 1
  EXPECT_EQ(zivo_mod_scale_decimals(10), 1);
  EXPECT_EQ(zivo_mod_scale_decimals(100), 2);
  EXPECT_EQ(zivo_mod_scale_decimals(1000), 3);
  EXPECT_EQ(zivo_mod_scale_decimals(250), 3);
}

TEST(ModOptions, BindingSlotsJoinAndRead) {
  const std::string trailing[3] = {"key:4", "none", "none"};
  EXPECT_EQ(zivo_mod_binding_join(trailing), "key:4");
  const std::string inner[3] = {"none", "mouse:1", "none"};
  EXPECT_EQ(zivo_mod_binding_join(inner), "none,mouse:1");
  const std::string all[3] = {"none", "none", "none"};
  EXPECT_EQ(zivo_mod_binding_join(all), "none");
  struct Case {
    const char *slot, *want;
  } cases[] = {{"none", "Add..."},        {"", "Add..."},          {"wheel:up", "Wheel up"},
               {"wheel:down", "Wheel down"}, {"mouse:1", "Left mouse"}, {"mouse:5", "Mouse X2"},
               {"mouse:6", "mouse:6"},    {"key:4", "A"},           {"key:512", "key:512"}};
  for (const Case& c : cases) EXPECT_EQ(zivo_mod_binding_label(c.slot), c.want) << c.slot;
}

}  // namespace
