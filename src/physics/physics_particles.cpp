#include "physics/physics_particles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "core/value.h"
#include "draw/sprite.h"
#include "ds/buffer.h"
#include "gfx/matrix.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "physics/physics_debug_draw.h"
#include "physics/physics_engine.h"

namespace {

// Lattice spacing of a fill, in particle diameters.
constexpr float kParticleStride = 0.75f;
// A fill visits at most this many lattice points.
constexpr int64_t kFillLatticeMax = 4 * 1024 * 1024;
// Share of the overlap of two particles undone per step.
constexpr float kRepulsionShare = 0.5f;
// Particles per vertex allocation (6 vertices each).
constexpr int kDrawChunk = 10000;

float Cross(PhysicsVec a, PhysicsVec b) { return a.x * b.y - a.y * b.x; }

bool InsideConvex(const std::vector<PhysicsVec>& poly, float x, float y) {
  // Either winding: every edge sees the point on one side.
  const size_t n = poly.size();
  if (n < 3) return false;
  int sign = 0;
  for (size_t i = 0; i < n; ++i) {
    const PhysicsVec& a = poly[i];
    const PhysicsVec& b = poly[(i + 1) % n];
    const float c = Cross({b.x - a.x, b.y - a.y}, {x - a.x, y - a.y});
    const int s = c > 0.0f ? 1 : c < 0.0f ? -1 : 0;
    if (s == 0) continue;
    if (sign == 0) sign = s;
    if (s != sign) return false;
  }
  return true;
}

class FixtureCollector : public b2QueryCallback {
 public:
  bool ReportFixture(b2Fixture* fixture) override {
    if (!fixture->IsSensor()) found.push_back(fixture);
    return true;
  }
  std::vector<b2Fixture*> found;
};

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

int32_t CPhysicsParticleSystem::CreateParticle(uint32_t f, float x, float y, float vx, float vy,
                                               PhysicsParticleColour colour, int32_t category) {
  if (maxCount > 0 && Count() >= maxCount) return -1;
  flags.push_back(f);
  positions.push_back({x, y});
  velocities.push_back({vx, vy});
  colours.push_back(colour);
  userData.push_back(category);
  return Count() - 1;
}

// Keeps the particles whose entry is set, in order; group ranges follow.
void CPhysicsParticleSystem::RemoveParticle(int32_t index) {
  DeleteWhere([index](int32_t i) { return i == index; });
}

template <typename Inside>
void CPhysicsParticleSystem::DeleteWhere(Inside inside) {
  const int32_t n = Count();
  std::vector<int32_t> keptBefore(static_cast<size_t>(n) + 1, 0);
  int32_t w = 0;
  for (int32_t i = 0; i < n; ++i) {
    keptBefore[i] = w;
    if (inside(i)) continue;
    flags[w] = flags[i];
    positions[w] = positions[i];
    velocities[w] = velocities[i];
    colours[w] = colours[i];
    userData[w] = userData[i];
    ++w;
  }
  keptBefore[n] = w;
  if (w == n) return;
  flags.resize(w);
  positions.resize(w);
  velocities.resize(w);
  colours.resize(w);
  userData.resize(w);
  for (auto& g : slots_) {
    if (!g) continue;
    const int32_t first = keptBefore[g->first];
    const int32_t end = keptBefore[g->first + g->count];
    g->first = first;
    g->count = end - first;
  }
}

void CPhysicsParticleSystem::DeleteParticle(int32_t index) {
  if (index < 0 || index >= Count()) return;
  RemoveParticle(index);
}

void CPhysicsParticleSystem::DeleteParticlesInCircle(float x, float y, float r) {
  DeleteWhere([&](int32_t i) {
    const float dx = positions[i].x - x, dy = positions[i].y - y;
    return dx * dx + dy * dy <= r * r;
  });
}

void CPhysicsParticleSystem::DeleteParticlesInBox(float x, float y, float hx, float hy) {
  hx = std::fabs(hx);
  hy = std::fabs(hy);
  DeleteWhere([&](int32_t i) { return std::fabs(positions[i].x - x) <= hx && std::fabs(positions[i].y - y) <= hy; });
}

void CPhysicsParticleSystem::DeleteParticlesInPolygon(const std::vector<PhysicsVec>& points) {
  if (points.size() < 3) return;
  std::vector<PhysicsVec> hull = points;
  if (hull.size() > static_cast<size_t>(kPhysicsPolygonMaxPoints)) hull.resize(kPhysicsPolygonMaxPoints);
  b2PolygonShape polygon;
  if (!PolygonFromPoints(hull, &polygon)) return;
  const b2Transform identity(b2Vec2(0.0f, 0.0f), b2Rot(0.0f));
  DeleteWhere([&](int32_t i) { return polygon.TestPoint(identity, b2Vec2(positions[i].x, positions[i].y)); });
}

void CPhysicsParticleSystem::SetParticleFlags(int32_t index, uint32_t value) {
  if (index >= 0 && index < Count()) flags[index] = value;
}

void CPhysicsParticleSystem::SetCategoryFlags(int32_t category, uint32_t value) {
  for (int32_t i = 0; i < Count(); ++i) {
    if (category == 0 || userData[i] == category) flags[i] = value;
  }
}

void CPhysicsParticleSystem::BeginParticleGroup(uint32_t f, uint32_t groupFlags, float x, float y, float angle,
                                                float vx, float vy, float angularVelocity,
                                                PhysicsParticleColour colour, float strength, int32_t category) {
  pending.flags = f;
  pending.groupFlags = groupFlags;
  pending.x = x;
  pending.y = y;
  pending.angle = angle;
  pending.vx = vx;
  pending.vy = vy;
  pending.angularVelocity = angularVelocity;
  pending.colour = colour;
  pending.strength = strength;
  pending.destroyAutomatically = 1;
  pending.category = category;
}

void CPhysicsParticleSystem::AddGroupPoint(float x, float y) {
  PhysicsParticleShape& s = pending.shape;
  if (s.kind == PhysicsParticleShape::kPolygon && s.points.size() < static_cast<size_t>(kPhysicsPolygonMaxPoints)) {
    s.points.push_back({x, y});
  }
}

int32_t CPhysicsParticleSystem::AllocGroupSlot() {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i]) return static_cast<int32_t>(i);
  }
  const size_t first = slots_.size();
  slots_.resize((slots_.size() * 3 + 3) / 2);
  return static_cast<int32_t>(first);
}

