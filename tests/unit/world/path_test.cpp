// Paths: the straight and smooth builds, the length and time, positions
// along the length, and the path table.
#include "world/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mkgame/path_writer.h"
#include "mkgame/recipe.h"
#include "support/error_capture.h"
#include "support/room_fixture.h"

namespace {

// Checks paths from their control points to the positions read along them. Changing a CPath's
// points or settings rebuilds its computed points, and length, time and GetPosition follow from
// those, with t running from 0 to 1 along the length. Later tests cover the global path table,
// whose indexes stay fixed after a delete, and loading that table from a PATH chunk built in
// memory. Tests that use the table start it with Path_Init or a load, and free it at the end.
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
  // Without points the position is the origin, but the speed reads as 100 percent and not as zero.
  EXPECT_EQ(r.speed, 100.0f);
}

TEST(PathTest, AClosedStraightPathReturnsToItsStart) {
  CPath p;
  EXPECT_EQ(p.AddPoint(0.0f, 0.0f, 100.0f), 0);
  EXPECT_EQ(p.AddPoint(100.0f, 0.0f, 50.0f), 1);
  // Closing the path adds the first point again at the end, so two control points give three
  // computed ones.
  ASSERT_EQ(p.GetComputedCount(), 3);
  EXPECT_EQ(p.GetComputed()[2].x, 0.0f);
  EXPECT_EQ(p.GetLength(), 200.0f);
  // 100 / 0.75 twice: the mean speed of each segment is 75 percent.
  EXPECT_FLOAT_EQ(p.GetTime(), 2.0f * 100.0f / 0.75f);
  struct Case {
    float t, x, speed;
  };
  // Values of t outside 0 to 1 are held at the ends. At 0.75 the position is 150 of 200 pixels
  // along, which is 50 pixels into the way back, so x is 50 and the speed is halfway between 50
  // and 100.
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
  // Each setter rebuilds at once: the way back is gone, and t = 1 now means the second point.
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
  // The straight line between the ends is about 141.4 long, so no curve joining them can be
  // shorter.
  EXPECT_GT(p.GetLength(), 141.0f);

  // Corners of legs at most 4 pixels either side get one point each.
  CPath small;
  small.SetClosed(false);
  small.SetKind(kPathKindSmooth);
  small.AddPoint(0.0f, 0.0f, 100.0f);
  small.AddPoint(8.0f, 0.0f, 100.0f);
  small.AddPoint(8.0f, 8.0f, 100.0f);
  ASSERT_EQ(small.GetComputedCount(), 3);
  // The corner (8, 0) is rounded between the midpoints of its legs, (4, 0) and (8, 4). The point
  // halfway along the curve counts the corner twice and each midpoint once.
  EXPECT_EQ(small.GetComputed()[1].x, 7.0f);  // (4 + 16 + 8) / 4
  EXPECT_EQ(small.GetComputed()[1].y, 1.0f);  // (0 + 0 + 4) / 4
}

TEST(PathTest, KindAndPrecisionAreKeptInRange) {
  CPath p;
  // A kind that is not known falls back to straight, whereas a precision out of range moves to the
  // nearest limit, 0 or 8.
  p.SetKind(7);
  EXPECT_EQ(p.GetKind(), kPathKindStraight);
  p.SetKind(-1);
  EXPECT_EQ(p.GetKind(), kPathKindStraight);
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
  // The time divides each segment's length by its mean speed, and that is zero here.
  EXPECT_TRUE(std::isinf(p.GetTime()));
  EXPECT_EQ(p.GetLength(), 50.0f);
  // Positions go by length and not by time, so they stay finite: half of 50 pixels along the line
  // to (30, 40) is (15, 20).
  EXPECT_FLOAT_EQ(At(p, 0.5f).y, 20.0f);
  p.Clear();
  EXPECT_EQ(p.GetNumber(), 0);
  EXPECT_EQ(p.GetLength(), 0.0f);
}

