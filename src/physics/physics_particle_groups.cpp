// Particle groups: lattice fills of a shape, slots, joins and deletion, the
// spring pairs and elastic triads made with a group, the depth of a solid
// group's particles below its surface, a rigid group's motion as one body,
// and the values the group getters answer.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "physics/physics_engine.h"
#include "physics/physics_particles.h"

namespace {

// A fill visits at most this many lattice points.
constexpr int64_t kFillLatticeMax = 4 * 1024 * 1024;
// Particles of a group closer than this many fill spacings are bonded.
constexpr float kBondReach = 1.5f;
// A particle of a solid group with less of its neighbours' weight than this
// share of a packed particle's lies on the group's surface.
constexpr float kSurfaceWeight = 0.9f;

// The result is positive when b lies counter-clockwise of a, and its size is twice the area of the
// triangle they span; InsideConvex needs the sign and MakeBonds the size.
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
    // A point on an edge's line favours neither side, so the other edges decide; a point on the
    // outline itself therefore counts as inside.
    if (s == 0) continue;
    if (sign == 0) sign = s;
    if (s != sign) return false;
  }
  return true;
}

}  // namespace

// Records what the next group will be made with; no particle exists until EndParticleGroup reads
// it. The shape is left untouched here.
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

// A point is silently dropped when the pending shape is not a polygon or already holds
// kPhysicsPolygonMaxPoints points.
void CPhysicsParticleSystem::AddGroupPoint(float x, float y) {
  PhysicsParticleShape& s = pending.shape;
  if (s.kind == PhysicsParticleShape::kPolygon && s.points.size() < static_cast<size_t>(kPhysicsPolygonMaxPoints)) {
    s.points.push_back({x, y});
  }
}

// Returns the lowest empty slot, so the numbers of deleted groups are used again. The slot is not
// reserved: it counts as free until a group is stored in it, so a second call before that returns
// the same number.
int32_t CPhysicsParticleSystem::AllocGroupSlot() {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i]) return static_cast<int32_t>(i);
  }
  const size_t first = slots_.size();
  // The added 3 lets an empty table grow as well: capacities run 0, 1, 3, 6, 10. Groups are held
  // by pointer, so growing does not move the group objects themselves.
  slots_.resize((slots_.size() * 3 + 3) / 2);
  return static_cast<int32_t>(first);
}

// Gives null both for a number out of range and for an empty slot, so callers have one test to
// make.
PhysicsParticleGroup* CPhysicsParticleSystem::Group(int32_t slot) const {
  if (slot < 0 || slot >= SlotCapacity()) return nullptr;
  return slots_[slot].get();
}

// The point is in the shape's own frame, before the group's turn and shift; points on the outline
// of a circle or box count as inside.
bool CPhysicsParticleSystem::ShapeContains(const PhysicsParticleShape& s, float x, float y) const {
  switch (s.kind) {
    case PhysicsParticleShape::kCircle: return x * x + y * y <= s.radius * s.radius;
    case PhysicsParticleShape::kBox: return std::fabs(x) <= s.halfWidth && std::fabs(y) <= s.halfHeight;
    case PhysicsParticleShape::kPolygon: return InsideConvex(s.points, x, y);
    default: return false;
  }
}