PhysicsParticleGroup* CPhysicsParticleSystem::Group(int32_t slot) const {
  if (slot < 0 || slot >= SlotCapacity()) return nullptr;
  return slots_[slot].get();
}

bool CPhysicsParticleSystem::ShapeContains(const PhysicsParticleShape& s, float x, float y) const {
  switch (s.kind) {
    case PhysicsParticleShape::kCircle: return x * x + y * y <= s.radius * s.radius;
    case PhysicsParticleShape::kBox: return std::fabs(x) <= s.halfWidth && std::fabs(y) <= s.halfHeight;
    case PhysicsParticleShape::kPolygon: return InsideConvex(s.points, x, y);
    default: return false;
  }
}

int32_t CPhysicsParticleSystem::EndParticleGroup() {
  const PhysicsParticleShape& s = pending.shape;
  float lx = 0.0f, ly = 0.0f, ux = 0.0f, uy = 0.0f;
  float cx = 0.0f, cy = 0.0f;  // a point surely inside
  switch (s.kind) {
    case PhysicsParticleShape::kCircle:
      lx = ly = -s.radius;
      ux = uy = s.radius;
      break;
    case PhysicsParticleShape::kBox:
      lx = -s.halfWidth, ly = -s.halfHeight, ux = s.halfWidth, uy = s.halfHeight;
      break;
    case PhysicsParticleShape::kPolygon: {
      b2PolygonShape polygon;
      if (!PolygonFromPoints(s.points, &polygon)) return -1;
      lx = ux = s.points[0].x;
      ly = uy = s.points[0].y;
      for (const PhysicsVec& p : s.points) {
        lx = std::min(lx, p.x), ux = std::max(ux, p.x), ly = std::min(ly, p.y), uy = std::max(uy, p.y);
      }
      cx = polygon.m_centroid.x;
      cy = polygon.m_centroid.y;
      break;
    }
    default: Physics_Check(false, "groupDef.shape != NULL"); return -1;
  }
  const float stride = 2.0f * radius * kParticleStride;
  if (!Physics_Check(std::isfinite(stride) && stride > 0.0f && std::isfinite(ux - lx) && std::isfinite(uy - ly),
                     "stride > 0")) {
    return -1;
  }
  const double columns = std::floor((ux - lx) / stride) + 2.0, rows = std::floor((uy - ly) / stride) + 2.0;
  if (!Physics_Check(columns * rows <= static_cast<double>(kFillLatticeMax), "lattice within the particle limit")) {
    return -1;
  }

  const float c = std::cos(pending.angle), sn = std::sin(pending.angle);
  auto group = std::make_unique<PhysicsParticleGroup>();
  group->first = Count();
  group->groupFlags = pending.groupFlags;
  group->x = pending.x;
  group->y = pending.y;
  group->angle = pending.angle;
  group->strength = pending.strength;
  auto place = [&](float px, float py) {
    const float wx = c * px - sn * py + pending.x, wy = sn * px + c * py + pending.y;
    // Velocity of the point on the turning group.
    const float vx = pending.vx - pending.angularVelocity * (wy - pending.y);
    const float vy = pending.vy + pending.angularVelocity * (wx - pending.x);
    return CreateParticle(pending.flags, wx, wy, vx, vy, pending.colour, pending.category) >= 0;
  };
  for (float y = std::floor(ly / stride) * stride; y < uy; y += stride) {
    for (float x = std::floor(lx / stride) * stride; x < ux; x += stride) {
      if (ShapeContains(s, x, y) && !place(x, y)) break;
    }
  }
  // A shape smaller than the lattice still gets its particle.
  if (Count() == group->first) place(cx, cy);
  group->count = Count() - group->first;
  const int32_t slot = AllocGroupSlot();
  slots_[slot] = std::move(group);
  return slot;
}

