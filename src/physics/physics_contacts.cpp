/*
 * Collects the contacts the engine reports during steps into one record per fixture pair, to be
 * popped afterwards. The listener hands contacts to Push, which finds the pair's record through a
 * hash index or opens a new one; Pop returns records from last to first and empties the index, so
 * pushing and popping must not be mixed. The filter decides which pairs may touch at all. When a
 * body is destroyed, the destruction listener clears its fixtures from the stack, the body record
 * and the filter data.
 */
#include "physics/physics_contacts.h"

#include <algorithm>

#include "core/console.h"
#include "physics/physics_body.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "world/instance.h"

bool PhysicsContactRecord::AddManifold(const b2Manifold& manifold, const PhysicsWorldManifold& world) {
  // A ninth manifold is dropped and the first eight stay as they were.
  if (manifoldCount >= kContactManifoldMax) {
    DebugConsole->Output("WARNING: Too many manifolds in collision\n");
    return false;
  }
  manifolds[manifoldCount] = manifold;
  worldManifolds[manifoldCount] = world;
  ++manifoldCount;
  return true;
}

int32_t PhysicsContactRecord::PointCount() const {
  int32_t n = 0;
  for (int32_t k = 0; k < manifoldCount; ++k) n += manifolds[k].pointCount;
  return n;
}

CPhysicsContactStack::CPhysicsContactStack() : records_(kContactStackGrowth) {}

uint64_t CPhysicsContactStack::Key(const b2Fixture* a, const b2Fixture* b) {
  // Either order names the same pair.
  const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  const uint64_t lo = x < y ? x : y, hi = x < y ? y : x;
  return lo * 0x9E3779B97F4A7C15ull ^ (hi + 0x632BE59BD9B4E019ull + (lo << 6) + (lo >> 2));
}

int32_t CPhysicsContactStack::FindPair(const b2Fixture* a, const b2Fixture* b) const {
  // Also covers the table before its first use, when its size is zero and the mask would be
  // meaningless.
  if (indexed_ == 0) return -1;
  const size_t mask = pairSlots_.size() - 1;
  for (size_t i = Key(a, b) & mask;; i = (i + 1) & mask) {
    const PairSlot& slot = pairSlots_[i];
    // A slot without the current stamp ends the search. That holds because single slots are never
    // vacated: a record whose fixture was removed keeps its slot and merely fails to match.
    if (slot.stamp != stamp_) return -1;
    const PhysicsContactRecord& r = records_[slot.record];
    if ((r.fixtureA == a && r.fixtureB == b) || (r.fixtureA == b && r.fixtureB == a)) return slot.record;
  }
}

void CPhysicsContactStack::IndexPair(int32_t record) {
  // At most half full, so that probes stay short and always end.
  if (2 * (static_cast<size_t>(indexed_) + 1) > pairSlots_.size()) {
    // The size stays a power of two, as the masks require. The first pair makes 64 slots; the 33rd
    // needs 66 and doubles them to 128.
    size_t size = std::max<size_t>(64, pairSlots_.size());
    while (2 * (static_cast<size_t>(indexed_) + 1) > size) size *= 2;
    pairSlots_.assign(size, PairSlot{});
    stamp_ = 1;
    const int32_t before = indexed_;
    indexed_ = 0;
    // Records of the stack that were indexed are indexed again (a record
    // whose fixtures are gone may stay out: no push can find it).
    for (int32_t i = 0; i < count_ && indexed_ < before; ++i) {
      // The nested call cannot grow the table again, since the new size already has room for these
      // records and the one being added.
      if (records_[i].fixtureA && records_[i].fixtureB) IndexPair(i);
    }
  }
  const PhysicsContactRecord& r = records_[record];
  const size_t mask = pairSlots_.size() - 1;
  size_t i = Key(r.fixtureA, r.fixtureB) & mask;
  while (pairSlots_[i].stamp == stamp_) i = (i + 1) & mask;
  pairSlots_[i] = {stamp_, record};
  ++indexed_;
}

void CPhysicsContactStack::Push(b2Contact* contact) {
  b2WorldManifold wm;
  // Taken now because it is worked out from the body positions, which later steps change.
  contact->GetWorldManifold(&wm);
  PhysicsWorldManifold world;
  world.normal = wm.normal;
  for (int i = 0; i < b2_maxManifoldPoints; ++i) world.points[i] = wm.points[i];
  b2Fixture* a = contact->GetFixtureA();
  b2Fixture* b = contact->GetFixtureB();

  const int32_t found = FindPair(a, b);
  if (found >= 0) {
    records_[found].AddManifold(*contact->GetManifold(), world);
    return;
  }
  // Resizing can move the records, so the reference below is taken only afterwards.
  if (count_ == Capacity()) records_.resize(records_.size() + kContactStackGrowth);
  PhysicsContactRecord& r = records_[count_];
  // Slots are reused after a pop, so the count is set back to 1 and older manifolds beyond it are
  // ignored.
  r.manifoldCount = 1;
  r.fixtureA = a;
  r.fixtureB = b;
  r.manifolds[0] = *contact->GetManifold();
  r.worldManifolds[0] = world;
  IndexPair(count_);
  ++count_;
}

PhysicsContactRecord* CPhysicsContactStack::Pop() {
  if (count_ == 0) return nullptr;
  // Nothing is pushed while records are popped: the pair index is spent.
  if (indexed_ > 0) {
    indexed_ = 0;
    // Unused slots carry stamp 0, so a counter that wraps to 0 would make them look occupied; the
    // table is wiped and the stamp restarts at 1.
    if (++stamp_ == 0) {
      pairSlots_.assign(pairSlots_.size(), PairSlot{});
      stamp_ = 1;
    }
  }
  return &records_[--count_];
}

// The record stays in place with a null pointer, since removing it would shift the positions the
// index holds. Whoever pops it must expect null.
void CPhysicsContactStack::RemoveFixture(const b2Fixture* fixture) {
  for (int32_t i = 0; i < count_; ++i) {
    if (records_[i].fixtureA == fixture) records_[i].fixtureA = nullptr;
    if (records_[i].fixtureB == fixture) records_[i].fixtureB = nullptr;
  }
}

void CRunnerContactListener::BeginContact(b2Contact* contact) {
  // Sensors are never solved and so never reach PostSolve; solid contacts are left to it, or they
  // would be recorded twice.
  if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) world_->Contacts().Push(contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) {
  // Runs for each solve, so a pair touching through two steps gets two manifolds in one record.
  world_->Contacts().Push(contact);
}

bool PhysicsContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
  const PhysicsFixtureFilter* fa = Physics_FilterOf(a);
  const PhysicsFixtureFilter* fb = Physics_FilterOf(b);
  if (!fa || !fb) return false;
  if (fa->group == fb->group && fa->group != 0) return fa->group > 0;
  // Category 1 with mask 2 meets category 2 with mask 3, but not category 2 with mask 2, because 1
  // & 2 is 0.
  return (fa->mask & fb->category) != 0 && (fa->category & fb->mask) != 0;
}

void PhysicsDestructionListener::SayGoodbye(b2Joint* joint) { PhysicsJoint_Forget(joint); }

void PhysicsDestructionListener::SayGoodbye(b2Fixture* fixture) {
  world_->RemoveFixtureFromContacts(fixture);
  if (CInstance* inst = Physics_InstanceOf(fixture->GetBody())) {
    // The record is already detached when the instance's body is being freed, hence the null test.
    if (inst->physicsObject) inst->physicsObject->ForgetFixture(fixture);
  }
  Physics_ForgetFixture(fixture);
}
