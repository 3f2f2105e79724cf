/*
 * Exercises the process-wide mod runtime returned by mod_runtime(), along with mod_printable, the
 * escaper the host uses for terminal text. The first test must see the object before anything
 * touches it: it checks that the object is empty and that every global hook list is empty. The
 * failure-report test writes to that same shared object and then calls mod_runtime_destroy to
 * reset it. Each case in the report tests checks two places: the stderr line, which is escaped,
 * and last_error, which keeps the raw text.
 */
#include "mods/mod_runtime.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(ModRuntimeObject, StartsEmpty) {
  const ModRuntime& rt = mod_runtime();
  // Taking the address twice shows that mod_runtime() hands back one shared object rather than a
  // fresh one on each call.
  EXPECT_EQ(&rt, &mod_runtime());
  EXPECT_FALSE(rt.initialised);
  EXPECT_EQ(rt.last_error, "");
  EXPECT_TRUE(rt.root.empty());
  EXPECT_TRUE(rt.installed.empty() && rt.package_states.empty() && rt.shared_resources.empty());
  for (const ModCatalog* c : {&rt.resolved_catalog, &rt.active_catalog}) {
    EXPECT_TRUE(c->ok);
    EXPECT_TRUE(c->diagnostics.empty());
    EXPECT_TRUE(c->bindings.empty());
  }
  // The synthetic SRAM size, the known-ROM table and the three hook registries are globals outside
  // the runtime object, so they get their own emptiness checks.
  EXPECT_EQ(mod_synthetic_sram_size, 0);
  EXPECT_EQ(mod_known_roms, nullptr);
  EXPECT_EQ(mod_known_rom_count, 0);
  EXPECT_TRUE(mod_plugin_activators().empty());
  EXPECT_TRUE(mod_frame_tick_hooks().empty());
  EXPECT_TRUE(mod_apu_write_filters().empty());
}

TEST(ModRuntimeObject, MapsOrderKeysByUnsignedBytes) {
  ModRuntime rt = mod_runtime_init();
  // Indexing with operator[] default-inserts a state for each key, so only the keys matter here.
  // The expected order puts the key starting with byte 0xC3 after every ASCII key, which holds
  // only if bytes compare as unsigned.
  for (const char* key : {"\xC3\xA9", "b", "a", "ab", "B", "\x01"}) rt.package_states[key];
  std::vector<std::string> order;
  for (const auto& [key, state] : rt.package_states) order.push_back(key);
  EXPECT_EQ(order, (std::vector<std::string>{"\x01", "B", "a", "ab", "b", "\xC3\xA9"}));
}

TEST(ModRuntimeObject, ReportFailurePrintsTheLineAndKeepsTheText) {
  ModRuntime& rt = mod_runtime();
  // Setting these first shows that a failure report changes last_error alone: the runtime stays
  // initialised and keeps its game id.
  rt.initialised = true;
  rt.game_id = "game";

  ::testing::internal::CaptureStderr();
  mod_report_failure("snes_mod_runtime_commit_c", "disk on fire");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "mods: snes_mod_runtime_commit_c failed: disk on fire\n");
  EXPECT_EQ(rt.last_error, "Mods are unavailable: disk on fire");
  EXPECT_TRUE(rt.initialised);
  EXPECT_EQ(rt.game_id, "game");

  // Control bytes from file names are escaped on the terminal and kept in the error text.
  ::testing::internal::CaptureStderr();
  mod_report_failure("provider_package_count", "bad \x1b[2Jname\nnext");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "mods: provider_package_count failed: bad \\x1b[2Jname\\x0anext\n");
  EXPECT_EQ(rt.last_error, "Mods are unavailable: bad \x1b[2Jname\nnext");

  struct Case {
    void (*thrower)();
    std::string text;
  };
  // The filesystem_error's expected text is taken from its own what(), because the standard
  // library decides that message. A thrown int has no message, so it reports as "unknown
  // exception".
  const Case cases[] = {
      {[] { throw std::runtime_error("no space left"); }, "no space left"},
      {[] { throw std::filesystem::filesystem_error("stat", std::make_error_code(std::errc::permission_denied)); },
       std::filesystem::filesystem_error("stat", std::make_error_code(std::errc::permission_denied)).what()},
      {[] { throw 42; }, "unknown exception"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    try {
      c.thrower();
    } catch (...) {
      // mod_report_current_exception must run inside a catch block, since it reads the exception
      // currently being handled.
      mod_report_current_exception("snes_mod_runtime_initialize_c");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "mods: snes_mod_runtime_initialize_c failed: " + mod_printable(c.text) + "\n");
    EXPECT_EQ(rt.last_error, "Mods are unavailable: " + c.text);
  }

  // Destroying resets the shared object to its empty state, which keeps later tests from seeing
  // this test's error and game id.
  mod_runtime_destroy();
  EXPECT_FALSE(rt.initialised);
  EXPECT_EQ(rt.last_error, "");
  EXPECT_TRUE(rt.game_id.empty());
}

// What the host prints: characters stay, controls and bytes outside any character are shown by
// their bytes.
TEST(ModPrintable, EscapesControlsAndBrokenUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text: a/b.toml", "plain text: a/b.toml"},
      {"a\tb\x1b[0m\x7f", "a\\x09b\\x1b[0m\\x7f"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0"},
      {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},              // U+009B, a C1 control
      {"\x9b" "2J", "\\x9b2J"},                        // a lone continuation byte
      {"\xff\xfe", "\\xff\\xfe"},
      {"\xe2\x82", "\\xe2\\x82"},                    // cut short
      {"\xc0\xaf", "\\xc0\\xaf"},                    // an overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},            // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
  };
  // Streaming the expected string labels each failure with the case that broke.
  for (const auto& [in, out] : cases) EXPECT_EQ(mod_printable(in), out) << out;
}

}  // namespace