// Fills the pending shape with particles on a square lattice and returns the new group's slot, or
// -1 when the shape or the spacing is unusable. The bounds below are in the shape's own frame;
// place() turns and shifts each point into the world.
int32_t CPhysicsParticleSystem::EndParticleGroup() {
  const PhysicsParticleShape& s = pending.shape;
  float lx = 0.0f, ly = 0.0f, ux = 0.0f, uy = 0.0f;
  // The origin serves for a circle and a box, which are centred on it; a polygon need not contain
  // its origin, so PolygonOf is handed this to fill.
  PhysicsVec inside{0.0f, 0.0f};  // a point surely inside
  switch (s.kind) {
    case PhysicsParticleShape::kCircle:
      lx = ly = -s.radius;
      ux = uy = s.radius;
      break;
    case PhysicsParticleShape::kBox:
      lx = -s.halfWidth, ly = -s.halfHeight, ux = s.halfWidth, uy = s.halfHeight;
      break;
    case PhysicsParticleShape::kPolygon: {
      if (!PolygonOf(s.points, &inside)) return -1;
      lx = ux = s.points[0].x;
      ly = uy = s.points[0].y;
      for (const PhysicsVec& p : s.points) {
        lx = std::min(lx, p.x), ux = std::max(ux, p.x), ly = std::min(ly, p.y), uy = std::max(uy, p.y);
      }
      break;
    }
    default: Physics_Check(false, "groupDef.shape != NULL"); return -1;
  }
  const float stride = Stride();
  if (!Physics_Check(std::isfinite(stride) && stride > 0.0f && std::isfinite(ux - lx) && std::isfinite(uy - ly),
                     "stride > 0")) {
    return -1;
  }
  // Counted in doubles so that a huge shape cannot overflow before the limit is tested. The 2
  // covers the partial cells at both ends: a width of 10 at stride 3 allows 5 columns, and the
  // loop from -6 visits 4.
  const double columns = std::floor((ux - lx) / stride) + 2.0, rows = std::floor((uy - ly) / stride) + 2.0;
  if (!Physics_Check(columns * rows <= static_cast<double>(kFillLatticeMax), "lattice within the particle limit")) {
    return -1;
  }

  const float c = std::cos(pending.angle), sn = std::sin(pending.angle);
  auto group = std::make_unique<PhysicsParticleGroup>();
  // New particles go at the end of the arrays, so the group is the unbroken range from here to the
  // count after the fill. Joining, deleting and the getters rely on that.
  group->first = Count();
  group->groupFlags = pending.groupFlags;
  group->x = pending.x;
  group->y = pending.y;
  group->angle = pending.angle;
  group->strength = pending.strength;
  // Chosen before the fill because each particle is labelled with it. The slot stays empty until
  // the group is moved in, so nothing that looks a group up through groupOf may run in between.
  const int32_t slot = AllocGroupSlot();
  auto place = [&](float px, float py) {
    const float wx = c * px - sn * py + pending.x, wy = sn * px + c * py + pending.y;
    // Velocity of the point on the turning group.
    const float vx = pending.vx - pending.angularVelocity * (wy - pending.y);
    // At an angular velocity of 2, a point 3 to the right of the group's origin gains 6 upwards.
    const float vy = pending.vy + pending.angularVelocity * (wx - pending.x);
    const int32_t i = CreateParticle(pending.flags, wx, wy, vx, vy, pending.colour, pending.category);
    // When no particle can be made the fill stops, and the group keeps those placed so far.
    if (i < 0) return false;
    groupOf[i] = slot;
    // The unturned place is kept because RigidToParticles rebuilds the world position from it.
    locals_[i] = {px, py};
    return true;
  };
  bool room = true;
  // The lattice is aligned to multiples of the stride from the shape's origin, not to its corner:
  // with ly = -5 and stride 2 the rows start at -6, and ShapeContains rejects what lies outside.
  for (float y = std::floor(ly / stride) * stride; room && y < uy; y += stride) {
    for (float x = std::floor(lx / stride) * stride; room && x < ux; x += stride) {
      if (ShapeContains(s, x, y)) room = place(x, y);
    }
  }
  // A shape smaller than the lattice still gets its particle.
  if (Count() == group->first) place(inside.x, inside.y);
  // The count can be 0 when no particle could be made; the group still takes its slot and its
  // number is returned.
  group->count = Count() - group->first;
  slots_[slot] = std::move(group);
  PhysicsParticleGroup& g = *slots_[slot];
  MakeBonds(g.first, g.first + g.count, g.strength);
  if (g.groupFlags & kParticleGroupSolid) depthsDirty_ = true;
  return slot;
}

void CPhysicsParticleSystem::SetGroupFlags(int32_t slot, uint32_t value) {
  PhysicsParticleGroup* g = Group(slot);
  if (!g) return;
  const bool wasRigid = g->groupFlags & kParticleGroupRigid;
  g->groupFlags = value;
  // The shape is taken on the change to rigid alone, so setting other flags on a group already
  // rigid disturbs neither its shape nor its motion.
  if ((value & kParticleGroupRigid) && !wasRigid) TakeRigidShape(*g);
  // The solid flag may have been set or cleared, so the depths are worked out again in the next
  // pass.
  depthsDirty_ = true;
}

