// The fixture shape of a physics object's instance.
#include "world/object_physics.h"

#include <gtest/gtest.h>

#include "support/error_capture.h"
#include "support/world_fixture.h"

namespace {

// Checks how an object's shape number and points, with an instance's image scale, become a physics
// fixture shape. Shaped sets up object 0, the test adds an instance and sets its scale, and
// Object_PhysicsShape turns the pair into a circle or a polygon. The last argument, 0.1 here,
// shrinks the radius and the polygon points but not the circle's offset.
class PhysicsShapeTest : public WorldFixture {
 protected:
  CObject* Shaped(int32_t shape, std::vector<PhysicsPoint> pts) {
    CObject* o = AddObject(0, "obj_body");
    o->usesPhysics = 1;
    o->shape = shape;
    o->pointCount = static_cast<int32_t>(pts.size());
    // The one point extra keeps the allocation above zero bytes even when pts is empty.
    o->points = static_cast<PhysicsPoint*>(QZ_ALLOC(sizeof(PhysicsPoint) * (pts.size() + 1)));
    for (size_t i = 0; i < pts.size(); ++i) o->points[i] = pts[i];
    return o;
  }
};

TEST_F(PhysicsShapeTest, CircleFromCentreAndRadius) {
  CObject* o = Shaped(0, {{4, 6}, {10, 0}});
  CInstance* inst = AddInstance(100001, 0);
  inst->imageXScale = inst->imageYScale = 2.0f;
  const PhysicsFixtureShape s = Object_PhysicsShape(*o, *inst, 0.1f);
  ASSERT_TRUE(s.made);
  EXPECT_TRUE(s.circle);
  // The radius is the x of the second point: 10 * 2 * 0.1 = 2. The offset is the negated centre
  // times the image scale alone, so 4 gives -8.
  EXPECT_FLOAT_EQ(s.radius, 2.0f);
  EXPECT_FLOAT_EQ(s.offsetX, -8.0f);
  EXPECT_FLOAT_EQ(s.offsetY, -12.0f);
}

TEST_F(PhysicsShapeTest, CircleWithUnevenScaleIsReportedAndBuiltAtScaleOne) {
  CObject* o = Shaped(0, {{4, 6}, {10, 0}});
  CInstance* inst = AddInstance(100001, 0);
  inst->imageXScale = 2.0f;
  ErrorCapture capture;
  const PhysicsFixtureShape s = Object_PhysicsShape(*o, *inst, 0.1f);
  EXPECT_NE(capture.Take().find(
                "Image scale for physics object using circle collision should not vary across axes: obj_body\n"),
            std::string::npos);
  ASSERT_TRUE(s.made);
  EXPECT_FLOAT_EQ(s.radius, 1.0f);
  EXPECT_FLOAT_EQ(s.offsetX, -4.0f);
}

TEST_F(PhysicsShapeTest, CorruptShapesMakeNoFixture) {
  CInstance* inst = nullptr;
  ErrorCapture capture;
  // Shape 0 with a single point has a centre but no radius. Shape 7 is refused although it has
  // enough points for a polygon.
  for (auto [shape, pts] : {std::pair{0, std::vector<PhysicsPoint>{{1, 1}}}, {7, {{1, 1}, {2, 2}, {3, 3}}}}) {
    Object_FreeAll();
    Object_Init();
    CObject* o = Shaped(shape, pts);
    if (!inst) inst = AddInstance(100001, 0);
    EXPECT_FALSE(Object_PhysicsShape(*o, *inst, 0.1f).made) << shape;
    EXPECT_NE(capture.Take().find("Corrupt shape data for obj_body\n"), std::string::npos) << shape;
  }
}

TEST_F(PhysicsShapeTest, PolygonScaledAndReversedWhenMirrored) {
  CObject* o = Shaped(2, {{0, 0}, {10, 0}, {10, 20}});
  CInstance* inst = AddInstance(100001, 0);
  inst->imageXScale = 2.0f;
  inst->imageYScale = 0.5f;
  PhysicsFixtureShape s = Object_PhysicsShape(*o, *inst, 0.1f);
  ASSERT_EQ(s.points.size(), 3u);
  EXPECT_FLOAT_EQ(s.points[1].x, 2.0f);
  EXPECT_FLOAT_EQ(s.points[2].y, 1.0f);
  EXPECT_EQ(s.offsetX, 0.0f);
  inst->imageXScale = -1.0f;
  s = Object_PhysicsShape(*o, *inst, 0.1f);
  ASSERT_EQ(s.points.size(), 3u);
  // A mirror on one axis turns the winding round, so the points are reversed to keep it. The old
  // last point (10, 20) now comes first: 10 * -1 * 0.1 = -1 and 20 * 0.5 * 0.1 = 1.
  EXPECT_FLOAT_EQ(s.points[0].x, -1.0f);
  EXPECT_FLOAT_EQ(s.points[0].y, 1.0f);
  EXPECT_FLOAT_EQ(s.points[2].x, 0.0f);
}

}  // namespace
