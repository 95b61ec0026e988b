// The debug overlay on a device: its text in the built-in font, the timing
// bars with their ticks, the frame-rate statistics and the debug menu's taps.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "debug/debug_draw.h"
#include "debug/debug_menu.h"
#include "debug/timing_bars.h"
#include "gfx/clear.h"
#include "gfx/texture_manager.h"
#include "gfx/vertex_batch.h"
#include "io/input_state.h"
#include "unit/gfx/gfx_fixture.h"

namespace {

class DebugOverlayTest : public GfxTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartDevice());
    TexturesM_SetEmbeddedImages();
    DebugOverlay_SetFlags(0);
    DebugMenu_ResetProgress();
    std::memset(&g_stepInput, 0, sizeof g_stepInput);
    Graphics_ClearTarget(0xFF000000u, 1.0f, 0, 1);
  }
  void TearDown() override {
    DebugOverlay_SetFlags(0);
    DebugMenu_ResetProgress();
    std::memset(&g_stepInput, 0, sizeof g_stepInput);
    GfxTest::TearDown();
  }
  Image Screen() { return device_.ReadBackBuffer(); }
};

// '!' is 7 wide: its ink is columns 2 and 3, rows 1-6 and 9-10 of its 13.
bool ExclamationInk(int gx, int gy) { return (gx == 2 || gx == 3) && ((gy >= 1 && gy <= 6) || gy == 9 || gy == 10); }

TEST_F(DebugOverlayTest, ShadowedTextPutsTheGlyphOnItsPixelsOverItsShadow) {
  DebugOverlay_BeginDraw();
  const int width = Debug_DrawTextShadowed(10, 20, 0xFF0000FFu, 0xFFFFFFFFu, "%s", "!");
  DebugOverlay_EndDraw();
  EXPECT_EQ(width, 7 + 2);
  const Image image = Screen();
  for (int y = 18; y < 36; ++y) {
    for (int x = 8; x < 20; ++x) {
      const int gx = x - 10, gy = y - 20;
      bool shadow = false;  // ink of a copy one pixel off diagonally
      for (int dx : {-1, 1}) {
        for (int dy : {-1, 1}) shadow = shadow || ExclamationInk(gx - dx, gy - dy);
      }
      // The text colour is 0xAABBGGRR: the shadow's 0xFF0000FF is red.
      const uint32_t want = ExclamationInk(gx, gy) ? 0xFFFFFFu : shadow ? 0xFF0000u : 0u;
      EXPECT_EQ(image.Rgb(x, y), want) << x << "," << y;
    }
  }
}

TEST_F(DebugOverlayTest, TabsMoveThePenToTheNextMultipleOf64) {
  struct Case {
    const char* text;
    int width;
  };
  // 'a' is 9 wide, '0' 11, a space 7; characters beyond 136 take no room.
  const Case cases[] = {{"a", 9},          {"a\tb", 64 + Debug_TextWidth("b", -1)},
                        {"\t0", 11},       {"a\t\t0", 64 + 11},
                        {"a b", 9 + 7 + Debug_TextWidth("b", -1)}, {"\x89\xff", 0}};
  DebugOverlay_BeginDraw();
  for (const Case& c : cases) EXPECT_EQ(Debug_DrawText(0, 0, 1, 1, 0xFFFFFFFFu, c.text, -1), c.width) << c.text;
  EXPECT_EQ(Debug_DrawText(100, 0, 1, 1, 0xFFFFFFFFu, "a\t0", -1), 128 + 11 - 100) << "tab stops are absolute";
  EXPECT_EQ(Debug_DrawText(0, 0, 2, 1, 0xFFFFFFFFu, "a0", 1), 18) << "scaled, at most one character";
  DebugOverlay_EndDraw();
  EXPECT_EQ(Debug_TextWidth("a0a0", 3), 9 + 11 + 9);
}

TEST_F(DebugOverlayTest, TheFrameTimingOverlayDrawsBarsTicksAndTheRateLine) {
  DebugOverlay_SetFlag(kDebugOverlayFrameTiming, true);
  TimingBars_Reset();
  TimingBar_Begin(0xFF0000FFu, "Update");  // red
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  TimingBar_End();
  DebugOverlay_Draw();
  GraphicsFlush();
  const Image image = Screen();
  // The bar of a marker of 25 ms covers at least 24 of the 64 pixels for
  // 66.7 ms, between y 10 and 20 under the text's last rows.
  EXPECT_EQ(image.Rgb(8, 17), 0xFF0000u);
  EXPECT_EQ(image.Rgb(20, 17), 0xFF0000u);
  EXPECT_EQ(image.Rgb(8, 22), 0u);
  // White ticks from y 8 to 20 at each quarter: x 0, 16, 32, 48.
  for (int x : {0, 16, 32, 48}) {
    EXPECT_EQ(image.Rgb(x, 17), 0xFFFFFFu) << x;
    if (x > 0) {
      EXPECT_NE(image.Rgb(x - 1, 17), 0xFFFFFFu) << x;
    }
    EXPECT_NE(image.Rgb(x + 1, 17), 0xFFFFFFu) << x;
  }
  // The rate line: white digits with a black shadow from the top-left corner.
  int white = 0;
  for (int y = 0; y < 13; ++y) {
    for (int x = 0; x < 11; ++x) white += image.Rgb(x, y) == 0xFFFFFFu ? 1 : 0;
  }
  EXPECT_GT(white, 5);
  EXPECT_GT(DebugOverlay_LastFrameRate(), 0.0f);
  EXPECT_LT(DebugOverlay_LastFrameRate(), 41.0f) << "a frame of 25 ms at least";
}

