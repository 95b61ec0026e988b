// An instance's body record: the engine body (its user data is the instance),
// the pixel offset of the instance from the body origin, the body's position
// before the last step, its collision category slot, and its fixtures by the
// index that binding gave them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <vector>

#include "physics/physics_engine.h"

class CPhysicsFixture;
class CPhysicsWorld;

// Room for one engine shape of any kind on the caller's stack: a bind makes
// its shapes there rather than on the heap.
class PhysicsShapeHolder {
 public:
  PhysicsShapeHolder() = default;
  ~PhysicsShapeHolder() { Reset(); }
  PhysicsShapeHolder(const PhysicsShapeHolder&) = delete;
  PhysicsShapeHolder& operator=(const PhysicsShapeHolder&) = delete;

  template <typename S>
  S* Make() {
    static_assert(sizeof(S) <= kBytes && alignof(S) <= kAlign, "the holder has room for every shape");
    Reset();
    S* made = new (storage_) S();
    shape_ = made;
    return made;
  }
  void Reset() {
    if (shape_) shape_->~b2Shape();
    shape_ = nullptr;
  }
  b2Shape* get() const { return shape_; }

 private:
  static constexpr size_t kBytes = std::max({sizeof(b2CircleShape), sizeof(b2EdgeShape), sizeof(b2PolygonShape),
                                             sizeof(b2ChainShape)});
  static constexpr size_t kAlign = std::max({alignof(b2CircleShape), alignof(b2EdgeShape), alignof(b2PolygonShape),
                                             alignof(b2ChainShape)});
  alignas(kAlign) unsigned char storage_[kBytes];
  b2Shape* shape_ = nullptr;
};

// The engine shape of a fixture for a bind to the instance, made in the
// holder: the collected points become a polygon or chain. Null when the
// fixture has no shape, or the points cannot make one (reported; too few
// polygon points is fatal).
b2Shape* PhysicsFixture_BuildShape(const CPhysicsFixture& fixture, const CInstance* instance,
                                   PhysicsShapeHolder& into);
// The second engine shape a bind makes beside the first: for a solid chain,
// the chain run backwards, so that bodies meet it from either side. Null for
// every other fixture.
b2Shape* PhysicsFixture_BuildBackShape(const CPhysicsFixture& fixture, PhysicsShapeHolder& into);

// The engine fixtures of one bind: the fixture and, for a solid chain, its
// backward twin.
struct PhysicsBoundFixtures {
  int32_t index = 0;
  int32_t count = 0;
  b2Fixture* made[2] = {nullptr, nullptr};
  b2Fixture* const* begin() const { return made; }
  b2Fixture* const* end() const { return made + count; }
};

// A body's binds in index order. Nearly every body has one: it is kept in
// the record itself, and only a second bind takes a block from the heap.
class PhysicsBoundList {
 public:
  PhysicsBoundList() = default;
  ~PhysicsBoundList() {
    if (items_ != &first_) delete[] items_;
  }
  PhysicsBoundList(const PhysicsBoundList&) = delete;
  PhysicsBoundList& operator=(const PhysicsBoundList&) = delete;

  PhysicsBoundFixtures* begin() { return items_; }
  PhysicsBoundFixtures* end() { return items_ + size_; }
  const PhysicsBoundFixtures* begin() const { return items_; }
  const PhysicsBoundFixtures* end() const { return items_ + size_; }
  const PhysicsBoundFixtures* data() const { return items_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void push_back(const PhysicsBoundFixtures& bound) {
    if (size_ == capacity_) Grow();
    items_[size_++] = bound;
  }
  PhysicsBoundFixtures* erase(PhysicsBoundFixtures* at) {
    std::copy(at + 1, end(), at);
    --size_;
    return at;
  }
  void clear() { size_ = 0; }

 private:
  void Grow() {
    auto* grown = new PhysicsBoundFixtures[capacity_ * 2];
    std::copy(begin(), end(), grown);
    if (items_ != &first_) delete[] items_;
    items_ = grown;
    capacity_ *= 2;
  }

  PhysicsBoundFixtures first_;
  PhysicsBoundFixtures* items_ = &first_;
  size_t size_ = 0;
  size_t capacity_ = 1;
};

class CPhysicsObject final {
 public:
  CPhysicsObject(CPhysicsWorld* world, b2Body* body, int32_t categorySlot, float offsetX, float offsetY);
  // One is made and deleted with every body: from a free list (physics_pool.h).
  static void* operator new(size_t size);
  static void operator delete(void* record);

  // Takes the next index; files the engine fixtures of one bind under it
  // (those that belong to the body; the index is consumed either way).
  int32_t AddFixture(std::initializer_list<b2Fixture*> made);
  // The first engine fixture of the index, or null.
  b2Fixture* FindFixture(int32_t index) const;
  bool RemoveFixture(int32_t index);
  // The engine fixture is going away with the body: forget it.
  void ForgetFixture(const b2Fixture* fixture);
  // Deletes the records of the body's joints, then destroys the body in its
  // own world. The caller deletes the record.
  void Free();

  void SetPosition(float x, float y);
  void SetRotation(float degrees);
  void SetLinearVelocity(float vx, float vy);
  void SetAngularVelocity(float degreesPerSecond);
  void ApplyForce(b2Vec2 point, b2Vec2 force);
  void ApplyImpulse(b2Vec2 point, b2Vec2 impulse);
  void ApplyLocalForce(b2Vec2 point, b2Vec2 force);
  void ApplyLocalImpulse(b2Vec2 point, b2Vec2 impulse);
  void ApplyTorque(float torque);
  void ApplyAngularImpulse(float impulse);
  void SetMassData(float mass, float centreX, float centreY, float inertia);
  float GetFriction(int32_t index) const;
  float GetDensity(int32_t index) const;
  float GetRestitution(int32_t index) const;
  void SetFriction(int32_t index, float value);
  void SetDensity(int32_t index, float value);
  void SetRestitution(int32_t index, float value);
  // Shapes and joints of the body, pixels = metres x f.
  void DebugDraw(float f) const;

  CPhysicsWorld* world;  // the world whose engine holds the body
  b2Body* body;          // null once destroyed
  float offsetX;
  float offsetY;
  float previousX;
  float previousY;
  int32_t categorySlot;
  int32_t nextFixtureIndex = 0;
  // By index, ascending (indexes are handed out in order).
  PhysicsBoundList fixtures;

 private:
  void Wake();
  // The fixtures of the index, or null.
  const PhysicsBoundFixtures* Bound(int32_t index) const;
};

// Destroys an instance's body in its world and deletes the record.
void PhysicsObject_FreeInstance(CInstance* instance);
