// The particle solver's step. Each step removes the zombies, lays the
// particles out in the order of a grid's cells so that neighbours lie near
// each other in memory, then runs passes short enough for the pressure's
// stiffness and for all but the fastest particles to move only a fraction of
// their size; each pass finds the contacts, adds gravity,
// works out what the particles' weights and flags ask for as changes of
// velocity (pressure, damping, viscosity, surface tension, powder, springs,
// elastic triads, solid groups), moves rigid groups as bodies, keeps
// particles out of fixtures (pushing dynamic bodies back), and moves the
// particles. Colours mix once a step.
#include <algorithm>
#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "physics/physics_engine.h"
#include "physics/physics_particles.h"

namespace {

// A pass moves no particle further than this share of a diameter; a step
// makes at most kMaxPasses passes.
constexpr float kPassTravel = 0.5f;
constexpr int kMaxPasses = 8;
// The pressure strength one pass can take and stay stable: a stronger
// pressure is spread over more passes.
constexpr float kPassStiffness = 0.125f;
// The weight of a particle packed at the fill's spacing: pressure starts
// above it, so a fill at rest does not burst.
constexpr float kMinWeight = 1.0f;
// Pressure stops growing at this weight, so that a particle pressed into a
// crowd cannot fling it apart.
constexpr float kMaxWeight = 5.0f;
// Pressure parts a pair no faster than this share of their overlap a step:
// built up by a fast impact, it would otherwise fling particles out faster
// than they came.
constexpr float kPressureShare = 0.25f;
// A particle's centre stays this share of a radius off a fixture's surface.
constexpr float kSurfaceGap = 0.5f;
// Rounds over a rigid group's contacts with fixtures in a pass.
constexpr int kRigidRounds = 8;

b2Vec2 V(PhysicsVec p) { return b2Vec2(p.x, p.y); }
float Dot(PhysicsVec a, PhysicsVec b) { return a.x * b.x + a.y * b.y; }

// The larger of x and 0, and the smaller of a and b, as the processor's own
// instructions: the compiler may otherwise branch, and guess wrong half the
// time where the values fall either way.
inline float Max0(float x) {
#if defined(__SSE__)
  return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(x), _mm_setzero_ps()));
#else
  return x > 0.0f ? x : 0.0f;
#endif
}
inline float Min(float a, float b) {
#if defined(__SSE__)
  return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(a), _mm_set_ss(b)));
#else
  return a < b ? a : b;
#endif
}

}  // namespace

// A force along the contact's normal: each particle that can move takes the
// change, in opposite directions (a wall takes nothing).
void CPhysicsParticleSystem::Push(const PhysicsParticleContact& c, float dv) {
  if (!(flags[c.a] & kParticleWall)) {
    velocities[c.a].x -= c.normal.x * dv;
    velocities[c.a].y -= c.normal.y * dv;
  }
  if (!(flags[c.b] & kParticleWall)) {
    velocities[c.b].x += c.normal.x * dv;
    velocities[c.b].y += c.normal.y * dv;
  }
}

// A change of the particles' relative velocity along the normal (b away from
// a), shared between them; against a wall the other particle makes it all.
void CPhysicsParticleSystem::Part(const PhysicsParticleContact& c, float relative) {
  const bool wa = flags[c.a] & kParticleWall, wb = flags[c.b] & kParticleWall;
  if (wa && wb) return;
  const float sa = wa ? 0.0f : wb ? 1.0f : 0.5f, sb = 1.0f - sa;
  velocities[c.a].x -= c.normal.x * relative * sa;
  velocities[c.a].y -= c.normal.y * relative * sa;
  velocities[c.b].x += c.normal.x * relative * sb;
  velocities[c.b].y += c.normal.y * relative * sb;
}

// A change of a particle's velocity against a body at a contact: the body
// takes the opposite impulse at the contact's point.
void CPhysicsParticleSystem::PushAgainstBody(const PhysicsParticleBodyContact& c, PhysicsVec dv) {
  velocities[c.index].x += dv.x;
  velocities[c.index].y += dv.y;
  if (c.mass > 0.0f) {
    const float m = ParticleMass();
    c.body->ApplyLinearImpulse(b2Vec2(-m * dv.x, -m * dv.y), V(c.point), true);
  }
}

