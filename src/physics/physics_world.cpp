/*
 * Runs a room's physics on a Box2D world and keeps instances and bodies in step. BindFixture turns
 * fixture settings and an instance into a body with its record, or adds to the body already there.
 * Update moves path followers, steps the engine, copies the bodies' places and angles back to
 * their instances and then runs the collision events for the contacts on the stack. The collision
 * pairs of objects become category bits and masks, and filtersStale_ tells that fixtures already
 * made may need theirs rewritten. The engine side is in metres and radians, and scale is metres
 * per pixel.
 */
#include "physics/physics_world.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "world/object_event_lists.h"
#include "physics/physics_body.h"
#include "physics/physics_contacts.h"
#include "physics/physics_debug_draw.h"
#include "physics/physics_fixture.h"
#include "physics/physics_joint.h"
#include "physics/physics_particles.h"
#include "physics/physics_startup.h"
#include "world/error_report.h"
#include "world/event.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/perform_event.h"
#include "world/room.h"
#include "world/run_state.h"
#include "world/world_hooks.h"

namespace {

// Positive y pulls down the room, as y is not flipped between the engine and the instances.
constexpr float kDefaultGravityY = 10.0f;
constexpr double kPi = 3.14159265358979323846;

// (ox, oy) turned by the angle a; (0, 0) stays (0, 0).
b2Vec2 RotateOffset(float ox, float oy, float a) {
  if (ox == 0.0f && oy == 0.0f) return b2Vec2(0.0f, 0.0f);
  const float c = std::cos(a), s = std::sin(a);
  // The plain rotation matrix: (8, 0) turned by pi / 2 gives (0, 8).
  return b2Vec2(ox * c - oy * s, oy * c + ox * s);
}

const char* ObjectName(const CInstance* instance) {
  return instance && instance->object && instance->object->name ? instance->object->name : "";
}

// The number of collision pairs that have the object on one side and an
// object on the other.
int32_t PartnerCount(int32_t object) {
  int32_t n = 0;
  for (int32_t i = 0; i < ObjectCollisionPairs.count; ++i) {
    const ObjectCollisionPair& p = ObjectCollisionPairs.pairs[i];
    // A pair of the object with itself counts once, as both sides are in the one test. A side of
    // -1 is no object and does not count.
    if ((p.object == object && p.other != -1) || (p.other == object && p.object != -1)) ++n;
  }
  return n;
}

// The ancestor whose collision pairs are as many as the object's: children
// that inherit their parent's collision events share its category.
int32_t PhysicsWorld_FindCategoryObject(int32_t object, int32_t partnerCount) {
  int32_t r = object;
  // The bound ends the walk even if the parent indices form a loop.
  for (int guard = 0; guard < 100000; ++guard) {
    const CObject* o = Object_FindByIndex(r);
    if (!o || o->parentIndex < 0 || !Object_Exists(o->parentIndex)) break;
    // The climb stops at the first parent with another count. If object 7 and its parent 4 both
    // have 3 pairs and the grandparent 1 has 2, the answer is 4.
    if (PartnerCount(o->parentIndex) != partnerCount) break;
    r = o->parentIndex;
  }
  return r;
}

}  // namespace

CPhysicsWorld* Physics_CurrentWorld() {
  CRoom* room = g_runState.currentRoom;
  return room ? room->physicsWorld : nullptr;
}

CPhysicsWorld::CPhysicsWorld(float worldScale, int32_t speed) : scale(worldScale), updateSpeed(speed) {
  // The engine world has to exist before Init, which hangs the listeners and the particle system
  // on it.
  world_ = new b2World(b2Vec2(0.0f, kDefaultGravityY));
  Init();
}

// Copies the settings alone: scale, update speed, iterations and gravity. Bodies, joints and
// particles stay with the source, and the caller owns the result.
CPhysicsWorld* CPhysicsWorld::CopyConstruct(const CPhysicsWorld& other) {
  auto* copy = new CPhysicsWorld(other.scale, other.updateSpeed);
  copy->iterations = other.iterations;
  copy->world_->SetGravity(other.world_->GetGravity());
  return copy;
}

