/*
 * Checks how switches are read from the environment and cached, and how the diagnostic cap thins
 * out a repeated message.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "common/diag.h"
#include "common/env.h"

namespace {

TEST(Env, SwitchRulesAndCaching) {
  struct Case { const char* value; bool present, on; } cases[] = {
      {nullptr, false, false}, {"", true, false}, {"0", true, false}, {"0x1", true, false},
      {"1", true, true}, {"yes", true, true},
  };
  for (const Case& c : cases) {
    env_cache_clear_for_tests();
    if (c.value) setenv("QL_TEST_SWITCH", c.value, 1); else unsetenv("QL_TEST_SWITCH");
    EXPECT_EQ(env_present("QL_TEST_SWITCH"), c.present) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(env_switch_on("QL_TEST_SWITCH"), c.on) << (c.value ? c.value : "(unset)");
  }
  env_cache_clear_for_tests();
  setenv("QL_TEST_SWITCH", "5", 1);
  EXPECT_EQ(env_int("QL_TEST_SWITCH", -1), 5);
  setenv("QL_TEST_SWITCH", "9", 1);  // read once: later changes are not seen
  EXPECT_EQ(env_int("QL_TEST_SWITCH", -1), 5);
  unsetenv("QL_TEST_SWITCH");
  env_cache_clear_for_tests();
}

TEST(Diag, CapPrintsFirstFewThenPowersOfTwo) {
  DiagCap cap{};
  std::vector<uint64_t> printed;
  for (uint64_t i = 1; i <= 100; i++)
    if (diag_cap_hit(&cap)) printed.push_back(i);
  // Hits 1 to 4 print, and after that only powers of two do; 128 is never reached in 100 calls.
  EXPECT_EQ(printed, (std::vector<uint64_t>{1, 2, 3, 4, 8, 16, 32, 64}));
}

}  // namespace
