// A test suite whose tests share one private X server (XvfbServer): started before the suite's
// first test, stopped after its last; every test of the suite is skipped when it could not
// start. A suite that needs another screen declares its own SetUpTestSuite calling
// start_server(screen); one whose tests prepare more declares its own SetUp, calling this one's
// first and returning when it skipped (IsSkipped()). run_launcher starts the program's launcher
// on the suite's server.
#pragma once
#include "host/desktop/desk_run.h"
#include "support/test_paths.h"
#include "support/xvfb_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class XvfbSuite : public ::testing::Test {
 public:
  static XvfbServer& x() { return *server_; }
  // `PROGRAM --launcher --config DIR/config.ini ARGS` from DIR on the suite's X server, driven by
  // the debug script SCRIPT, with MORE added to its environment; PROGRAM is the built vortle
  // (run from DIR/program) unless another copy is named.
  static DeskRun run_launcher(const std::string& dir, const std::string& script, const std::vector<std::string>& more = {},
                              const std::vector<std::string>& args = {}, const std::string& program = {}) {
    std::vector<std::string> env{"DISPLAY=" + x().name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                 "ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=16", "ORP_SCRIPT=" + script};
    env.insert(env.end(), more.begin(), more.end());
    std::vector<std::string> all{"--launcher", "--config", dir + "/config.ini"};
    all.insert(all.end(), args.begin(), args.end());
    return desk_run_program(program.empty() ? test_bin_path("vortle") : program, all, env, dir);
  }

 protected:
  static void start_server(const char* screen = nullptr) {
    server_ = new XvfbServer;
    if (screen) server_->screen = screen;
    server_->start();
  }
  static void SetUpTestSuite() { start_server(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (server_->pid < 0) GTEST_SKIP() << "no X server for these tests: " << server_->error;
  }

 private:
  static inline XvfbServer* server_ = nullptr;
};
