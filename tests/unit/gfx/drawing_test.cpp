// Shapes drawn through the batch land on the pixels Direct3D 9's rules give
// them; colours, blending and clearing read back as drawn.
#include <gtest/gtest.h>

#include <cmath>

#include "core/memory_manager.h"
#include "gfx/frame.h"
#include "gfx/primitives.h"
#include "gfx/read_back.h"
#include "gfx/render_state.h"
#include "gfx/vertex_batch.h"
#include "platform/gl_device.h"
#include "platform/window_sdl.h"
#include "support/error_capture.h"
#include "unit/gfx/gfx_fixture.h"

#if defined(QZ_SANITIZED)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr uint32_t kRed = 0x0000FF;  // script colours
constexpr uint32_t kWhite = 0xFFFFFF;

class Drawing : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    ASSERT_TRUE(StartDevice());
    Graphics_Clear(0xFF000000);
    Graphics_SetAlpha(1.0f);
    Graphics_SetColour(kRed);
  }
  // Lit pixels (not black) as a set of coordinates.
  std::vector<std::pair<int, int>> Lit(const Image& image) {
    std::vector<std::pair<int, int>> lit;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        if (image.Rgb(x, y) != 0) lit.emplace_back(x, y);
      }
    }
    return lit;
  }
};

TEST_F(Drawing, FilledRectangleCoversExactlyItsCorners) {
  Graphics_DrawRectangle(10, 10, 20, 20, false);
  const Image image = ReadScreen();
  ASSERT_EQ(image.width, kWidth);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool inside = x >= 10 && x <= 20 && y >= 10 && y <= 20;
      ASSERT_EQ(image.Rgb(x, y), inside ? 0xFF0000u : 0u) << x << "," << y;
    }
  }
}

TEST_F(Drawing, ReversedCornersDrawTheSameRectangle) {
  Graphics_DrawRectangle(20, 20, 10, 10, false);
  const auto lit = Lit(ReadScreen());
  ASSERT_EQ(lit.size(), 121u);
  EXPECT_EQ(lit.front(), std::make_pair(10, 10));
  EXPECT_EQ(lit.back(), std::make_pair(20, 20));
}

TEST_F(Drawing, OutlineRectangleSetsItsBorderOnly) {
  Graphics_DrawRectangle(10, 10, 20, 20, true);
  const Image image = ReadScreen();
  for (int y = 8; y <= 22; ++y) {
    for (int x = 8; x <= 22; ++x) {
      const bool border = (x >= 10 && x <= 20 && (y == 10 || y == 20)) || (y >= 10 && y <= 20 && (x == 10 || x == 20));
      EXPECT_EQ(image.Rgb(x, y) != 0, border) << x << "," << y;
    }
  }
}

TEST_F(Drawing, PointLightsOnePixel) {
  Graphics_DrawPoint(5, 7);
  const auto lit = Lit(ReadScreen());
  ASSERT_EQ(lit.size(), 1u);
  EXPECT_EQ(lit[0], std::make_pair(5, 7));
}

TEST_F(Drawing, LinesLeaveOutTheirLastPixel) {
  struct Case {
    float x1, y1, x2, y2;
    std::vector<std::pair<int, int>> first_last;
    size_t count;
  };
  const Case cases[] = {
      {10, 10, 20, 10, {{10, 10}, {19, 10}}, 10},  // horizontal
      {10, 10, 10, 20, {{10, 10}, {10, 19}}, 10},  // vertical
  };
  for (const Case& c : cases) {
    Graphics_Clear(0xFF000000);
    Graphics_DrawLine(c.x1, c.y1, c.x2, c.y2);
    const auto lit = Lit(ReadScreen());
    ASSERT_EQ(lit.size(), c.count) << c.x1 << "," << c.y1;
    EXPECT_EQ(lit.front(), c.first_last[0]);
    EXPECT_EQ(lit.back(), c.first_last[1]);
  }
}

TEST_F(Drawing, FilledTriangleFollowsTheTopLeftRule) {
  Graphics_DrawTriangle(10, 10, 30, 10, 10, 30, false);
  const Image image = ReadScreen();
  // Pixel centres sit half a pixel inside: x >= 10, y >= 10, x + y <= 38.
  for (int y = 5; y < 35; ++y) {
    for (int x = 5; x < 35; ++x) {
      const bool inside = x >= 10 && y >= 10 && x + y <= 38;
      ASSERT_EQ(image.Rgb(x, y) != 0, inside) << x << "," << y;
    }
  }
}

