// The particle system's storage: making and removing particles (the arrays
// stay in step and group ranges follow), their flags, and the size and mass
// of one particle.
#include "physics/physics_particles.h"

#include <cmath>

#include "physics/physics_engine.h"

namespace {

// Lattice spacing of a fill, in particle diameters.
constexpr float kParticleStride = 0.75f;

// The points are checked before Set, so out is written only when the hull is usable; on false it
// keeps what it held.
bool PolygonFromPoints(const std::vector<PhysicsVec>& points, b2PolygonShape* out) {
  std::vector<b2Vec2> v;
  for (const PhysicsVec& p : points) v.emplace_back(p.x, p.y);
  if (!Physics_Check(Physics_PolygonUsable(v.data(), static_cast<int>(v.size())), "polygon hull of 3 or more points")) {
    return false;
  }
  out->Set(v.data(), static_cast<int32>(v.size()));
  return true;
}

}  // namespace

CPhysicsParticleSystem::CPhysicsParticleSystem(b2World* world) : world_(world) {}
CPhysicsParticleSystem::~CPhysicsParticleSystem() = default;

float CPhysicsParticleSystem::Stride() const { return 2.0f * radius * kParticleStride; }

// A particle stands for one lattice cell of a fill, not for its full disc. With radius 1 and
// density 1 the stride is 2 * 1 * 0.75 = 1.5, so the mass is 2.25.
float CPhysicsParticleSystem::ParticleMass() const {
  const float stride = Stride();
  return density * stride * stride;
}

int32_t CPhysicsParticleSystem::CreateParticle(uint32_t f, float x, float y, float vx, float vy,
                                               PhysicsParticleColour colour, int32_t category) {
  // The limit is tested before the first push, so a refused particle leaves every array at the
  // same length.
  if (maxCount > 0 && Count() >= maxCount) return -1;
  flags.push_back(f);
  positions.push_back({x, y});
  velocities.push_back({vx, vy});
  colours.push_back(colour);
  userData.push_back(category);
  // A new particle belongs to no group, and going in at the end it shifts no group's range.
  groupOf.push_back(-1);
  locals_.push_back({0.0f, 0.0f});
  return Count() - 1;
}

// Compacts all the arrays in one pass. The write place w never passes i, so inside(i) and the
// callback still read particle i's own values, although lower places may already be overwritten.
void CPhysicsParticleSystem::DeleteWhere(const std::function<bool(int32_t)>& inside, bool callListener) {
  const int32_t n = Count();
  std::vector<int32_t> newIndex(static_cast<size_t>(n) + 1, -1);
  // Counts the survivors before each old index, with an extra entry so that a range ending at n
  // can be looked up. Removing 1 and 3 of five particles gives 0, 1, 1, 2, 2, 3; a group at first
  // 1 with count 3 becomes first 1, count 1.
  std::vector<int32_t> keptBefore(static_cast<size_t>(n) + 1, 0);
  int32_t w = 0;
  for (int32_t i = 0; i < n; ++i) {
    keptBefore[i] = w;
    if (inside(i)) {
      if (callListener && onDestroy && (flags[i] & kParticleDestructionListener)) onDestroy(i);
      continue;
    }
    newIndex[i] = w;
    flags[w] = flags[i];
    positions[w] = positions[i];
    velocities[w] = velocities[i];
    colours[w] = colours[i];
    userData[w] = userData[i];
    groupOf[w] = groupOf[i];
    locals_[w] = locals_[i];
    ++w;
  }
  keptBefore[n] = w;
  // With nothing removed each particle was copied onto itself, so bonds and contacts still hold.
  if (w == n) return;
  flags.resize(w);
  positions.resize(w);
  velocities.resize(w);
  colours.resize(w);
  userData.resize(w);
  groupOf.resize(w);
  locals_.resize(w);
  for (auto& g : slots_) {
    if (!g) continue;
    const int32_t first = keptBefore[g->first];
    const int32_t end = keptBefore[g->first + g->count];
    g->first = first;
    g->count = end - first;
    // The depths are not compacted with the other arrays, so a solid group needs them worked out
    // again.
    if (g->groupFlags & kParticleGroupSolid) depthsDirty_ = true;
    g->moving = false;  // what it was set moving with is gone with the order
  }
  RemapBonds(newIndex);
  // The passes' contacts name the old indexes.
  contactsUsed_ = 0;
  bodyContacts_.clear();
  sweeps_.clear();
}