void CPhysicsWorld::Init() {
  contacts_ = std::make_unique<CPhysicsContactStack>();
  listener_ = std::make_unique<CRunnerContactListener>(this);
  filter_ = std::make_unique<PhysicsContactFilter>();
  destruction_ = std::make_unique<PhysicsDestructionListener>(this);
  debugDraw_ = std::make_unique<CPhysicsDebugRender>(this);
  particles_ = std::make_unique<CPhysicsParticleSystem>(world_);
  // The engine stores bare pointers to these helpers, which this object owns, so they have to live
  // as long as world_ is in use.
  world_->SetContactListener(listener_.get());
  world_->SetContactFilter(filter_.get());
  world_->SetDestructionListener(destruction_.get());
  world_->SetDebugDraw(debugDraw_.get());
  // Forces applied by the game last the whole frame, over all of its steps.
  world_->SetAutoClearForces(false);
  for (PhysicsCategorySlot& slot : categories_) slot = PhysicsCategorySlot{};
  categoriesUsed_ = 0;
  filtersStale_ = false;
}

CPhysicsWorld::~CPhysicsWorld() {
  // The particle system works on world_, so its groups are deleted while that still exists.
  particles_->DeleteAllGroups();
  // From here on the engine must not call back into an object that is being taken down.
  world_->SetContactListener(nullptr);
  world_->SetDestructionListener(nullptr);
  // The engine world goes whole, with its bodies and joints: they are not
  // destroyed one by one, as each body's destruction would search the
  // engine's list of moved proxies, which only a step empties, and a world
  // that was never stepped holds every body there. Only the records go here:
  // the joints', the fixtures' and those of the bodies of instances here, in
  // any room, which must not outlive it.
  for (b2Joint* j = world_->GetJointList(); j; j = j->GetNext()) PhysicsJoint_Forget(j);
  for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) Physics_ForgetFixture(f);
    CInstance* inst = Physics_InstanceOf(b);
    // The record may belong to a body in another world, and that one is left alone.
    if (inst && inst->physicsObject && inst->physicsObject->world == this) {
      delete inst->physicsObject;
      inst->physicsObject = nullptr;
    }
  }
  // Done in the destructor's body, before the helper objects go as members, so the engine never
  // holds pointers to freed ones.
  delete world_;
  world_ = nullptr;
}

bool CPhysicsWorld::Locked() const { return world_->IsLocked(); }

void CPhysicsWorld::SetGravity(float x, float y) {
  world_->SetGravity(b2Vec2(x, y));
  if (x == 0.0f && y == 0.0f) return;
  for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
    // The engine does not apply gravity to sleeping bodies, so a body at rest would ignore the new
    // pull until something touched it. With zero gravity there is no pull to respond to, and
    // sleepers are left asleep.
    if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
  }
}

void CPhysicsWorld::GetGravity(float* x, float* y) const {
  const b2Vec2 g = world_->GetGravity();
  *x = g.x;
  *y = g.y;
}

void PhysicsWorldUpdate(CPhysicsWorld* world, int roomSpeed, bool anyPath) {
  if (world) world->Update(roomSpeed, anyPath);
}

void CPhysicsWorld::Update(int32_t roomSpeed, bool movePathInstances) {
  // Also keeps the division by roomSpeed below from a zero.
  if (roomSpeed <= 0) return;
  // Comes before the test of paused, so instances on paths keep moving while the physics stands
  // still.
  if (movePathInstances) MovePathInstances();
  if (paused) return;
  StorePreviousPositions();
  if (updateSpeed > 0) {
    const float u = static_cast<float>(updateSpeed);
    const float dt = 1.0f / u;
    const b2Vec2 gravity = world_->GetGravity();
    // k is the number of engine steps in one room step, and a fraction left over becomes a shorter
    // last step, so the time always adds up to 1 / roomSpeed. At an update speed of 60 and a room
    // speed of 40, k is 1.5: one step of 1/60 second and one of 1/120 make 1/40.
    for (float k = u / static_cast<float>(roomSpeed); k > 0.0f; k -= 1.0f) {
      const float step = k > 1.0f ? dt : k * dt;
      // The one setting serves as both the velocity and the position iterations.
      world_->Step(step, iterations, iterations);
      particles_->Step(step, gravity.x, gravity.y);
    }
  }
  // Automatic clearing is off, so without this the forces of one frame would go on acting in the
  // next.
  world_->ClearForces();
  // Instances are brought up to date first, so the collision events see the places after the step.
  SyncInstances();
  DispatchCollisions();
}