TEST(PathTest, PointsAreInsertedChangedAndDeletedByIndex) {
  CPath p;
  p.SetClosed(false);
  p.AddPoint(0.0f, 0.0f, 100.0f);
  p.InsertPoint(1, 10.0f, 0.0f, 50.0f);  // at the count: appended
  p.InsertPoint(3, 99.0f, 99.0f, 1.0f);  // past it: ignored
  p.InsertPoint(-1, 99.0f, 99.0f, 1.0f);
  p.InsertPoint(0, -10.0f, 0.0f, 20.0f);
  ASSERT_EQ(p.GetNumber(), 3);
  EXPECT_EQ(p.GetPoint(0).x, -10.0f);
  EXPECT_EQ(p.GetPoint(2).speed, 50.0f);
  // The points now run -10, 0, 10. The two refused inserts left no trace, or the length would be
  // far greater than 20.
  EXPECT_EQ(p.GetLength(), 20.0f);
  const PathControlPoint none = p.GetPoint(-1);
  EXPECT_EQ(none.x, 0.0f);
  EXPECT_EQ(none.y, 0.0f);
  EXPECT_EQ(none.speed, 1.0f);
  EXPECT_EQ(p.GetPoint(3).speed, 1.0f);
  p.ChangePoint(2, 0.0f, 30.0f, 100.0f);
  p.ChangePoint(3, 0.0f, 0.0f, 0.0f);
  // Point 2 moved to (0, 30), so the legs are 10 and 30. The change to point 3 was ignored, as
  // there are only three points.
  EXPECT_FLOAT_EQ(p.GetLength(), 10.0f + 30.0f);
  EXPECT_FLOAT_EQ(p.GetSpeed(1.0f), 100.0f);
  p.DeletePoint(0);
  p.DeletePoint(5);
  EXPECT_EQ(p.GetNumber(), 2);
  EXPECT_FLOAT_EQ(p.GetLength(), 30.0f);
  // Many points grow the table without losing any.
  for (int i = 0; i < 100; ++i) p.InsertPoint(1, static_cast<float>(i), 0.0f, 100.0f);
  EXPECT_EQ(p.GetNumber(), 102);
  EXPECT_EQ(p.GetPoint(101).y, 30.0f);
}

TEST(PathTest, ShapeChangesTurnAboutTheCentre) {
  CPath p;
  p.SetClosed(false);
  p.AddPoint(0.0f, 0.0f, 100.0f);
  p.AddPoint(20.0f, 0.0f, 100.0f);
  p.AddPoint(20.0f, 10.0f, 100.0f);
  float cx, cy;
  p.GetCentre(&cx, &cy);
  // The centre is the middle of the bounding box, (0 + 20) / 2 and (0 + 10) / 2. The mean of the
  // points would be about (13.3, 3.3).
  EXPECT_EQ(cx, 10.0f);
  EXPECT_EQ(cy, 5.0f);
  // The expected values are those of the first and last point after the change. Rescale, for
  // example, moves x = 0 to 10 + (0 - 10) * 2 = -10 and y = 0 to 5 + (0 - 5) * 0.5 = 2.5.
  struct Case {
    const char* what;
    void (*change)(CPath&);
    float x0, y0, x2, y2;
  } cases[] = {
      {"mirror", [](CPath& q) { q.Mirror(); }, 20, 0, 0, 10},
      {"flip", [](CPath& q) { q.Flip(); }, 0, 10, 20, 0},
      {"rescale", [](CPath& q) { q.Rescale(2.0f, 0.5f); }, -10, 2.5f, 30, 7.5f},
      {"shift", [](CPath& q) { q.Shift(1.0f, -1.0f); }, 1, -1, 21, 9},
      // A quarter turn counter-clockwise on screen, about (10, 5).
      {"rotate", [](CPath& q) { q.Rotate(90.0f); }, 5, 15, 15, -5},
      {"reverse", [](CPath& q) { q.Reverse(); }, 20, 10, 0, 0},
  };
  for (const Case& c : cases) {
    // A new copy for each case keeps the changes from adding up.
    CPath q;
    q.Assign(p);
    c.change(q);
    EXPECT_NEAR(q.GetPoint(0).x, c.x0, 1e-4) << c.what;
    EXPECT_NEAR(q.GetPoint(0).y, c.y0, 1e-4) << c.what;
    EXPECT_NEAR(q.GetPoint(2).x, c.x2, 1e-4) << c.what;
    EXPECT_NEAR(q.GetPoint(2).y, c.y2, 1e-4) << c.what;
    EXPECT_NEAR(q.GetX(0.0f), q.GetPoint(0).x, 1e-4) << c.what;  // rebuilt
  }
  // A path appended to itself doubles its points.
  p.Append(&p);
  EXPECT_EQ(p.GetNumber(), 6);
  // The source grows while it is being appended, so the copy has to stop at the original three
  // points. Point 3 is then point 0 again.
  EXPECT_EQ(p.GetPoint(3).x, 0.0f);
  p.Append(nullptr);
  EXPECT_EQ(p.GetNumber(), 6);
  CPath one;
  one.AddPoint(5.0f, 5.0f, 100.0f);
  one.Reverse();
  EXPECT_EQ(one.GetPoint(0).x, 5.0f);
}

