// A private X server for tests that need a real window: Xvfb on a display it chooses itself,
// ready for connections when start() returns, and stopped by its process id.
#pragma once
#include <string>
#include <sys/types.h>

struct XvfbServer {
  pid_t pid = -1;
  int display = -1;
  std::string error;  // why it could not start
  std::string screen = "1280x1024x24";  // the screen's size and depth, set before start()
  bool start();
  void stop();
  std::string name() const { return ":" + std::to_string(display); }
  ~XvfbServer() { stop(); }
};