// The group's particles as they lie now become its rigid shape in its frame,
// and its motion is what they do.
void CPhysicsParticleSystem::TakeRigidShape(PhysicsParticleGroup& g) {
  // Makes RigidFromParticles read the particles' velocities whole, not as changes to an earlier
  // motion.
  g.moving = false;
  const float c = std::cos(g.angle), s = std::sin(g.angle);
  for (int32_t i = g.first; i < g.first + g.count; ++i) {
    const float dx = positions[i].x - g.x, dy = positions[i].y - g.y;
    // The inverse of the turn used to place particles: at a quarter turn, a particle at offset (0,
    // 1) gets the local place (1, 0), which RigidToParticles turns back to (0, 1).
    locals_[i] = {c * dx + s * dy, -s * dx + c * dy};
  }
}

// Group a takes over b's particles and keeps its own flags, frame and strength; b's slot is
// emptied. Joining a group to itself, or naming an empty slot, does nothing.
void CPhysicsParticleSystem::JoinParticleGroups(int32_t a, int32_t b) {
  PhysicsParticleGroup* ga = Group(a);
  PhysicsParticleGroup* gb = Group(b);
  if (!ga || !gb || a == b) return;
  if (gb->count > 0 && ga->count > 0) {
    // Move b's particles to follow a's, keeping every other range whole.
    const int32_t n = Count();
    // Lists the old index for each new place. With a at 0-1, b at 4-5 and others at 2-3, it reads
    // 0, 1, 4, 5, 2, 3.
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
    // The inverse, from old index to new: in that example old particle 4 goes to 2 and old 2 goes
    // to 4.
    for (int32_t i = 0; i < n; ++i) newIndex[order[i]] = i;
    Permute(order);
    for (auto& g : slots_) {
      // An empty group is passed over because its first may equal the particle count, which is
      // past the end of newIndex.
      if (!g || g.get() == gb || g->count == 0) continue;
      // Moving the start is enough: b's particles go in right behind a's last one, so they split
      // no other group's range.
      g->first = newIndex[g->first];
    }
    // This must follow the loop above, which has just updated a's first.
    const int32_t bFirst = ga->first + ga->count;
    ga->count += gb->count;
    // The labels must change before b's slot is emptied, as other methods follow groupOf into
    // slots_ without testing for null.
    for (int32_t i = bFirst; i < ga->first + ga->count; ++i) groupOf[i] = a;
    // Bonds across the seam, with the strength of the group joined into.
    MakeBonds(ga->first, bFirst, ga->strength, bFirst, ga->first + ga->count);
  } else if (ga->count == 0) {
    // With a empty there is nothing to lie next to, so a adopts b's range where it is.
    ga->first = gb->first;
    ga->count = gb->count;
    for (int32_t i = ga->first; i < ga->first + ga->count; ++i) groupOf[i] = a;
  }
  // The particles from b still have places in b's frame; all are measured again in a's, or the
  // next pass would throw them out of position.
  if (ga->groupFlags & kParticleGroupRigid) TakeRigidShape(*ga);
  depthsDirty_ = true;
  slots_[b].reset();
}

void CPhysicsParticleSystem::DeleteParticleGroup(int32_t slot) {
  PhysicsParticleGroup* g = Group(slot);
  if (!g) return;
  // The range is copied out first because emptying the slot destroys the group g points to.
  const int32_t first = g->first, end = g->first + g->count;
  slots_[slot].reset();
  DeleteWhere([first, end](int32_t i) { return i >= first && i < end; }, false);
}

void CPhysicsParticleSystem::DeleteAllGroups() {
  for (int32_t i = 0; i < SlotCapacity(); ++i) DeleteParticleGroup(i);
}

