// The rigid-body engine's library, loaded with the first call into the engine
// rather than with every game: it is a C++ library, and loading it brings the
// shared C++ run-time with it, whose binding at start costs more than the
// start of a small game. The run-time carries its own copy of the C++
// library, so a game that makes no world loads neither.
//
// Every engine function the wrapper calls, and the virtual functions of the
// engine classes the wrapper makes objects of (the shapes, the contact
// filter's base and the debug drawer's base), is defined here and passes the
// call on to the library's own function, looked up by its symbol name when
// the first call arrives. A function the wrapper starts to call that is not
// here leaves the runner unlinked, so the table cannot silently fall behind.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "physics/physics_engine.h"

// Each row gives an id and the symbol, in the Itanium C++ mangling, of a library function. The
// table is expanded twice, into the enumerators and into the text of names, so a row's place ties
// the two together. _ZN7b2World4StepEfii reads as b2World::Step(float, int, int); a K after _ZN
// marks a const member. The return type is not part of these names, so it is stated only at the
// call. C1 and D1 are a whole object's constructor and destructor, C2 and D2 a base part's.
#define QZ_BOX2D_ENTRIES(X)                                                                       \
  X(TestOverlap, "_Z13b2TestOverlapPK7b2ShapeiS1_iRK11b2TransformS4_")                             \
  X(LinearStiffness, "_Z17b2LinearStiffnessRfS_ffPK6b2BodyS2_")                                    \
  X(AngularStiffness, "_Z18b2AngularStiffnessRfS_ffPK6b2BodyS2_")                                  \
  X(WorldConstruct, "_ZN7b2WorldC1ERK6b2Vec2")                                                     \
  X(WorldDestroy, "_ZN7b2WorldD1Ev")                                                               \
  X(WorldCreateBody, "_ZN7b2World10CreateBodyEPK9b2BodyDef")                                       \
  X(WorldClearForces, "_ZN7b2World11ClearForcesEv")                                                \
  X(WorldCreateJoint, "_ZN7b2World11CreateJointEPK10b2JointDef")                                   \
  X(WorldDestroyBody, "_ZN7b2World11DestroyBodyEP6b2Body")                                         \
  X(WorldDestroyJoint, "_ZN7b2World12DestroyJointEP7b2Joint")                                      \
  X(WorldSetDebugDraw, "_ZN7b2World12SetDebugDrawEP6b2Draw")                                       \
  X(WorldSetContactFilter, "_ZN7b2World16SetContactFilterEP15b2ContactFilter")                     \
  X(WorldSetContactListener, "_ZN7b2World18SetContactListenerEP17b2ContactListener")               \
  X(WorldSetDestructionListener, "_ZN7b2World22SetDestructionListenerEP21b2DestructionListener")   \
  X(WorldStep, "_ZN7b2World4StepEfii")                                                             \
  X(WorldDebugDraw, "_ZN7b2World9DebugDrawEv")                                                     \
  X(WorldQueryAABB, "_ZNK7b2World9QueryAABBEP15b2QueryCallbackRK6b2AABB")                          \
  X(BodySetEnabled, "_ZN6b2Body10SetEnabledEb")                                                    \
  X(BodySetMassData, "_ZN6b2Body11SetMassDataEPK10b2MassData")                                     \
  X(BodySetTransform, "_ZN6b2Body12SetTransformERK6b2Vec2f")                                       \
  X(BodyCreateFixture, "_ZN6b2Body13CreateFixtureEPK12b2FixtureDef")                               \
  X(BodyResetMassData, "_ZN6b2Body13ResetMassDataEv")                                              \
  X(BodyDestroyFixture, "_ZN6b2Body14DestroyFixtureEP9b2Fixture")                                  \
  X(BodySetFixedRotation, "_ZN6b2Body16SetFixedRotationEb")                                        \
  X(BodySetType, "_ZN6b2Body7SetTypeE10b2BodyType")                                                \
  X(FixtureRefilter, "_ZN9b2Fixture8RefilterEv")                                                   \
  X(WorldManifoldInitialize, "_ZN15b2WorldManifold10InitializeEPK10b2ManifoldRK11b2TransformfS5_f") \
  X(DrawConstruct, "_ZN6b2DrawC2Ev")                                                               \
  X(DrawSetFlags, "_ZN6b2Draw8SetFlagsEj")                                                         \
  X(ContactFilterShouldCollide, "_ZN15b2ContactFilter13ShouldCollideEP9b2FixtureS1_")              \
  X(CircleClone, "_ZNK13b2CircleShape5CloneEP16b2BlockAllocator")                                  \
  X(CircleGetChildCount, "_ZNK13b2CircleShape13GetChildCountEv")                                   \
  X(CircleTestPoint, "_ZNK13b2CircleShape9TestPointERK11b2TransformRK6b2Vec2")                     \
  X(CircleRayCast, "_ZNK13b2CircleShape7RayCastEP15b2RayCastOutputRK14b2RayCastInputRK11b2Transformi") \
  X(CircleComputeAABB, "_ZNK13b2CircleShape11ComputeAABBEP6b2AABBRK11b2Transformi")                \
  X(CircleComputeMass, "_ZNK13b2CircleShape11ComputeMassEP10b2MassDataf")                          \
  X(EdgeSetTwoSided, "_ZN11b2EdgeShape11SetTwoSidedERK6b2Vec2S2_")                                 \
  X(EdgeClone, "_ZNK11b2EdgeShape5CloneEP16b2BlockAllocator")                                      \
  X(EdgeGetChildCount, "_ZNK11b2EdgeShape13GetChildCountEv")                                       \
  X(EdgeTestPoint, "_ZNK11b2EdgeShape9TestPointERK11b2TransformRK6b2Vec2")                         \
  X(EdgeRayCast, "_ZNK11b2EdgeShape7RayCastEP15b2RayCastOutputRK14b2RayCastInputRK11b2Transformi") \
  X(EdgeComputeAABB, "_ZNK11b2EdgeShape11ComputeAABBEP6b2AABBRK11b2Transformi")                    \
  X(EdgeComputeMass, "_ZNK11b2EdgeShape11ComputeMassEP10b2MassDataf")                              \
  X(PolygonSet, "_ZN14b2PolygonShape3SetEPK6b2Vec2i")                                              \
  X(PolygonSetAsBox, "_ZN14b2PolygonShape8SetAsBoxEff")                                            \
  X(PolygonClone, "_ZNK14b2PolygonShape5CloneEP16b2BlockAllocator")                                \
  X(PolygonGetChildCount, "_ZNK14b2PolygonShape13GetChildCountEv")                                 \
  X(PolygonTestPoint, "_ZNK14b2PolygonShape9TestPointERK11b2TransformRK6b2Vec2")                   \
  X(PolygonRayCast, "_ZNK14b2PolygonShape7RayCastEP15b2RayCastOutputRK14b2RayCastInputRK11b2Transformi") \
  X(PolygonComputeAABB, "_ZNK14b2PolygonShape11ComputeAABBEP6b2AABBRK11b2Transformi")              \
  X(PolygonComputeMass, "_ZNK14b2PolygonShape11ComputeMassEP10b2MassDataf")                        \
  X(ChainDestroy, "_ZN12b2ChainShapeD2Ev")                                                         \
  X(ChainCreateLoop, "_ZN12b2ChainShape10CreateLoopEPK6b2Vec2i")                                   \
  X(ChainCreateChain, "_ZN12b2ChainShape11CreateChainEPK6b2Vec2iRS1_S3_")                          \
  X(ChainClone, "_ZNK12b2ChainShape5CloneEP16b2BlockAllocator")                                    \
  X(ChainGetChildCount, "_ZNK12b2ChainShape13GetChildCountEv")                                     \
  X(ChainTestPoint, "_ZNK12b2ChainShape9TestPointERK11b2TransformRK6b2Vec2")                       \
  X(ChainRayCast, "_ZNK12b2ChainShape7RayCastEP15b2RayCastOutputRK14b2RayCastInputRK11b2Transformi") \
  X(ChainComputeAABB, "_ZNK12b2ChainShape11ComputeAABBEP6b2AABBRK11b2Transformi")                  \
  X(ChainComputeMass, "_ZNK12b2ChainShape11ComputeMassEP10b2MassDataf")                            \
  X(WeldDefInitialize, "_ZN14b2WeldJointDef10InitializeEP6b2BodyS1_RK6b2Vec2")                     \
  X(WheelDefInitialize, "_ZN15b2WheelJointDef10InitializeEP6b2BodyS1_RK6b2Vec2S4_")                \
  X(PulleyDefInitialize, "_ZN16b2PulleyJointDef10InitializeEP6b2BodyS1_RK6b2Vec2S4_S4_S4_f")       \
  X(DistanceDefInitialize, "_ZN18b2DistanceJointDef10InitializeEP6b2BodyS1_RK6b2Vec2S4_")          \
  X(FrictionDefInitialize, "_ZN18b2FrictionJointDef10InitializeEP6b2BodyS1_RK6b2Vec2")             \
  X(RevoluteDefInitialize, "_ZN18b2RevoluteJointDef10InitializeEP6b2BodyS1_RK6b2Vec2")             \
  X(PrismaticDefInitialize, "_ZN19b2PrismaticJointDef10InitializeEP6b2BodyS1_RK6b2Vec2S4_")        \
  X(WheelSetDamping, "_ZN12b2WheelJoint10SetDampingEf")                                            \
  X(WheelEnableMotor, "_ZN12b2WheelJoint11EnableMotorEb")                                          \
  X(WheelSetStiffness, "_ZN12b2WheelJoint12SetStiffnessEf")                                        \
  X(WheelSetMotorSpeed, "_ZN12b2WheelJoint13SetMotorSpeedEf")                                      \
  X(WheelSetMaxMotorTorque, "_ZN12b2WheelJoint17SetMaxMotorTorqueEf")                              \
  X(WheelGetMotorTorque, "_ZNK12b2WheelJoint14GetMotorTorqueEf")                                   \
  X(WheelGetJointTranslation, "_ZNK12b2WheelJoint19GetJointTranslationEv")                         \
  X(WheelGetJointAngularSpeed, "_ZNK12b2WheelJoint20GetJointAngularSpeedEv")                       \
  X(DistanceSetMaxLength, "_ZN15b2DistanceJoint12SetMaxLengthEf")                                  \
  X(DistanceSetMinLength, "_ZN15b2DistanceJoint12SetMinLengthEf")                                  \
  X(DistanceSetLength, "_ZN15b2DistanceJoint9SetLengthEf")                                         \
  X(FrictionSetMaxForce, "_ZN15b2FrictionJoint11SetMaxForceEf")                                    \
  X(FrictionSetMaxTorque, "_ZN15b2FrictionJoint12SetMaxTorqueEf")                                  \
  X(FrictionGetMaxForce, "_ZNK15b2FrictionJoint11GetMaxForceEv")                                   \
  X(FrictionGetMaxTorque, "_ZNK15b2FrictionJoint12GetMaxTorqueEv")                                 \
  X(RevoluteEnableLimit, "_ZN15b2RevoluteJoint11EnableLimitEb")                                    \
  X(RevoluteEnableMotor, "_ZN15b2RevoluteJoint11EnableMotorEb")                                    \
  X(RevoluteSetMotorSpeed, "_ZN15b2RevoluteJoint13SetMotorSpeedEf")                                \
  X(RevoluteSetMaxMotorTorque, "_ZN15b2RevoluteJoint17SetMaxMotorTorqueEf")                        \
  X(RevoluteSetLimits, "_ZN15b2RevoluteJoint9SetLimitsEff")                                        \
  X(RevoluteGetJointAngle, "_ZNK15b2RevoluteJoint13GetJointAngleEv")                               \
  X(RevoluteGetLowerLimit, "_ZNK15b2RevoluteJoint13GetLowerLimitEv")                               \
  X(RevoluteGetUpperLimit, "_ZNK15b2RevoluteJoint13GetUpperLimitEv")                               \
  X(RevoluteGetMotorTorque, "_ZNK15b2RevoluteJoint14GetMotorTorqueEf")                             \
  X(RevoluteIsLimitEnabled, "_ZNK15b2RevoluteJoint14IsLimitEnabledEv")                             \
  X(PrismaticEnableMotor, "_ZN16b2PrismaticJoint11EnableMotorEb")                                  \
  X(PrismaticSetMotorSpeed, "_ZN16b2PrismaticJoint13SetMotorSpeedEf")                              \
  X(PrismaticSetMaxMotorForce, "_ZN16b2PrismaticJoint16SetMaxMotorForceEf")                        \
  X(PrismaticGetJointSpeed, "_ZNK16b2PrismaticJoint13GetJointSpeedEv")                             \
  X(PrismaticGetMotorForce, "_ZNK16b2PrismaticJoint13GetMotorForceEf")                             \
  X(PrismaticGetJointTranslation, "_ZNK16b2PrismaticJoint19GetJointTranslationEv")                 \
  X(PulleyGetLengthA, "_ZNK13b2PulleyJoint10GetLengthAEv")                                         \
  X(PulleyGetLengthB, "_ZNK13b2PulleyJoint10GetLengthBEv")                                         \
  X(PulleyGetGroundAnchorA, "_ZNK13b2PulleyJoint16GetGroundAnchorAEv")                             \
  X(PulleyGetGroundAnchorB, "_ZNK13b2PulleyJoint16GetGroundAnchorBEv")