void CPhysicsWorld::MovePathInstances() {
  CRoom* room = g_runState.currentRoom;
  for (CInstance* inst = room ? room->activeList.first : nullptr; inst;) {
    // Read before the end-of-path event, whose code may change the list around this instance.
    CInstance* next = inst->next;
    if (inst->pathIndex >= 0) {
      if (inst->AdvancePath()) Event_PerformForInstance(inst, inst, EVENT_OTHER, OTHER_END_OF_PATH);
      CPhysicsObject* record = inst->physicsObject;
      // Dynamic bodies are left to the engine. A static or kinematic one is put where the path
      // took its instance, or SyncInstances would pull the instance back to the body's old place.
      if (record && record->body && record->world == this && record->body->GetType() != b2_dynamicBody) {
        record->SetPosition(inst->x * scale, inst->y * scale);
      }
    }
    inst = next;
  }
}

void CPhysicsWorld::StorePreviousPositions() {
  for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
    CInstance* inst = Physics_InstanceOf(b);
    if (!inst || !inst->physicsObject) continue;
    // Kept in metres, and taken after the path moves but before the first step, so it marks where
    // the stepping began.
    inst->physicsObject->previousX = b->GetPosition().x;
    inst->physicsObject->previousY = b->GetPosition().y;
  }
}

void CPhysicsWorld::SyncInstances() {
  const float f = InverseScale();
  for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
    CInstance* inst = Physics_InstanceOf(b);
    if (!inst || !inst->physicsObject) continue;
    const float a = b->GetAngle();
    // The offset is kept in pixels for an unturned body and has to turn with it. With a scale of
    // 0.1, a body at (10, 5) turned by pi / 2 and an offset of (8, 0) put the instance at (100,
    // 58).
    const b2Vec2 r = RotateOffset(inst->physicsObject->offsetX, inst->physicsObject->offsetY, a);
    inst->x = b->GetPosition().x * f + r.x;
    inst->y = b->GetPosition().y * f + r.y;
    // Image angles run the other way round from the engine's: pi / 2 becomes -90 degrees.
    inst->SetImageAngle(static_cast<float>(-a * 180.0 / kPi));
    inst->bboxDirty = 1;
  }
}

void CPhysicsWorld::DispatchCollisions() {
  while (PhysicsContactRecord* record = contacts_->Pop()) {
    // A side is null once its fixture has been removed, and such a contact raises no event.
    if (!record->fixtureA || !record->fixtureB) continue;
    CInstance* a = Physics_InstanceOf(record->fixtureA->GetBody());
    CInstance* b = Physics_InstanceOf(record->fixtureB->GetBody());
    if (!a || !b) continue;
    // The contact variables read this record, so they have points to answer only while the two
    // events below run.
    currentContact_ = record;
    Event_PerformForInstance(a, b, EVENT_COLLISION, b->objectIndex);
    // The first event may have taken a fixture or body of the pair away.
    if (record->fixtureA && record->fixtureB) Event_PerformForInstance(b, a, EVENT_COLLISION, a->objectIndex);
    currentContact_ = nullptr;
  }
}

void CPhysicsWorld::RemoveFixtureFromContacts(b2Fixture* fixture) {
  // The record being dispatched has already been popped, so clearing the stack does not reach it
  // and its sides are cleared separately below. DispatchCollisions relies on that to skip the
  // second event.
  contacts_->RemoveFixture(fixture);
  if (currentContact_) {
    if (currentContact_->fixtureA == fixture) currentContact_->fixtureA = nullptr;
    if (currentContact_->fixtureB == fixture) currentContact_->fixtureB = nullptr;
  }
}

int32_t CPhysicsWorld::GetCategorySlot(int32_t objectIndex) {
  for (int i = 0; i < categoriesUsed_; ++i) {
    if (categories_[i].object == objectIndex) return i;
  }
  if (categoriesUsed_ < kPhysicsCategorySlots) {
    const int i = categoriesUsed_++;
    categories_[i].object = objectIndex;
    // Each slot owns one bit of a 32-bit mask: slot 0 has category 1, slot 2 has category 4. The
    // number of slots must therefore not go past 32.
    categories_[i].category = 1u << i;
    categories_[i].mask = 0;
    filtersStale_ = true;
    return i;
  }
  char text[512];
  std::snprintf(text, sizeof text,
                "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
                "overheads where possible.",
                Object_GetName(objectIndex));
  Error_ShowAction(text, false);
  // The caller treats a full table like an object without collision pairs and goes on with a zero
  // category and mask.
  return -1;
}