void CPhysicsParticleSystem::RemoveZombies() {
  bool any = false;
  for (uint32_t f : flags) any = any || (f & kParticleZombie);
  if (any) DeleteWhere([this](int32_t i) { return (flags[i] & kParticleZombie) != 0; }, true);
}

void CPhysicsParticleSystem::Step(float dt, float gx, float gy) {
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  RemoveZombies();
  const int32_t n = Count();
  const float diameter = 2.0f * radius;
  if (n == 0 || !(diameter > 0.0f) || !std::isfinite(diameter)) return;
  gx *= gravityScale;
  gy *= gravityScale;
  if (!std::isfinite(gx) || !std::isfinite(gy)) gx = gy = 0.0f;

  // How fast the particles go: the passes follow all but the fastest one
  // in a hundred, which are held to a diameter a pass.
  speeds_.resize(n);
  for (int32_t i = 0; i < n; ++i) speeds_[i] = Dot(velocities[i], velocities[i]);
  const auto typical = speeds_.begin() + (n - 1) * 99 / 100;
  std::nth_element(speeds_.begin(), typical, speeds_.end());
  const float speed = std::isfinite(*typical) ? std::sqrt(*typical) : 0.0f;
  const float bySpeed = speed * dt / (kPassTravel * diameter);
  const float byStiffness = std::sqrt(std::max(strengths.pressure, 0.0f) / kPassStiffness);
  float wanted = std::ceil(std::max(bySpeed, byStiffness));
  if (!(wanted >= 1.0f)) wanted = 1.0f;
  const int passes = static_cast<int>(std::min(wanted, static_cast<float>(kMaxPasses)));
  stepDt_ = dt;
  passes_ = passes;
  OrderForStep();
  for (int k = 0; k < passes; ++k) SubStep(dt / static_cast<float>(passes), gx, gy, k == 0);
  SolveColourMixing();
  RestoreOrder();
}

void CPhysicsParticleSystem::OrderForStep() {
  const int32_t n = Count();
  const float inverse = 1.0f / (2.0f * radius);
  stepTags_.resize(n);
  for (int32_t i = 0; i < n; ++i) {
    stepTags_[i] = CellTagOf(positions[i].x, positions[i].y, inverse);
  }
  auto byTag = [this](int32_t a, int32_t b) { return stepTags_[a] < stepTags_[b]; };
  if (stepOrder_.size() != static_cast<size_t>(n)) {
    stepOrder_.resize(n);
    for (int32_t i = 0; i < n; ++i) stepOrder_[i] = i;
    std::sort(stepOrder_.begin(), stepOrder_.end(), byTag);
  } else {
    for (size_t i = 1; i < stepOrder_.size(); ++i) {
      const int32_t p = stepOrder_[i];
      size_t j = i;
      for (; j > 0 && byTag(p, stepOrder_[j - 1]); --j) stepOrder_[j] = stepOrder_[j - 1];
      stepOrder_[j] = p;
    }
  }
  Permute(stepOrder_);
  proxies_.clear();
  CollectRigidMembers();
}

void CPhysicsParticleSystem::RestoreOrder() {
  const int32_t n = Count();
  std::vector<int32_t> back(n);
  for (int32_t k = 0; k < n; ++k) back[stepOrder_[k]] = k;
  contactCount_ = contactsUsed_;
  Permute(back);
  proxies_.clear();
  rigidMembers_.clear();
}

void CPhysicsParticleSystem::SubStep(float dt, float gx, float gy, bool search) {
  const int32_t n = Count();
  // The behaviours no particle asks for are skipped whole.
  uint32_t any = 0;
  for (uint32_t f : flags) any |= f;
  anyFlags_ = any;
  // Pairs are searched for once a step: a pass moves particles too little
  // for many new ones to form before the next.
  if (search) {
    FindContacts();
  } else {
    RefreshContacts();
  }
  if (depthsDirty_ || depths_.size() != static_cast<size_t>(n)) ComputeDepths();
  FindBodyContacts(dt);
  AddBodyWeights();
  for (int32_t i = 0; i < n; ++i) {
    if (flags[i] & kParticleWall) continue;
    velocities[i].x += gx * dt;
    velocities[i].y += gy * dt;
  }
  SolvePressureAndDamping(dt);
  if (any & kParticleViscous) SolveViscous(dt);
  if (any & kParticleTensile) SolveTensile(dt);
  if (any & kParticlePowder) SolvePowder(dt);
  if (any & kParticleSpring) SolveSpring(dt);
  if (any & kParticleElastic) SolveElastic(dt);
  SolveSolid();
  LimitVelocity(dt);
  RigidFromParticles();
  SolveBodyCollisions(dt);
  RigidToParticles(dt);
  if (any & kParticleWall) SolveWall();
  float fastest = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    positions[i].x += velocities[i].x * dt;
    positions[i].y += velocities[i].y * dt;
    fastest = std::max(fastest, Dot(velocities[i], velocities[i]));
  }
  drift_ += std::sqrt(fastest) * dt;
}

