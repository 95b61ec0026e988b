// Contacts of the particle solver, found at every pass: particles sorted by
// the cell of a grid a diameter wide that they lie in, and the pairs closer
// than a diameter among those of the same and neighbouring cells. Fixtures
// find the particles near them through the same sorted cells; a particle
// within a radius of a fixture's surface is in contact with it, with the
// distance, normal and surface point, and one further off that may sweep
// into it within the pass is checked along its path.
#include <algorithm>
#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "physics/physics_engine.h"
#include "physics/physics_particles.h"

namespace {

// Cell coordinates stay within what an int holds even for particles flung
// far away (or not finite).
int32_t CellCoord(float v, float inverse) {
  float c = std::floor(v * inverse);
  if (!(c >= -1.0e9f)) c = -1.0e9f;
  if (!(c <= 1.0e9f)) c = 1.0e9f;
  return static_cast<int32_t>(c);
}

// A cell's place in the sort: rows, then columns, both made non-negative.
constexpr int64_t kCellBias = int64_t{1} << 30;
uint64_t CellTag(int32_t cx, int32_t cy) {
  return static_cast<uint64_t>(cy + kCellBias) << 32 | static_cast<uint64_t>(cx + kCellBias);
}
constexpr uint64_t kRow = uint64_t{1} << 32;

b2Vec2 V(PhysicsVec p) { return b2Vec2(p.x, p.y); }

// The closest point of the segment a-b to p.
b2Vec2 ClosestOnSegment(const b2Vec2& a, const b2Vec2& b, const b2Vec2& p) {
  const b2Vec2 e = b - a;
  const float length2 = b2Dot(e, e);
  if (length2 <= 0.0f) return a;
  const float t = std::clamp(b2Dot(p - a, e) / length2, 0.0f, 1.0f);
  return a + t * e;
}

struct SurfacePoint {
  float distance;  // below 0 inside
  b2Vec2 normal;   // out of the shape
  b2Vec2 point;
};

// p and the result in the shape's own frame; a segment has no inside.
SurfacePoint FromSegment(const b2Vec2& a, const b2Vec2& b, float skin, const b2Vec2& p) {
  const b2Vec2 c = ClosestOnSegment(a, b, p);
  b2Vec2 n = p - c;
  float length = n.Length();
  if (length > b2_epsilon) {
    n *= 1.0f / length;
  } else {
    const b2Vec2 e = b - a;
    n.Set(e.y, -e.x);  // on the segment: either side will do
    if (n.Normalize() <= b2_epsilon) n.Set(0.0f, -1.0f);
    length = 0.0f;
  }
  return {length - skin, n, c + skin * n};
}

SurfacePoint FromPolygon(const b2PolygonShape& polygon, const b2Vec2& p) {
  const int32 n = polygon.m_count;
  float best = -b2_maxFloat;
  int32 edge = 0;
  for (int32 i = 0; i < n; ++i) {
    const float s = b2Dot(polygon.m_normals[i], p - polygon.m_vertices[i]);
    if (s > best) best = s, edge = i;
  }
  if (best <= 0.0f) {  // inside: out through the nearest face
    const b2Vec2 normal = polygon.m_normals[edge];
    return {best - polygon.m_radius, normal, p - (best - polygon.m_radius) * normal};
  }
  // Outside, facing the edge of the largest separation within its length:
  // that edge is the nearest (a convex polygon lies behind each edge's line).
  const b2Vec2& v1 = polygon.m_vertices[edge];
  const b2Vec2 along = polygon.m_vertices[(edge + 1) % n] - v1;
  const float t = b2Dot(p - v1, along);
  if (t >= 0.0f && t <= b2Dot(along, along)) {
    const b2Vec2 normal = polygon.m_normals[edge];
    return {best - polygon.m_radius, normal, p - (best - polygon.m_radius) * normal};
  }
  SurfacePoint out{b2_maxFloat, b2Vec2(0.0f, 1.0f), p};
  for (int32 i = 0; i < n; ++i) {
    const SurfacePoint s = FromSegment(polygon.m_vertices[i], polygon.m_vertices[(i + 1) % n], polygon.m_radius, p);
    if (s.distance < out.distance) out = s;
  }
  return out;
}

// The nearest surface point of a fixture's child to p (world frame).
SurfacePoint Surface(const b2Fixture* fixture, int32 child, const b2Vec2& p) {
  const b2Transform& xf = fixture->GetBody()->GetTransform();
  const b2Vec2 q = b2MulT(xf, p);
  SurfacePoint s{b2_maxFloat, b2Vec2(0.0f, 1.0f), q};
  const b2Shape* shape = fixture->GetShape();
  switch (shape->GetType()) {
    case b2Shape::e_circle: {
      const auto* circle = static_cast<const b2CircleShape*>(shape);
      b2Vec2 n = q - circle->m_p;
      const float length = n.Length();
      if (length > b2_epsilon) {
        n *= 1.0f / length;
      } else {
        n.Set(0.0f, -1.0f);
      }
      s = {length - circle->m_radius, n, circle->m_p + circle->m_radius * n};
      break;
    }
    case b2Shape::e_polygon: s = FromPolygon(*static_cast<const b2PolygonShape*>(shape), q); break;
    case b2Shape::e_edge: {
      const auto* edge = static_cast<const b2EdgeShape*>(shape);
      s = FromSegment(edge->m_vertex1, edge->m_vertex2, edge->m_radius, q);
      break;
    }
    case b2Shape::e_chain: {
      const auto* chain = static_cast<const b2ChainShape*>(shape);
      if (child < 0 || child + 1 >= chain->m_count) break;
      s = FromSegment(chain->m_vertices[child], chain->m_vertices[child + 1], chain->m_radius, q);
      break;
    }
    default: break;
  }
  return {s.distance, b2Mul(xf.q, s.normal), b2Mul(xf, s.point)};
}

class FixtureCollector : public b2QueryCallback {
 public:
  bool ReportFixture(b2Fixture* fixture) override {
    const PhysicsFixtureFilter* filter = Physics_FilterOf(fixture);
    // The back of a chain is the same line as its front.
    if (!fixture->IsSensor() && !(filter && filter->back)) found.push_back(fixture);
    return true;
  }
  std::vector<b2Fixture*> found;
};

// 1 / sqrt(x), to the float's precision.
inline float InverseSqrt(float x) {
#if defined(__SSE__)
  // The processor's estimate and one Newton step: twice as quick as a root
  // and a division, which the contact search would spend most of its time on.
  const float y = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
  return y * (1.5f - 0.5f * x * y * y);
#else
  return 1.0f / std::sqrt(x);
#endif
}

// The contact of particles i and j, dist2 apart along (dx, dy).
inline PhysicsParticleContact MakeContact(int32_t i, int32_t j, float dx, float dy, float dist2, float diameter,
                                          float inverseDiameter) {
  PhysicsParticleContact c;
  c.a = i;
  c.b = j;
  if (dist2 > 1e-12f * diameter * diameter) {
    const float inverse = InverseSqrt(dist2);
    c.weight = 1.0f - dist2 * inverse * inverseDiameter;
    c.normal = {dx * inverse, dy * inverse};
  } else {
    c.weight = 1.0f;
    // On top of each other: part them along a direction of their own.
    c.normal = (i + j) & 1 ? PhysicsVec{1.0f, 0.0f} : PhysicsVec{0.0f, 1.0f};
  }
  return c;
}

}  // namespace

