// An X server (Xvfb) on a display of its own, for the tests and benchmarks
// that draw with a display.
#pragma once

#include <string>

// Runs the server for the object's lifetime when the binary exists, with one
// screen of the size and depth given ("width x height x depth").
class XServer {
 public:
  explicit XServer(const char* screen = "640x480x24");
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool running() const { return pid_ > 0; }
  const std::string& display() const { return display_; }

 private:
  int pid_ = -1;
  std::string display_;
};