namespace {

// Enumerators count up from 0 in row order: kTestOverlap is 0, kLinearStiffness 1,
// kAngularStiffness 2. The one after the last row is therefore the number of rows, which sizes
// g_entries and ends the loop in Load.
enum EngineEntry : int {
#define QZ_BOX2D_ENUM(id, symbol) k##id,
  QZ_BOX2D_ENTRIES(QZ_BOX2D_ENUM)
#undef QZ_BOX2D_ENUM
  kEngineEntryCount
};

// The symbols' names, one after another, each ending in a zero byte: one
// text rather than a table of addresses the loader would relocate.
constexpr char kSymbols[] =
#define QZ_BOX2D_SYMBOL(id, symbol) symbol "\0"
    QZ_BOX2D_ENTRIES(QZ_BOX2D_SYMBOL)
#undef QZ_BOX2D_SYMBOL
    ;

// Slot e holds the address for enumerator e. Load alone writes the slots, and Entry reads them
// only after seeing g_loaded set or coming out of call_once, so plain pointers need no lock.
void* g_entries[kEngineEntryCount];
std::atomic<bool> g_loaded{false};
std::once_flag g_loadOnce;

// The library is part of the run-time's install: without it a physics game
// cannot go on, as the dynamic loader would have refused to start it.
[[noreturn]] void Unavailable(const char* what) {
  // What the game has printed so far goes out ahead of the message; _Exit need not flush the
  // streams, so buffered output could be lost without this.
  std::fflush(stdout);
  std::fprintf(stderr, "The physics engine library could not be loaded: %s\n", what);
  std::fflush(stderr);
  // Runs no static destructors and no atexit handlers. 127 is also the status the Linux dynamic
  // loader ends with when a library is missing.
  std::_Exit(127);
}

void Load() {
  // RTLD_NOW binds the library's own function references at once, so one that cannot be met shows
  // up here and not in the middle of a step. The handle is not closed: the addresses taken from it
  // have to stay valid until the process ends.
  void* library = dlopen("libbox2d.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!library) Unavailable(dlerror());
  const char* symbol = kSymbols;
  // The name pointer moves on together with i, over a name and its zero byte: _ZN7b2World4StepEfii
  // has 20 characters, so the next name starts 21 bytes on.
  for (int i = 0; i < kEngineEntryCount; ++i, symbol += std::strlen(symbol) + 1) {
    // Looking in the library's handle finds the library's definition. The program defines
    // functions of the same names itself, and a slot holding one of those would call itself
    // without end.
    g_entries[i] = dlsym(library, symbol);
    // One missing symbol ends the game even if it would never have been called; in return Entry
    // can use a slot without a null test.
    if (!g_entries[i]) Unavailable(symbol);
  }
  // Has to come after the loop: the release store pairs with the acquire loads, so a thread that
  // reads true also sees all the addresses. Set earlier, it would let another thread call through
  // a null slot.
  g_loaded.store(true, std::memory_order_release);
}

// Gives entry e as a pointer to a function taking A... and returning R. The slots carry no type,
// so R and A... have to match the library's function; neither compiler nor linker checks them.
template <typename R, typename... A>
R (*Entry(EngineEntry e))(A...) {
  // After the first load a call costs one atomic read here. A thread that reads false while
  // another is in Load waits in call_once and returns with the slots filled.
  if (!g_loaded.load(std::memory_order_acquire)) std::call_once(g_loadOnce, Load);
  // A member function can be called as a plain one because the Itanium ABI passes the object as a
  // hidden first argument.
  return reinterpret_cast<R (*)(A...)>(g_entries[e]);
}

// Calls entry e as a function of the argument types given (the object first
// for a member).
template <typename R, typename... A>
R Call(EngineEntry e, A... args) {
  // Callers spell out A... because deduction would turn a const b2Vec2& into a b2Vec2 by value,
  // while the library expects an address. Spelled as a reference, it binds to the caller's own
  // object.
  return Entry<R, A...>(e)(args...);
}

}  // namespace

// Asks without loading anything: false before the first engine call and while Load is still
// running.
bool Physics_EngineLoaded() { return g_loaded.load(std::memory_order_acquire); }

// Does in two steps what a new expression does. A constructor has no address in C++, so it is
// reached by symbol, with the raw memory as first argument. sizeof comes from the header, so
// header and library have to agree on the layout.
b2World* Physics_NewEngineWorld(const b2Vec2& gravity) {
  void* bytes = ::operator new(sizeof(b2World));
  Call<void, void*, const b2Vec2&>(kWorldConstruct, bytes, gravity);
  return static_cast<b2World*>(bytes);
}

// Takes only worlds from Physics_NewEngineWorld, whose memory came from the global operator new.
// Null does nothing and does not load the library either.
void Physics_DeleteEngineWorld(b2World* world) {
  if (!world) return;
  // The D1 destructor ends the world but leaves its block, which the next line gives back.
  Call<void, b2World*>(kWorldDestroy, world);
  ::operator delete(static_cast<void*>(world));
}

// A free function, so no object goes first. The two child indices share a type, as do the shapes
// and the transforms, so a swapped pair would still compile.
bool b2TestOverlap(const b2Shape* a, int32 ia, const b2Shape* b, int32 ib, const b2Transform& xa,
                   const b2Transform& xb) {
  return Call<bool, const b2Shape*, int32, const b2Shape*, int32, const b2Transform&, const b2Transform&>(
      kTestOverlap, a, ia, b, ib, xa, xb);
}
// stiffness and damping are results: typed float& in the call, they let the library write into the
// caller's variables, where plain float would only fill copies.
void b2LinearStiffness(float& stiffness, float& damping, float frequency, float ratio, const b2Body* a,
                       const b2Body* b) {
  Call<void, float&, float&, float, float, const b2Body*, const b2Body*>(kLinearStiffness, stiffness, damping,
                                                                          frequency, ratio, a, b);
}
// Has the linear one's argument list, so only the entry id tells the two apart; this one works
// from rotational inertia instead of mass.
void b2AngularStiffness(float& stiffness, float& damping, float frequency, float ratio, const b2Body* a,
                        const b2Body* b) {
  Call<void, float&, float&, float, float, const b2Body*, const b2Body*>(kAngularStiffness, stiffness, damping,
                                                                          frequency, ratio, a, b);
}

// The world.
b2Body* b2World::CreateBody(const b2BodyDef* def) {
  // The body belongs to the world: it goes by DestroyBody or with the world, not by delete.
  return Call<b2Body*, b2World*, const b2BodyDef*>(kWorldCreateBody, this, def);
}
void b2World::ClearForces() { Call<void, b2World*>(kWorldClearForces, this); }
b2Joint* b2World::CreateJoint(const b2JointDef* def) {
  // def is typed as the base, but the library goes by the type stored in it, so it has to point to
  // a whole definition of that joint.
  return Call<b2Joint*, b2World*, const b2JointDef*>(kWorldCreateJoint, this, def);
}
// Takes the body's fixtures and joints with it, so pointers kept to those are dead afterwards; the
// destruction listener is told of each before it goes.
void b2World::DestroyBody(b2Body* body) { Call<void, b2World*, b2Body*>(kWorldDestroyBody, this, body); }
void b2World::DestroyJoint(b2Joint* joint) { Call<void, b2World*, b2Joint*>(kWorldDestroyJoint, this, joint); }
// The world keeps the pointer without owning it, so the object has to live as long as the world
// may use it. The same holds for the filter and the listeners below.
void b2World::SetDebugDraw(b2Draw* draw) { Call<void, b2World*, b2Draw*>(kWorldSetDebugDraw, this, draw); }
void b2World::SetContactFilter(b2ContactFilter* filter) {
  Call<void, b2World*, b2ContactFilter*>(kWorldSetContactFilter, this, filter);
}
void b2World::SetContactListener(b2ContactListener* listener) {
  Call<void, b2World*, b2ContactListener*>(kWorldSetContactListener, this, listener);
}
void b2World::SetDestructionListener(b2DestructionListener* listener) {
  Call<void, b2World*, b2DestructionListener*>(kWorldSetDestructionListener, this, listener);
}
// The iteration counts share a type: velocity first, position second. Contact callbacks run inside
// this call while the world is locked, so making or destroying bodies has to wait until it
// returns.
void b2World::Step(float timeStep, int32 velocityIterations, int32 positionIterations) {
  Call<void, b2World*, float, int32, int32>(kWorldStep, this, timeStep, velocityIterations, positionIterations);
}
void b2World::DebugDraw() { Call<void, b2World*>(kWorldDebugDraw, this); }
// A const member, so the object goes as const b2World*. The callback gets fixtures whose bounding
// boxes may overlap aabb, not proven shape overlaps, and ends the search by returning false.
void b2World::QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const {
  Call<void, const b2World*, b2QueryCallback*, const b2AABB&>(kWorldQueryAABB, this, callback, aabb);
}

// Bodies and fixtures.
void b2Body::SetEnabled(bool flag) { Call<void, b2Body*, bool>(kBodySetEnabled, this, flag); }
void b2Body::SetMassData(const b2MassData* data) {
  Call<void, b2Body*, const b2MassData*>(kBodySetMassData, this, data);
}
void b2Body::SetTransform(const b2Vec2& position, float angle) {
  Call<void, b2Body*, const b2Vec2&, float>(kBodySetTransform, this, position, angle);
}
// The library clones the shape in def through its virtual Clone, so this call can lead back to a
// Clone defined below and from there into the library again. The caller's shape may go once this
// returns.
b2Fixture* b2Body::CreateFixture(const b2FixtureDef* def) {
  return Call<b2Fixture*, b2Body*, const b2FixtureDef*>(kBodyCreateFixture, this, def);
}
void b2Body::ResetMassData() { Call<void, b2Body*>(kBodyResetMassData, this); }
void b2Body::DestroyFixture(b2Fixture* fixture) {
  Call<void, b2Body*, b2Fixture*>(kBodyDestroyFixture, this, fixture);
}
void b2Body::SetFixedRotation(bool flag) { Call<void, b2Body*, bool>(kBodySetFixedRotation, this, flag); }
void b2Body::SetType(b2BodyType type) { Call<void, b2Body*, b2BodyType>(kBodySetType, this, type); }
void b2Fixture::Refilter() { Call<void, b2Fixture*>(kFixtureRefilter, this); }
// Each radius follows its own transform, as in the symbol's RK11b2Transform, f, S5_ (the same
// transform type again), f. A manifold without points leaves this object unchanged.
void b2WorldManifold::Initialize(const b2Manifold* manifold, const b2Transform& xfA, float radiusA,
                                 const b2Transform& xfB, float radiusB) {
  Call<void, b2WorldManifold*, const b2Manifold*, const b2Transform&, float, const b2Transform&, float>(
      kWorldManifoldInitialize, this, manifold, xfA, radiusA, xfB, radiusB);
}

// The bases of the wrapper's listener classes that the library defines.
b2Draw::b2Draw() { Call<void, b2Draw*>(kDrawConstruct, this); }
void b2Draw::SetFlags(uint32 flags) { Call<void, b2Draw*, uint32>(kDrawSetFlags, this, flags); }
// Calls the library's rule by address and not through the virtual table, so a derived filter that
// falls back to this version gets the default answer instead of coming round to itself.
bool b2ContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
  return Call<bool, b2ContactFilter*, b2Fixture*, b2Fixture*>(kContactFilterShouldCollide, this, a, b);
}

