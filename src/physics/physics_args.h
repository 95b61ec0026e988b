// What the physics script handlers share: their argument conversions, the
// messages they report, and finding instances by the targets they take.
#pragma once

#include <cstdint>

#include "core/args.h"
#include "core/math.h"

class CInstance;
class CPhysicsWorld;

constexpr const char* kPhysicsNoWorld = "The current room does not have a physics world representation";
constexpr const char* kPhysicsNoFixture = "The physics fixture does not exist";
constexpr const char* kPhysicsNoBody = "The instance does not have an associated physics representation";
constexpr const char* kPhysicsNoJoint = "A joint does not exist";

inline float PhysicsArg_Float(const RValue* a, int i) { return static_cast<float>(Arg_GetReal(a, i)); }
// Nearest, halves to even.
inline int32_t PhysicsArg_Rounded(const RValue* a, int i) { return Math_RoundToInt32(Arg_GetReal(a, i)); }
// Towards zero.
inline int32_t PhysicsArg_Cut(const RValue* a, int i) { return Arg_GetInt32(a, i); }
inline uint32_t PhysicsArg_Flags(const RValue* a, int i) { return Arg_GetUInt32(a, i); }
inline bool PhysicsArg_Flag(const RValue* a, int i) { return Arg_GetReal(a, i) > 0.5; }

// A non-fatal report of the code being run.
void Physics_Report(const char* text);
// The instances a target names: every live active one (-3), one by id
// (100000 up; "  is not valid." with the prefix when missing, then none), or
// the live instances of an object; -1 is the caller. Instances marked for
// destruction or deactivated are left out.
template <typename Visit>
void Physics_ForTarget(int32_t target, CInstance* self, const char* missingPrefix, Visit visit);
// One instance by an argument: -1 self, -2 other, an id, or an object's first
// instance; null when there is none.
CInstance* Physics_FindInstance(int32_t target, CInstance* self, CInstance* other);

#include "physics/physics_args_impl.h"