uint64_t CPhysicsParticleSystem::CellTagOf(float x, float y, float inverse) {
  return CellTag(CellCoord(x, inverse), CellCoord(y, inverse));
}

void CPhysicsParticleSystem::FindContacts() {
  const int32_t n = Count();
  const float diameter = 2.0f * radius;
  contactsUsed_ = 0;
  drift_ = 0.0f;
  if (n == 0 || !(diameter > 0.0f) || !std::isfinite(diameter)) {
    proxies_.clear();
    return;
  }
  const float inverse = 1.0f / diameter;
  auto fill = [&](PhysicsParticleProxy& p) {
    const PhysicsVec q = positions[p.index];
    p.tag = CellTag(CellCoord(q.x, inverse), CellCoord(q.y, inverse));
    p.x = q.x;
    p.y = q.y;
    // Only a rigid group's own pairs are left out: others need no group.
    const int32_t g = groupOf[p.index];
    p.rigidGroup = g >= 0 && (slots_[g]->groupFlags & kParticleGroupRigid) ? g : -1;
  };
  // Within a step the particles lie in the order of these cells, and move
  // little from pass to pass: the order is nearly sorted.
  if (proxies_.size() != static_cast<size_t>(n)) {
    proxies_.resize(n);
    for (int32_t i = 0; i < n; ++i) proxies_[i].index = i;
  }
  for (PhysicsParticleProxy& p : proxies_) fill(p);
  for (size_t i = 1; i < proxies_.size(); ++i) {
    const PhysicsParticleProxy p = proxies_[i];
    size_t j = i;
    for (; j > 0 && proxies_[j - 1].tag > p.tag; --j) proxies_[j] = proxies_[j - 1];
    proxies_[j] = p;
  }

  const float d2 = diameter * diameter;
  size_t used = 0;
  // First the pairs that touch, with their offsets and squared distances:
  // every candidate is written and only one that touches is kept (the next
  // is written over it otherwise), as whether two particles touch is near
  // chance, which a branch would often guess wrong.
  auto test = [&](const PhysicsParticleProxy& a, const PhysicsParticleProxy& b) __attribute__((always_inline)) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float dist2 = dx * dx + dy * dy;
    // Inside a rigid group nothing moves against anything else.
    const bool touch = (dist2 < d2) & !((a.rigidGroup >= 0) & (a.rigidGroup == b.rigidGroup));
    if (used == contacts_.size()) contacts_.resize(std::max<size_t>(1024, 2 * contacts_.size()));
    contacts_[used] = {a.index, b.index, dist2, {dx, dy}};
    used += touch;
  };
  // Each pair once: from the earlier of the two, the rest of its cell and
  // the cell to its right, then the three cells of the row below.
  const size_t count = proxies_.size();
  size_t below = 0;
  for (size_t a = 0; a < count; ++a) {
    const PhysicsParticleProxy& pa = proxies_[a];
    for (size_t b = a + 1; b < count && proxies_[b].tag <= pa.tag + 1; ++b) test(pa, proxies_[b]);
    const uint64_t left = pa.tag + kRow - 1, right = pa.tag + kRow + 1;
    while (below < count && proxies_[below].tag < left) ++below;
    for (size_t b = below; b < count && proxies_[b].tag <= right; ++b) test(pa, proxies_[b]);
  }
  // Then their weights and normals; each particle's weight is the sum of its
  // contacts' weights.
  weights_.assign(n, 0.0f);
  for (size_t k = 0; k < used; ++k) {
    PhysicsParticleContact& c = contacts_[k];
    c = MakeContact(c.a, c.b, c.normal.x, c.normal.y, c.weight, diameter, inverse);
    weights_[c.a] += c.weight;
    weights_[c.b] += c.weight;
  }
  contactsUsed_ = used;
}

