// Bounding boxes under scale and rotation, the shape tests of one instance,
// Collision_Instance and the collision stage's handling of a pair.
#include "world/instance_collision.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/native_events.h"
#include "support/world_fixture.h"
#include "world/instance_bbox.h"

namespace {

// Object 0 carries a 32x32 sprite with its origin at (16, 16) and object 1 has no sprite, so the
// second argument of AddInstance picks an instance with or without a shape. A square at (100, 50)
// covers 84..115 by 34..65, since 100 - 16 = 84 and 84 + 32 - 1 = 115.
class InstanceCollisionTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    square = AddSprite(32, 32, 16, 16);
    AddObject(0, "obj_square", 0, square);
    AddObject(1, "obj_none");
  }
  void TearDown() override {
    // The pending room code is a global, so it is put back here, or a value left by one test would
    // reach the next.
    g_runState.pendingRoomCode = kRoomCodeNone;
    WorldFixture::TearDown();
  }

  // Computes the box directly instead of going through a query, so it is fresh even when a field
  // was written without its setter and bboxDirty is still 0.
  static IntRect BoxOf(CInstance* inst) {
    Compute_BoundingBox(inst);
    return {inst->bboxLeft, inst->bboxTop, inst->bboxRight, inst->bboxBottom};
  }

  int32_t square = -1;
};

// Right and bottom are the last pixels covered, not one past them: a width of 32 starting at 84
// ends at 115.
void ExpectBox(const IntRect& box, int l, int t, int r, int b) {
  EXPECT_EQ(box.left, l);
  EXPECT_EQ(box.top, t);
  EXPECT_EQ(box.right, r);
  EXPECT_EQ(box.bottom, b);
}

TEST_F(InstanceCollisionTest, BoxesFollowScaleAndRotation) {
  const int32_t wide = AddSprite(40, 20);
  struct Case {
    int32_t sprite;
    float x, y, xscale, yscale, angle;
    IntRect box;
  };
  // Row 2: mirroring puts the edges at 116 and 84, which are swapped before 1 is taken off the
  // right. Row 3: 100 - 16 * 2 = 68 and 68 + 64 - 1 = 131. Row 4: with the origin at the corner,
  // the width of 40 runs up from y 50 to 10 and the height of 20 runs right to 119. Last row: half
  // a side is 10, so a corner reaches 14.14, giving -14 and, less 1, 13.
  const Case cases[] = {
      {square, 100, 50, 1, 1, 0, {84, 34, 115, 65}},
      {square, 100, 50, -1, 1, 0, {84, 34, 115, 65}},  // swapped, then right - 1
      {square, 100, 50, 2, 0.5f, 0, {68, 42, 131, 57}},
      {wide, 100, 50, 1, 1, 90, {100, 10, 119, 49}},  // turned up, counter-clockwise
      {wide, 100, 50, 1, 1, 180, {60, 30, 99, 49}},
      {square, 0, 0, 0.625f, 0.625f, 45, {-14, -14, 13, 13}},
  };
  for (const Case& c : cases) {
    // Object 1 brings no sprite, so the shape comes solely from the setters below.
    CInstance inst(c.x, c.y, 100001, 1, false);
    inst.SetSpriteIndex(c.sprite);
    inst.SetImageXScale(c.xscale);
    inst.SetImageYScale(c.yscale);
    inst.SetImageAngle(c.angle);
    ExpectBox(BoxOf(&inst), c.box.left, c.box.top, c.box.right, c.box.bottom);
    // The setters raise the flag and computing the box lowers it again.
    EXPECT_EQ(inst.bboxDirty, 0);
  }
}

TEST_F(InstanceCollisionTest, NoSpriteGivesThePositionTruncated) {
  CInstance* inst = AddInstance(100001, 1, 10.7f, -3.2f);
  // Truncation goes towards zero: -3.2 gives -3, where rounding down would give -4.
  ExpectBox(BoxOf(inst), 10, -3, 10, -3);
  EXPECT_EQ(inst->preciseShape, 0);
  // With a shape the edges come out rounded to the nearest whole number: 10.7 - 16 = -5.3 gives
  // -5, and 10.7 - 16 + 31 = 25.7 gives 26, where truncation would give 25.
  inst->maskIndex = square;  // the mask shapes the instance, not the sprite
  ExpectBox(BoxOf(inst), -5, -19, 26, 12);
}