TEST(PathTest, AssignCopiesTheShapeAndItsSettings) {
  CPath a;
  a.SetKind(kPathKindSmooth);
  a.SetClosed(false);
  a.SetPrecision(2);
  a.AddPoint(0.0f, 0.0f, 100.0f);
  a.AddPoint(50.0f, 0.0f, 100.0f);
  a.AddPoint(50.0f, 50.0f, 100.0f);
  CPath b;
  // This point must be gone afterwards: Assign replaces the points and does not add to them.
  b.AddPoint(1.0f, 1.0f, 1.0f);
  b.Assign(a);
  EXPECT_EQ(b.GetKind(), kPathKindSmooth);
  EXPECT_FALSE(b.GetClosed());
  EXPECT_EQ(b.GetPrecision(), 2);
  EXPECT_EQ(b.GetNumber(), 3);
  EXPECT_EQ(b.GetComputedCount(), a.GetComputedCount());
  EXPECT_EQ(b.GetLength(), a.GetLength());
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
  EXPECT_EQ(Path_Find("__newpath1"), 1);
  EXPECT_EQ(Path_Find("__newpath7"), -1);
  // A null name is taken as not found.
  EXPECT_EQ(Path_Find(nullptr), -1);
  Path_FreeAll();
  EXPECT_EQ(Path_Count(), 0);
  EXPECT_EQ(Path_Get(0), nullptr);
}

TEST(PathTest, DeletedSlotsStayEmptyAndAssignFillsThem) {
  Path_Init();
  for (int i = 0; i < 4; ++i) Path_Add();
  Path_Get(1)->AddPoint(0.0f, 0.0f, 100.0f);
  Path_Get(1)->AddPoint(30.0f, 40.0f, 100.0f);
  EXPECT_TRUE(Path_Delete(0));
  EXPECT_FALSE(Path_Delete(0));
  EXPECT_FALSE(Path_Delete(9));
  EXPECT_EQ(Path_Add(), 4);  // a deleted slot is never reused
  EXPECT_STREQ(Path_GetName(0), "<undefined>");
  EXPECT_STREQ(Path_GetName(-1), "<undefined>");
  EXPECT_STREQ(Path_GetName(4), "__newpath4");
  EXPECT_EQ(Path_Find("__newpath0"), -1);

  // An empty slot cannot be duplicated, and the failed try uses up no index: the next copy still
  // gets 5.
  EXPECT_EQ(Path_Duplicate(0), -1);
  const int32_t copy = Path_Duplicate(1);
  EXPECT_EQ(copy, 5);
  EXPECT_STREQ(Path_GetName(copy), "__newpath5");
  // New paths are closed, so the leg of 50 pixels counts there and back.
  EXPECT_EQ(Path_Get(copy)->GetLength(), 100.0f);

  // Into an empty slot: a new path there, still without a name.
  EXPECT_TRUE(Path_Assign(0, 1));
  ASSERT_TRUE(Path_Exists(0));
  EXPECT_EQ(Path_Get(0)->GetNumber(), 2);
  EXPECT_STREQ(Path_GetName(0), "<undefined>");
  EXPECT_EQ(Path_Find("__newpath0"), -1);
  EXPECT_TRUE(Path_Assign(3, 1));
  EXPECT_EQ(Path_Get(3)->GetLength(), 100.0f);
  // The table has six slots, 0 to 5. Assigning past its end does not grow it, and a source that
  // does not exist is refused too.
  EXPECT_FALSE(Path_Assign(6, 1));
  EXPECT_FALSE(Path_Assign(2, 7));
  {
    ErrorCapture errors;
    EXPECT_FALSE(Path_Assign(1, 1));
    EXPECT_NE(errors.Take().find("ERROR: Can not assign a path to itself!"), std::string::npos);
  }
  Path_FreeAll();
}