TEST_F(Drawing, FilledCircleIsRoundAndCentred) {
  Graphics_SetCirclePrecision(64);
  Graphics_DrawCircle(31, 31, 10, false);
  const Image image = ReadScreen();
  const auto lit = Lit(image);
  const double area = 3.14159265 * 10 * 10;
  EXPECT_NEAR(static_cast<double>(lit.size()), area, area * 0.06);
  // The shapes' one-pixel offset puts the centre between pixels 31 and 32:
  // pixels 22..41 across, symmetric about it.
  for (int d = 0; d <= 12; ++d) {
    EXPECT_EQ(image.Rgb(32 + d, 31) != 0, image.Rgb(31 - d, 31) != 0) << d;
    EXPECT_EQ(image.Rgb(31, 32 + d) != 0, image.Rgb(31, 31 - d) != 0) << d;
  }
  EXPECT_NE(image.Rgb(22, 31), 0u);
  EXPECT_NE(image.Rgb(41, 31), 0u);
  EXPECT_EQ(image.Rgb(21, 31), 0u);
  EXPECT_EQ(image.Rgb(42, 31), 0u);
}

// The circle's points follow every change of precision, drawn or not in
// between: four points make a diamond, whose corners between the axes are
// empty where a round circle's are filled.
TEST_F(Drawing, EachCircleIsDrawnAtThePrecisionSetBeforeIt) {
  const struct {
    int precision;
    bool diagonalLit;
  } cases[] = {{64, true}, {4, false}, {8, true}, {4, false}, {24, true}};
  for (const auto& c : cases) {
    Graphics_Clear(0xFF000000);
    Graphics_SetCirclePrecision(c.precision);
    Graphics_DrawCircle(31, 31, 10, false);
    const Image image = ReadScreen();
    EXPECT_NE(image.Rgb(40, 31), 0u) << c.precision;  // the rim on the axis
    EXPECT_EQ(image.Rgb(37, 37) != 0, c.diagonalLit) << c.precision;
  }
  Graphics_SetCirclePrecision(24);
}

TEST_F(Drawing, OutlineCircleLeavesItsMiddleEmpty) {
  Graphics_DrawCircle(31, 31, 10, true);
  const Image image = ReadScreen();
  EXPECT_EQ(image.Rgb(31, 31), 0u);
  int lit = 0;
  for (int x = 0; x < kWidth; ++x) lit += image.Rgb(x, 31) != 0;
  EXPECT_EQ(lit, 2);  // the rim crosses the middle row twice
  EXPECT_NE(image.Rgb(41, 31) | image.Rgb(42, 31), 0u);
  EXPECT_NE(image.Rgb(21, 31) | image.Rgb(22, 31), 0u);
}

TEST_F(Drawing, HalfAlphaBlendsWithWhatIsThere) {
  Graphics_Clear(0xFF000000 | kWhite);
  Graphics_SetAlpha(0.5f);  // byte 127
  Graphics_DrawRectangle(0, 0, 9, 9, false);
  const Image image = ReadScreen();
  const uint32_t p = image.Rgb(4, 4);
  EXPECT_EQ(p >> 16, 255u);
  EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 128, 1);
  EXPECT_NEAR(static_cast<int>(p & 0xFF), 128, 1);
  EXPECT_EQ(image.Rgb(20, 20), 0xFFFFFFu);
}

TEST_F(Drawing, AdditiveBlendModeAddsColours) {
  Graphics_Clear(0xFF000000 | 0x0000FF);  // red
  Graphics_SetColour(0x00FF00);           // green
  Graphics_SetBlendMode(1);
  Graphics_DrawRectangle(0, 0, 9, 9, false);
  Graphics_SetBlendMode(0);
  EXPECT_EQ(ReadScreen().Rgb(4, 4), 0xFFFF00u);
}

TEST_F(Drawing, AlphaTestDropsPixelsBelowTheReference) {
  RenderState_Set(RS_ALPHA_COMPARE, 5);  // greater
  Graphics_SetAlphaTest(true);
  Graphics_SetAlphaTestRef(200);
  Graphics_SetAlpha(0.5f);
  Graphics_DrawRectangle(0, 0, 9, 9, false);
  Graphics_SetAlpha(1.0f);
  Graphics_DrawRectangle(20, 20, 29, 29, false);
  const Image image = ReadScreen();
  EXPECT_EQ(image.Rgb(4, 4), 0u);
  EXPECT_EQ(image.Rgb(24, 24), 0xFF0000u);
}

