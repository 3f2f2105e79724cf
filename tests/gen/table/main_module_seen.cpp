#include "main_module_seen.h"

#include <gtest/gtest.h>

namespace {
const ProgramModule* g_seen = nullptr;

// Global environments set up after main has begun and before the first test runs.
struct MainModuleSeen : ::testing::Environment {
  void SetUp() override { g_seen = program_module_lookup("main"); }
};
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new MainModuleSeen);
}  // namespace

const ProgramModule* main_module_seen() { return g_seen; }
