// The physics wrapper's entries for the rest of the run-time: registration,
// the engine check report, the step, instance bodies and the process end.
#pragma once

class CInstance;
class CPhysicsWorld;
class CRoom;
struct WorldPhysicsHooks;

void Physics_RegisterFunctions();
// Debug mode (-debug or the "Debug" key) makes the wrapper's refusals of calls
// the engine would fail visible as (non-fatal) errors.
void Physics_InstallAssertHandler();
void Physics_AssertHandler(bool condition, const char* test);
// One step of the room's world in place of the instances' own motion.
void PhysicsWorldUpdate(CPhysicsWorld* world, int roomSpeed, bool anyPath);
// Instance creation's physics step: a body from the object's settings when
// the object uses physics, the room has a world and the sprite exists.
void Physics_CreateInstanceBody(CInstance* instance, CRoom* room);
// Frees an instance's body (its world's joints on it go too).
void Physics_FreeInstanceBody(CInstance* instance);
// The instance's body again, in the current room's world.
void Instance_RebuildPhysicsBody(CInstance* instance);
// What the world's physics hooks answer with (world/world_hooks.h): rooms'
// worlds and instances' bodies made, copied and freed by this wrapper.
WorldPhysicsHooks Physics_WorldHooks();
// Empties the fixture and joint tables.
void Physics_Shutdown();
