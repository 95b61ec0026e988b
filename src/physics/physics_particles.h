// The particle layer of a physics world: particles in arrays (flags, position,
// velocity, colour, user data = category), groups as index ranges kept
// contiguous, group ids as slots. Stepped after each engine step: gravity
// times the gravity scale, repulsion and damping between particles closer
// than a diameter, and collision with the engine's fixtures. Flags are stored
// and returned unchanged; they select no behaviour. Metres inside.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "physics/physics_fixture.h"

class b2World;
class CPhysicsDebugRender;
class IBuffer;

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
  float x = 0.0f, y = 0.0f, angle = 0.0f;  // the group's transform as created
  float strength = 1.0f;
};

struct PhysicsParticleGroupValues {
  float mass = 0.0f, inertia = 0.0f;
  float centreX = 0.0f, centreY = 0.0f;
  float vx = 0.0f, vy = 0.0f;
  float angularVelocity = 0.0f;
};

class CPhysicsParticleSystem {
 public:
  explicit CPhysicsParticleSystem(b2World* world);
  ~CPhysicsParticleSystem();

  int32_t Count() const { return static_cast<int32_t>(flags.size()); }
  // The new particle's index; -1 when the maximum count is reached.
  int32_t CreateParticle(uint32_t flags, float x, float y, float vx, float vy, PhysicsParticleColour colour,
                         int32_t category);
  // Indexes outside 0 .. count - 1 do nothing.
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
  void JoinParticleGroups(int32_t a, int32_t b);
  void DeleteParticleGroup(int32_t slot);
  void DeleteAllGroups();
  PhysicsParticleGroupValues GroupValues(int32_t slot) const;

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

  void Step(float dt, float gravityX, float gravityY);

  // The system's parameters (metres, per-second rates).
  int32_t maxCount = 0;  // 0: no limit
  float radius = 1.0f;
  float density = 1.0f;
  float damping = 1.0f;
  float gravityScale = 1.0f;

  std::vector<uint32_t> flags;
  std::vector<PhysicsVec> positions;
  std::vector<PhysicsVec> velocities;
  std::vector<PhysicsParticleColour> colours;
  std::vector<int32_t> userData;

 private:
  void RemoveParticle(int32_t index);
  template <typename Inside>
  void DeleteWhere(Inside inside);
  void Repel(float dt);
  void Collide(float dt, std::vector<PhysicsVec>& next);
  bool ShapeContains(const PhysicsParticleShape& shape, float x, float y) const;
  float ParticleMass() const;

  b2World* world_;
  std::vector<std::unique_ptr<PhysicsParticleGroup>> slots_;
};