void CPhysicsParticleSystem::AddBodyWeights() {
  // The particles' own contacts were weighed as they were found.
  for (const PhysicsParticleBodyContact& c : bodyContacts_) weights_[c.index] += std::min(c.weight, 1.0f);
}

// Pressure from the particles' weights, and damping of the speed at which
// they close, at their contacts with bodies and with each other (one walk
// over the contacts does both).
void CPhysicsParticleSystem::SolvePressureAndDamping(float dt) {
  const int32_t n = Count();
  const float diameter = 2.0f * radius;
  const float critical = diameter / stepDt_;
  const float pressurePerWeight = strengths.pressure * density * critical * critical;
  const float velocityPerPressure = dt / (density * diameter);
  if (!(velocityPerPressure > 0.0f) || !std::isfinite(velocityPerPressure)) return;
  pressures_.resize(n);
  for (int32_t i = 0; i < n; ++i) {
    const float w = std::min(weights_[i], kMaxWeight);
    // Powder has no pressure: its grains only keep apart.
    pressures_[i] = flags[i] & kParticlePowder ? 0.0f : pressurePerWeight * std::max(0.0f, w - kMinWeight);
  }
  const float most = kPressureShare * critical;
  const float strength = std::clamp(damping, 0.0f, 1.0f) * dt / stepDt_;
  const float m = ParticleMass();
  for (const PhysicsParticleBodyContact& c : bodyContacts_) {
    const int32_t i = c.index;
    if (flags[i] & kParticleWall) continue;
    const float w = std::min(c.weight, 1.0f);
    const b2Vec2 vb = c.body->GetLinearVelocityFromWorldPoint(V(c.point));
    const float vn = (velocities[i].x - vb.x) * c.normal.x + (velocities[i].y - vb.y) * c.normal.y;
    float dv = std::max(0.0f, std::min(velocityPerPressure * w * pressures_[i], most * w - vn));
    if (vn < 0.0f) dv -= strength * w * vn * (c.mass > 0.0f ? c.mass / (c.mass + m) : 1.0f);
    if (dv > 0.0f) PushAgainstBody(c, {dv * c.normal.x, dv * c.normal.y});
  }
  // Whether a pair has pressure, and whether it closes, are near chance:
  // the changes are worked out with no branch on either.
  const bool walls = anyFlags_ & kParticleWall;
  for (const PhysicsParticleContact& c : PassContacts()) {
    PhysicsVec& va = velocities[c.a];
    PhysicsVec& vb = velocities[c.b];
    const float vn = (vb.x - va.x) * c.normal.x + (vb.y - va.y) * c.normal.y;
    const float h = pressures_[c.a] + pressures_[c.b];
    // Each side's change (pressures are never negative: without any, the
    // first term is 0).
    float push = Max0(Min(velocityPerPressure * c.weight * h, 0.5f * (most * c.weight - vn)));
    push -= 0.5f * strength * Min(c.weight, 1.0f) * Min(vn, 0.0f);
    if (walls && ((flags[c.a] | flags[c.b]) & kParticleWall)) {
      // A wall's partner takes what both would.
      Part(c, 2.0f * push);
      continue;
    }
    va.x -= c.normal.x * push;
    va.y -= c.normal.y * push;
    vb.x += c.normal.x * push;
    vb.y += c.normal.y * push;
  }
}