// The shapes: every virtual function, so that the class's table of them is
// made here.
#define QZ_BOX2D_SHAPE(Class, Prefix)                                                                      \
  b2Shape* Class::Clone(b2BlockAllocator* allocator) const {                                               \
    return Call<b2Shape*, const Class*, b2BlockAllocator*>(k##Prefix##Clone, this, allocator);             \
  }                                                                                                        \
  int32 Class::GetChildCount() const { return Call<int32, const Class*>(k##Prefix##GetChildCount, this); } \
  bool Class::TestPoint(const b2Transform& transform, const b2Vec2& p) const {                             \
    return Call<bool, const Class*, const b2Transform&, const b2Vec2&>(k##Prefix##TestPoint, this, transform, \
                                                                        p);                                 \
  }                                                                                                        \
  bool Class::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform,   \
                      int32 childIndex) const {                                                            \
    return Call<bool, const Class*, b2RayCastOutput*, const b2RayCastInput&, const b2Transform&, int32>(   \
        k##Prefix##RayCast, this, output, input, transform, childIndex);                                   \
  }                                                                                                        \
  void Class::ComputeAABB(b2AABB* aabb, const b2Transform& transform, int32 childIndex) const {            \
    Call<void, const Class*, b2AABB*, const b2Transform&, int32>(k##Prefix##ComputeAABB, this, aabb,       \
                                                                 transform, childIndex);                   \
  }                                                                                                        \
  void Class::ComputeMass(b2MassData* massData, float density) const {                                     \
    Call<void, const Class*, b2MassData*, float>(k##Prefix##ComputeMass, this, massData, density);         \
  }
// Each line makes six members; for Circle, k##Prefix##Clone becomes kCircleClone, so the table
// rows of the four shapes have to follow one naming pattern.
QZ_BOX2D_SHAPE(b2CircleShape, Circle)
QZ_BOX2D_SHAPE(b2EdgeShape, Edge)
QZ_BOX2D_SHAPE(b2PolygonShape, Polygon)
QZ_BOX2D_SHAPE(b2ChainShape, Chain)
#undef QZ_BOX2D_SHAPE

void b2EdgeShape::SetTwoSided(const b2Vec2& v1, const b2Vec2& v2) {
  Call<void, b2EdgeShape*, const b2Vec2&, const b2Vec2&>(kEdgeSetTwoSided, this, v1, v2);
}
void b2PolygonShape::Set(const b2Vec2* points, int32 count) {
  Call<void, b2PolygonShape*, const b2Vec2*, int32>(kPolygonSet, this, points, count);
}
// Takes half sizes: a box 4 wide and 2 high has hx 2 and hy 1.
void b2PolygonShape::SetAsBox(float hx, float hy) {
  Call<void, b2PolygonShape*, float, float>(kPolygonSetAsBox, this, hx, hy);
}
// The library's destructor body frees the vertices.
b2ChainShape::~b2ChainShape() { Call<void, b2ChainShape*>(kChainDestroy, this); }
// Copies the vertices into memory that the destructor above has the library free. The last vertex
// is joined to the first, so 4 vertices give 4 edges and the first is not repeated at the end.
void b2ChainShape::CreateLoop(const b2Vec2* vertices, int32 count) {
  Call<void, b2ChainShape*, const b2Vec2*, int32>(kChainCreateLoop, this, vertices, count);
}
// An open chain: 4 vertices give 3 edges. prevVertex and nextVertex add no edge; they tell the
// library how the line would go on past each end.
void b2ChainShape::CreateChain(const b2Vec2* vertices, int32 count, const b2Vec2& prevVertex,
                               const b2Vec2& nextVertex) {
  Call<void, b2ChainShape*, const b2Vec2*, int32, const b2Vec2&, const b2Vec2&>(kChainCreateChain, this, vertices,
                                                                                count, prevVertex, nextVertex);
}

// Joint definitions.
void b2WeldJointDef::Initialize(b2Body* a, b2Body* b, const b2Vec2& anchor) {
  // Like the definitions after it, this reads where the bodies are now to turn world points into
  // local ones, so both have to be in place first. The weld then holds the angle they have at this
  // moment.
  Call<void, b2WeldJointDef*, b2Body*, b2Body*, const b2Vec2&>(kWeldDefInitialize, this, a, b, anchor);
}
// axis is a world direction that the library stores in the frame of body a, so it turns with a.
void b2WheelJointDef::Initialize(b2Body* a, b2Body* b, const b2Vec2& anchor, const b2Vec2& axis) {
  Call<void, b2WheelJointDef*, b2Body*, b2Body*, const b2Vec2&, const b2Vec2&>(kWheelDefInitialize, this, a, b,
                                                                               anchor, axis);
}
// Four points of one type stand in a row, ground anchors first, so a swap would compile. The joint
// keeps lengthA + ratio * lengthB constant: lengths 3 and 4 with ratio 2 make 11, so when A's side
// grows to 5, B's shrinks to 3.
void b2PulleyJointDef::Initialize(b2Body* a, b2Body* b, const b2Vec2& groundA, const b2Vec2& groundB,
                                  const b2Vec2& anchorA, const b2Vec2& anchorB, float ratio) {
  Call<void, b2PulleyJointDef*, b2Body*, b2Body*, const b2Vec2&, const b2Vec2&, const b2Vec2&, const b2Vec2&,
       float>(kPulleyDefInitialize, this, a, b, groundA, groundB, anchorA, anchorB, ratio);
}
// One anchor per body, and their present distance becomes the length to keep: (0, 0) and (3, 4)
// give 5.
void b2DistanceJointDef::Initialize(b2Body* a, b2Body* b, const b2Vec2& anchorA, const b2Vec2& anchorB) {
  Call<void, b2DistanceJointDef*, b2Body*, b2Body*, const b2Vec2&, const b2Vec2&>(kDistanceDefInitialize, this, a,
                                                                                  b, anchorA, anchorB);
}
void b2FrictionJointDef::Initialize(b2Body* a, b2Body* b, const b2Vec2& anchor) {
  Call<void, b2FrictionJointDef*, b2Body*, b2Body*, const b2Vec2&>(kFrictionDefInitialize, this, a, b, anchor);
}
void b2RevoluteJointDef::Initialize(b2Body* a, b2Body* b, const b2Vec2& anchor) {
  Call<void, b2RevoluteJointDef*, b2Body*, b2Body*, const b2Vec2&>(kRevoluteDefInitialize, this, a, b, anchor);
}
void b2PrismaticJointDef::Initialize(b2Body* a, b2Body* b, const b2Vec2& anchor, const b2Vec2& axis) {
  Call<void, b2PrismaticJointDef*, b2Body*, b2Body*, const b2Vec2&, const b2Vec2&>(kPrismaticDefInitialize, this,
                                                                                   a, b, anchor, axis);
}

// Joints.
#define QZ_BOX2D_SETTER(Class, Name, Type, id) \
  void Class::Name(Type value) { Call<void, Class*, Type>(id, this, value); }
// The const on the method and on the object type matches the _ZNK symbols. Type is also what the
// library's function returns, by value even for the two b2Vec2 getters, so it has to be exact.
#define QZ_BOX2D_GETTER(Class, Name, Type, id) \
  Type Class::Name() const { return Call<Type, const Class*>(id, this); }
// Each line pairs a member with its entry by hand. SetDamping and SetStiffness have the same
// types, so a wrong id would build and set the other value.
QZ_BOX2D_SETTER(b2WheelJoint, SetDamping, float, kWheelSetDamping)
QZ_BOX2D_SETTER(b2WheelJoint, EnableMotor, bool, kWheelEnableMotor)
QZ_BOX2D_SETTER(b2WheelJoint, SetStiffness, float, kWheelSetStiffness)
QZ_BOX2D_SETTER(b2WheelJoint, SetMotorSpeed, float, kWheelSetMotorSpeed)
QZ_BOX2D_SETTER(b2WheelJoint, SetMaxMotorTorque, float, kWheelSetMaxMotorTorque)
QZ_BOX2D_GETTER(b2WheelJoint, GetJointTranslation, float, kWheelGetJointTranslation)
QZ_BOX2D_GETTER(b2WheelJoint, GetJointAngularSpeed, float, kWheelGetJointAngularSpeed)
QZ_BOX2D_SETTER(b2FrictionJoint, SetMaxForce, float, kFrictionSetMaxForce)
QZ_BOX2D_SETTER(b2FrictionJoint, SetMaxTorque, float, kFrictionSetMaxTorque)
QZ_BOX2D_GETTER(b2FrictionJoint, GetMaxForce, float, kFrictionGetMaxForce)
QZ_BOX2D_GETTER(b2FrictionJoint, GetMaxTorque, float, kFrictionGetMaxTorque)
QZ_BOX2D_SETTER(b2RevoluteJoint, EnableLimit, bool, kRevoluteEnableLimit)
QZ_BOX2D_SETTER(b2RevoluteJoint, EnableMotor, bool, kRevoluteEnableMotor)
QZ_BOX2D_SETTER(b2RevoluteJoint, SetMotorSpeed, float, kRevoluteSetMotorSpeed)
QZ_BOX2D_SETTER(b2RevoluteJoint, SetMaxMotorTorque, float, kRevoluteSetMaxMotorTorque)
QZ_BOX2D_GETTER(b2RevoluteJoint, GetJointAngle, float, kRevoluteGetJointAngle)
QZ_BOX2D_GETTER(b2RevoluteJoint, GetLowerLimit, float, kRevoluteGetLowerLimit)
QZ_BOX2D_GETTER(b2RevoluteJoint, GetUpperLimit, float, kRevoluteGetUpperLimit)
QZ_BOX2D_GETTER(b2RevoluteJoint, IsLimitEnabled, bool, kRevoluteIsLimitEnabled)
QZ_BOX2D_SETTER(b2PrismaticJoint, EnableMotor, bool, kPrismaticEnableMotor)
QZ_BOX2D_SETTER(b2PrismaticJoint, SetMotorSpeed, float, kPrismaticSetMotorSpeed)
QZ_BOX2D_SETTER(b2PrismaticJoint, SetMaxMotorForce, float, kPrismaticSetMaxMotorForce)
QZ_BOX2D_GETTER(b2PrismaticJoint, GetJointSpeed, float, kPrismaticGetJointSpeed)
QZ_BOX2D_GETTER(b2PrismaticJoint, GetJointTranslation, float, kPrismaticGetJointTranslation)
QZ_BOX2D_GETTER(b2PulleyJoint, GetLengthA, float, kPulleyGetLengthA)
QZ_BOX2D_GETTER(b2PulleyJoint, GetLengthB, float, kPulleyGetLengthB)
QZ_BOX2D_GETTER(b2PulleyJoint, GetGroundAnchorA, b2Vec2, kPulleyGetGroundAnchorA)
QZ_BOX2D_GETTER(b2PulleyJoint, GetGroundAnchorB, b2Vec2, kPulleyGetGroundAnchorB)
#undef QZ_BOX2D_SETTER
#undef QZ_BOX2D_GETTER

// The distance joint's setters answer the value they kept.
float b2DistanceJoint::SetMaxLength(float length) {
  // The kept length is not below the current minimum. To move a range of 2 to 4 up to 6 to 8, the
  // maximum goes first: a minimum of 6 set while the maximum is 4 is kept as 4.
  return Call<float, b2DistanceJoint*, float>(kDistanceSetMaxLength, this, length);
}
// Kept between a tiny positive length and the current maximum, so to move a range down the minimum
// goes first.
float b2DistanceJoint::SetMinLength(float length) {
  return Call<float, b2DistanceJoint*, float>(kDistanceSetMinLength, this, length);
}
float b2DistanceJoint::SetLength(float length) {
  return Call<float, b2DistanceJoint*, float>(kDistanceSetLength, this, length);
}
// Both are in radians from the reference angle, lower not above upper; they act only while the
// limit is enabled.
void b2RevoluteJoint::SetLimits(float lower, float upper) {
  Call<void, b2RevoluteJoint*, float, float>(kRevoluteSetLimits, this, lower, upper);
}
// invStep is one over the time step. The joint keeps the motor's impulse from the last step: an
// impulse of 0.5 at 60 steps a second, so invStep 60, makes a torque of 30.
float b2WheelJoint::GetMotorTorque(float invStep) const {
  return Call<float, const b2WheelJoint*, float>(kWheelGetMotorTorque, this, invStep);
}
float b2RevoluteJoint::GetMotorTorque(float invStep) const {
  return Call<float, const b2RevoluteJoint*, float>(kRevoluteGetMotorTorque, this, invStep);
}
// A force and not a torque, since this motor pushes along the axis; the impulse is scaled by
// invStep in the same way.
float b2PrismaticJoint::GetMotorForce(float invStep) const {
  return Call<float, const b2PrismaticJoint*, float>(kPrismaticGetMotorForce, this, invStep);
}
