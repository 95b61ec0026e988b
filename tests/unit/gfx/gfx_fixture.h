// A graphics device for tests: off-screen through EGL on Mesa's software
// renderer (no display), or on a window of an X server the test names, with
// helpers to read pixels back and compare them with golden images.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;  // rows top to bottom, bytes blue, green, red, alpha

  uint32_t At(int x, int y) const;  // 0xAARRGGBB
  uint32_t Rgb(int x, int y) const { return At(x, y) & 0xFFFFFF; }
};

class GfxTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 64;
  void SetUp() override;
  void TearDown() override;
  // Starts the device; display empty means off-screen.
  bool StartDevice(const std::string& display = "");
  Image ReadScreen();
  bool started_ = false;
};

// Compares an image with tests/golden/<name>.png: every channel within the
// tolerance. A mismatch (or a missing golden image) writes <name>.actual.png
// beside it.
::testing::AssertionResult MatchesGolden(const Image& image, const std::string& name, int tolerance);
bool ReadPng(const std::string& path, Image* image);

// Runs an X server (Xvfb) for the test's lifetime when the binary exists.
class XServer {
 public:
  XServer();
  ~XServer();
  bool running() const { return pid_ > 0; }
  const std::string& display() const { return display_; }

 private:
  int pid_ = -1;
  std::string display_;
};