void CPhysicsParticleSystem::RefreshContacts() {
  const float diameter = 2.0f * radius;
  const float d2 = diameter * diameter, inverse = 1.0f / diameter;
  weights_.assign(Count(), 0.0f);
  size_t kept = 0;
  for (size_t k = 0; k < contactsUsed_; ++k) {
    const PhysicsParticleContact& old = contacts_[k];
    const float dx = positions[old.b].x - positions[old.a].x, dy = positions[old.b].y - positions[old.a].y;
    const float dist2 = dx * dx + dy * dy;
    if (!(dist2 < d2)) continue;
    const PhysicsParticleContact c = MakeContact(old.a, old.b, dx, dy, dist2, diameter, inverse);
    weights_[c.a] += c.weight;
    weights_[c.b] += c.weight;
    contacts_[kept++] = c;
  }
  contactsUsed_ = kept;
}

void CPhysicsParticleSystem::FindBodyContacts(float dt) {
  bodyContacts_.clear();
  sweeps_.clear();
  const int32_t n = Count();
  if (!world_ || n == 0 || proxies_.size() != static_cast<size_t>(n)) return;
  const float inverse = 1.0f / (2.0f * radius);

  b2AABB all;
  all.lowerBound.Set(b2_maxFloat, b2_maxFloat);
  all.upperBound.Set(-b2_maxFloat, -b2_maxFloat);
  float fastest = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    const b2Vec2 p = V(positions[i]);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    all.lowerBound = b2Min(all.lowerBound, p);
    all.upperBound = b2Max(all.upperBound, p);
    fastest = std::max(fastest, velocities[i].x * velocities[i].x + velocities[i].y * velocities[i].y);
  }
  if (all.lowerBound.x > all.upperBound.x) return;
  fastest = std::sqrt(fastest);
  const b2Vec2 margin(radius + fastest * dt, radius + fastest * dt);
  all.lowerBound -= margin;
  all.upperBound += margin;
  FixtureCollector query;
  world_->QueryAABB(&query, all);

  auto consider = [&](int32_t i, b2Fixture* fixture, int32_t child, const b2AABB& box) {
    const b2Vec2 p = V(positions[i]);
    if (p.x < box.lowerBound.x || p.x > box.upperBound.x || p.y < box.lowerBound.y || p.y > box.upperBound.y) return;
    const SurfacePoint s = Surface(fixture, child, p);
    b2Body* body = fixture->GetBody();
    if (s.distance < radius) {
      PhysicsParticleBodyContact c;
      c.index = i;
      c.body = body;
      c.fixture = fixture;
      c.weight = std::min(1.0f - s.distance / radius, 2.0f);
      c.normal = {s.normal.x, s.normal.y};
      c.point = {s.point.x, s.point.y};
      c.distance = s.distance;
      c.mass = Physics_BodyMassAt(body, s.point, s.normal);
      bodyContacts_.push_back(c);
      return;
    }
    const b2Vec2 v = V(velocities[i]) - body->GetLinearVelocityFromWorldPoint(p);
    if (v.Length() * dt >= s.distance) sweeps_.push_back({i, fixture, child});
  };
  for (b2Fixture* fixture : query.found) {
    const int32 children = fixture->GetShape()->GetChildCount();
    for (int32 child = 0; child < children; ++child) {
      b2AABB box = fixture->GetAABB(child);
      // How far a particle and the body's surface may close within the pass.
      const b2Body* body = fixture->GetBody();
      const float extent = (box.GetCenter() - body->GetWorldCenter()).Length() + box.GetExtents().Length();
      const float closing = fastest + body->GetLinearVelocity().Length() + std::fabs(body->GetAngularVelocity()) * extent;
      const float reach = radius + closing * dt;
      box.lowerBound -= b2Vec2(reach, reach);
      box.upperBound += b2Vec2(reach, reach);
      // The sorted cells are those of the last search: particles may have
      // moved out of them by the drift since.
      const int64_t x0 = CellCoord(box.lowerBound.x - drift_, inverse), x1 = CellCoord(box.upperBound.x + drift_, inverse);
      const int64_t y0 = CellCoord(box.lowerBound.y - drift_, inverse), y1 = CellCoord(box.upperBound.y + drift_, inverse);
      if (y1 - y0 + 1 > static_cast<int64_t>(n)) {
        for (int32_t i = 0; i < n; ++i) consider(i, fixture, child, box);
        continue;
      }
      for (int64_t y = y0; y <= y1; ++y) {
        const uint64_t first = CellTag(static_cast<int32_t>(x0), static_cast<int32_t>(y));
        const uint64_t last = CellTag(static_cast<int32_t>(x1), static_cast<int32_t>(y));
        auto at = std::lower_bound(proxies_.begin(), proxies_.end(), first,
                                   [](const PhysicsParticleProxy& p, uint64_t tag) { return p.tag < tag; });
        for (; at != proxies_.end() && at->tag <= last; ++at) consider(at->index, fixture, child, box);
      }
    }
  }
}