// Bonds particles as they lie now, which becomes their rest shape. With one range it bonds within
// it; with a second, as a join does, it adds just the bonds that cross between the two.
void CPhysicsParticleSystem::MakeBonds(int32_t first, int32_t end, float strength, int32_t otherFirst,
                                       int32_t otherEnd) {
  // On a fill of spacing 2 the reach is 3: neighbours at 2 and diagonals at 2.83 are bonded, those
  // at 4 are not.
  const float reach = kBondReach * Stride();
  // Written as a negation so that a NaN is turned away too.
  if (!(reach > 0.0f) || !std::isfinite(reach)) return;
  auto inOther = [&](int32_t i) { return i >= otherFirst && i < otherEnd; };
  std::vector<int32_t> members;
  for (int32_t i = first; i < end; ++i) members.push_back(i);
  for (int32_t i = std::max(otherFirst, 0); i < otherEnd; ++i) members.push_back(i);
  const uint32_t both = kParticleSpring | kParticleElastic;
  members.erase(std::remove_if(members.begin(), members.end(), [&](int32_t i) { return !(flags[i] & both); }),
                members.end());
  if (members.size() < 2) return;

  // Neighbours within reach, each pair once (the higher index listed).
  auto cell = [reach](float v) { return static_cast<int64_t>(std::floor(v / reach)); };
  std::unordered_map<int64_t, std::vector<int32_t>> grid;
  // Two cells may share a key. That does no harm: the distance test drops strangers, and a
  // neighbour met twice is removed by the unique below.
  auto key = [](int64_t cx, int64_t cy) { return cx * 0x9E3779B1LL ^ cy; };
  for (int32_t i : members) grid[key(cell(positions[i].x), cell(positions[i].y))].push_back(i);
  std::unordered_map<int32_t, std::vector<int32_t>> near;
  const float reach2 = reach * reach;
  auto distance2 = [this](int32_t i, int32_t j) {
    const float dx = positions[j].x - positions[i].x, dy = positions[j].y - positions[i].y;
    return dx * dx + dy * dy;
  };
  for (int32_t i : members) {
    const int64_t cx = cell(positions[i].x), cy = cell(positions[i].y);
    // A cell is as wide as the reach, so anything within reach is at most one cell away along
    // either axis.
    for (int64_t oy = -1; oy <= 1; ++oy) {
      for (int64_t ox = -1; ox <= 1; ++ox) {
        auto it = grid.find(key(cx + ox, cy + oy));
        if (it == grid.end()) continue;
        for (int32_t j : it->second) {
          if (j > i && distance2(i, j) < reach2) near[i].push_back(j);
        }
      }
    }
  }
  const bool seam = otherFirst >= 0;
  for (auto& [i, list] : near) {
    // The order matters beyond removing duplicates: the triad search uses binary_search and counts
    // on i < j < k.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    for (int32_t j : list) {
      // Pairs on the same side of the seam are left alone, or a join would bond them a second
      // time.
      if (seam && inOther(i) == inOther(j)) continue;
      // Both ends must be spring particles; the distance at this moment becomes the rest length.
      if (flags[i] & flags[j] & kParticleSpring) {
        pairs.push_back({i, j, strength, std::sqrt(distance2(i, j))});
      }
    }
  }
  // Compared with a cross product, which is twice the area. At a spacing of 2 the limit is 0.4,
  // while half a lattice square gives 4; it turns away slivers, whose corners lie nearly in a
  // line.
  const float minArea = 0.1f * Stride() * Stride();
  for (auto& [i, list] : near) {
    if (!(flags[i] & kParticleElastic)) continue;
    for (size_t x = 0; x < list.size(); ++x) {
      const int32_t j = list[x];
      if (!(flags[j] & kParticleElastic)) continue;
      // Looked up with find, as the index operator could insert into the map while it is being
      // walked. A j with no entry has no higher neighbour, so it closes no triangle.
      auto nj = near.find(j);
      if (nj == near.end()) continue;
      for (size_t y = x + 1; y < list.size(); ++y) {
        const int32_t k = list[y];
        if (!(flags[k] & kParticleElastic)) continue;
        // i reaches both j and k already; this checks the third side. As each list holds higher
        // indices, a triangle is found once, from its lowest corner.
        if (!std::binary_search(nj->second.begin(), nj->second.end(), k)) continue;
        if (seam && inOther(i) == inOther(j) && inOther(j) == inOther(k)) continue;
        const PhysicsVec pi = positions[i], pj = positions[j], pk = positions[k];
        if (std::fabs(Cross({pj.x - pi.x, pj.y - pi.y}, {pk.x - pi.x, pk.y - pi.y})) < minArea) continue;
        // Corners are kept relative to their centre so that SolveElastic can fit a turn alone:
        // (0,0), (3,0), (0,3) become (-1,-1), (2,-1), (-1,2).
        const PhysicsVec centre{(pi.x + pj.x + pk.x) / 3.0f, (pi.y + pj.y + pk.y) / 3.0f};
        triads.push_back({i, j, k, strength, {pi.x - centre.x, pi.y - centre.y}, {pj.x - centre.x, pj.y - centre.y},
                          {pk.x - centre.x, pk.y - centre.y}});
      }
    }
  }
}