TEST_F(DebugOverlayTest, NothingIsDrawnWithTheOverlayOff) {
  TimingBar_Begin(0xFF0000FFu, "Update");
  TimingBar_End();
  DebugOverlay_Draw();
  GraphicsFlush();
  const Image image = Screen();
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 64; ++x) ASSERT_EQ(image.Rgb(x, y), 0u) << x << "," << y;
  }
}

TEST_F(DebugOverlayTest, TheRateStatisticsStartCountingAfter101Frames) {
  Timing_ResetFrameRateStats();
  for (int i = 0; i < 101; ++i) DebugOverlay_Draw();
  EXPECT_EQ(Timing_GetFrameRateStats().minimum, INT_MAX);
  EXPECT_EQ(Timing_GetFrameRateStats().maximum, INT_MIN);
  EXPECT_EQ(Timing_GetFrameRateStats().average, 30);
  DebugOverlay_Draw();
  const FrameRateStats& s = Timing_GetFrameRateStats();
  EXPECT_EQ(s.frames, 102);
  EXPECT_EQ(s.minimum, s.maximum);
  EXPECT_EQ(s.average, static_cast<int32_t>((30 + static_cast<int64_t>(s.minimum)) / 2));
  Timing_ResetFrameRateStats();
}

// Releases the left button at a cell of the 64 x 64 window and runs the
// overlay's frame.
void TapCell(int column, int row) {
  g_stepInput.deviceMouseX[0] = column * 64 / 10 + 3;
  g_stepInput.deviceMouseY[0] = row * 64 / 10 + 3;
  g_stepInput.buttonReleased[0] = 1;
  DebugOverlay_Draw();
  g_stepInput.buttonReleased[0] = 0;
}

void TapSequence(const DebugTap* taps, int count) {
  for (int i = 0; i < count; ++i) TapCell(taps[i].column, taps[i].row);
}

TEST_F(DebugOverlayTest, TapsOpenTheMenuUnlockItsTogglesAndCloseLocksThemAgain) {
  TapSequence(kDebugMenuOpenSequence, kDebugMenuOpenTaps - 1);
  EXPECT_EQ(DebugOverlay_Flags() & kDebugOverlayMenu, 0);
  // A tap far off the next target starts the sequence again.
  TapCell(9, 9);
  TapCell(kDebugMenuOpenSequence[kDebugMenuOpenTaps - 1].column, kDebugMenuOpenSequence[kDebugMenuOpenTaps - 1].row);
  EXPECT_EQ(DebugOverlay_Flags() & kDebugOverlayMenu, 0);
  TapCell(5, 5);  // off the second target: back to the start
  TapSequence(kDebugMenuOpenSequence, kDebugMenuOpenTaps);
  ASSERT_NE(DebugOverlay_Flags() & kDebugOverlayMenu, 0);

  TapSequence(kDebugMenuUnlockSequence, kDebugMenuUnlockTaps);
  ASSERT_NE(DebugOverlay_Flags() & kDebugOverlayUnlocked, 0);
  // The FPS toggle's text at (11..73, 11..25) in room units.
  g_stepInput.deviceMouseX[0] = 12;
  g_stepInput.deviceMouseY[0] = 12;
  g_stepInput.buttonReleased[0] = 1;
  DebugOverlay_Draw();
  EXPECT_NE(DebugOverlay_Flags() & kDebugOverlayFrameTiming, 0);
  g_stepInput.buttonReleased[0] = 0;
  DebugOverlay_Draw();  // a frame without a release changes nothing
  EXPECT_NE(DebugOverlay_Flags() & kDebugOverlayFrameTiming, 0);
  // CLOSE lies at W - 80 < x < W - 16, 81 <= y <= 95; the window is 64 wide.
  g_stepInput.deviceMouseX[0] = 0;
  g_stepInput.deviceMouseY[0] = 90;
  g_stepInput.buttonReleased[0] = 1;
  DebugOverlay_Draw();
  EXPECT_EQ(DebugOverlay_Flags(), kDebugOverlayFrameTiming) << "menu closed and locked, FPS kept";
}

TEST(DebugMenuGestureTest, TapsOutsideTheWindowLeaveTheProgressAlone) {
  const DebugTap sequence[3] = {{0, 0, 0}, {9, 9, 1}, {5, 5, 0}};
  struct Tap {
    int x, y;
    bool complete;
    int progress;
  };
  // 100 x 100: a cell is 10 pixels.
  const Tap taps[] = {
      {5, 5, false, 1},     {-5, 50, false, 1},  {50, 120, false, 1},  // outside: ignored
      {85, 85, false, 2},   // within one cell of (9, 9)
      {55, 55, true, 0},    // complete, back to 0
      {5, 5, false, 1},     {45, 45, false, 0},  // off target: again from the start
  };
  int progress = 0;
  for (const Tap& t : taps) {
    EXPECT_EQ(DebugMenu_MatchGesture(&progress, sequence, 3, t.x, t.y, 100, 100), t.complete) << t.x << "," << t.y;
    EXPECT_EQ(progress, t.progress) << t.x << "," << t.y;
  }
}

}  // namespace