TEST_F(Drawing, ColourWriteMaskKeepsMaskedChannels) {
  Graphics_SetColour(kWhite);
  Graphics_SetColourWriteEnable(true, false, false, true);
  Graphics_DrawRectangle(0, 0, 9, 9, false);
  Graphics_SetColourWriteEnable(true, true, true, true);
  EXPECT_EQ(ReadScreen().Rgb(4, 4), 0xFF0000u);
}

TEST_F(Drawing, ClearsFillTheTargetWithColourAndAlpha) {
  Graphics_Clear(0xFF000000 | 0x00FF00);
  Image image = ReadScreen();
  EXPECT_EQ(image.At(0, 0), 0xFF00FF00u);
  EXPECT_EQ(image.At(63, 63), 0xFF00FF00u);
  Graphics_ClearAlpha(0xFF0000, 0.5f);  // blue, alpha byte 127
  image = ReadScreen();
  EXPECT_EQ(image.At(30, 30), 0x7F0000FFu);
}

TEST_F(Drawing, ClearOutsideAFrameDoesNothing) {
  End_Frame(false);
  Graphics_Clear(0xFF000000 | kWhite);
  Start_Frame();
  EXPECT_EQ(ReadScreen().Rgb(5, 5), 0u);
}

TEST_F(Drawing, PrimitiveListDrawsWholePrimitivesOnly) {
  Graphics_PrimitiveBegin(DEVPT_TRIANGLELIST, -1);
  Graphics_PrimitiveVertex(0, 0);
  Graphics_PrimitiveVertex(20, 0);
  Graphics_PrimitiveVertex(0, 20);
  Graphics_PrimitiveVertex(40, 40);  // a partial second triangle
  Graphics_PrimitiveVertex(50, 40);
  Graphics_PrimitiveEnd();
  // A rectangle drawn after it in the same batch still lands where it should.
  Graphics_DrawRectangle(40, 40, 45, 45, false);
  const Image image = ReadScreen();
  EXPECT_NE(image.Rgb(2, 2), 0u);
  EXPECT_EQ(image.Rgb(30, 30), 0u);
  EXPECT_NE(image.Rgb(42, 42), 0u);
  EXPECT_EQ(image.Rgb(48, 41), 0u);
}

TEST_F(Drawing, PrimitiveListWithAMissingTextureDrawsUntextured) {
  ErrorCapture capture;  // the error report is the game's, not the next test's
  Graphics_PrimitiveBegin(DEVPT_TRIANGLELIST, 5);
  EXPECT_NE(capture.Take().find("Illegal texture supplied."), std::string::npos);
  Graphics_PrimitiveVertex(0, 0);
  Graphics_PrimitiveVertex(20, 0);
  Graphics_PrimitiveVertex(0, 20);
  Graphics_PrimitiveEnd();
  EXPECT_NE(ReadScreen().Rgb(2, 2), 0u);  // drawn untextured
}

TEST_F(Drawing, ListPrimitivesShareOneDrawCall) {
  struct Case {
    const char* what;
    void (*draw)();
    uint64_t calls;
  };
  const Case cases[] = {
      {"two filled rectangles", [] {
         Graphics_DrawRectangle(0, 0, 5, 5, false);
         Graphics_DrawRectangle(10, 10, 15, 15, false);
       }, 1},
      {"two line strips", [] {
         Graphics_DrawRectangleColour(0, 0, 5, 5, 1, 1, 1, 1, true);
         Graphics_DrawRectangleColour(10, 10, 15, 15, 1, 1, 1, 1, true);
       }, 2},
      {"a state change between", [] {
         Graphics_DrawRectangle(0, 0, 5, 5, false);
         Graphics_SetBlendMode(1);
         Graphics_DrawRectangle(10, 10, 15, 15, false);
         Graphics_SetBlendMode(0);
       }, 2},
  };
  for (const Case& c : cases) {
    GraphicsFlush();
    Device_ResetStats();
    c.draw();
    GraphicsFlush();
    EXPECT_EQ(Device_GetStats().drawCalls, c.calls) << c.what;
  }
}

