// The particle system of a physics world: particles of one radius in arrays
// (flags, position, velocity, colour, user data = category, group), groups as
// index ranges kept contiguous, group ids as slots. Stepped after each engine
// step by our own solver (physics_particle_solver.cpp): contacts between
// particles and with the engine's fixtures on a spatial hash, pressure from
// the particles' weight, damping, the behaviours the particle flags name,
// rigid and solid groups, and impulses both ways between particles and
// dynamic bodies. Metres and seconds inside.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "physics/physics_fixture.h"

class b2Body;
class b2Fixture;
struct b2Vec2;
class b2World;
class CPhysicsDebugRender;
class IBuffer;

// Particle flags, as games pass them.
enum PhysicsParticleFlag : uint32_t {
  kParticleWater = 0,
  kParticleZombie = 1u << 1,
  kParticleWall = 1u << 2,
  kParticleSpring = 1u << 3,
  kParticleElastic = 1u << 4,
  kParticleViscous = 1u << 5,
  kParticlePowder = 1u << 6,
  kParticleTensile = 1u << 7,
  kParticleColourMixing = 1u << 8,
  kParticleDestructionListener = 1u << 9,
};

// Group flags.
enum PhysicsParticleGroupFlag : uint32_t {
  kParticleGroupSolid = 1u << 0,
  kParticleGroupRigid = 1u << 1,
};

struct PhysicsParticleColour {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

// The pending shape of a group.
struct PhysicsParticleShape {
  enum Kind { kNone, kCircle, kBox, kPolygon } kind = kNone;
  float radius = 0.0f;
  float halfWidth = 0.0f;
  float halfHeight = 0.0f;
  std::vector<PhysicsVec> points;  // polygon: up to 8
};

struct PhysicsParticleGroupDef {
  uint32_t flags = 0;
  uint32_t groupFlags = 0;
  float x = 0.0f, y = 0.0f;
  float angle = 0.0f;
  float vx = 0.0f, vy = 0.0f;
  float angularVelocity = 0.0f;
  PhysicsParticleColour colour;
  float strength = 1.0f;
  PhysicsParticleShape shape;
  uint8_t destroyAutomatically = 1;
  int32_t category = 0;
};

struct PhysicsParticleGroup {
  int32_t first = 0;
  int32_t count = 0;
  uint32_t groupFlags = 0;
  // The group's transform: where and at what angle it was made; a rigid
  // group's moves with it.
  float x = 0.0f, y = 0.0f, angle = 0.0f;
  float strength = 1.0f;
  // A rigid group's motion as one body within a pass (centre of mass,
  // velocities, mass and rotational inertia about the centre).
  float centreX = 0.0f, centreY = 0.0f;
  float vx = 0.0f, vy = 0.0f, angularVelocity = 0.0f;
  float mass = 0.0f, inertia = 0.0f;
  bool moving = false;  // the motion above is known (set by a pass)
  float pushX = 0.0f, pushY = 0.0f;  // a set-back out of fixtures this pass
};

struct PhysicsParticleGroupValues {
  float mass = 0.0f, inertia = 0.0f;
  float centreX = 0.0f, centreY = 0.0f;
  float vx = 0.0f, vy = 0.0f;
  float angularVelocity = 0.0f;
};

// The solver's strengths; the system parameters that games set live beside
// them in the system.
struct PhysicsParticleStrengths {
  float pressure = 0.5f;
  float elastic = 0.25f;
  float spring = 0.25f;
  float viscous = 0.25f;
  float surfaceTension = 0.5f;
  float powder = 0.5f;
  float ejection = 0.5f;
  float colourMixing = 0.5f;
};

// Two particles that keep their distance (spring) or three their shape
// (elastic), made with their group.
struct PhysicsParticlePair {
  int32_t a, b;
  float strength;
  float distance;
};
struct PhysicsParticleTriad {
  int32_t a, b, c;
  float strength;
  PhysicsVec pa, pb, pc;  // the rest shape about its centroid
};

// A particle near another, or near a fixture, for one solver pass.
struct PhysicsParticleContact {
  int32_t a, b;
  float weight;       // 1 - distance / diameter
  PhysicsVec normal;  // from a to b
};
struct PhysicsParticleBodyContact {
  int32_t index;
  b2Body* body;
  b2Fixture* fixture;
  float weight;       // 1 - distance to the surface / radius
  PhysicsVec normal;  // out of the surface, towards the particle
  PhysicsVec point;   // on the surface
  float distance;     // of the centre from the surface; below 0 inside
  float mass;         // the body's mass as felt at the point; 0: immovable
};
// A particle in the grid's order: its cell (row, then column), index and
// place when sorted.
struct PhysicsParticleProxy {
  uint64_t tag;
  int32_t index;
  int32_t rigidGroup;  // -1: none
  float x, y;
};
// A particle that may sweep into a fixture within the pass.
struct PhysicsParticleSweep {
  int32_t index;
  b2Fixture* fixture;
  int32_t child;
};

class CPhysicsParticleSystem {
 public:
  explicit CPhysicsParticleSystem(b2World* world);
  ~CPhysicsParticleSystem();