// Builds a game in memory with a header and a PATH chunk, then reads the chunk into the global
// path table. Write has to come before Read, because it loads the bytes and sets body_, the offset
// of the chunk's body.
class PathChunkTest : public RoomFixture {
 protected:
  void TearDown() override {
    // The path table is global and would carry this test's paths into the next one.
    Path_FreeAll();
    RoomFixture::TearDown();
  }
  void Write(const std::vector<mkgame::PathFields>& paths) {
    mkgame::GameWriter game;
    mkgame::WriteHeader(game, mkgame::HeaderFields{});
    mkgame::WritePaths(game, paths);
    Load(game.Build());
    body_ = ChunkBody("PATH");
  }
  // The word just before the body is the chunk's size. The game's start is passed as well as the
  // body, since offsets in the chunk, such as those of names, may lead outside it.
  bool Read() { return Path_Load(g_gameData.bytes + body_, Word(body_ - 4), g_gameData.bytes); }
  uint32_t body_ = 0;
};

TEST_F(PathChunkTest, ReadsSlotsNamesAndPoints) {
  Write({{.name = "pth_square", .kind = 0, .closed = true, .precision = 20,
          .points = {{0, 0, 100}, {64, 0, 100}, {64, 64, 50}, {0, 64, 100}}},
         {.present = false},
         {.name = "pth_curve", .kind = 1, .closed = false, .precision = 3, .points = {{0, 0}, {32, 0}, {32, 32}}}});
  ASSERT_TRUE(Read());
  // An absent entry still takes a slot, so the indexes in the game file hold and pth_curve stays
  // at 2.
  EXPECT_EQ(Path_Count(), 3);
  EXPECT_FALSE(Path_Exists(1));
  EXPECT_EQ(Path_Find("pth_curve"), 2);
  EXPECT_STREQ(Path_GetName(0), "pth_square");
  const CPath* square = Path_Get(0);
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(square->GetPrecision(), 8);  // kept in range
  EXPECT_TRUE(square->GetClosed());
  EXPECT_EQ(square->GetLength(), 256.0f);
  EXPECT_EQ(square->GetPoint(2).speed, 50.0f);
  const CPath* curve = Path_Get(2);
  EXPECT_EQ(curve->GetKind(), kPathKindSmooth);
  EXPECT_FALSE(curve->GetClosed());
  EXPECT_EQ(curve->GetPrecision(), 3);
  EXPECT_EQ(Path_Add(), 3);
}

TEST_F(PathChunkTest, AfterAnEmptyChunkTheFirstNewPathIsZero) {
  Write({});
  ASSERT_TRUE(Read());
  EXPECT_EQ(Path_Count(), 0);
  EXPECT_EQ(Path_Add(), 0);
  EXPECT_STREQ(Path_GetName(0), "__newpath0");
  // A recipe's PATH chunk reads back the same way.
  std::vector<uint8_t> bytes;
  std::string error;
  // The null entry becomes an empty slot, which puts pth_a at index 1. A third number in a point
  // is its speed.
  ASSERT_TRUE(mkgame::BuildFromRecipe(R"({"chunks": [{"tag": "GEN8"}, {"tag": "PATH", "paths": [
      null, {"name": "pth_a", "closed": true, "points": [[0, 0], [100, 0, 50]]}]}]})",
                                      bytes, error))
      << error;
  Load(bytes);
  body_ = ChunkBody("PATH");
  ASSERT_TRUE(Read());
  EXPECT_EQ(Path_Find("pth_a"), 1);
  EXPECT_EQ(Path_Get(1)->GetLength(), 200.0f);
  EXPECT_EQ(Path_Get(1)->GetPoint(1).speed, 50.0f);
}

TEST_F(PathChunkTest, ADamagedChunkKeepsNothing) {
  // With one path the body is the entry count at 0, the entry's offset at 4 and the entry itself
  // at 8. The entry starts with its name's offset and has its point count 16 bytes in.
  const struct {
    const char* what;
    uint32_t offset;  // from the chunk body
    uint32_t value;
  } cases[] = {
      {"more entries than the chunk holds", 0, 1000},
      {"an entry outside the chunk", 4, 0xFFFFFF00u},
      {"more points than the entry holds", 8 + 16, 0x10000000u},
      {"a name outside the game data", 8, 0xFFFFFFF0u},
  };
  for (const auto& c : cases) {
    // Written anew for each case, so that only one word is damaged at a time.
    Write({{.name = "pth_a", .points = {{0, 0}, {10, 0}}}});
    SetWord(body_ + c.offset, c.value);
    EXPECT_FALSE(Read()) << c.what;
    // A failed load leaves the table empty and not partly filled.
    EXPECT_EQ(Path_Count(), 0) << c.what;
  }
}

}  // namespace