TEST_F(Drawing, TenThousandRectanglesFitTheRingInFewDraws) {
  GraphicsFlush();
  Device_ResetStats();
  for (int i = 0; i < 10000; ++i) Graphics_DrawRectangle(i % 60, (i / 60) % 60, i % 60 + 2, (i / 60) % 60 + 2, false);
  GraphicsFlush();
  // 10,000 × 6 vertices × 24 bytes through a ring of 294,912 bytes.
  EXPECT_EQ(Device_GetStats().drawCalls, 5u);
  EXPECT_NE(ReadScreen().Rgb(30, 30), 0u);
}

// A frame that overflowed the ring makes it grow: the frames after it draw the
// same rectangles in one call, and frames of other sizes that fit stay one
// call each.
TEST_F(Drawing, TheRingGrowsToHoldAFrameWhole) {
  auto frame = [](int rectangles) {
    GraphicsFlush();
    Device_ResetStats();
    for (int i = 0; i < rectangles; ++i) {
      Graphics_DrawRectangle(i % 60, (i / 60) % 60, i % 60 + 2, (i / 60) % 60 + 2, false);
    }
    GraphicsFlush();
    Graphics_VertexBufferFrameStep();
    return Device_GetStats().drawCalls;
  };
  EXPECT_EQ(frame(10000), 5u);
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(frame(10000), 1u) << n;
    EXPECT_EQ(frame(7000), 1u) << n;
  }
  Graphics_Clear(0xFF000000);
  EXPECT_EQ(frame(10000), 1u);
  EXPECT_NE(ReadScreen().Rgb(30, 30), 0u);
}

TEST_F(Drawing, PlainMemoryMethodDrawsTheSame) {
  Graphics_SetVertexBufferMethod(2);
  Graphics_DrawRectangle(10, 10, 20, 20, false);
  const auto lit = Lit(ReadScreen());
  Graphics_SetVertexBufferMethod(0);
  ASSERT_EQ(lit.size(), 121u);
  EXPECT_EQ(lit.front(), std::make_pair(10, 10));
}

// Quads of four vertices draw in runs of 16384 through one index list: the
// quads on either side of a run's end, and the last, land on their pixels,
// from the ring and from plain memory alike.
TEST_F(Drawing, QuadsBeyondOneRunOfIndicesLandOnTheirPixels) {
  constexpr int kQuads = 20000;
  struct Mark {
    int quad, x, y;
    uint32_t argb;
  };
  const Mark marks[] = {{16383, 10, 10, 0xFF0000FFu}, {16384, 11, 10, 0xFF00FF00u}, {kQuads - 1, 12, 10, 0xFFFFFFFFu}};
  for (const int method : {0, 2}) {
    Graphics_SetVertexBufferMethod(method);
    Graphics_Clear(0xFF000000);
    for (int start = 0; start < kQuads; start += kQuads / 2) {
      auto* v = static_cast<SVertexColour*>(Graphics_AllocVerts(DEVPT_QUADLIST, nullptr, 16, kQuads / 2 * 4));
      ASSERT_NE(v, nullptr);
      for (int q = start; q < start + kQuads / 2; ++q) {
        float x = 0, y = 0;
        uint32_t argb = 0xFFFF0000u;
        for (const Mark& m : marks) {
          if (m.quad == q) x = static_cast<float>(m.x), y = static_cast<float>(m.y), argb = m.argb;
        }
        const float corners[4][2] = {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}};
        for (const auto& c : corners) *v++ = SVertexColour{c[0], c[1], 0.0f, argb};
      }
    }
    const Image image = ReadScreen();
    Graphics_SetVertexBufferMethod(0);
    EXPECT_EQ(image.Rgb(0, 0), 0xFF0000u) << method;
    for (const Mark& m : marks) EXPECT_EQ(image.Rgb(m.x, m.y), m.argb & 0xFFFFFFu) << method << " " << m.quad;
    EXPECT_EQ(image.Rgb(13, 10), 0u) << method;
  }
}

TEST_F(Drawing, ScreenReadsClipToTheScreen) {
  Graphics_DrawRectangle(0, 0, 1, 1, false);
  int w = 10, h = 10;
  uint8_t* block = Graphics_ReadScreenPixels(kWidth, kHeight, -5, -5, &w, &h);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 10);
  EXPECT_EQ(block[2], 255);  // pixel (0, 0) is red: moved, not cut
  MemoryManager_Free(block);
  w = h = 1;
  EXPECT_EQ(Graphics_ReadScreenPixels(kWidth, kHeight, 70, 70, &w, &h), nullptr);
  EXPECT_EQ(Graphics_GetPixel(70, 70), 0u);
  EXPECT_EQ(Graphics_GetPixel(0, 0), 0xFF0000FFu);  // alpha, blue, green, red
}