void CPhysicsParticleSystem::JoinParticleGroups(int32_t a, int32_t b) {
  PhysicsParticleGroup* ga = Group(a);
  PhysicsParticleGroup* gb = Group(b);
  if (!ga || !gb || a == b) return;
  if (gb->count > 0 && ga->count > 0) {
    // Move b's particles to follow a's, keeping every other range whole.
    const int32_t n = Count();
    std::vector<int32_t> order;
    order.reserve(n);
    const int32_t aLast = ga->first + ga->count - 1;
    for (int32_t i = 0; i < n; ++i) {
      if (i >= gb->first && i < gb->first + gb->count) continue;
      order.push_back(i);
      if (i == aLast) {
        for (int32_t k = 0; k < gb->count; ++k) order.push_back(gb->first + k);
      }
    }
    std::vector<int32_t> newIndex(n);
    for (int32_t i = 0; i < n; ++i) newIndex[order[i]] = i;
    auto permute = [&order](auto& v) {
      auto copy = v;
      for (size_t i = 0; i < order.size(); ++i) v[i] = copy[order[i]];
    };
    permute(flags);
    permute(positions);
    permute(velocities);
    permute(colours);
    permute(userData);
    for (auto& g : slots_) {
      if (!g || g.get() == gb || g->count == 0) continue;
      g->first = newIndex[g->first];
    }
    ga->count += gb->count;
  } else if (ga->count == 0) {
    ga->first = gb->first;
    ga->count = gb->count;
  }
  slots_[b].reset();
}

void CPhysicsParticleSystem::DeleteParticleGroup(int32_t slot) {
  PhysicsParticleGroup* g = Group(slot);
  if (!g) return;
  const int32_t first = g->first, end = g->first + g->count;
  slots_[slot].reset();
  DeleteWhere([first, end](int32_t i) { return i >= first && i < end; });
}

void CPhysicsParticleSystem::DeleteAllGroups() {
  for (int32_t i = 0; i < SlotCapacity(); ++i) DeleteParticleGroup(i);
}

float CPhysicsParticleSystem::ParticleMass() const {
  const float stride = 2.0f * radius * kParticleStride;
  return density * stride * stride;
}