// Drops a bond as soon as one of its ends is gone and closes the gaps in place. The new indexes
// are read before the write, since the source and target may be the same entry.
void CPhysicsParticleSystem::RemapBonds(const std::vector<int32_t>& newIndex) {
  size_t w = 0;
  for (const PhysicsParticlePair& p : pairs) {
    const int32_t a = newIndex[p.a], b = newIndex[p.b];
    if (a < 0 || b < 0) continue;
    pairs[w] = p;
    pairs[w].a = a;
    pairs[w].b = b;
    ++w;
  }
  pairs.resize(w);
  w = 0;
  for (const PhysicsParticleTriad& t : triads) {
    const int32_t a = newIndex[t.a], b = newIndex[t.b], c = newIndex[t.c];
    if (a < 0 || b < 0 || c < 0) continue;
    triads[w] = t;
    triads[w].a = a;
    triads[w].b = b;
    triads[w].c = c;
    ++w;
  }
  triads.resize(w);
}

// The order must name each index once; newIndex is its inverse, so order 2, 0, 1 gives 1, 2, 0.
// Group ranges are not touched, so they fit the particles again only once the order is undone.
void CPhysicsParticleSystem::Permute(const std::vector<int32_t>& order) {
  const int32_t n = Count();
  std::vector<int32_t> newIndex(n);
  for (int32_t i = 0; i < n; ++i) newIndex[order[i]] = i;
  auto permute = [&order](auto& v) {
    // Arrays not filled for the present particle count are left alone.
    if (v.size() != order.size()) return;
    auto copy = v;
    for (size_t i = 0; i < order.size(); ++i) v[i] = copy[order[i]];
  };
  permute(flags);
  permute(positions);
  permute(velocities);
  permute(colours);
  permute(userData);
  permute(groupOf);
  permute(locals_);
  permute(depths_);
  permute(rigidSet_);
  RemapBonds(newIndex);
  contactsUsed_ = 0;
  bodyContacts_.clear();
  sweeps_.clear();
}

void CPhysicsParticleSystem::DeleteParticle(int32_t index) {
  if (index < 0 || index >= Count()) return;
  DeleteWhere([index](int32_t i) { return i == index; }, false);
}

void CPhysicsParticleSystem::DeleteParticlesInCircle(float x, float y, float r) {
  DeleteWhere(
      [&](int32_t i) {
        const float dx = positions[i].x - x, dy = positions[i].y - y;
        // The rim counts as inside, and squaring makes a negative radius act like a positive one.
        return dx * dx + dy * dy <= r * r;
      },
      false);
}

void CPhysicsParticleSystem::DeleteParticlesInBox(float x, float y, float hx, float hy) {
  hx = std::fabs(hx);
  hy = std::fabs(hy);
  DeleteWhere([&](int32_t i) { return std::fabs(positions[i].x - x) <= hx && std::fabs(positions[i].y - y) <= hy; },
              false);
}

void CPhysicsParticleSystem::DeleteParticlesInPolygon(const std::vector<PhysicsVec>& points) {
  if (points.size() < 3) return;
  std::vector<PhysicsVec> hull = points;
  // Points beyond the maximum are ignored, so the first ones alone shape the hull.
  if (hull.size() > static_cast<size_t>(kPhysicsPolygonMaxPoints)) hull.resize(kPhysicsPolygonMaxPoints);
  b2PolygonShape polygon;
  if (!PolygonFromPoints(hull, &polygon)) return;
  const b2Transform identity(b2Vec2(0.0f, 0.0f), b2Rot(0.0f));
  DeleteWhere([&](int32_t i) { return polygon.TestPoint(identity, b2Vec2(positions[i].x, positions[i].y)); }, false);
}

void CPhysicsParticleSystem::SetParticleFlags(int32_t index, uint32_t value) {
  // The value replaces the whole flag word, so flags to be kept must be passed again.
  if (index >= 0 && index < Count()) flags[index] = value;
}

void CPhysicsParticleSystem::SetCategoryFlags(int32_t category, uint32_t value) {
  for (int32_t i = 0; i < Count(); ++i) {
    if (category == 0 || userData[i] == category) flags[i] = value;
  }
}

bool CPhysicsParticleSystem::PolygonOf(const std::vector<PhysicsVec>& points, PhysicsVec* centroid) {
  b2PolygonShape polygon;
  if (!PolygonFromPoints(points, &polygon)) return false;
  *centroid = {polygon.m_centroid.x, polygon.m_centroid.y};
  return true;
}