TEST_F(InstanceCollisionTest, PointsAgainstTheBox) {
  CInstance* inst = AddInstance(100001, 0, 100.0f, 50.0f);  // box 84..115, 34..65
  struct Case {
    float x, y;
    bool hit;
  };
  // The last pixel counts over its whole width, so the right edge lies just below 116: 115.99 hits
  // and 116.0 misses. On the left 83.99 misses, so a point is not rounded to the nearest pixel
  // first.
  const Case cases[] = {{115.99f, 50, true}, {116.0f, 50, false}, {84.0f, 34.0f, true}, {83.99f, 50, false},
                        {100, 33.9f, false}, {100, 65.5f, true},   {100, 66.0f, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(inst->CollisionPoint(c.x, c.y, false), c.hit) << c.x << "," << c.y;
    // The sprite is not a precise one, so asking for precision must not change an answer.
    EXPECT_EQ(inst->CollisionPoint(c.x, c.y, true), c.hit) << c.x << "," << c.y;
  }
}

TEST_F(InstanceCollisionTest, RectanglesAgainstTheBoxInEitherCornerOrder) {
  CInstance* inst = AddInstance(100001, 0, 100.0f, 50.0f);
  struct Case {
    float x1, y1, x2, y2;
    bool hit;
  };
  // Sharing a single corner pixel, as (0, 0, 84, 34) does, is already a hit. Row 5 is row 4 with
  // its corners exchanged, so the test must order x1, x2 and y1, y2 itself.
  const Case cases[] = {
      {0, 0, 84, 34, true},       {0, 0, 83.9f, 34, false}, {116, 0, 200, 100, false}, {115.5f, 0, 200, 100, true},
      {200, 100, 115.5f, 0, true}, {90, 40, 95, 45, true},  {0, 66, 200, 70, false},   {0, 0, 300, 300, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inst->CollisionRectangle(c.x1, c.y1, c.x2, c.y2, true), c.hit) << c.x1 << "," << c.y1;
  }
}

TEST_F(InstanceCollisionTest, InstancesWithoutASpriteMeetRectanglesButNotPoints) {
  // The box shrinks to the single pixel (10, 10). Rectangles and lines still meet it, but a point
  // query wants a sprite and fails even on that pixel.
  CInstance* inst = AddInstance(100001, 1, 10.0f, 10.0f);
  for (bool precise : {false, true}) {
    EXPECT_FALSE(inst->CollisionPoint(10.0f, 10.0f, precise));
    EXPECT_TRUE(inst->CollisionRectangle(0.0f, 0.0f, 20.0f, 20.0f, precise));
    EXPECT_TRUE(inst->CollisionLine(0.0f, 0.0f, 20.0f, 20.0f, precise));
    EXPECT_FALSE(inst->CollisionRectangle(11.0f, 0.0f, 20.0f, 20.0f, precise));
  }
}

TEST_F(InstanceCollisionTest, EllipsesTestTheBoxCornersOffTheirAxes) {
  const int32_t small = AddSprite(10, 10);
  AddObject(2, "obj_small", 0, small);
  CInstance* near = AddInstance(100001, 2, 80.0f, 80.0f);  // box 80..89
  CInstance* far = AddInstance(100002, 2, 90.0f, 90.0f);   // box 90..99
  // The ellipse has its centre at (50, 50) and radii of 50. The nearest corner of the first box,
  // (80, 80), gives 30² + 30² = 1800, below 2500. The other box starts at (90, 90), which gives
  // 3200 and lies outside.
  EXPECT_TRUE(near->CollisionEllipse(0, 0, 100, 100, false));
  EXPECT_FALSE(far->CollisionEllipse(0, 0, 100, 100, false));
  // The same box does overlap the bounding rectangle, so the miss above comes from the corner
  // test.
  EXPECT_TRUE(far->CollisionRectangle(0, 0, 100, 100, false));
  // A box straight right of the centre only needs the rectangle's overlap.
  CInstance* side = AddInstance(100003, 2, 95.0f, 45.0f);
  EXPECT_TRUE(side->CollisionEllipse(0, 0, 100, 100, false));
  // The same rounded x at both corners: answered as a rectangle.
  EXPECT_TRUE(far->CollisionEllipse(95.2f, 0, 94.8f, 100, false));
}

TEST_F(InstanceCollisionTest, PointInEllipseCases) {
  struct Case {
    IntRect r;
    int px, py;
    bool inside;
  };
  // A point is inside while the squares of its distances over the radii add up to at most 1. (100,
  // 50) gives exactly 1 and counts, (80, 80) gives 0.36 + 0.36 = 0.72, and (90, 90) gives 1.28. In
  // the flat ellipse (50, 21) gives 1.1² = 1.21.
  const Case cases[] = {
      {{0, 0, 100, 100}, 50, 50, true},  {{0, 0, 100, 100}, 100, 50, true}, {{0, 0, 100, 100}, 90, 90, false},
      {{0, 0, 100, 100}, 80, 80, true},  {{0, 0, 100, 20}, 50, 21, false},  {{0, 0, 100, 20}, 99, 10, true},
      {{0, 0, 1, 100}, 0, 50, false},  // a radius of 0 holds nothing
  };
  for (const Case& c : cases) EXPECT_EQ(PointInEllipse(c.r, c.px, c.py), c.inside) << c.px << "," << c.py;
}

TEST_F(InstanceCollisionTest, LinesAreClippedToTheBoxAndOrderFree) {
  const int32_t small = AddSprite(10, 10);
  AddObject(2, "obj_small", 0, small);
  CInstance* inst = AddInstance(100001, 2, 60.0f, 10.0f);  // box 60..69, 10..19
  struct Case {
    float x1, y1, x2, y2;
    bool hit;
  };
  // What matters is the line's height within columns 60..69. From (0, 0) to (100, 30) it is at 18
  // in column 60, inside 10..19, while the diagonal is already at 60 there. The line ending at
  // 59.9 stops short of the first column.
  const Case cases[] = {
      {0, 0, 100, 100, false},  // passes below-left of the box in its columns
      {0, 15, 100, 15, true},   {65, 0, 65, 100, true},   {0, 0, 100, 30, true},
      {0, 0, 59.9f, 30, false}, {70, 0, 80, 30, false},   {0, 25, 100, 25, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inst->CollisionLine(c.x1, c.y1, c.x2, c.y2, true), c.hit) << c.x1 << "," << c.y1;
    EXPECT_EQ(inst->CollisionLine(c.x2, c.y2, c.x1, c.y1, true), c.hit) << "reversed " << c.x1 << "," << c.y1;
  }
}

TEST_F(InstanceCollisionTest, MarkedInstancesCollideWithNothing) {
  CInstance* a = AddInstance(100001, 0, 100.0f, 50.0f);
  CInstance* b = AddInstance(100002, 0, 110.0f, 50.0f);
  // Shows that the pair overlaps before the mark is set, so the misses below are due to the mark
  // alone.
  EXPECT_TRUE(Collision_Instance(a, b, false));
  a->markedForDestruction = 1;
  for (bool precise : {false, true}) {
    EXPECT_FALSE(a->CollisionPoint(100.0f, 50.0f, precise));
    EXPECT_FALSE(a->CollisionRectangle(0, 0, 200, 200, precise));
    EXPECT_FALSE(a->CollisionEllipse(0, 0, 200, 200, precise));
    EXPECT_FALSE(a->CollisionLine(0, 0, 200, 200, precise));
    EXPECT_FALSE(Collision_Instance(a, b, precise));
    // The mark counts on either side of the pair, not just on the first instance.
    EXPECT_FALSE(Collision_Instance(b, a, precise));
  }
}

TEST_F(InstanceCollisionTest, InstancesOverlapByTheirBoxes) {
  CInstance* a = AddInstance(100001, 0, 100.0f, 50.0f);  // 84..115
  CInstance* b = AddInstance(100002, 0, 131.0f, 50.0f);  // 115..146: shares column 115
  CInstance* c = AddInstance(100003, 0, 132.0f, 50.0f);  // 116..147
  CInstance* none = AddInstance(100004, 1, 100.0f, 50.0f);
  EXPECT_TRUE(Collision_Instance(a, b, true));
  EXPECT_TRUE(Collision_Instance(b, a, true));
  EXPECT_FALSE(Collision_Instance(a, c, true));
  // An instance never collides with itself, although its box naturally overlaps itself.
  EXPECT_FALSE(Collision_Instance(a, a, false));
  EXPECT_FALSE(Collision_Instance(a, none, false));  // no sprite, no shape
  // A moved instance is tested where it is now.
  c->SetPosition(120.0f, 50.0f);
  // SetPosition marks the box as out of date and the test must recompute it: the new box starts at
  // 120 - 16 = 104, within 84..115. With the old box, 116..147, this would fail.
  EXPECT_TRUE(Collision_Instance(a, c, true));
}

TEST_F(InstanceCollisionTest, PreciseSpritesAreAskedOnlyWhenPreciseIsAsked) {
  const int32_t precise = AddSprite(32, 32, 16, 16, true);
  AddObject(2, "obj_precise", 0, precise);
  CInstance* a = AddInstance(100001, 2, 100.0f, 50.0f);
  CInstance* b = AddInstance(100002, 0, 110.0f, 50.0f);
  // preciseShape is filled in along with the box, so the box is computed before the flag is read.
  Compute_BoundingBox(a);
  EXPECT_EQ(a->preciseShape, 1);
  // Until masks are read the sprite answers as one without a mask: the box.
  EXPECT_TRUE(Collision_Instance(a, b, true));
  EXPECT_TRUE(a->CollisionPoint(100.0f, 50.0f, true));
  EXPECT_TRUE(a->CollisionEllipse(90, 40, 110, 60, true));
}

// Keeps x as it was when the event ran, because the stage may move the instance again afterwards
// and self->x would then show the final place.
struct Hit {
  CInstance* self;
  CInstance* other;
  float selfX;
};
// RecordHit is handed over as a plain function and cannot capture a fixture member, so the hits go
// into a global that SetUp empties for each test.
std::vector<Hit> g_hits;
void RecordHit(CInstance* self, CInstance* other) { g_hits.push_back({self, other, self->x}); }

// Gives each of two objects a collision event against the other's index and starts every test with
// an overlapping pair. The 10-pixel boxes stand at 5..14 and 12..21 and share columns 12..14.
class CollisionPairTest : public InstanceCollisionTest {
 protected:
  void SetUp() override {
    InstanceCollisionTest::SetUp();
    const int32_t small = AddSprite(10, 10);
    CObject* mover = AddObject(2, "obj_mover", 0, small);
    CObject* wall = AddObject(3, "obj_wall", 0, small);
    const int code = native_.Add(RecordHit);
    NativeEvents::Give(mover, 4, 3, code);
    NativeEvents::Give(wall, 4, 2, code);
    g_runState.pendingRoomCode = kRoomCodeNone;
    g_hits.clear();
    // The places given here, x 0 and x 20, are where solid instances go back to. The SetPosition
    // calls below change the current place and leave these alone.
    a = AddInstance(100001, 2, 0.0f, 0.0f);
    b = AddInstance(100002, 3, 20.0f, 0.0f);
    // Both move towards each other and now overlap.
    a->SetHSpeed(5.0f);
    a->SetPosition(5.0f, 0.0f);
    b->SetHSpeed(-8.0f);
    b->SetPosition(12.0f, 0.0f);
  }
  NativeEvents native_;
  CInstance* a = nullptr;
  CInstance* b = nullptr;
};

TEST_F(CollisionPairTest, SolidInstancesGoBackBeforeTheirEventsAndStayBack) {
  // One solid instance is enough to send both back. After the events each would move by its speed
  // again, to 5 and 12, which is the same overlap, so neither does.
  b->solid = 1;
  EXPECT_TRUE(Collision_HandlePair(a, b));
  ASSERT_EQ(g_hits.size(), 2u);
  EXPECT_EQ(g_hits[0].self, a);
  EXPECT_EQ(g_hits[0].other, b);
  EXPECT_EQ(g_hits[0].selfX, 0.0f);  // already back when the event runs
  EXPECT_EQ(g_hits[1].self, b);
  EXPECT_EQ(g_hits[1].selfX, 20.0f);
  // Moving again would make them touch: both stay back.
  EXPECT_EQ(a->x, 0.0f);
  EXPECT_EQ(b->x, 20.0f);
}

TEST_F(CollisionPairTest, SolidInstancesMoveOnWhenTheyNoLongerTouch) {
  b->solid = 1;
  // From 0 and 20 both now move right by 1, giving boxes 1..10 and 21..30. They do not touch, so
  // the moves stand.
  a->SetHSpeed(1.0f);
  b->SetHSpeed(1.0f);
  EXPECT_TRUE(Collision_HandlePair(a, b));
  EXPECT_EQ(a->x, 1.0f);
  EXPECT_EQ(b->x, 21.0f);
}

TEST_F(CollisionPairTest, OtherInstancesStayWhereTheyAre) {
  // With neither one solid there is no going back, but both events still run.
  EXPECT_TRUE(Collision_HandlePair(a, b));
  EXPECT_EQ(g_hits.size(), 2u);
  EXPECT_EQ(a->x, 5.0f);
  EXPECT_EQ(b->x, 12.0f);
  // Now the boxes are 5..14 and 40..49: no overlap, so the answer is false and no event runs.
  b->SetPosition(40.0f, 0.0f);
  g_hits.clear();
  EXPECT_FALSE(Collision_HandlePair(a, b));
  EXPECT_TRUE(g_hits.empty());
}

}  // namespace