TEST_F(Drawing, ResetAfterALostDeviceSendsStatesAgain) {
  Graphics_DrawRectangle(0, 0, 9, 9, false);
  End_Frame(true);
  Display_MarkDeviceLost();
  Device_ResetStats();
  ASSERT_TRUE(Start_Frame());
  EXPECT_GE(Device_GetStats().renderStates, 29u);
  EXPECT_EQ(ReadScreen().Rgb(4, 4), 0u);  // the reset cleared the back buffer
  Graphics_DrawRectangle(0, 0, 9, 9, false);
  EXPECT_EQ(ReadScreen().Rgb(4, 4), 0xFF0000u);
}

// A dynamic buffer the device refuses is made again as a plain one; when that
// fails too the fatal message names the size, and nothing of the buffer is
// kept, so later batches still draw.
TEST_F(Drawing, AVertexBufferTheDeviceRefusesIsNeverKept) {
  ErrorCapture capture;
  Graphics_FreeVertexBuffers();
  Device_FailVertexBufferCreations(1);
  Graphics_DrawRectangle(0, 0, 9, 9, false);
  EXPECT_EQ(ReadScreen().Rgb(4, 4), 0xFF0000u);
  // More than the ring holds: it is made anew at twice the size, and refused.
  Device_FailVertexBufferCreations(2);
  EXPECT_EQ(Graphics_AllocVerts(DEVPT_TRIANGLELIST, nullptr, 16, 20000), nullptr);
  EXPECT_NE(capture.Take().find("Fatal Error: Can not create vertex buffer of size 589824 bytes\n"
                                "1 vertex buffers allocated with total size of 288 KB\n"),
            std::string::npos);
  Graphics_DrawRectangle(20, 0, 29, 9, false);
  EXPECT_EQ(ReadScreen().Rgb(24, 4), 0xFF0000u);
  EXPECT_EQ(capture.Take().find("Fatal Error"), std::string::npos);
}

TEST_F(Drawing, TheBackBufferPersistsAcrossFrames) {
  Graphics_DrawRectangle(0, 0, 9, 9, false);
  End_Frame(true);
  Start_Frame();
  EXPECT_EQ(ReadScreen().Rgb(4, 4), 0xFF0000u);
}

// The scene of the golden image: every kind of shape, colours and blending.
void DrawScene() {
  Graphics_Clear(0xFF000000 | 0x402010);
  Graphics_SetAlpha(1.0f);
  Graphics_SetColour(0x0000FF);
  Graphics_DrawRectangle(10, 10, 20, 20, false);
  Graphics_SetColour(0x00FF00);
  Graphics_DrawLine(2, 40, 60, 50);
  Graphics_SetColour(0xFF0000);
  Graphics_DrawCircle(44, 16, 9, false);
  Graphics_SetColour(0x00FFFF);
  Graphics_DrawTriangle(4, 60, 30, 34, 30, 60, false);
  Graphics_SetColour(0xFFFFFF);
  Graphics_DrawRectangle(36, 34, 60, 60, true);
  Graphics_SetAlpha(0.5f);
  Graphics_DrawRectangleColour(14, 14, 50, 30, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, false);
  Graphics_SetAlpha(1.0f);
  Graphics_DrawPoint(62, 1);
}

TEST_F(Drawing, SceneMatchesTheGoldenImage) {
  DrawScene();
  EXPECT_TRUE(MatchesGolden(ReadScreen(), "gfx_shapes", 3));
}

// The server outlives the window, which the fixture's tear-down closes.
class DrawingOnADisplay : public GfxTest {
 protected:
#if defined(QZ_SANITIZED)
  // The window system's GL driver keeps allocations past its context from
  // code the leak checker cannot name.
  __lsan::ScopedDisabler noLeakCheck_;
#endif
  XServer server;
};

TEST_F(DrawingOnADisplay, SceneMatchesTheGoldenImageOnAWindow) {
  if (!server.running()) GTEST_SKIP() << "Xvfb is not installed: the window test needs an X server";
  ASSERT_TRUE(StartDevice(server.display()));
  ASSERT_TRUE(PlatformWindow_Exists());
  DrawScene();
  EXPECT_TRUE(MatchesGolden(ReadScreen(), "gfx_shapes", 3));
  End_Frame(true);
  Start_Frame();
  EXPECT_TRUE(MatchesGolden(ReadScreen(), "gfx_shapes", 3));
}

}  // namespace
