// The rigid-body engine as the wrapper sees it: the one header through which
// the engine's own headers come in. Nothing outside src/physics includes it.
//
// The engine's collision filter holds 16-bit categories and masks; ours are
// 32-bit. Each engine fixture therefore carries a record of its own (its user
// data) with the 32-bit category and mask and the 16-bit group, and the
// world's contact filter decides from those records. The engine's own filter
// on every fixture stays at its default and is never consulted.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CInstance;

struct PhysicsFixtureFilter {
  uint32_t category = 1;
  uint32_t mask = 0xFFFF;
  int16_t group = 0;
  // The backward twin of a chain: the same line as the chain bound with it.
  bool back = false;
};

inline PhysicsFixtureFilter* Physics_FilterOf(const b2Fixture* fixture) {
  // The engine keeps user data behind a non-const accessor.
  return reinterpret_cast<PhysicsFixtureFilter*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

// The instance whose body this is, or null.
inline CInstance* Physics_InstanceOf(const b2Body* body) {
  return reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}

// Creates an engine fixture with its filter record (the definition's filter
// record is copied); null when the world is stepping.
b2Fixture* Physics_CreateFixture(b2Body* body, const b2FixtureDef& def, const PhysicsFixtureFilter& filter);
// Frees the filter record of a fixture that the engine is about to destroy.
void Physics_ForgetFixture(b2Fixture* fixture);

// The engine's checks, made before a call that would trip them; false
// refuses the call with the report of Physics_AssertHandler.
bool Physics_Check(bool condition, const char* test);

// A polygon that the engine can take: 3 to 8 points, after merging those
// closer than the engine's weld distance, with a hull of positive area.
bool Physics_PolygonUsable(const b2Vec2* points, int count);
// A chain: at least 2 points (3 for a loop), no two consecutive ones closer
// than the engine's slop.
bool Physics_ChainUsable(const b2Vec2* points, int count, bool loop);
// The body's mass as a push along the normal at the point (world frame)
// meets it, turning included; 0 for a body that is not dynamic.
float Physics_BodyMassAt(const b2Body* body, const b2Vec2& point, const b2Vec2& normal);
// A shape whose mass the engine can compute at this density.
bool Physics_ShapeUsable(const b2Shape* shape, float density);
