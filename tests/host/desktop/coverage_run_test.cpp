// The vortle program with the coverage capture switched on from the command line: a scripted run
// of the bridge cartridge (its subroutines have no native form, so every call is a call gap)
// leaves a complete manifest and a journal in quartzline-coverage/<title>/ of the working folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/hash.h"
#include "desk_run.h"
#include "support/json_check.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;

TEST(CoverageRun, CaptureOnLeavesAManifestAndAJournal) {
  std::string dir = test_temp_dir("desk_coverage");
  std::ofstream(dir + "/quit.txt") << "wait 20\nquit\n";
  const std::string cart = test_cart_path("rt_bridge");
  // --config keeps the working folder where the test put it (no anchoring to the program's folder).
  DeskRun r = desk_run({"--coverage-capture=on", "--no-launcher", "--config", dir + "/config.ini", "--script",
                        dir + "/quit.txt", "--rom", cart},
                       {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("[coverage] enabled (launch); export: ./quartzline-coverage/generic/generic_"),
            std::string::npos)
      << r.output;

  const fs::path folder = fs::path(dir) / "quartzline-coverage" / "generic";
  std::vector<fs::path> manifests, journals;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() == ".json") manifests.push_back(e.path());
    if (e.path().extension() == ".jsonl") journals.push_back(e.path());
  }
  ASSERT_EQ(manifests.size(), 1u);
  ASSERT_EQ(journals.size(), 1u);
  EXPECT_EQ(journals[0].stem(), manifests[0].stem());
  EXPECT_EQ(manifests[0].stem().string().rfind("generic_", 0), 0u);

  const std::string manifest = desk_read(manifests[0].string());
  size_t where = 0;
  EXPECT_TRUE(json_check::valid(manifest, &where)) << "stops at " << where;
  const std::string tail = "\"checkpoint_complete\":true}\n";
  ASSERT_GE(manifest.size(), tail.size());
  EXPECT_EQ(manifest.substr(manifest.size() - tail.size()), tail);
  std::vector<uint8_t> image = test_read_file(cart);
  uint8_t digest[32];
  sha256_digest(image.data(), image.size(), digest);
  EXPECT_NE(manifest.find("\"identity\":{\"rom_sha256\":\"" + hash_hex(digest, 32) + "\",\"module_id\":\"main\""),
            std::string::npos);
  EXPECT_NE(manifest.find("\"mapper\":\"lorom\"}"), std::string::npos);
  EXPECT_NE(manifest.find("\"site_kind\":\"call_gap\""), std::string::npos);
  EXPECT_EQ(manifest.find("\"costs\":[]"), std::string::npos);  // interpreted code has its cost

  // One line per first observation: the cartridge's nine call sites.
  std::ifstream in(journals[0]);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    lines++;
    EXPECT_TRUE(json_check::valid(line)) << line;
    EXPECT_EQ(line.rfind("{\"schema\":\"quartzline tier2 discovery v2\"", 0), 0u) << line;
    EXPECT_NE(line.find("\"site_kind\":\"call_gap\""), std::string::npos) << line;
  }
  EXPECT_EQ(lines, 9);
}

// config.ini's CoverageCapture turns the capture on; the command line's off wins over both it and
// the environment's "Yes".
TEST(CoverageRun, ConfigTurnsCaptureOnAndTheCommandLineOffWins) {
  const std::string cart = test_cart_path("rt_bridge");
  for (bool cli_off : {false, true}) {
    std::string dir = test_temp_dir("desk_coverage_cfg");
    std::ofstream(dir + "/quit.txt") << "wait 2\nquit\n";
    std::ofstream(dir + "/config.ini") << "[Diagnostics]\nCoverageCapture = on\n";
    std::vector<std::string> args = {"--no-launcher", "--config", dir + "/config.ini", "--script", dir + "/quit.txt",
                                     "--rom", cart};
    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    if (cli_off) {
      args.insert(args.begin(), "--coverage-capture=off");
      env.push_back("QUARTZLINE_TIER2_CAPTURE=Yes");
    }
    DeskRun r = desk_run(args, env, dir);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const bool folder = fs::exists(fs::path(dir) / "quartzline-coverage" / "generic");
    if (cli_off) {
      EXPECT_FALSE(folder) << r.output;
      EXPECT_EQ(r.output.find("[coverage]"), std::string::npos) << r.output;
    } else {
      EXPECT_TRUE(folder) << r.output;
      EXPECT_NE(r.output.find("[coverage] enabled (config); export: "), std::string::npos) << r.output;
    }
  }
}

}  // namespace
