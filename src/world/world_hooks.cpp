/*
 * Holds the function pointers through which the world reaches physics and instance accessors. They
 * start out on functions that do nothing, and the setters put those back in place of null, so
 * callers can call a hook without testing it.
 */
#include "world/world_hooks.h"

namespace {

CPhysicsWorld* NoWorld(float, int32_t, float, float) { return nullptr; }
CPhysicsWorld* NoWorldCopy(const CPhysicsWorld&) { return nullptr; }
void NoWorldToFree(CPhysicsWorld*) {}
void NoBody(CInstance*, CRoom*) {}
void NoBodyChange(CInstance*) {}
void NoAccessors(QZObjectBase*) {}

}  // namespace

// Constant initialization fills the hooks before any dynamic initializer runs. The last two
// members share NoBodyChange because their signatures match.
constinit WorldPhysicsHooks g_worldPhysicsHooks{NoWorld, NoWorldCopy, NoWorldToFree, NoBody, NoBodyChange, NoBodyChange};
constinit InstanceAccessorHook g_instanceAccessorHook = NoAccessors;

// Replaces all six hooks: a null member drops the hook installed earlier instead of keeping it.
void World_SetPhysicsHooks(const WorldPhysicsHooks& hooks) {
  g_worldPhysicsHooks.makeWorld = hooks.makeWorld ? hooks.makeWorld : NoWorld;
  g_worldPhysicsHooks.copyWorld = hooks.copyWorld ? hooks.copyWorld : NoWorldCopy;
  g_worldPhysicsHooks.freeWorld = hooks.freeWorld ? hooks.freeWorld : NoWorldToFree;
  g_worldPhysicsHooks.makeBody = hooks.makeBody ? hooks.makeBody : NoBody;
  g_worldPhysicsHooks.freeBody = hooks.freeBody ? hooks.freeBody : NoBodyChange;
  g_worldPhysicsHooks.rebuildBody = hooks.rebuildBody ? hooks.rebuildBody : NoBodyChange;
}

void World_SetInstanceAccessorHook(InstanceAccessorHook hook) { g_instanceAccessorHook = hook ? hook : NoAccessors; }
