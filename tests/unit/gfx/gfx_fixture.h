// A graphics device for tests: off-screen through EGL on Mesa's software
// renderer (no display), or on a window of an X server the test names, with
// helpers to read pixels back and compare them with golden images.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/golden_image.h"
#include "support/x_server.h"
#include "core/startup_settings.h"

// The device of a 64 x 64 window, for fixtures of any kind.
class TestDevice {
 public:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 64;
  TestDevice();
  // Starts the device, in a frame; display empty means off-screen.
  bool Start(const std::string& display = "");
  void Stop();
  // The screen as the game reads it: the application surface when it is in
  // use, else the back buffer.
  Image ReadScreen();
  // The back buffer, what the window shows.
  Image ReadBackBuffer();

 private:
  bool started_ = false;
  // The settings Start replaced, given back by Stop.
  StartupSettings savedSettings_;
  bool saved_ = false;
  // DISPLAY as it was before Start.
  bool hadDisplay_ = false;
  std::string savedDisplay_;
};

class GfxTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = TestDevice::kWidth;
  static constexpr int kHeight = TestDevice::kHeight;
  void TearDown() override { device_.Stop(); }
  bool StartDevice(const std::string& display = "") { return device_.Start(display); }
  Image ReadScreen() { return device_.ReadScreen(); }
  TestDevice device_;
};