// Particles with too little neighbour weight are the surface, at depth 0; the others start at kFar
// and are lowered through contacts until nothing changes. SolveSolid uses the depths to decide how
// hard to send outsiders out.
void CPhysicsParticleSystem::ComputeDepths() {
  depthsDirty_ = false;
  const int32_t n = Count();
  depths_.assign(n, 0.0f);
  const float diameter = 2.0f * radius;
  auto solid = [this](int32_t i) {
    const int32_t g = groupOf[i];
    return g >= 0 && (slots_[g]->groupFlags & kParticleGroupSolid);
  };
  std::vector<float> inner(n, 0.0f);
  std::vector<const PhysicsParticleContact*> within;
  for (const PhysicsParticleContact& c : PassContacts()) {
    // Two ungrouped particles compare equal here, and solid() then rejects them. Since both share
    // a group, testing one is enough.
    if (groupOf[c.a] != groupOf[c.b] || !solid(c.a)) continue;
    inner[c.a] += c.weight;
    inner[c.b] += c.weight;
    within.push_back(&c);
  }
  // With a spacing of 0.75 diameters this is 0.25, and the surface limit is 0.9 * 4 * 0.25 = 0.9.
  // Four neighbours weigh 1.0 and make a particle inner; three weigh 0.75 and leave it on the
  // surface.
  const float packed = 1.0f - Stride() / diameter;  // one neighbour at the fill's spacing
  constexpr float kFar = std::numeric_limits<float>::max();
  for (int32_t i = 0; i < n; ++i) {
    if (solid(i)) depths_[i] = inner[i] < kSurfaceWeight * 4.0f * packed ? 0.0f : kFar;
  }
  // The shortest way to the surface through the group's own contacts.
  for (bool changed = true; changed;) {
    changed = false;
    for (const PhysicsParticleContact* c : within) {
      // Turns the weight back into the distance between the two centres. Added to kFar, a step of
      // ordinary size is lost in rounding, so an unreached particle lowers no other.
      const float step = diameter * (1.0f - c->weight);
      if (depths_[c->b] + step < depths_[c->a]) depths_[c->a] = depths_[c->b] + step, changed = true;
      if (depths_[c->a] + step < depths_[c->b]) depths_[c->b] = depths_[c->a] + step, changed = true;
    }
  }
  for (float& d : depths_) {
    // SolveSolid multiplies the depth into a speed, so kFar must not be left behind.
    if (d == kFar) d = 0.0f;  // cut off from every surface
  }
}

// ---- Rigid groups ------------------------------------------------------------

void CPhysicsParticleSystem::CollectRigidMembers() {
  // Members are gathered by label, not by first and count, because OrderForStep has already
  // reordered the particles by cell and a group's range is scattered until RestoreOrder.
  rigidMembers_.assign(slots_.size(), {});
  for (int32_t i = 0; i < Count(); ++i) {
    const int32_t g = groupOf[i];
    if (g >= 0 && (slots_[g]->groupFlags & kParticleGroupRigid)) rigidMembers_[g].push_back(i);
  }
}

