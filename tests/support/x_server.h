// An X server (Xvfb) for tests that draw with a display.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Runs the server for the object's lifetime when the binary exists.
class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool running() const { return pid_ > 0; }
  const std::string& display() const { return display_; }

 private:
  int pid_ = -1;
  std::string display_;
};

// A test run twice: off-screen (false) and on a virtual X display (true).
// Display() gives the DISPLAY value to run with: "" off-screen, "none" when
// no X server could be started (the test then skips).
class OffScreenOrX : public ::testing::TestWithParam<bool> {
 protected:
  std::string Display() {
    if (!GetParam()) return "";
    if (!server_.running()) return "none";
    return server_.display();
  }
  XServer server_;
};
