// The coverage capture as the program drives it: SnesInit gives it the image's identity, frames
// run through run_frame, and a routine the cartridge copies to work RAM and rewrites between two
// calls is recorded as a RAM routine whose bytes change.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/hash.h"
#include "frame_fixture.h"
#include "runtime/coverage.h"
#include "support/json_check.h"

namespace {

namespace fs = std::filesystem;

struct CoverageFrames : FrameFixture {
  std::string dir = test_temp_dir("coverage_frames");
  void SetUp() override {
    FrameFixture::SetUp();
    setenv("QUARTZLINE_COVERAGE_DIR", dir.c_str(), 1);
    env_cache_clear_for_tests();
  }
  void TearDown() override {
    unsetenv("QUARTZLINE_COVERAGE_DIR");
    coverage_reset_for_tests();
  }
};

TEST_F(CoverageFrames, ARoutineRewrittenInWorkRamIsRecordedAsNondeterministic) {
  coverage_set_launch(0, -1, 1);
  load("rt_ram_routine");
  frames(5);
  ASSERT_EQ(ram16(0), 0x600D);

  ASSERT_EQ(coverage_ram_routine_count(), 1);
  const Tier2RamRoutine* r = coverage_ram_routine_at(0);
  EXPECT_EQ(r->entry, 0x7E2000u);
  EXPECT_EQ(r->entry_key, 2);  // 8-bit A, 16-bit index registers, native mode
  EXPECT_EQ(r->hits, 2u);
  EXPECT_EQ(r->nondeterministic, 1);
  const uint8_t first_copy[] = {0xA9, 0x11, 0x85, 0x10, 0x6B};  // LDA #$11; STA $10; RTL
  EXPECT_EQ(std::memcmp(r->snapshot, first_copy, sizeof first_copy), 0);
  int gaps = 0;
  for (uint32_t i = 0; i < coverage_discovery_count(); i++) {
    const Tier2Discovery* d = coverage_discovery_at(i);
    if (d->target == 0x7E2000 && d->site_kind == kSiteCallGap && d->observed == 1) gaps++;
  }
  EXPECT_EQ(gaps, 2);  // two call sites

  ::testing::internal::CaptureStderr();
  coverage_export(title_id());
  ::testing::internal::GetCapturedStderr();
  const std::string path = coverage_manifest_path();
  ASSERT_EQ(path.rfind(dir + "/generic/generic_", 0), 0u) << path;
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string manifest = ss.str();
  EXPECT_TRUE(json_check::valid(manifest));
  std::vector<uint8_t> image = test_read_file(test_cart_path("rt_ram_routine"));
  uint8_t digest[32];
  sha256_digest(image.data(), image.size(), digest);
  EXPECT_NE(manifest.find("\"rom_sha256\":\"" + hash_hex(digest, 32) + "\""), std::string::npos);
  EXPECT_NE(manifest.find("\"mapper\":\"lorom\""), std::string::npos);
  EXPECT_NE(manifest.find("\"entry_pc24\":\"0x7E2000\",\"likely_len\":512,\"terminated\":false,"), std::string::npos);
  EXPECT_NE(manifest.find("\"nondeterministic\":true,\"bytes\":\"A91185106B"), std::string::npos);
}

TEST_F(CoverageFrames, WithCaptureOffNothingIsRecordedOrWritten) {
  load("rt_ram_routine");
  frames(5);
  ASSERT_EQ(ram16(0), 0x600D);
  EXPECT_EQ(coverage_capture_enabled(), 0);
  EXPECT_EQ(coverage_discovery_count(), 0u);
  EXPECT_EQ(coverage_ram_routine_count(), 0);
  EXPECT_EQ(coverage_cost_table(), nullptr);
  coverage_export(title_id());
  EXPECT_FALSE(fs::exists(dir + "/generic"));
}

}  // namespace
