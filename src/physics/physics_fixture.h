// Fixtures: reusable descriptions of one collision shape with its material,
// kept in a table by id for the whole run. Binding one to an instance (the
// world's BindFixture) copies it into an engine fixture on the instance's
// body, so deleting the description leaves bodies already built alone. All
// lengths are metres.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum PhysicsShapeKind : int32_t {
  kPhysicsShapeNone = -1,
  kPhysicsShapeCircle = 0,
  kPhysicsShapeEdge = 1,
  kPhysicsShapePolygon = 2,  // boxes too
  kPhysicsShapeChain = 3,
};

constexpr int kPhysicsPolygonMaxPoints = 8;

struct PhysicsVec {
  float x;
  float y;
};

class CPhysicsFixture final {
 public:
  // Games make one per body often enough: from a free list (physics_pool.h).
  static void* operator new(size_t size);
  static void operator delete(void* fixture);

  // Each setter replaces the shape and its points.
  void SetCircleShape(float radius);
  void SetBoxShape(float halfWidth, float halfHeight);
  void SetEdgeShape(float x1, float y1, float x2, float y2);
  void SetPolygonShape();
  void SetChainShape(bool closedLoop);
  // Polygons take up to 8 points (the answer is the convexity test's, the
  // point stays either way); chains any number; other shapes none.
  bool AddPoint(float x, float y);
  // Reports "ERROR: The polygon shape for fixture %d is concave or ordered
  // anti-clockwise" (not fatal) when the points fail.
  bool IsConvexClockwise() const;

  bool HasPointArray() const { return pointCapacity > 0; }
  int32_t PointCount() const { return static_cast<int32_t>(points.size()); }

  float linearDamping = 0.0f;
  float angularDamping = 0.0f;
  uint32_t awake = 1;
  std::vector<PhysicsVec> points;
  int32_t pointCapacity = 0;
  uint8_t kinematic = 0;
  uint8_t loop = 0;
  int32_t id = 0;

  // The definition.
  PhysicsShapeKind shape = kPhysicsShapeNone;
  bool box = false;  // a polygon set as a box: no points
  float radius = 0.0f;
  float halfWidth = 0.0f;
  float halfHeight = 0.0f;
  float friction = 0.2f;
  float restitution = 0.0f;
  float density = 0.0f;
  uint8_t sensor = 0;
  uint32_t category = 1;
  uint32_t mask = 0xFFFF;
  int16_t group = 0;
};

// A new fixture under the next id (the first is 1; ids are never reused).
CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
// Deletes every fixture (the process end); the ids go on growing.
void PhysicsFixture_ClearAll();
int32_t PhysicsFixture_Count();