void CPhysicsParticleSystem::SolveViscous(float dt) {
  const float strength = strengths.viscous * dt / stepDt_;
  const float m = ParticleMass();
  for (const PhysicsParticleBodyContact& c : bodyContacts_) {
    const int32_t i = c.index;
    if (!(flags[i] & kParticleViscous) || (flags[i] & kParticleWall)) continue;
    const b2Vec2 vb = c.body->GetLinearVelocityFromWorldPoint(V(c.point));
    const float share = c.mass > 0.0f ? c.mass / (c.mass + m) : 1.0f;
    const float k = strength * std::min(c.weight, 1.0f) * share;
    PushAgainstBody(c, {k * (vb.x - velocities[i].x), k * (vb.y - velocities[i].y)});
  }
  for (const PhysicsParticleContact& c : PassContacts()) {
    if (!(flags[c.a] & flags[c.b] & kParticleViscous)) continue;
    const bool wa = flags[c.a] & kParticleWall, wb = flags[c.b] & kParticleWall;
    if (wa && wb) continue;
    // Each moves its share of the way to the other's velocity.
    const float sa = wa ? 0.0f : wb ? 2.0f : 1.0f, sb = wb ? 0.0f : wa ? 2.0f : 1.0f;
    const float k = std::min(strength * c.weight, 0.5f);
    const PhysicsVec dv = {k * (velocities[c.b].x - velocities[c.a].x), k * (velocities[c.b].y - velocities[c.a].y)};
    velocities[c.a].x += dv.x * sa;
    velocities[c.a].y += dv.y * sa;
    velocities[c.b].x -= dv.x * sb;
    velocities[c.b].y -= dv.y * sb;
  }
}

void CPhysicsParticleSystem::SolveTensile(float dt) {
  // Tensile particles further apart than the fill's spacing close up to it
  // (a share of the way each pass, as a constraint does), so a drop holds
  // together and rounds itself; pressure keeps them from coming closer.
  const float diameter = 2.0f * radius;
  const float rest = 1.0f - Stride() / diameter;
  const float share = std::clamp(strengths.surfaceTension, 0.0f, 1.0f);
  for (const PhysicsParticleContact& c : PassContacts()) {
    if (!(flags[c.a] & flags[c.b] & kParticleTensile) || c.weight >= rest) continue;
    const float vn = (velocities[c.b].x - velocities[c.a].x) * c.normal.x +
                     (velocities[c.b].y - velocities[c.a].y) * c.normal.y;
    const float wanted = -share * (rest - c.weight) * diameter / dt;
    if (vn > wanted) Part(c, wanted - vn);
  }
}

void CPhysicsParticleSystem::SolvePowder(float dt) {
  // Grains closer than the fill's spacing push apart in proportion to how
  // much closer; there is no pressure to carry a weight further.
  const float diameter = 2.0f * radius;
  const float rest = 1.0f - Stride() / diameter;
  const float strength = strengths.powder * diameter / stepDt_ * dt / stepDt_;
  for (const PhysicsParticleBodyContact& c : bodyContacts_) {
    if (!(flags[c.index] & kParticlePowder) || (flags[c.index] & kParticleWall) || c.weight <= rest) continue;
    const float dv = strength * (std::min(c.weight, 1.0f) - rest);
    PushAgainstBody(c, {dv * c.normal.x, dv * c.normal.y});
  }
  for (const PhysicsParticleContact& c : PassContacts()) {
    if (!((flags[c.a] | flags[c.b]) & kParticlePowder) || c.weight <= rest) continue;
    Push(c, strength * (c.weight - rest));
  }
}

void CPhysicsParticleSystem::SolveSpring(float dt) {
  // A share of the error is undone at each pass, as a constraint is.
  const float k = strengths.spring / dt;
  for (const PhysicsParticlePair& p : pairs) {
    if (!(flags[p.a] & flags[p.b] & kParticleSpring)) continue;
    const float dx = positions[p.b].x + velocities[p.b].x * dt - positions[p.a].x - velocities[p.a].x * dt;
    const float dy = positions[p.b].y + velocities[p.b].y * dt - positions[p.a].y - velocities[p.a].y * dt;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 1e-6f * radius)) continue;
    PhysicsParticleContact c{p.a, p.b, 0.0f, {dx / length, dy / length}};
    Part(c, k * p.strength * (p.distance - length));
  }
}