int32_t CPhysicsWorld::GetCollisionCategory(int32_t objectIndex) {
  // The objects on the other side of the object's pairs (the first walk
  // counts them, the second joins their categories).
  auto forPartners = [objectIndex](auto&& each) {
    for (int32_t i = 0; i < ObjectCollisionPairs.count; ++i) {
      const ObjectCollisionPair& p = ObjectCollisionPairs.pairs[i];
      if (p.object == objectIndex && p.other != -1) {
        each(p.other);
      } else if (p.other == objectIndex && p.object != -1) {
        each(p.object);
      }
    }
  };
  int32_t partnerCount = 0;
  forPartners([&partnerCount](int32_t) { ++partnerCount; });
  // An object without partners takes no slot, which saves the few there are for objects that
  // collide.
  if (partnerCount == 0) return -1;
  const int32_t representative = PhysicsWorld_FindCategoryObject(objectIndex, partnerCount);
  const int32_t slot = GetCategorySlot(representative);
  if (slot < 0) return -1;
  forPartners([&](int32_t partner) {
    // An object has at most one slot.
    for (int32_t i = 0; i < categoriesUsed_; ++i) {
      PhysicsCategorySlot& s = categories_[i];
      if (s.object != partner) continue;
      const uint32_t slotMask = categories_[slot].mask, partnerMask = s.mask;
      // Joined in both directions, and only with partners that already have a slot; a later
      // partner does the joining when its own turn comes. If A has category 1 and B then gets
      // category 2, A's mask gains 2 and B's gains 1.
      categories_[slot].mask |= s.category;
      s.mask |= categories_[slot].category;
      // The partner may already have fixtures with the old mask, so a changed mask on either side
      // calls for a new apply.
      if (categories_[slot].mask != slotMask || s.mask != partnerMask) filtersStale_ = true;
      break;
    }
  });
  return slot;
}

void CPhysicsWorld::ApplyCollisionFilters() {
  filtersStale_ = false;
  for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
    CInstance* inst = Physics_InstanceOf(b);
    if (!inst || !inst->physicsObject || inst->physicsObject->categorySlot < 0) continue;
    const PhysicsCategorySlot& slot = categories_[inst->physicsObject->categorySlot];
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
      PhysicsFixtureFilter* filter = Physics_FilterOf(f);
      // Fixtures already up to date are passed over, as Refilter makes the engine look at their
      // contacts and pairs again.
      if (!filter || (filter->category == slot.category && filter->mask == slot.mask)) continue;
      filter->category = slot.category;
      filter->mask = slot.mask;
      f->Refilter();
    }
  }
}

