// What rooms and instances ask of the floors above the world, through hooks
// installed by App_Wire (app/wiring.cpp): the physics wrapper makes, copies
// and frees a room's physics world and an instance's body
// (physics/physics_startup.h); the script object runtime gives an instance
// its accessor properties (script/script_startup.h). Until they are installed
// a room makes no physics world, an instance no body, and an instance gets no
// accessors.
#pragma once

#include <cstdint>

class CInstance;
class CPhysicsWorld;
class CRoom;
class QZObjectBase;

struct WorldPhysicsHooks {
  // A room's world: metres per pixel, update speed, gravity.
  CPhysicsWorld* (*makeWorld)(float pixelsToMetres, int32_t updateSpeed, float gravityX, float gravityY);
  // A world with the source's settings and none of its bodies.
  CPhysicsWorld* (*copyWorld)(const CPhysicsWorld& source);
  void (*freeWorld)(CPhysicsWorld* world);
  // The instance's body when its object uses physics and the room has a world.
  void (*makeBody)(CInstance* instance, CRoom* room);
  // Frees the instance's body, if it has one (its joints go too).
  void (*freeBody)(CInstance* instance);
  // The instance's body again, in the current room's world.
  void (*rebuildBody)(CInstance* instance);
};
// Read by instance creation and destruction: always callable.
extern WorldPhysicsHooks g_worldPhysicsHooks;
// A null member keeps doing nothing.
void World_SetPhysicsHooks(const WorldPhysicsHooks& hooks);

// Gives a new or loaded instance its accessor properties (JavaScript mode).
using InstanceAccessorHook = void (*)(QZObjectBase* instance);
extern InstanceAccessorHook g_instanceAccessorHook;
// Null does nothing again.
void World_SetInstanceAccessorHook(InstanceAccessorHook hook);