void CPhysicsParticleSystem::SolveElastic(float dt) {
  const float k = strengths.elastic / dt;
  for (const PhysicsParticleTriad& t : triads) {
    if (!(flags[t.a] & flags[t.b] & flags[t.c] & kParticleElastic)) continue;
    const int32_t idx[3] = {t.a, t.b, t.c};
    const PhysicsVec rest[3] = {t.pa, t.pb, t.pc};
    PhysicsVec p[3];
    PhysicsVec centre{0.0f, 0.0f};
    for (int m = 0; m < 3; ++m) {
      p[m] = {positions[idx[m]].x + velocities[idx[m]].x * dt, positions[idx[m]].y + velocities[idx[m]].y * dt};
      centre.x += p[m].x / 3.0f;
      centre.y += p[m].y / 3.0f;
    }
    // The turn that best lays the rest shape over the one predicted.
    float sine = 0.0f, cosine = 0.0f;
    for (int m = 0; m < 3; ++m) {
      const PhysicsVec r{p[m].x - centre.x, p[m].y - centre.y};
      sine += rest[m].x * r.y - rest[m].y * r.x;
      cosine += rest[m].x * r.x + rest[m].y * r.y;
    }
    const float length = std::sqrt(sine * sine + cosine * cosine);
    if (!(length > 0.0f)) continue;
    sine /= length;
    cosine /= length;
    const float strength = k * t.strength;
    for (int m = 0; m < 3; ++m) {
      if (flags[idx[m]] & kParticleWall) continue;
      const float tx = centre.x + cosine * rest[m].x - sine * rest[m].y;
      const float ty = centre.y + sine * rest[m].x + cosine * rest[m].y;
      velocities[idx[m]].x += strength * (tx - p[m].x);
      velocities[idx[m]].y += strength * (ty - p[m].y);
    }
  }
}

void CPhysicsParticleSystem::SolveSolid() {
  bool any = false;
  for (const auto& g : slots_) any = any || (g && (g->groupFlags & kParticleGroupSolid));
  if (!any) return;
  const float diameter = 2.0f * radius;
  const float strength = strengths.ejection / stepDt_;
  auto solid = [this](int32_t g) { return g >= 0 && (slots_[g]->groupFlags & kParticleGroupSolid); };
  for (const PhysicsParticleContact& c : PassContacts()) {
    const int32_t ga = groupOf[c.a], gb = groupOf[c.b];
    if (ga == gb) continue;
    const bool sa = solid(ga), sb = solid(gb);
    if (!sa && !sb) continue;
    // The deeper the particle of the solid group, the harder the outsider
    // is sent back out.
    const float depth = (sa ? depths_[c.a] : 0.0f) + (sb ? depths_[c.b] : 0.0f);
    const float vn = (velocities[c.b].x - velocities[c.a].x) * c.normal.x +
                     (velocities[c.b].y - velocities[c.a].y) * c.normal.y;
    const float wanted = strength * (depth + c.weight * diameter);
    if (vn >= wanted) continue;
    // A solid group gives way to no outsider: the outsider makes all the
    // change (two solid groups share it).
    const int32_t out = sa && sb ? -1 : sa ? c.b : c.a;
    if (out < 0) {
      Part(c, wanted - vn);
    } else if (!(flags[out] & kParticleWall)) {
      const float sign = out == c.b ? 1.0f : -1.0f;
      velocities[out].x += sign * c.normal.x * (wanted - vn);
      velocities[out].y += sign * c.normal.y * (wanted - vn);
    }
  }
}

void CPhysicsParticleSystem::LimitVelocity(float dt) {
  // Nothing crosses more than a diameter in a pass.
  const float limit = 2.0f * radius / dt;
  for (PhysicsVec& v : velocities) {
    const float speed2 = Dot(v, v);
    if (!std::isfinite(speed2)) {
      v = {0.0f, 0.0f};
    } else if (speed2 > limit * limit) {
      const float k = limit / std::sqrt(speed2);
      v.x *= k;
      v.y *= k;
    }
  }
}

void CPhysicsParticleSystem::SolveWall() {
  for (int32_t i = 0; i < Count(); ++i) {
    if (flags[i] & kParticleWall) velocities[i] = {0.0f, 0.0f};
  }
}

