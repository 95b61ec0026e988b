/*
 * Owns the fixture descriptions and edits their shapes. Creation takes storage from a record pool,
 * numbers the fixture and enters it in one shared table, through which later calls find or delete
 * it. The shape setters reset the points, the capacity and the box flag together, because AddPoint
 * decides from these what it may accept.
 */
#include "physics/physics_fixture.h"

#include <cstdio>
#include <unordered_map>

#include "physics/physics_pool.h"
#include "world/error_report.h"

namespace {

struct FixtureTable {
  std::unordered_map<int32_t, CPhysicsFixture*> byId;
  int32_t lastId = 0;
};

FixtureTable& Table() {
  static FixtureTable table;
  return table;
}

}  // namespace

// The size can be ignored because the class is final: no larger derived object can come through
// here.
void* CPhysicsFixture::operator new(size_t) { return PhysicsRecordPool<CPhysicsFixture>::Take(); }

void CPhysicsFixture::operator delete(void* fixture) { PhysicsRecordPool<CPhysicsFixture>::Give(fixture); }

CPhysicsFixture* PhysicsFixture_Create() {
  auto* f = new CPhysicsFixture;
  f->id = ++Table().lastId;
  Table().byId[f->id] = f;
  return f;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id) {
  auto it = Table().byId.find(id);
  return it == Table().byId.end() ? nullptr : it->second;
}

bool PhysicsFixture_Delete(int32_t id) {
  auto it = Table().byId.find(id);
  if (it == Table().byId.end()) return false;
  // The storage goes back to the pool here, so a pointer kept from an earlier find must not be
  // used afterwards.
  delete it->second;
  Table().byId.erase(it);
  return true;
}

void PhysicsFixture_ClearAll() {
  for (auto& entry : Table().byId) delete entry.second;
  Table().byId.clear();
}

int32_t PhysicsFixture_Count() { return static_cast<int32_t>(Table().byId.size()); }

void CPhysicsFixture::SetCircleShape(float r) {
  points.clear();
  pointCapacity = 0;
  shape = kPhysicsShapeCircle;
  box = false;
  radius = r;
}

void CPhysicsFixture::SetBoxShape(float hx, float hy) {
  points.clear();
  pointCapacity = 0;
  shape = kPhysicsShapePolygon;
  box = true;
  halfWidth = hx;
  halfHeight = hy;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
  points = {{x1, y1}, {x2, y2}};
  pointCapacity = 2;
  shape = kPhysicsShapeEdge;
  box = false;
}

void CPhysicsFixture::SetPolygonShape() {
  points.clear();
  pointCapacity = kPhysicsPolygonMaxPoints;
  shape = kPhysicsShapePolygon;
  box = false;
}

void CPhysicsFixture::SetChainShape(bool closedLoop) {
  points.clear();
  pointCapacity = kPhysicsPolygonMaxPoints;
  shape = kPhysicsShapeChain;
  box = false;
  // The other setters leave this flag as it was, so it has meaning for chains only.
  loop = closedLoop ? 1 : 0;
}

bool CPhysicsFixture::AddPoint(float x, float y) {
  // A box keeps no point list: a point cannot join it.
  if (shape == kPhysicsShapePolygon && !box) {
    if (PointCount() >= kPhysicsPolygonMaxPoints) return false;
    points.push_back({x, y});
    return IsConvexClockwise();
  }
  if (shape == kPhysicsShapeChain) {
    // Grows by half, 8 to 12 to 18; the vector manages its own storage, and this number is only
    // the recorded capacity.
    if (PointCount() >= pointCapacity) pointCapacity = pointCapacity * 3 / 2;
    points.push_back({x, y});
    return true;
  }
  return false;
}

bool CPhysicsFixture::IsConvexClockwise() const {
  const int32_t n = PointCount();
  if (n < 3) return true;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t j = (i + 1) % n;
    const PhysicsVec& a = points[i];
    const PhysicsVec& b = points[j];
    for (int32_t k = 0; k < n; ++k) {
      if (k == i || k == j) continue;
      const PhysicsVec& p = points[k];
      // Positive when p lies on the inner side of the edge a-b. For (0,0), (1,0), (1,1) the first
      // edge gives 1 and passes; in reverse order it gives -1. Zero fails too, so points in line
      // or repeated are refused.
      const float c = (p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y);
      if (c <= 0.0f) {
        char text[160];
        std::snprintf(text, sizeof text, "ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise",
                      id);
        Error_ShowAction(text, false);
        return false;
      }
    }
  }
  return true;
}