// Returns the index the record gives the new fixture, or -1. The offset and the settings of the
// body as a whole (type, damping, awake) count only when this call makes the body; on an existing
// one the fixture adds just its shape, material, sensor flag and filter.
int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* instance, float ox, float oy) {
  if (!fixture || !instance) return -1;
  // The engine cannot create bodies or fixtures in the middle of a step.
  if (!Physics_Check(!Locked(), "!world->IsLocked()")) return -1;
  // The holders keep the built shapes alive until the engine has cloned them, so they must outlive
  // both calls of create.
  PhysicsShapeHolder shapeHolder, backHolder;
  b2Shape* shape = PhysicsFixture_BuildShape(*fixture, instance, shapeHolder);
  if (!shape) {
    if (fixture->shape == kPhysicsShapeNone) {
      char text[512];
      std::snprintf(text, sizeof text, "No fixture shape data present for %s\n", ObjectName(instance));
      Error_Show(text, true);
    }
    return -1;
  }
  // Tested before a slot is taken or a body made, so a refused shape leaves neither behind.
  if (!Physics_ShapeUsable(shape, fixture->density)) return -1;
  const b2Shape* back = PhysicsFixture_BuildBackShape(*fixture, backHolder);

  // Has to run before the filter is filled in, since it may add partners to the slot's mask.
  const int32_t slot = GetCollisionCategory(instance->objectIndex);
  PhysicsFixtureFilter filter;
  filter.category = slot >= 0 ? categories_[slot].category : 0;
  filter.mask = slot >= 0 ? categories_[slot].mask : 0;
  filter.group = fixture->group;

  b2FixtureDef def;
  def.shape = shape;
  def.friction = fixture->friction;
  def.restitution = fixture->restitution;
  def.density = fixture->density;
  def.isSensor = fixture->sensor != 0;

  // The fixtures of one bind on a body.
  auto create = [&](b2Body* on) {
    b2Fixture* first = Physics_CreateFixture(on, def, filter);
    b2Fixture* second = nullptr;
    if (first && back) {
      b2FixtureDef backDef = def;
      backDef.shape = back;
      PhysicsFixtureFilter backFilter = filter;
      backFilter.back = true;
      second = Physics_CreateFixture(on, backDef, backFilter);
    }
    return std::make_pair(first, second);
  };
  CPhysicsObject* record = instance->physicsObject;
  if (record && record->body) {
    // The body keeps the slot it was made with: a fixture made under another
    // takes the body's at the next apply.
    if (record->categorySlot >= 0 && record->categorySlot != slot) filtersStale_ = true;
    // This path returns without applying stale filters; a bind that makes a new body does that at
    // its end.
    const auto made = create(record->body);
    return made.first ? record->AddFixture({made.first, made.second}) : -1;
  }
  if (record) {  // a record whose body is gone: start again
    delete record;
    instance->physicsObject = nullptr;
  }

  b2BodyDef body;
  // Density decides first: 0.5 gives a dynamic body even with the kinematic flag set, and the flag
  // matters only at a density of 0 or less.
  body.type = fixture->density > 0.0f ? b2_dynamicBody : fixture->kinematic ? b2_kinematicBody : b2_staticBody;
  const float a = static_cast<float>(-instance->imageAngle * kPi / 180.0);
  const b2Vec2 r = RotateOffset(ox, oy, a);
  // The reverse of SyncInstances. An instance at (100, 50) with image angle 90, an offset of (8,
  // 0) and a scale of 0.1 gives r = (0, -8) and a body at (10, 5.8), which syncs back to (100,
  // 50).
  body.position.Set((instance->x - r.x) * scale, (instance->y - r.y) * scale);
  body.angle = a;
  body.linearDamping = fixture->linearDamping;
  body.angularDamping = fixture->angularDamping;
  body.allowSleep = true;
  body.awake = fixture->awake != 0;
  // The way back from a body to its instance, which the walks over the engine's body list depend
  // on.
  body.userData.pointer = reinterpret_cast<uintptr_t>(instance);
  b2Body* made = world_->CreateBody(&body);
  const auto fixtures = create(made);
  record = new CPhysicsObject(this, made, slot, ox, oy);
  // The record must be on the instance before the apply below, which skips bodies whose instance
  // has none.
  instance->physicsObject = record;
  const int32_t index = fixtures.first ? record->AddFixture({fixtures.first, fixtures.second}) : -1;
  if (filtersStale_) ApplyCollisionFilters();
  return index;
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* record) {
  if (!record || !record->body) return;
  if (!Physics_Check(!Locked(), "!world->IsLocked()")) return;
  b2Body* body = record->body;
  // Cleared first, because the engine calls the destruction listener while it destroys the body,
  // and the record must not show a body that is half gone by then.
  record->body = nullptr;
  world_->DestroyBody(body);
  // The engine freed the fixtures along with the body, so the pointers kept here would dangle. The
  // record itself stays with its owner.
  record->fixtures.clear();
}

int32_t CPhysicsWorld::GetContactCount(const CInstance* instance) const {
  const PhysicsContactRecord* c = currentContact_;
  // Zero outside DispatchCollisions, and also once the first event of a pair has removed one of
  // the fixtures.
  if (!c || !c->fixtureA || !c->fixtureB) return 0;
  if (Physics_InstanceOf(c->fixtureA->GetBody()) != instance &&
      Physics_InstanceOf(c->fixtureB->GetBody()) != instance) {
    return 0;
  }
  return c->PointCount();
}