void CPhysicsParticleSystem::SolveBodyCollisions(float dt) {
  const float gap = kSurfaceGap * radius;
  // Changes the particle's velocity (a rigid group's as a whole) along the
  // normal so that it moves away at no less than the given speed relative to
  // the body; the body takes the opposite impulse. The impulse given so far
  // at the contact is kept: a later round may take some of it back, never
  // more than all.
  auto stop = [&](int32_t i, b2Body* body, b2Vec2 point, b2Vec2 normal, float bodyMass, float wanted,
                  float& given) {
    const b2Vec2 vb = body->GetLinearVelocityFromWorldPoint(point);
    const b2Vec2 vp = VelocityAt(i);
    const float vn = b2Dot(vp - vb, normal);
    const float particleMass = MassAt(i, normal);
    if (!(particleMass > 0.0f)) return;
    const float share = bodyMass > 0.0f ? bodyMass / (bodyMass + particleMass) : 1.0f;
    const float total = std::max(given + (wanted - vn) * share * particleMass, 0.0f);
    const float impulse = total - given;
    given = total;
    if (impulse == 0.0f) return;
    ApplyImpulse(i, impulse * normal);
    if (bodyMass > 0.0f) body->ApplyLinearImpulse(-impulse * normal, point, true);
  };
  // Outside the gap a particle may close up to it within the pass. Within
  // it, it stops closing and is set back out: a speed to leave by would stay
  // with it as a bounce.
  auto wantedOf = [&](const PhysicsParticleBodyContact& c) {
    return c.distance >= gap ? -(c.distance - gap) / dt : 0.0f;
  };
  given_.assign(bodyContacts_.size(), 0.0f);
  bool rigid = false;
  for (size_t k = 0; k < bodyContacts_.size(); ++k) {
    const PhysicsParticleBodyContact& c = bodyContacts_[k];
    if (flags[c.index] & kParticleWall) continue;
    stop(c.index, c.body, V(c.point), b2Vec2(c.normal.x, c.normal.y), c.mass, wantedOf(c), given_[k]);
    if (c.distance < gap) SetBack(c.index, {c.normal.x * (gap - c.distance), c.normal.y * (gap - c.distance)});
    rigid = rigid || RigidGroupOf(c.index);
  }
  // A rigid group meets a surface at many particles at once: taken one by
  // one, the first would set it turning; a few rounds share the pushes out
  // among them.
  for (int round = 1; rigid && round < kRigidRounds; ++round) {
    for (size_t k = 0; k < bodyContacts_.size(); ++k) {
      const PhysicsParticleBodyContact& c = bodyContacts_[k];
      if (!(flags[c.index] & kParticleWall) && RigidGroupOf(c.index)) {
        stop(c.index, c.body, V(c.point), b2Vec2(c.normal.x, c.normal.y), c.mass, wantedOf(c), given_[k]);
      }
    }
  }
  for (const PhysicsParticleSweep& s : sweeps_) {
    const int32_t i = s.index;
    if (flags[i] & kParticleWall) continue;
    b2Body* body = s.fixture->GetBody();
    const b2Vec2 p0 = V(positions[i]);
    const b2Vec2 v = VelocityAt(i) - body->GetLinearVelocityFromWorldPoint(p0);
    b2RayCastInput in;
    in.p1 = p0;
    in.p2 = p0 + dt * v;
    in.maxFraction = 1.0f;
    b2RayCastOutput out;
    if (!s.fixture->RayCast(&out, in, s.child)) continue;
    const float vn = b2Dot(v, out.normal);
    if (vn >= 0.0f) continue;
    // It meets the surface at the fraction: from there on it stands off it.
    const b2Vec2 hit = p0 + out.fraction * dt * v;
    const float wanted = out.fraction * vn + gap / dt;
    float given = 0.0f;
    stop(i, body, hit, out.normal, Physics_BodyMassAt(body, hit, out.normal), wanted, given);
  }
}

void CPhysicsParticleSystem::SolveColourMixing() {
  uint32_t any = 0;
  for (uint32_t f : flags) any |= f;
  if (!(any & kParticleColourMixing)) return;
  const float k = 0.5f * std::clamp(strengths.colourMixing, 0.0f, 1.0f);
  for (const PhysicsParticleContact& c : PassContacts()) {
    if (!(flags[c.a] & flags[c.b] & kParticleColourMixing)) continue;
    PhysicsParticleColour& a = colours[c.a];
    PhysicsParticleColour& b = colours[c.b];
    uint8_t* ca[4] = {&a.r, &a.g, &a.b, &a.a};
    uint8_t* cb[4] = {&b.r, &b.g, &b.b, &b.a};
    for (int m = 0; m < 4; ++m) {
      const int delta = static_cast<int>(static_cast<float>(*cb[m] - *ca[m]) * k);
      *ca[m] = static_cast<uint8_t>(*ca[m] + delta);
      *cb[m] = static_cast<uint8_t>(*cb[m] - delta);
    }
  }
}
