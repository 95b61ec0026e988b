// Paths: the straight and smooth builds, the length and time, positions
// along the length, and the path table.
#include "gameplay/path.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds CPath objects point by point and checks the computed points, length, time and positions
// that follow from them, then the global path table. Changes to points, closing, kind or precision
// show up in the next query without a separate rebuild call. Positions run from 0 to 1 along the
// length, and point speeds are percentages. The table test starts with Path_Init and ends with
// Path_FreeAll, because that table outlives a single test.
struct Position {
  float x, y, speed;
};

Position At(const CPath& p, float t) {
  Position r{};
  p.GetPosition(t, &r.x, &r.y, &r.speed);
  return r;
}

TEST(PathTest, ANewPathIsClosedStraightAndEmpty) {
  CPath p;
  EXPECT_EQ(p.GetKind(), kPathKindStraight);
  EXPECT_TRUE(p.GetClosed());
  EXPECT_EQ(p.GetPrecision(), 4);
  EXPECT_EQ(p.GetLength(), 0.0f);
  const Position r = At(p, 0.5f);
  EXPECT_EQ(r.x, 0.0f);
  EXPECT_EQ(r.y, 0.0f);
  EXPECT_EQ(r.speed, 100.0f);
}

TEST(PathTest, AClosedStraightPathReturnsToItsStart) {
  CPath p;
  EXPECT_EQ(p.AddPoint(0.0f, 0.0f, 100.0f), 0);
  EXPECT_EQ(p.AddPoint(100.0f, 0.0f, 50.0f), 1);
  // Two points give three computed ones: closing adds the start again at the end. The assertion
  // guards the read of index 2.
  ASSERT_EQ(p.GetComputedCount(), 3);
  EXPECT_EQ(p.GetComputed()[2].x, 0.0f);
  EXPECT_EQ(p.GetLength(), 200.0f);
  // 100 / 0.75 twice: the mean speed of each segment is 75 percent.
  EXPECT_FLOAT_EQ(p.GetTime(), 2.0f * 100.0f / 0.75f);
  struct Case {
    float t, x, speed;
  };
  // Positions outside 0 to 1 are held at the ends. Speed is interpolated between points: a quarter
  // of the way is x = 50, halfway from 100 to 50 percent, so 75.
  const Case cases[] = {{-1.0f, 0.0f, 100.0f}, {0.0f, 0.0f, 100.0f}, {0.25f, 50.0f, 75.0f},
                        {0.5f, 100.0f, 50.0f}, {0.75f, 50.0f, 75.0f}, {1.0f, 0.0f, 100.0f}, {2.0f, 0.0f, 100.0f}};
  for (const Case& c : cases) {
    const Position r = At(p, c.t);
    EXPECT_FLOAT_EQ(r.x, c.x) << c.t;
    EXPECT_FLOAT_EQ(r.speed, c.speed) << c.t;
    EXPECT_EQ(p.GetX(c.t), r.x);
    EXPECT_EQ(p.GetY(c.t), 0.0f);
  }
  p.SetClosed(false);
  EXPECT_EQ(p.GetComputedCount(), 2);
  EXPECT_EQ(p.GetLength(), 100.0f);
  EXPECT_EQ(At(p, 1.0f).x, 100.0f);
}

TEST(PathTest, SmoothPathsDivideTheirCorners) {
  CPath p;
  p.SetClosed(false);
  p.SetKind(kPathKindSmooth);
  p.AddPoint(0.0f, 0.0f, 100.0f);
  p.AddPoint(100.0f, 0.0f, 100.0f);
  p.AddPoint(100.0f, 100.0f, 100.0f);
  p.SetPrecision(0);
  EXPECT_EQ(p.GetComputedCount(), 2);  // only the ends
  p.SetPrecision(4);
  EXPECT_GT(p.GetComputedCount(), 3);
  const PathPoint* c = p.GetComputed();
  const int n = p.GetComputedCount();
  EXPECT_EQ(c[0].x, 0.0f);
  EXPECT_EQ(c[n - 1].y, 100.0f);
  // The corner is cut: shorter than the two legs.
  EXPECT_LT(p.GetLength(), 200.0f);
  // The straight line between the ends is about 141.4 long, the least any curve between them can
  // have.
  EXPECT_GT(p.GetLength(), 141.0f);

  // Corners of legs at most 4 pixels either side get one point each.
  CPath small;
  small.SetClosed(false);
  small.SetKind(kPathKindSmooth);
  small.AddPoint(0.0f, 0.0f, 100.0f);
  small.AddPoint(8.0f, 0.0f, 100.0f);
  small.AddPoint(8.0f, 8.0f, 100.0f);
  ASSERT_EQ(small.GetComputedCount(), 3);
  // The curve's middle: the midpoint before the corner, twice the corner, and the midpoint after
  // it, over 4. The midpoints are (4, 0) and (8, 4).
  EXPECT_EQ(small.GetComputed()[1].x, 7.0f);  // (4 + 16 + 8) / 4
  EXPECT_EQ(small.GetComputed()[1].y, 1.0f);  // (0 + 0 + 4) / 4
}

TEST(PathTest, KindAndPrecisionAreKeptInRange) {
  CPath p;
  p.SetKind(7);
  EXPECT_EQ(p.GetKind(), kPathKindStraight);
  p.SetKind(-1);
  EXPECT_EQ(p.GetKind(), kPathKindStraight);
  // Precision is clamped to 0 to 8, whereas an unknown kind above falls back to straight.
  p.SetPrecision(20);
  EXPECT_EQ(p.GetPrecision(), 8);
  p.SetPrecision(-3);
  EXPECT_EQ(p.GetPrecision(), 0);
}

TEST(PathTest, PointsWithoutSpeedTakeForeverButKeepTheirLength) {
  CPath p;
  p.SetClosed(false);
  p.AddPoint(0.0f, 0.0f, 0.0f);
  p.AddPoint(30.0f, 40.0f, 0.0f);
  // Time divides length by speed, so speed 0 gives infinity; length and positions do not depend on
  // speed.
  EXPECT_TRUE(std::isinf(p.GetTime()));
  EXPECT_EQ(p.GetLength(), 50.0f);
  EXPECT_FLOAT_EQ(At(p, 0.5f).y, 20.0f);
  p.Clear();
  EXPECT_EQ(p.GetNumber(), 0);
  EXPECT_EQ(p.GetLength(), 0.0f);
}

TEST(PathTest, TheTableKeepsIndexesAndNames) {
  Path_Init();
  EXPECT_EQ(Path_Add(), 0);
  EXPECT_EQ(Path_Add(), 1);
  EXPECT_EQ(Path_Count(), 2);
  EXPECT_NE(Path_Get(1), nullptr);
  EXPECT_EQ(Path_Get(2), nullptr);
  EXPECT_EQ(Path_Get(-1), nullptr);
  EXPECT_TRUE(Path_Exists(0));
  EXPECT_FALSE(Path_Exists(5));
  // The default name carries the index, so a new path can be found without having been named.
  EXPECT_EQ(Path_Find("__newpath1"), 1);
  EXPECT_EQ(Path_Find("__newpath7"), -1);
  EXPECT_EQ(Path_Find(nullptr), -1);
  Path_FreeAll();
  EXPECT_EQ(Path_Count(), 0);
  EXPECT_EQ(Path_Get(0), nullptr);
}

}  // namespace
