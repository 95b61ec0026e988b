// Tests that run with and without a display (an Xvfb server).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "xvfb/xvfb_server.h"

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
