// The device's life as the display layer runs it: the mode chosen for the
// window's size, the fall-backs of device creation (plain sync, then a 16-bit
// depth buffer, then the end of the process), the anti-aliasing level a reset
// takes or refuses, and the fall-backs of a reset.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/console.h"
#include "gfx/display.h"
#include "platform/gl_device.h"
#include "unit/gfx/gfx_fixture.h"
#include "core/startup_settings.h"

namespace {

DisplayAdapter AdapterOf(const std::vector<DisplayMode>& modes) {
  DisplayAdapter a;
  a.modes = modes;
  return a;
}

DisplayMode Mode(int w, int h, int bits = 32, int hz = 60, uint32_t adapter = 0) {
  return DisplayMode{static_cast<int16_t>(w), static_cast<int16_t>(h), static_cast<uint8_t>(bits),
                     static_cast<uint8_t>(hz), 0, adapter};
}

TEST(DisplayModes, TheSmallestModeHoldingTheSizeElseTheNearestArea) {
  const DisplayAdapter four =
      AdapterOf({Mode(800, 600), Mode(1024, 768, 32, 60, 1), Mode(1280, 720), Mode(1280, 1024)});
  const DisplayMode* m = Display_ChooseMode(four, 1000, 700);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->width, 1024);
  EXPECT_EQ(m->adapter, 1u);
  // Its height fits 1280 x 720 but its width fits none: the nearest area.
  m = Display_ChooseMode(four, 1300, 700);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->width, 1280);
  EXPECT_EQ(m->height, 720);
  // Larger than every mode: the nearest area, 32 bits before 16 and then the
  // refresh rate nearest 60 Hz on an exact tie.
  const DisplayAdapter ties = AdapterOf({Mode(1600, 900, 16, 60), Mode(1600, 900, 32, 75), Mode(1600, 900, 32, 59),
                                         Mode(1600, 900, 32, 61), Mode(800, 600, 32, 60)});
  m = Display_ChooseMode(ties, 4000, 3000);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->bitsPerPixel, 32);
  EXPECT_EQ(m->refreshRate, 59);
  EXPECT_EQ(Display_ChooseMode(AdapterOf({}), 640, 480), nullptr);
}

// The device's start-up in a test run: a 64 x 64 window off-screen, the
// run-time's messages caught.
class DisplayDevices : public GfxTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartDevice());
    Debug_SetConsoleMirror(true);
    Debug_TakeConsoleText();
  }
  void TearDown() override {
    Device_FailCreations(0);
    Device_FailResets(0);
    Debug_SetConsoleMirror(false);
    GfxTest::TearDown();
    g_display = DisplayDevice{};
  }
};

TEST_F(DisplayDevices, ARefusedCreationFallsBackToPlainSyncThenToA16BitDepthBuffer) {
  const struct {
    bool alternateSync;
    int refusals;
    bool alternateSyncAfter;
    bool depth16;
  } cases[] = {{true, 0, true, false}, {true, 1, false, false}, {true, 2, false, true}, {false, 1, false, true}};
  for (const auto& c : cases) {
    g_startupSettings.alternateSync = c.alternateSync;
    Device_FailCreations(c.refusals);
    ASSERT_TRUE(Display_CreateDevice(kWidth, kHeight, HEADER_VSYNC)) << c.refusals;
    EXPECT_TRUE(Device_Exists());
    EXPECT_EQ(g_display.alternateSync, c.alternateSyncAfter) << c.refusals;
    EXPECT_EQ(g_display.swapEffect, c.alternateSyncAfter ? DISPLAY_SWAP_FLIPEX : DISPLAY_SWAP_COPY) << c.refusals;
    EXPECT_TRUE(g_display.vsync);
    const std::string log = Debug_TakeConsoleText();
    EXPECT_EQ(log.find("Creating D3D device - ARGB=32bit, D16, SwapEffect=Discard, Software Vertex Processing\n") !=
                  std::string::npos,
              c.depth16)
        << log;
    EXPECT_EQ(g_display.softwareVertex, c.depth16);
  }
}

TEST_F(DisplayDevices, AResetTakesALevelTheDeviceGivesAndRefusesAnother) {
  const uint32_t mask = Display_AntiAliasMask();
  ASSERT_EQ(mask, Device_MultisampleLevels());
  ASSERT_NE(mask, 0u);
  int given = 0, refused = 0;
  for (const int level : {16, 8, 4, 2}) {
    if (mask & static_cast<uint32_t>(level)) {
      given = level;
    } else {
      refused = level;
    }
  }
  Display_Reset(given);
  EXPECT_EQ(g_display.swapEffect, DISPLAY_SWAP_DISCARD);
  ASSERT_TRUE(Graphics_ResetDevice());
  EXPECT_EQ(g_display.antiAliasLevel, given);
  EXPECT_EQ(Device_Samples(), given);
  if (refused != 0) {
    Display_Reset(refused);
    ASSERT_TRUE(Graphics_ResetDevice());
    EXPECT_EQ(g_display.antiAliasLevel, 0);
    EXPECT_EQ(g_display.swapEffect, DISPLAY_SWAP_COPY);
    EXPECT_EQ(Device_Samples(), 0);
  }
  Display_Reset(3);
  EXPECT_EQ(g_display.swapEffect, DISPLAY_SWAP_COPY);
  ASSERT_TRUE(Graphics_ResetDevice());
  EXPECT_EQ(Device_Samples(), 0);
}

// A refused reset tries again without alternate sync, then without
// anti-aliasing and with the discarding swap effect; refused a third time it
// answers false.
TEST_F(DisplayDevices, ARefusedResetFallsBackToPlainSyncThenToNoAntiAliasing) {
  int level = 0;
  for (const int l : {2, 4, 8, 16}) {
    if (!level && (Display_AntiAliasMask() & static_cast<uint32_t>(l))) level = l;
  }
  ASSERT_NE(level, 0);
  const struct {
    int refusals;
    bool ok;
    bool alternateSyncAfter;
    int samplesAfter;
  } cases[] = {{1, true, false, level}, {2, true, false, 0}, {3, false, false, -1}};
  for (const auto& c : cases) {
    g_display.alternateSync = true;
    Display_Reset(level);
    Device_FailResets(c.refusals);
    EXPECT_EQ(Graphics_ResetDevice(), c.ok) << c.refusals;
    EXPECT_EQ(g_display.alternateSync, c.alternateSyncAfter) << c.refusals;
    if (c.samplesAfter >= 0) {
      EXPECT_EQ(Device_Samples(), c.samplesAfter) << c.refusals;
    }
    EXPECT_EQ(g_display.antiAliasLevel, c.refusals >= 2 ? 0 : level) << c.refusals;
    if (c.refusals >= 2) {
      EXPECT_EQ(g_display.swapEffect, DISPLAY_SWAP_DISCARD);
    }
    const std::string log = Debug_TakeConsoleText();
    EXPECT_NE(log.find("Reset() Failed: 8876086C\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Change SWAP+Multisample type effect, try Reset() again\n") != std::string::npos,
              c.refusals >= 2)
        << log;
    Device_FailResets(0);
  }
}

// No device after every fall-back: the player is told and the process ends
// with -1.
TEST(DisplayDeathTest, NoDeviceAfterEveryFallBackEndsTheProcessWithMinusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        g_startupSettings = StartupSettings{};
        g_startupSettings.headless = true;
        g_startupSettings.alternateSync = true;
        Device_FailCreations(3);
        Display_CreateDevice(64, 64, 0);
        std::fputs("went on\n", stderr);
      },
      testing::ExitedWithCode(255), "Failed to create Direct3D Device");
}

}  // namespace
