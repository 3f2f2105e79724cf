// The mod option rows' pieces without a window: integer texts read and clamped, values put on the
// step grid, the decimals a scale shows, binding slots joined and labelled (the cases the options page must meet).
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

#include "launcher/core/model.h"
#include "launcher/ui/file_browser.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Two required files of one feature; the setter accepts any path and remembers it.
struct Resources {
  std::vector<std::string> paths{"", ""};
};
Resources* g_res;
int32_t res_count(void*, const char*, const char*) { return 2; }
int32_t res_get(void*, const char*, const char*, int32_t i, ProviderResourceInfo* out) {
  if (i < 0 || i > 1) return 0;
  snprintf(out->id, sizeof out->id, "r%d", i);
  snprintf(out->label, sizeof out->label, i == 0 ? "Soundtrack" : "Voice pack");
  snprintf(out->file_patterns, sizeof out->file_patterns, "*.zip,,*.pak");
  snprintf(out->path, sizeof out->path, "%s", g_res->paths[i].c_str());
  out->required = 1;
  return 1;
}
int32_t res_set(void*, const char*, const char*, const char* id, const char* path) {
  g_res->paths[id[1] - '0'] = path;
  return 1;
}

// Turning on a feature that needs two files asks for the first; an accepted choice asks for the
// second; cancelling that one says which file is still missing (no desktop chooser: the
// launcher's own browser serves each request).
TEST(ModOptions, RequiredFilesAreAskedForInTurn) {
  const char* old_path = getenv("PATH");
  std::string saved = old_path ? old_path : "";
  setenv("PATH", "/nonexistent", 1);
  Resources res;
  g_res = &res;
  LauncherProvider p{};
  p.feature_resource_count = res_count;
  p.feature_resource_get = res_get;
  p.feature_resource_set_path = res_set;
  auto m = std::make_unique<ZivoModel>();
  memset(m.get(), 0, sizeof *m);
  m->mods = &p;
  zivo_mod_pick_next_resource(m.get(), "pkg", "feat", 0);
  ASSERT_TRUE(zivo_browser_is_open());
  zivo_browser_finish("/music/ost.zip");
  EXPECT_EQ(res.paths[0], "/music/ost.zip");
  EXPECT_STREQ(m->mods_status, "Soundtrack verified. Changes apply on PLAY.");
  ASSERT_TRUE(zivo_browser_is_open());  // the second file's request
  zivo_browser_finish(nullptr);
  EXPECT_EQ(res.paths[1], "");
  EXPECT_STREQ(m->mods_status, "Voice pack not selected. Select it under Files before PLAY.");
  EXPECT_FALSE(zivo_browser_is_open());
  setenv("PATH", saved.c_str(), 1);
}

}  // namespace
