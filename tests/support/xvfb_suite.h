// A test suite whose tests share one private X server (XvfbServer): started before the suite's
// first test, stopped after its last; every test of the suite is skipped when it could not
// start. A suite that needs another screen declares its own SetUpTestSuite calling
// start_server(screen); one whose tests prepare more declares its own SetUp, calling this one's
// first and returning when it skipped (IsSkipped()).
#pragma once
#include "support/xvfb_server.h"

#include <gtest/gtest.h>

class XvfbSuite : public ::testing::Test {
 public:
  static XvfbServer& x() { return *server_; }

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
