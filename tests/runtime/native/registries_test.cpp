/*
 * Checks the program-module registry and the package-variant registry. Module registration refuses
 * null, empty-id and duplicate-id modules, holds at most 16, and looks modules up by exact id.
 * Package variants get defaults filled in and their poke count clamped. They lose to builtin
 * variants with the same id, are dropped by pruning, and stop at a capacity of 32. Every refusal
 * writes one line to stderr, checked word for word.
 */
#include "runtime/registries.h"

#include <string>

#include "native_fixture.h"

namespace {
using RegistriesTest = NativeFixture;

TEST_F(RegistriesTest, ProgramModuleRefusals) {
  // main2 shares main1's id but differs in another field. It is still refused and main1 stays
  // registered.
  static ProgramModule main1{"main", nullptr, nullptr, 0, nullptr, 0, 0, {}, "d1", nullptr};
  static ProgramModule main2{"main", nullptr, nullptr, 0, nullptr, 0, 0, {}, "d2", nullptr};
  static ProgramModule noid{"", nullptr, nullptr, 0, nullptr, 0, 0, {}, nullptr, nullptr};
  // Static because the registry keeps these pointers after registration, including the id strings.
  static ProgramModule extra[17];
  static char ids[17][16];
  testing::internal::CaptureStderr();
  EXPECT_EQ(program_module_register(&main1), 1);
  EXPECT_EQ(program_module_register(&main2), 0);
  EXPECT_EQ(program_module_register(nullptr), 0);
  EXPECT_EQ(program_module_register(&noid), 0);
  // The cap of 16 includes main1, so m0 to m14 fill it and m15 is dropped.
  for (int i = 0; i < 16; ++i) {
    snprintf(ids[i], sizeof ids[i], "m%d", i);
    extra[i].id = ids[i];
    EXPECT_EQ(program_module_register(&extra[i]), i < 15 ? 1 : 0) << i;
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(program_module_lookup("main"), &main1);
  EXPECT_EQ(program_module_lookup("m14"), &extra[14]);
  EXPECT_EQ(program_module_lookup("m15"), nullptr);
  EXPECT_EQ(program_module_lookup("mai"), nullptr);
  // Registering a module does not select it.
  EXPECT_EQ(program_module_selected(), nullptr);
  EXPECT_NE(err.find("[program-module] duplicate module id 'main' -- two generated trees claim the same identity; the "
                     "second is ignored\n"),
            std::string::npos);
  // Two such lines, one from the null registration and one from the empty id.
  EXPECT_EQ(count_lines_with(err, "[program-module] refusing a module with no id\n"), 2);
  EXPECT_NE(err.find("[program-module] registry full (16); module 'm15' dropped\n"), std::string::npos) << err;
}

// Zero-initialised descriptor whose id is copied and truncated to the field's size.
PackageVariantDesc desc(const char* id) {
  PackageVariantDesc d{};
  snprintf(d.id, sizeof d.id, "%s", id);
  return d;
}

TEST_F(RegistriesTest, PackageVariantsAreFilledAndClamped) {
  PackageVariantDesc d = desc("turbo");
  // 12 asks for more than the limit; the registry stores 8.
  d.boot_poke_count = 12;
  snprintf(d.save_namespace, sizeof d.save_namespace, "ns");
  VariantSlot* s = variant_register_package(&d);
  ASSERT_NE(s, nullptr);
  // The display name falls back to the id, and the selector group falls back to "default".
  EXPECT_STREQ(s->desc.display_name, "turbo");
  EXPECT_STREQ(s->desc.save_namespace, "ns");
  EXPECT_STREQ(s->desc.selector_group, "default");
  EXPECT_EQ(s->desc.boot_poke_count, 8u);
  EXPECT_EQ(s->builtin, 0u);
  EXPECT_STREQ(s->check_status, "not yet checked");
  // Registering the same id again reuses its slot.
  EXPECT_EQ(variant_register_package(&d), s);
  EXPECT_EQ(g_variant_registry.count, 1);

  PackageVariantDesc empty = desc("");
  EXPECT_EQ(variant_register_package(&empty), nullptr);
  EXPECT_EQ(variant_register_package(nullptr), nullptr);
}

TEST_F(RegistriesTest, BuiltinVariantsWinAndSurvivePruning) {
  // The slot is marked builtin by hand, standing in for a title's own variant.
  VariantSlot* b = variant_registry_slot("stock");
  ASSERT_NE(b, nullptr);
  snprintf(b->desc.id, sizeof b->desc.id, "stock");
  b->builtin = 1;
  PackageVariantDesc clash = desc("stock");
  testing::internal::CaptureStderr();
  EXPECT_EQ(variant_register_package(&clash), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[variant] package variant 'stock' collides with the title's builtin variant; ignored\n");

  PackageVariantDesc p1 = desc("p1"), p2 = desc("p2");
  variant_register_package(&p1);
  VariantSlot* s2 = variant_register_package(&p2);
  VariantSlot* b2 = variant_registry_slot("stock2");
  snprintf(b2->desc.id, sizeof b2->desc.id, "stock2");
  b2->builtin = 1;
  g_variant_registry.selected = s2;
  // Pruning keeps only builtin slots, packed in their original order. A selection pointing at a
  // removed slot falls back to slot 0.
  variant_registry_prune();
  ASSERT_EQ(g_variant_registry.count, 2);
  EXPECT_STREQ(g_variant_registry.slots[0].desc.id, "stock");
  EXPECT_STREQ(g_variant_registry.slots[1].desc.id, "stock2");
  // The selected package variant went away: the first slot is selected.
  EXPECT_EQ(g_variant_registry.selected, &g_variant_registry.slots[0]);

  g_variant_registry.selected = &g_variant_registry.slots[1];
  // A selection of a surviving slot is kept.
  variant_registry_prune();
  EXPECT_EQ(g_variant_registry.selected, &g_variant_registry.slots[1]);
}

TEST_F(RegistriesTest, VariantRegistryFull) {
  char id[16];
  // kVariantSlotCap is 32, the figure the refusal message prints.
  for (int i = 0; i < kVariantSlotCap; ++i) {
    snprintf(id, sizeof id, "v%d", i);
    PackageVariantDesc d = desc(id);
    ASSERT_NE(variant_register_package(&d), nullptr);
  }
  PackageVariantDesc d = desc("one_too_many");
  testing::internal::CaptureStderr();
  EXPECT_EQ(variant_register_package(&d), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[variant] registry full (32); 'one_too_many' dropped\n");
}
}  // namespace