PhysicsParticleGroupValues CPhysicsParticleSystem::GroupValues(int32_t slot) const {
  PhysicsParticleGroupValues out;
  const PhysicsParticleGroup* g = Group(slot);
  if (!g || g->count <= 0) return out;
  const float m = ParticleMass();
  double cx = 0.0, cy = 0.0, vx = 0.0, vy = 0.0;
  for (int32_t i = g->first; i < g->first + g->count; ++i) {
    cx += positions[i].x, cy += positions[i].y, vx += velocities[i].x, vy += velocities[i].y;
  }
  const double n = g->count;
  cx /= n, cy /= n, vx /= n, vy /= n;
  double inertia = 0.0, angular = 0.0;
  for (int32_t i = g->first; i < g->first + g->count; ++i) {
    const double px = positions[i].x - cx, py = positions[i].y - cy;
    inertia += m * (px * px + py * py);
    angular += m * (px * (velocities[i].y - vy) - py * (velocities[i].x - vx));
  }
  out.mass = static_cast<float>(m * n);
  out.inertia = static_cast<float>(inertia);
  out.centreX = static_cast<float>(cx);
  out.centreY = static_cast<float>(cy);
  out.vx = static_cast<float>(vx);
  out.vy = static_cast<float>(vy);
  out.angularVelocity = inertia > 0.0 ? static_cast<float>(angular / inertia) : 0.0f;
  return out;
}

void CPhysicsParticleSystem::GetParticleData(IBuffer* buffer, uint32_t select, int32_t first, int32_t end,
                                             float scale) const {
  if (!buffer || first < 0 || first >= Count() || end < first || end > Count()) return;
  const int32_t start = buffer->position;
  RValue v;
  auto put = [&](int type, double value) {
    RValue_MarkEmpty(&v);
    RValue_SetReal(&v, value);
    buffer->Write(type, &v);
  };
  for (int32_t i = first; i < end; ++i) {
    if (select & 1) put(kBufferU32, flags[i]);
    if (select & 2) {
      put(kBufferF32, positions[i].x / scale);
      put(kBufferF32, positions[i].y / scale);
    }
    if (select & 4) {
      put(kBufferF32, velocities[i].x / scale);
      put(kBufferF32, velocities[i].y / scale);
    }
    if (select & 8) {
      const PhysicsParticleColour& c = colours[i];
      put(kBufferU32, static_cast<double>(static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 |
                                          static_cast<uint32_t>(c.g) << 8 | c.b));
    }
    if (select & 16) put(kBufferS32, userData[i]);
  }
  buffer->Seek(0, start);
}

bool CPhysicsParticleSystem::Matches(int32_t i, uint32_t typeMask, int32_t category) const {
  return (flags[i] == 0 || (flags[i] & typeMask) != 0) && (category == 0 || userData[i] == category);
}

namespace {

struct QuadCorners {
  float x[4], y[4];  // top-left, top-right, bottom-right, bottom-left
};

void PutQuad(SVertexTexColour* v, float px, float py, const QuadCorners& q, float u0, float v0, float u1, float v1,
             uint32_t colour) {
  const int corner[6] = {0, 1, 2, 2, 3, 0};
  const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  for (int k = 0; k < 6; ++k) {
    const int c = corner[k];
    v[k].x = q.x[c] + px;
    v[k].y = q.y[c] + py;
    v[k].z = Graphics_Depth;
    v[k].colour = colour;
    v[k].u = us[c];
    v[k].v = vs[c];
  }
}

// The frame's page entry and texture slot; false when either is missing or
// the sub-image lies outside the frames.
bool FrameOf(int32_t sprite, int32_t subimage, TexturePageEntry** entry, TextureSlot** slot) {
  const CSprite* s = Sprite_Get(sprite);
  if (!s || subimage < 0 || subimage >= s->frameCount) return false;
  TexturePageEntry* e = s->GetFrameEntry(subimage);
  if (!e || !Texture_Exists(e->texture)) return false;
  TextureSlot* t = Texture_GetSlot(e->texture);
  if (!t || !t->texture) return false;
  *entry = e;
  *slot = t;
  return true;
}

}  // namespace

void CPhysicsParticleSystem::DrawParticles(float f, uint32_t typeMask, int32_t category, int32_t sprite,
                                           int32_t subimage) const {
  DrawParticlesExt(f, typeMask, category, sprite, subimage, 1.0f, 1.0f, 0.0f, 0, -1.0f);
}

