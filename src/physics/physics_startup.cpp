// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "physics/physics_startup.h"

void Physics_RegisterFunctions() {}
void Physics_InstallAssertHandler() {}
void Instance_RebuildPhysicsBody(CInstance*) {}
void PhysicsWorldUpdate(CPhysicsWorld*, int, bool) {}
