// Drawing a path: a line strip through it, a vertex every four pixels of its
// length, at most what one primitive holds.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "draw/path_draw.h"
#include "world/path.h"
#include "gfx/primitives.h"
#include "unit/gfx/gfx_fixture.h"

namespace {

// Whether a pixel next to (x, y) is lit: lines on pixel edges land on one
// side of them.
bool LitNear(const Image& image, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (image.Rgb(x + dx, y + dy) != 0) return true;
    }
  }
  return false;
}

class PathDraw : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    ASSERT_TRUE(StartDevice());
    Graphics_Clear(0xFF000000);
    Graphics_SetAlpha(1.0f);
    Graphics_SetColour(0xFFFFFF);
    Path_Init();
  }
  void TearDown() override {
    Path_FreeAll();
    GfxTest::TearDown();
  }
};

TEST_F(PathDraw, ASquareIsDrawnWhereItStartsOrAtItsOwnPlace) {
  const int32_t index = Path_Add();
  CPath* p = Path_Get(index);
  for (const auto& [x, y] : {std::pair{0, 0}, {32, 0}, {32, 32}, {0, 32}}) {
    p->AddPoint(static_cast<float>(x), static_cast<float>(y), 100.0f);
  }
  Path_Draw(index, 8.0f, 8.0f, false);  // the path starts at (8, 8)
  EXPECT_EQ(Graphics_PrimitiveVertexCount(), 33);  // 128 pixels long
  const Image image = ReadScreen();
  EXPECT_TRUE(LitNear(image, 24, 8));
  EXPECT_TRUE(LitNear(image, 40, 24));
  EXPECT_TRUE(LitNear(image, 8, 30));
  EXPECT_FALSE(LitNear(image, 24, 24));
  EXPECT_FALSE(LitNear(image, 4, 4));
  // Absolute: moved by (x, y) from the path's own place.
  p->Shift(4.0f, 4.0f);
  Graphics_Clear(0xFF000000);
  Path_Draw(index, 16.0f, 16.0f, true);
  const Image moved = ReadScreen();
  EXPECT_TRUE(LitNear(moved, 36, 20));
  EXPECT_TRUE(LitNear(moved, 52, 36));
  EXPECT_FALSE(LitNear(moved, 24, 8));
}

TEST_F(PathDraw, LongAndEndlessPaths) {
  CPath longPath;
  longPath.SetClosed(false);
  longPath.AddPoint(0.0f, 0.0f, 100.0f);
  longPath.AddPoint(8000.0f, 0.0f, 100.0f);
  longPath.Draw(0.0f, 0.0f, true);
  EXPECT_EQ(Graphics_PrimitiveVertexCount(), kPrimitiveListMax);
  CPath endless;
  endless.SetClosed(false);
  endless.AddPoint(-3e38f, 0.0f, 100.0f);
  endless.AddPoint(3e38f, 0.0f, 100.0f);
  ASSERT_FALSE(std::isfinite(endless.GetLength()));
  Graphics_PrimitiveBegin(3, -1);
  endless.Draw(0.0f, 0.0f, true);
  EXPECT_EQ(Graphics_PrimitiveVertexCount(), 0);
  CPath empty;
  empty.Draw(0.0f, 0.0f, true);
  EXPECT_EQ(Graphics_PrimitiveVertexCount(), 0);
  Graphics_PrimitiveEnd();
}

}  // namespace