void CPhysicsParticleSystem::DrawParticlesExt(float f, uint32_t typeMask, int32_t category, int32_t sprite,
                                              int32_t subimage, float xscale, float yscale, float angle,
                                              uint32_t colour, float alpha) const {
  TexturePageEntry* e = nullptr;
  TextureSlot* t = nullptr;
  if (!FrameOf(sprite, subimage, &e, &t)) return;
  std::vector<int32_t> matching;
  for (int32_t i = 0; i < Count(); ++i) {
    if (Matches(i, typeMask, category)) matching.push_back(i);
  }
  if (matching.empty()) return;
  if (e->cropWidth == 0) e->cropWidth = 1;
  if (e->cropHeight == 0) e->cropHeight = 1;
  const CSprite* s = Sprite_Get(sprite);
  const bool own = alpha >= 0.0f;  // the ext form: one colour for all
  const float left = static_cast<float>(e->xoffset - s->originX) * xscale;
  const float top = static_cast<float>(e->yoffset - s->originY) * yscale;
  const float right = left + e->cropWidth * xscale, bottom = top + e->cropHeight * yscale;
  QuadCorners q{{left, right, right, left}, {top, top, bottom, bottom}};
  if (own && std::fabs(angle) >= 0.001f) {
    const float c = std::cos(angle), sn = std::sin(angle);
    for (int k = 0; k < 4; ++k) {
      const float x = q.x[k], y = q.y[k];
      q.x[k] = x * c + y * sn;
      q.y[k] = -x * sn + y * c;
    }
  }
  uint32_t shared = 0;
  if (own) {
    float a = alpha * 255.0f;
    const int byte = !(a > 0.0f) ? 0 : a >= 255.0f ? 255 : static_cast<int>(a);
    shared = static_cast<uint32_t>(byte) << 24 | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
  }
  const float u0 = e->x * t->texelWidth, v0 = e->y * t->texelHeight;
  const float u1 = (e->x + e->width) * t->texelWidth, v1 = (e->y + e->height) * t->texelHeight;
  for (size_t at = 0; at < matching.size(); at += kDrawChunk) {
    const int n = static_cast<int>(std::min<size_t>(kDrawChunk, matching.size() - at));
    auto* v = static_cast<SVertexTexColour*>(Graphics_AllocVerts(DEVPT_TRIANGLELIST, t->texture, 24, 6 * n));
    if (!v) return;
    for (int k = 0; k < n; ++k) {
      const int32_t i = matching[at + k];
      const PhysicsParticleColour& pc = colours[i];
      const uint32_t c = own ? shared
                             : static_cast<uint32_t>(pc.a) << 24 | static_cast<uint32_t>(pc.r) << 16 |
                                   static_cast<uint32_t>(pc.g) << 8 | pc.b;
      PutQuad(v + 6 * k, positions[i].x * f, positions[i].y * f, q, u0, v0, u1, v1, c);
    }
  }
}

void CPhysicsParticleSystem::DebugDraw(CPhysicsDebugRender& drawer) const {
  if (Count() == 0) return;
  std::vector<b2Vec2> centres;
  std::vector<std::array<uint8_t, 4>> rgba(static_cast<size_t>(Count()));
  centres.reserve(Count());
  for (int32_t i = 0; i < Count(); ++i) {
    centres.emplace_back(positions[i].x, positions[i].y);
    rgba[i][0] = colours[i].r, rgba[i][1] = colours[i].g, rgba[i][2] = colours[i].b, rgba[i][3] = colours[i].a;
  }
  drawer.DrawParticles(centres.data(), radius, reinterpret_cast<const uint8_t(*)[4]>(rgba.data()), Count());
}

