// Start-up entries of the physics wrapper.
#pragma once

void Physics_RegisterFunctions();
void Physics_InstallAssertHandler();
class CInstance;
// Rebuilds an instance's body in the current room's physics world.
void Instance_RebuildPhysicsBody(CInstance* instance);
class CPhysicsWorld;
// One step of the room's world in place of the instances' own motion.
void PhysicsWorldUpdate(CPhysicsWorld* world, int roomSpeed, bool anyPath);