  int32_t Count() const { return static_cast<int32_t>(flags.size()); }
  // The new particle's index; -1 when the maximum count is reached.
  int32_t CreateParticle(uint32_t flags, float x, float y, float vx, float vy, PhysicsParticleColour colour,
                         int32_t category);
  // Indexes outside 0 .. count - 1 do nothing. No destruction callback.
  void DeleteParticle(int32_t index);
  void DeleteParticlesInCircle(float x, float y, float radius);
  void DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight);
  // 3 to 8 points; fewer delete nothing.
  void DeleteParticlesInPolygon(const std::vector<PhysicsVec>& points);
  void SetParticleFlags(int32_t index, uint32_t value);
  // Category 0: every particle.
  void SetCategoryFlags(int32_t category, uint32_t value);

  // The pending group definition of physics_particle_group_begin and the
  // shape functions; kept after use.
  PhysicsParticleGroupDef pending;
  void BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx, float vy,
                          float angularVelocity, PhysicsParticleColour colour, float strength, int32_t category);
  void AddGroupPoint(float x, float y);
  // The group's slot; -1 without a usable pending shape.
  int32_t EndParticleGroup();
  int32_t AllocGroupSlot();
  int32_t SlotCapacity() const { return static_cast<int32_t>(slots_.size()); }
  // Null for a slot outside the array or a free one.
  PhysicsParticleGroup* Group(int32_t slot) const;
  void SetGroupFlags(int32_t slot, uint32_t value);
  void JoinParticleGroups(int32_t a, int32_t b);
  void DeleteParticleGroup(int32_t slot);
  void DeleteAllGroups();
  PhysicsParticleGroupValues GroupValues(int32_t slot) const;
  // The slot of the particle's group, or -1.
  int32_t GroupOf(int32_t index) const { return groupOf[index]; }

  // Writes the fields the flags select for particles first .. end - 1, then
  // seeks the buffer back; nothing unless 0 <= first < count and
  // first <= end <= count.
  // Positions and velocities are given in pixels (divided by scale).
  void GetParticleData(IBuffer* buffer, uint32_t selectFlags, int32_t first, int32_t end, float scale) const;
  // Whether a particle matches a draw call's type mask and category.
  bool Matches(int32_t index, uint32_t typeMask, int32_t category) const;
  // Quads of the sprite frame at every matching particle, pixels = metres x f.
  void DrawParticles(float f, uint32_t typeMask, int32_t category, int32_t sprite, int32_t subimage) const;
  void DrawParticlesExt(float f, uint32_t typeMask, int32_t category, int32_t sprite, int32_t subimage, float xscale,
                        float yscale, float angle, uint32_t colour, float alpha) const;
  void DebugDraw(CPhysicsDebugRender& drawer) const;

  // One step of the solver after an engine step of the same length.
  void Step(float dt, float gravityX, float gravityY);

  // The mass of one particle: its density over the area it fills.
  float ParticleMass() const;
  // The lattice spacing of group fills, in metres.
  float Stride() const;

  // The system's parameters (metres, per-second rates).
  int32_t maxCount = 0;  // 0: no limit
  float radius = 1.0f;
  float density = 1.0f;
  float damping = 1.0f;
  float gravityScale = 1.0f;
  PhysicsParticleStrengths strengths;
  // Called with the index of a particle with the destruction-listener flag
  // that the solver removes (a zombie); deletions by the game call nothing.
  std::function<void(int32_t)> onDestroy;

  std::vector<uint32_t> flags;
  std::vector<PhysicsVec> positions;
  std::vector<PhysicsVec> velocities;
  std::vector<PhysicsParticleColour> colours;
  std::vector<int32_t> userData;
  std::vector<int32_t> groupOf;
  std::vector<PhysicsParticlePair> pairs;
  std::vector<PhysicsParticleTriad> triads;

  // The passes of the last step, and the contacts of its last pass.
  int32_t Passes() const { return passes_; }
  size_t ContactCount() const { return contactCount_; }

 private:
  // Removes the particles for which inside answers true, keeping the order
  // of the rest; group ranges, bonds and depths follow.
  void DeleteWhere(const std::function<bool(int32_t)>& inside, bool callListener);
  // Particle i goes to place newIndex[i] (or away, at -1) in the bonds.
  void RemapBonds(const std::vector<int32_t>& newIndex);
  // Particle order[i] becomes particle i.
  void Permute(const std::vector<int32_t>& order);
  bool ShapeContains(const PhysicsParticleShape& shape, float x, float y) const;
  // False (reported) for points that make no polygon.
  bool PolygonOf(const std::vector<PhysicsVec>& points, PhysicsVec* centroid);
  // Spring pairs and elastic triads among particles first .. end - 1 (and,
  // with a second range, only those that join the two ranges).
  void MakeBonds(int32_t first, int32_t end, float strength, int32_t otherFirst = -1, int32_t otherEnd = -1);
  // The depth of each particle of a solid group below its surface.
  void ComputeDepths();
  void TakeRigidShape(PhysicsParticleGroup& group);

  // Contacts (physics_particle_contacts.cpp): found afresh, or the last
  // ones measured again where the particles now are (those that parted are
  // dropped; pairs that came close are left to the next search). Each
  // particle's weight is summed as its contacts are.
  void FindContacts();
  void RefreshContacts();
  void FindBodyContacts(float dt);
  // The place in the sort of the cell (cells 1 / inverse wide) of a point.
  static uint64_t CellTagOf(float x, float y, float inverse);

  // The solver's passes (physics_particle_solver.cpp).
  void RemoveZombies();
  void OrderForStep();
  void RestoreOrder();
  void SubStep(float dt, float gx, float gy, bool search);
  void AddBodyWeights();
  void SolvePressureAndDamping(float dt);
  void SolveViscous(float dt);
  void SolveTensile(float dt);
  void SolvePowder(float dt);
  void SolveSpring(float dt);
  void SolveElastic(float dt);
  void SolveSolid();
  void SolveWall();
  void SolveColourMixing();
  void SolveBodyCollisions(float dt);
  void LimitVelocity(float dt);
  void Push(const PhysicsParticleContact& c, float dv);
  void Part(const PhysicsParticleContact& c, float relative);
  void PushAgainstBody(const PhysicsParticleBodyContact& c, PhysicsVec dv);

  // Rigid groups within a pass (physics_particle_groups.cpp): their motion
  // from their particles' momentum, impulses on particles that go to the
  // whole group, and the particles' velocities from the group's motion.
  // The particles of each rigid group by slot, as they lie within the step.
  void CollectRigidMembers();
  void RigidFromParticles();
  void RigidToParticles(float dt);
  const PhysicsParticleGroup* RigidGroupOf(int32_t index) const;
  b2Vec2 VelocityAt(int32_t index) const;
  // The mass a push along the normal at the particle meets.
  float MassAt(int32_t index, const b2Vec2& normal) const;
  void ApplyImpulse(int32_t index, const b2Vec2& impulse);
  // Moves a particle out of a fixture (a rigid group's particle moves its
  // whole group) without a speed to stay with it.
  void SetBack(int32_t index, PhysicsVec by);

  b2World* world_;
  std::vector<std::unique_ptr<PhysicsParticleGroup>> slots_;
  bool depthsDirty_ = false;
  // The length of the step the passes make up, and how many there were.
  float stepDt_ = 0.0f;
  int32_t passes_ = 0;
  size_t contactCount_ = 0;
  // The flags of any particle, as of the pass.
  uint32_t anyFlags_ = 0;

  // Scratch of the passes.
  // The pass's contacts are the first contactsUsed_ of the list, which
  // keeps its storage from pass to pass.
  std::vector<PhysicsParticleContact> contacts_;
  size_t contactsUsed_ = 0;
  std::span<const PhysicsParticleContact> PassContacts() const { return {contacts_.data(), contactsUsed_}; }
  std::vector<PhysicsParticleBodyContact> bodyContacts_;
  std::vector<PhysicsParticleSweep> sweeps_;
  std::vector<float> given_;  // impulse at each fixture contact in a pass
  std::vector<float> weights_;
  std::vector<float> pressures_;
  std::vector<float> speeds_;
  std::vector<float> depths_;
  // Each particle's place in its group's frame (for rigid groups).
  std::vector<PhysicsVec> locals_;
  std::vector<std::vector<int32_t>> rigidMembers_;
  // The velocity each rigid group's particle was set moving with.
  std::vector<PhysicsVec> rigidSet_;
  // Within a step the particles lie in the order of the grid's cells, so
  // that neighbours lie near each other in memory; stepOrder_ holds, for
  // each place, the particle's index outside the step (kept from step to
  // step, as the order changes little).
  std::vector<int32_t> stepOrder_;
  std::vector<uint64_t> stepTags_;
  // The particles sorted by grid cell at the last search, and how far the
  // fastest may have moved since.
  std::vector<PhysicsParticleProxy> proxies_;
  float drift_ = 0.0f;
};