void CPhysicsParticleSystem::Repel(float dt) {
  const float d = 2.0f * radius;
  if (!(d > 0.0f) || dt <= 0.0f) return;
  const int32_t n = Count();
  std::unordered_multimap<int64_t, int32_t> grid;
  grid.reserve(static_cast<size_t>(n) * 2);
  auto cell = [d](float v) { return static_cast<int64_t>(std::floor(v / d)); };
  auto key = [](int64_t cx, int64_t cy) { return cx * 73856093LL ^ cy * 19349663LL; };
  for (int32_t i = 0; i < n; ++i) grid.emplace(key(cell(positions[i].x), cell(positions[i].y)), i);
  const float keep = 1.0f - std::min(std::max(damping, 0.0f), 1.0f);
  for (int32_t i = 0; i < n; ++i) {
    const int64_t cx = cell(positions[i].x), cy = cell(positions[i].y);
    for (int64_t ox = -1; ox <= 1; ++ox) {
      for (int64_t oy = -1; oy <= 1; ++oy) {
        auto range = grid.equal_range(key(cx + ox, cy + oy));
        for (auto it = range.first; it != range.second; ++it) {
          const int32_t j = it->second;
          if (j <= i) continue;
          float dx = positions[j].x - positions[i].x, dy = positions[j].y - positions[i].y;
          const float dist2 = dx * dx + dy * dy;
          if (dist2 >= d * d) continue;
          float dist = std::sqrt(dist2);
          if (dist < 1e-6f) {
            dx = 1.0f, dy = 0.0f, dist = 1.0f;  // on top of each other: part along x
          }
          const float nx = dx / dist, ny = dy / dist;
          const float push = 0.5f * kRepulsionShare * (d - std::min(dist, d));
          positions[i].x -= nx * push, positions[i].y -= ny * push;
          positions[j].x += nx * push, positions[j].y += ny * push;
          // Damping takes away part of the speed at which they approach.
          const float vn = (velocities[j].x - velocities[i].x) * nx + (velocities[j].y - velocities[i].y) * ny;
          if (vn < 0.0f) {
            const float change = 0.5f * vn * (1.0f - keep);
            velocities[i].x += nx * change, velocities[i].y += ny * change;
            velocities[j].x -= nx * change, velocities[j].y -= ny * change;
          }
        }
      }
    }
  }
}

void CPhysicsParticleSystem::Collide(float, std::vector<PhysicsVec>& next) {
  if (!world_) return;
  for (int32_t i = 0; i < Count(); ++i) {
    const b2Vec2 p0(positions[i].x, positions[i].y);
    b2Vec2 p1(next[i].x, next[i].y);
    FixtureCollector query;
    b2AABB box;
    box.lowerBound = b2Min(p0, p1) - b2Vec2(b2_linearSlop, b2_linearSlop);
    box.upperBound = b2Max(p0, p1) + b2Vec2(b2_linearSlop, b2_linearSlop);
    world_->QueryAABB(&query, box);
    for (b2Fixture* fixture : query.found) {
      const b2Shape::Type type = fixture->GetType();
      const bool solid = type == b2Shape::e_circle || type == b2Shape::e_polygon;
      if (solid && !fixture->TestPoint(p1)) continue;
      b2RayCastInput in;
      in.p1 = p0;
      in.p2 = p1;
      in.maxFraction = 1.0f;
      b2RayCastOutput out;
      bool hit = false;
      for (int32 child = 0; child < fixture->GetShape()->GetChildCount() && !hit; ++child) {
        hit = fixture->RayCast(&out, in, child);
      }
      if (hit) {
        // Stop on the surface and lose the speed into it.
        p1 = p0 + out.fraction * (p1 - p0) + b2_linearSlop * out.normal;
        const float vn = velocities[i].x * out.normal.x + velocities[i].y * out.normal.y;
        if (vn < 0.0f) {
          velocities[i].x -= vn * out.normal.x;
          velocities[i].y -= vn * out.normal.y;
        }
      } else if (solid) {
        p1 = p0;  // already inside: it stays where it was
        velocities[i] = {0.0f, 0.0f};
      }
    }
    next[i] = {p1.x, p1.y};
  }
}

void CPhysicsParticleSystem::Step(float dt, float gx, float gy) {
  if (Count() == 0 || !(dt > 0.0f)) return;
  for (PhysicsVec& v : velocities) {
    v.x += gx * gravityScale * dt;
    v.y += gy * gravityScale * dt;
  }
  // The whole move, repulsion included, is swept against the fixtures from
  // where each particle started.
  std::vector<PhysicsVec> start = positions;
  Repel(dt);
  std::vector<PhysicsVec> next(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    next[i] = {positions[i].x + velocities[i].x * dt, positions[i].y + velocities[i].y * dt};
  }
  positions.swap(start);
  Collide(dt, next);
  positions.swap(next);
}
