// The contact stack: the engine's listener records sensor contacts when they
// begin and solid contacts after each solve, merged per fixture pair for the
// frame; after the steps every record becomes a pair of collision events. Also
// the world's contact filter (32-bit categories) and destruction listener.
#pragma once

#include <cstdint>
#include <vector>

#include "physics/physics_engine.h"

class CPhysicsWorld;

constexpr int kContactManifoldMax = 8;
constexpr int kContactStackGrowth = 10;

struct PhysicsWorldManifold {
  b2Vec2 normal;
  b2Vec2 points[b2_maxManifoldPoints];
};

struct PhysicsContactRecord {
  int32_t manifoldCount = 0;
  b2Fixture* fixtureA = nullptr;  // null once the fixture is removed
  b2Fixture* fixtureB = nullptr;
  b2Manifold manifolds[kContactManifoldMax];
  PhysicsWorldManifold worldManifolds[kContactManifoldMax];

  // False (with the console warning) when the record is full.
  bool AddManifold(const b2Manifold& manifold, const PhysicsWorldManifold& world);
  int32_t PointCount() const;
};

class CPhysicsContactStack {
 public:
  CPhysicsContactStack();
  void Push(b2Contact* contact);
  // The last record, removed; valid until the next push. Null when empty.
  PhysicsContactRecord* Pop();
  void RemoveFixture(const b2Fixture* fixture);
  int32_t Count() const { return count_; }
  int32_t Capacity() const { return static_cast<int32_t>(records_.size()); }
  const PhysicsContactRecord& At(int32_t i) const { return records_[i]; }

 private:
  static uint64_t Key(const b2Fixture* a, const b2Fixture* b);
  // The record of the pair, or -1.
  int32_t FindPair(const b2Fixture* a, const b2Fixture* b) const;
  void IndexPair(int32_t record);
  std::vector<PhysicsContactRecord> records_;
  int32_t count_ = 0;
  // Fixture pair -> record index, so that a push finds its record without a
  // walk: open addressing over a table kept from frame to frame; a slot is
  // in use when it carries the current stamp, so emptying the index (when
  // the stack is popped) is a new stamp.
  struct PairSlot {
    uint32_t stamp = 0;
    int32_t record = -1;
  };
  std::vector<PairSlot> pairSlots_;
  uint32_t stamp_ = 1;
  int32_t indexed_ = 0;
};

class CRunnerContactListener : public b2ContactListener {
 public:
  explicit CRunnerContactListener(CPhysicsWorld* world) : world_(world) {}
  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact*) override {}
  void PreSolve(b2Contact*, const b2Manifold*) override {}
  void PostSolve(b2Contact* contact, const b2ContactImpulse*) override;

 private:
  CPhysicsWorld* world_;
};

// Two fixtures collide when their groups are the same non-zero value and it is
// positive, or else when each one's category is in the other's mask.
class PhysicsContactFilter : public b2ContactFilter {
 public:
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
};

// The engine destroys a body's joints and fixtures with it: their records go.
class PhysicsDestructionListener : public b2DestructionListener {
 public:
  explicit PhysicsDestructionListener(CPhysicsWorld* world) : world_(world) {}
  void SayGoodbye(b2Joint* joint) override;
  void SayGoodbye(b2Fixture* fixture) override;

 private:
  CPhysicsWorld* world_;
};
