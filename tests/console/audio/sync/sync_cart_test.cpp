// The echo cartridge through the boot protocol in all three synchronisation modes, and with its
// upload served by the direct upload.
#include <gtest/gtest.h>

#include "support/test_paths.h"
#include "sync_harness.h"

namespace {

// Count of result bytes compared, read from $1000 onwards.
constexpr uint32_t kExchanges = 300;

std::vector<uint8_t> echo_cart() { return test_read_file(test_cart_path("sync_echo")); }

std::vector<uint8_t> expected_results() {
  std::vector<uint8_t> v(kExchanges);
  // Byte i is (i*7+3) kept to 8 bits, shifted left one, XORed with 0x5A and kept to 8 bits again:
  // i = 0 gives 3, 6, 0x5C; i = 1 gives 10, 20, 0x4E.
  for (uint32_t i = 0; i < kExchanges; i++) v[i] = (uint8_t)(((uint8_t)(i * 7 + 3) << 1) ^ 0x5A);
  return v;
}

TEST(SyncCart, SameResultsInEveryModeWithoutTimeOuts) {
  auto image = echo_cart();
  ASSERT_FALSE(image.empty());
  const struct {
    SyncMode mode;
    const char* name;
  } modes[] = {{SyncMode::kGuest, "guest"}, {SyncMode::kMaster, "master"}, {SyncMode::kBudget, "budget"}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.name);
    // Up to 2,000 frames, with the upload served by the boot protocol rather than the direct
    // upload.
    SyncRun run = sync_run_cart(image, m.mode, false, 2000, kExchanges);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.result, 0x600D);
    EXPECT_EQ(run.results, expected_results());
    EXPECT_EQ(run.timeouts, 0u);
    EXPECT_TRUE(run.spc.halted);
    // Budget mode brackets no frames, so its frame count says nothing about pacing.
    if (m.mode != SyncMode::kBudget) {
      EXPECT_GE(run.frames, kExchanges);  // one exchange a frame
    }
  }
  // Leaves master-clock mode off for the tests that follow.
  sync_reset_globals(false);
}

TEST(SyncCart, DirectUploadEndsLikeTheBootProtocol) {
  auto image = echo_cart();
  ASSERT_FALSE(image.empty());
  // Budget mode is left out; each direct run is compared with the boot-protocol run in the same
  // mode, down to sound RAM and every SPC700 register.
  for (SyncMode mode : {SyncMode::kGuest, SyncMode::kMaster}) {
    SyncRun protocol = sync_run_cart(image, mode, false, 2000, kExchanges);
    SyncRun direct = sync_run_cart(image, mode, true, 2000, kExchanges);
    EXPECT_EQ(direct.direct_uploads, 1);
    EXPECT_TRUE(direct.upload_ok);
    EXPECT_EQ(direct.result, 0x600D);
    EXPECT_EQ(direct.results, protocol.results);
    EXPECT_TRUE(direct.sound_ram == protocol.sound_ram);
    EXPECT_EQ(direct.spc.a, protocol.spc.a);
    EXPECT_EQ(direct.spc.x, protocol.spc.x);
    EXPECT_EQ(direct.spc.y, protocol.spc.y);
    EXPECT_EQ(direct.spc.sp, protocol.spc.sp);
    EXPECT_EQ(direct.spc.pc, protocol.spc.pc);
    EXPECT_EQ(spc_get_psw(&direct.spc), spc_get_psw(&protocol.spc));
    EXPECT_EQ(direct.spc.halted, protocol.spc.halted);
    EXPECT_EQ(direct.timeouts, 0u);
  }
  sync_reset_globals(false);
}

}  // namespace

#include "tools/headless/generic_title.h"
#include "runtime/startup.h"
#include "runtime/cpu_state.h"

namespace {

// The same cartridge through the runtime's own start-up and frame entry (the interpreter runs
// all of it), in guest-clock and master-clock synchronisation.
TEST(SyncCart, ThroughTheFrameEntry) {
  auto image = echo_cart();
  ASSERT_FALSE(image.empty());
  std::vector<uint8_t> first;
  for (bool master : {false, true}) {
    SCOPED_TRACE(master ? "master" : "guest");
    sync_reset_globals(master);
    runtime_set_game_info(generic_title_info());
    ASSERT_NE(SnesInit(image.data(), image.size()), nullptr);
    console_reset(0);  // the title's own state starts afresh too
    // Up to 400 frames, stopping once the verdict word at $0000 is non-zero.
    for (int f = 0; f < 400 && !(g_ram[0] | g_ram[1]); f++) run_frame(0);
    EXPECT_EQ(g_ram[0] | g_ram[1] << 8, 0x600D);
    EXPECT_EQ(g_apu_sync.timeouts, 0u);
    // Results are read straight from work RAM at $1000, where the harness reads them too.
    std::vector<uint8_t> results(g_ram + 0x1000, g_ram + 0x1000 + kExchanges);
    EXPECT_EQ(results, expected_results());
  }
  sync_reset_globals(false);
}

}  // namespace
