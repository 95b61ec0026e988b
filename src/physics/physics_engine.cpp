// The engine adapter's checks and the fixture filter records.
#include "physics/physics_engine.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/console.h"
#include "physics/physics_pool.h"
#include "physics/physics_startup.h"

b2Fixture* Physics_CreateFixture(b2Body* body, const b2FixtureDef& def, const PhysicsFixtureFilter& filter) {
  if (!Physics_Check(!body->GetWorld()->IsLocked(), "!world->IsLocked()")) return nullptr;
  b2FixtureDef copy = def;
  auto* record = new (PhysicsRecordPool<PhysicsFixtureFilter>::Take()) PhysicsFixtureFilter(filter);
  copy.userData.pointer = reinterpret_cast<uintptr_t>(record);
  return body->CreateFixture(&copy);
}

void Physics_ForgetFixture(b2Fixture* fixture) {
  PhysicsRecordPool<PhysicsFixtureFilter>::Give(Physics_FilterOf(fixture));
  fixture->GetUserData().pointer = 0;
}

bool Physics_Check(bool condition, const char* test) {
  if (condition) return true;
  DebugConsole->Output("Physics: refused, the engine requires %s\n", test);
  Physics_AssertHandler(false, test);
  return false;
}

namespace {

double Cross(const b2Vec2& o, const b2Vec2& a, const b2Vec2& b) {
  return static_cast<double>(a.x - o.x) * (b.y - o.y) - static_cast<double>(a.y - o.y) * (b.x - o.x);
}

bool Finite(const b2Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

bool Physics_PolygonUsable(const b2Vec2* points, int count) {
  if (count < 3 || count > b2_maxPolygonVertices) return false;
  // The engine merges points closer than half its slop.
  b2Vec2 unique[b2_maxPolygonVertices];
  size_t kept = 0;
  for (int i = 0; i < count; ++i) {
    if (!Finite(points[i])) return false;
    bool apart = true;
    for (size_t u = 0; u < kept; ++u) {
      if (b2DistanceSquared(points[i], unique[u]) < (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop)) apart = false;
    }
    if (apart) unique[kept++] = points[i];
  }
  if (kept < 3) return false;
  // Twice the area of the largest triangle bounds the hull's area from below;
  // the engine needs a hull whose area exceeds its epsilon.
  double best = 0.0;
  for (size_t i = 0; i < kept; ++i) {
    for (size_t j = i + 1; j < kept; ++j) {
      for (size_t k = j + 1; k < kept; ++k) {
        best = std::fmax(best, std::fabs(Cross(unique[i], unique[j], unique[k])));
      }
    }
  }
  return best * 0.5 > 16.0 * b2_epsilon;
}

bool Physics_ChainUsable(const b2Vec2* points, int count, bool loop) {
  if (count < (loop ? 3 : 2)) return false;
  for (int i = 0; i < count; ++i) {
    if (!Finite(points[i])) return false;
    if (i > 0 && b2DistanceSquared(points[i - 1], points[i]) <= b2_linearSlop * b2_linearSlop) return false;
  }
  return true;
}

bool Physics_ShapeUsable(const b2Shape* shape, float density) {
  if (!Physics_Check(std::isfinite(density), "b2IsValid(density)")) return false;
  if (shape->GetType() != b2Shape::e_polygon || density <= 0.0f) return true;
  const auto* p = static_cast<const b2PolygonShape*>(shape);
  if (p->m_count == 4) {
    // A rectangle along the axes (a box) whose sides are at least four times
    // the engine's merge distance has four corners and an area: the general
    // test passes it. NaN fails the comparisons and takes the general test.
    const b2Vec2* v = p->m_vertices;
    constexpr float kSide = 2.0f * b2_linearSlop;
    if (v[0].y == v[1].y && v[1].x == v[2].x && v[2].y == v[3].y && v[3].x == v[0].x &&
        std::fabs(v[1].x - v[0].x) >= kSide && std::fabs(v[2].y - v[1].y) >= kSide &&
        std::isfinite(v[0].x) && std::isfinite(v[0].y) && std::isfinite(v[2].x) && std::isfinite(v[2].y)) {
      return true;
    }
  }
  // The mass of a polygon needs an area.
  return Physics_Check(Physics_PolygonUsable(p->m_vertices, p->m_count), "area > b2_epsilon");
}

float Physics_BodyMassAt(const b2Body* body, const b2Vec2& point, const b2Vec2& normal) {
  if (body->GetType() != b2_dynamicBody || !(body->GetMass() > 0.0f)) return 0.0f;
  float inverse = 1.0f / body->GetMass();
  if (!body->IsFixedRotation()) {
    // The engine's inertia is about the body's origin.
    const b2Vec2 local = body->GetLocalCenter();
    const float inertia = body->GetInertia() - body->GetMass() * b2Dot(local, local);
    if (inertia > 0.0f) {
      const float rn = b2Cross(point - body->GetWorldCenter(), normal);
      inverse += rn * rn / inertia;
    }
  }
  return 1.0f / inverse;
}