void CPhysicsParticleSystem::RigidFromParticles() {
  const float m = ParticleMass();
  rigidSet_.resize(Count());
  for (size_t slot = 0; slot < rigidMembers_.size(); ++slot) {
    const std::vector<int32_t>& members = rigidMembers_[slot];
    if (members.empty()) continue;
    PhysicsParticleGroup& g = *slots_[slot];
    double cx = 0.0, cy = 0.0;
    for (int32_t i : members) cx += positions[i].x, cy += positions[i].y;
    const double n = static_cast<double>(members.size());
    cx /= n, cy /= n;
    // The group's motion goes on as it was, changed by what the passes did
    // to its particles since they were set moving with it; the first time,
    // it is what the particles do.
    auto change = [&](int32_t i) {
      // A particle set moving at 5 and now at 4.5 reports -0.5. Its set velocity is a straight
      // path to its target, which differs slightly from the true turning speed; taking differences
      // keeps that error out of the group's motion.
      return g.moving ? PhysicsVec{velocities[i].x - rigidSet_[i].x, velocities[i].y - rigidSet_[i].y} : velocities[i];
    };
    double vx = 0.0, vy = 0.0;
    for (int32_t i : members) {
      const PhysicsVec dv = change(i);
      vx += dv.x, vy += dv.y;
    }
    vx /= n, vy /= n;
    double inertia = 0.0, angular = 0.0;
    for (int32_t i : members) {
      const double px = positions[i].x - cx, py = positions[i].y - cy;
      const PhysicsVec dv = change(i);
      // Summed without the mass, which cancels in the turn and is multiplied in for the stored
      // inertia.
      inertia += px * px + py * py;
      angular += px * (dv.y - vy) - py * (dv.x - vx);
    }
    // A lone particle, or several at one point, has no inertia and so gets no turn.
    const float turn = inertia > 0.0 ? static_cast<float>(angular / inertia) : 0.0f;
    if (g.moving) {
      g.vx += static_cast<float>(vx);
      g.vy += static_cast<float>(vy);
      g.angularVelocity += turn;
    } else {
      g.vx = static_cast<float>(vx);
      g.vy = static_cast<float>(vy);
      g.angularVelocity = turn;
    }
    g.centreX = static_cast<float>(cx);
    g.centreY = static_cast<float>(cy);
    g.mass = static_cast<float>(m * n);
    g.inertia = static_cast<float>(m * inertia);
    // The collisions of this pass gather their set-back from zero.
    g.pushX = g.pushY = 0.0f;
  }
}

// Moves a free particle out at once; for a rigid group it just adds to the push, which
// RigidToParticles applies.
void CPhysicsParticleSystem::SetBack(int32_t i, PhysicsVec by) {
  const int32_t slot = groupOf[i];
  if (slot < 0 || !(slots_[slot]->groupFlags & kParticleGroupRigid)) {
    positions[i].x += by.x;
    positions[i].y += by.y;
    return;
  }
  // A rigid group moves back as a whole, as far as its deepest particle
  // needs along each way it is pushed.
  PhysicsParticleGroup& g = *slots_[slot];
  const float need = std::sqrt(by.x * by.x + by.y * by.y);
  if (!(need > 0.0f)) return;
  const float nx = by.x / need, ny = by.y / need;
  // The part of the push already made along this direction counts: after (2, 0), a need of (3, 0)
  // adds 1, while a need of (0, 1) is added in full.
  const float already = g.pushX * nx + g.pushY * ny;
  if (already >= need) return;
  g.pushX += nx * (need - already);
  g.pushY += ny * (need - already);
}

const PhysicsParticleGroup* CPhysicsParticleSystem::RigidGroupOf(int32_t i) const {
  const int32_t g = groupOf[i];
  if (g < 0 || !(slots_[g]->groupFlags & kParticleGroupRigid)) return nullptr;
  return slots_[g].get();
}

// During collisions a rigid group's motion lives in the group, and its particles' own velocities
// are out of date until RigidToParticles, so readers must come through here.
b2Vec2 CPhysicsParticleSystem::VelocityAt(int32_t i) const {
  if (const PhysicsParticleGroup* g = RigidGroupOf(i)) {
    return b2Vec2(g->vx - g->angularVelocity * (positions[i].y - g->centreY),
                  g->vy + g->angularVelocity * (positions[i].x - g->centreX));
  }
  return b2Vec2(velocities[i].x, velocities[i].y);
}

