// The report's breadcrumbs: the host log keeps its newest 160 lines, oldest first, with the count
// of all lines, and every text is escaped so that the report stays JSON.
#include "host/reports/post_mortem.h"

#include "host/config/host_env.h"
#include "support/json_check.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Writes the report in a folder of its own and reads it back.
std::string report_in(const std::string& dir, const char* reason) {
  char old[4096];
  EXPECT_NE(getcwd(old, sizeof(old)), nullptr);
  EXPECT_EQ(chdir(dir.c_str()), 0);
  post_mortem(reason, nullptr);
  EXPECT_EQ(chdir(old), 0);
  return read(dir + "/last_run_report.json");
}

TEST(PostMortem, BreadcrumbsKeepTheNewest160LinesInOrder) {
  post_mortem_reset_for_tests();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 200; ++i) {
    if (i == 199)
      host_log("line %d say \"hi\"\tthere", i);
    else
      host_log("line %d", i);
  }
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed.rfind("[host +0.", 0), 0u) << printed.substr(0, 80);
  std::string dir = test_temp_dir("post_mortem");
  std::string report = report_in(dir, "atexit");
  size_t where = 0;
  ASSERT_TRUE(json_check::valid(report, &where)) << where << "\n" << report;
  ASSERT_NE(report.find("\"breadcrumbs\": {\"write_idx\": 200, \"events\": ["), std::string::npos);
  // Lines 40 to 199, each once and in order; line 39 fell out of the ring.
  size_t at = 0;
  for (int i = 40; i < 200; ++i) {
    std::string msg = "\"msg\": \"line " + std::to_string(i) + (i == 199 ? " " : "\"");
    size_t next = report.find(msg, at);
    ASSERT_NE(next, std::string::npos) << msg;
    at = next + 1;
  }
  EXPECT_EQ(report.find("\"msg\": \"line 39\""), std::string::npos);
  EXPECT_NE(report.find("\"msg\": \"line 199 say \\\"hi\\\"\\tthere\"}"), std::string::npos) << report;
  EXPECT_NE(report.find("\"seh\": null,"), std::string::npos);
  EXPECT_EQ(report.find("\"fatal\""), std::string::npos);
}

TEST(PostMortem, LongLinesAreCutAndTheFatalRecordIsShown) {
  post_mortem_reset_for_tests();
  testing::internal::CaptureStderr();
  host_log("%s", std::string(300, 'x').c_str());
  host_log_fatal("cannot go on: \"x\"");
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fatal_recorded());
  std::string report = report_in(test_temp_dir("post_mortem"), "unknown");
  ASSERT_TRUE(json_check::valid(report)) << report;
  EXPECT_NE(report.find("\"msg\": \"" + std::string(191, 'x') + "\"}"), std::string::npos);
  EXPECT_NE(report.find("\"msg\": \"FATAL: cannot go on: \\\"x\\\"\"}"), std::string::npos);
  EXPECT_NE(report.find("  \"fatal\": \"cannot go on: \\\"x\\\"\",\n"), std::string::npos) << report;
  post_mortem_reset_for_tests();
}

}  // namespace