namespace {

// The world manifold that holds point i of the record, and the point's index
// in it; -1 when no manifold reaches that far.
int32_t ManifoldOfPoint(const PhysicsContactRecord& c, int32_t i, int32_t* within) {
  int32_t before = 0;
  for (int32_t k = 0; k < c.manifoldCount; ++k) {
    const int32_t n = c.manifolds[k].pointCount;
    // Points are numbered through all manifolds in turn. With counts of 2 and 1, point 2 is past
    // the first manifold and is point 0 of the second.
    if (before + n > i) {
      *within = i - before;
      return k;
    }
    before += n;
  }
  return -1;
}

}  // namespace

bool CPhysicsWorld::GetContactPoint(const CInstance* instance, int32_t index, float* x, float* y) const {
  // A nonzero count also proves that currentContact_ is set, so it can be dereferenced below.
  if (index < 0 || GetContactCount(instance) == 0) return false;
  int32_t within = 0;
  const int32_t k = ManifoldOfPoint(*currentContact_, index, &within);
  if (k < 0) return false;
  const float f = InverseScale();
  *x = currentContact_->worldManifolds[k].points[within].x * f;
  *y = currentContact_->worldManifolds[k].points[within].y * f;
  return true;
}

bool CPhysicsWorld::GetContactNormal(const CInstance* instance, int32_t index, float* x, float* y) const {
  if (index < 0 || GetContactCount(instance) == 0) return false;
  int32_t within = 0;
  const int32_t k = ManifoldOfPoint(*currentContact_, index, &within);
  // The index chooses a manifold rather than a point here, so all points of one manifold share its
  // normal. It is a direction and is not scaled to pixels.
  if (k < 0) return false;
  *x = currentContact_->worldManifolds[k].normal.x;
  *y = currentContact_->worldManifolds[k].normal.y;
  return true;
}

bool CPhysicsWorld::TestOverlap(CInstance* a, CInstance* b, float x, float y, float angle) const {
  if (!a || !b || !a->physicsObject || !b->physicsObject) return false;
  const b2Body* bodyA = a->physicsObject->body;
  const b2Body* bodyB = b->physicsObject->body;
  if (!bodyA || !bodyB) return false;
  // Tries a's fixtures as if its body stood at (x, y) with this angle, in metres and radians,
  // without moving it; b is tested where it is.
  const b2Transform xfA(b2Vec2(x, y), b2Rot(angle));
  for (const b2Fixture* fa = bodyA->GetFixtureList(); fa; fa = fa->GetNext()) {
    for (const b2Fixture* fb = bodyB->GetFixtureList(); fb; fb = fb->GetNext()) {
      if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, xfA, bodyB->GetTransform())) return true;
    }
  }
  return false;
}

void CPhysicsWorld::DrawDebug(uint32_t flags) {
  // The caller's bits are translated one by one: 5 asks for shapes and centres of mass. Bits
  // without a line here are ignored.
  uint32_t engine = 0;
  if (flags & 1) engine |= b2Draw::e_shapeBit;
  if (flags & 2) engine |= b2Draw::e_jointBit;
  if (flags & 4) engine |= b2Draw::e_centerOfMassBit;
  if (flags & 8) engine |= b2Draw::e_aabbBit;
  if (flags & 64) engine |= b2Draw::e_pairBit;
  debugDraw_->SetFlags(engine);
  world_->DebugDraw();
  if (engine & b2Draw::e_shapeBit) particles_->DebugDraw(*debugDraw_);
  // With no flags set the drawer stays idle until the next call chooses some.
  debugDraw_->SetFlags(0);
}

namespace {

CPhysicsWorld* MakeRoomWorld(float pixelsToMetres, int32_t updateSpeed, float gravityX, float gravityY) {
  auto* world = new CPhysicsWorld(pixelsToMetres, updateSpeed);
  // Replaces the default gravity from the constructor. There are no bodies yet to wake.
  world->SetGravity(gravityX, gravityY);
  return world;
}

CPhysicsWorld* CopyRoomWorld(const CPhysicsWorld& source) { return CPhysicsWorld::CopyConstruct(source); }

void FreeRoomWorld(CPhysicsWorld* world) { delete world; }

}  // namespace

WorldPhysicsHooks Physics_WorldHooks() {
  // Filled in by position, so the order has to follow the members of WorldPhysicsHooks.
  return {&MakeRoomWorld, &CopyRoomWorld, &FreeRoomWorld, &Physics_CreateInstanceBody, &Physics_FreeInstanceBody,
          &Instance_RebuildPhysicsBody};
}