// How strongly particle i resists an impulse along the normal. A rigid group yields more easily
// off centre, as it also turns: mass 4, inertia 8 and an arm of 2 give 1 / (1/4 + 4/8), about
// 1.33.
float CPhysicsParticleSystem::MassAt(int32_t i, const b2Vec2& normal) const {
  if (const PhysicsParticleGroup* g = RigidGroupOf(i)) {
    if (!(g->mass > 0.0f)) return 0.0f;
    float inverse = 1.0f / g->mass;
    if (g->inertia > 0.0f) {
      const float rn = b2Cross(b2Vec2(positions[i].x - g->centreX, positions[i].y - g->centreY), normal);
      inverse += rn * rn / g->inertia;
    }
    return 1.0f / inverse;
  }
  return ParticleMass();
}

// The counterpart of MassAt: with the same arm, an impulse along the normal changes the velocity
// there by the impulse divided by that mass.
void CPhysicsParticleSystem::ApplyImpulse(int32_t i, const b2Vec2& impulse) {
  const int32_t slot = groupOf[i];
  if (slot >= 0 && (slots_[slot]->groupFlags & kParticleGroupRigid)) {
    PhysicsParticleGroup& g = *slots_[slot];
    if (!(g.mass > 0.0f)) return;
    g.vx += impulse.x / g.mass;
    g.vy += impulse.y / g.mass;
    if (g.inertia > 0.0f) {
      g.angularVelocity += b2Cross(b2Vec2(positions[i].x - g.centreX, positions[i].y - g.centreY), impulse) / g.inertia;
    }
    return;
  }
  const float m = ParticleMass();
  velocities[i].x += impulse.x / m;
  velocities[i].y += impulse.y / m;
}

void CPhysicsParticleSystem::RigidToParticles(float dt) {
  for (size_t slot = 0; slot < rigidMembers_.size(); ++slot) {
    const std::vector<int32_t>& members = rigidMembers_[slot];
    if (members.empty()) continue;
    PhysicsParticleGroup& g = *slots_[slot];
    // The frame turns about the centre of mass and moves with it; every
    // particle goes where its place in the frame is. A set-back moves the
    // frame and the particles without becoming part of their speed.
    const float turn = g.angularVelocity * dt;
    const float tc = std::cos(turn), ts = std::sin(turn);
    // The frame's origin need not be the centre of mass, so its offset is turned along with the
    // group.
    const float ox = g.x - g.centreX, oy = g.y - g.centreY;
    g.x = g.centreX + g.vx * dt + tc * ox - ts * oy;
    g.y = g.centreY + g.vy * dt + ts * ox + tc * oy;
    g.angle += turn;
    g.moving = true;
    const float c = std::cos(g.angle), s = std::sin(g.angle);
    for (int32_t i : members) {
      const PhysicsVec l = locals_[i];
      const float tx = g.x + c * l.x - s * l.y, ty = g.y + s * l.x + c * l.y;
      // SubStep adds velocity times dt after this, so the speed is chosen to land on the target:
      // from 1.0 to 1.2 in 0.1 is 2.
      velocities[i] = {(tx - positions[i].x) / dt, (ty - positions[i].y) / dt};
      // Remembered so that the next RigidFromParticles can tell what the passes changed.
      rigidSet_[i] = velocities[i];
      // Done after the velocity is worked out; done before it, the velocity would cancel the push.
      positions[i].x += g.pushX;
      positions[i].y += g.pushY;
    }
    // The frame must shift as well, or the next pass would draw the particles back to where they
    // were.
    g.x += g.pushX;
    g.y += g.pushY;
    g.pushX = g.pushY = 0.0f;
  }
}

// Works the values out afresh from the particles' positions and velocities, for rigid and other
// groups alike. It reads the group's range, so it needs the order RestoreOrder brings back; an
// empty slot or group gives the default values.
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
  // Angular momentum over inertia: two particles of mass 1 at x = -1 and 1, with vy -2 and 2, give
  // 4 / 2 = 2.
  out.angularVelocity = inertia > 0.0 ? static_cast<float>(angular / inertia) : 0.0f;
  return out;
}
