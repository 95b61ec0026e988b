// The instance-id hash and the lists of instances whose object, depth or
// activation changed during a stage of the frame.
#pragma once

#include "core/pointer_list.h"

class CInstance;

constexpr int kInstanceIdHashBuckets = 512;

extern Hash<CInstance> g_instanceIdHash;
extern PointerList<CInstance> g_pendingObjectChanges;
extern PointerList<CInstance> g_pendingDepthChanges;
extern PointerList<CInstance> g_pendingActivations;

void InstanceIdHash_Create();
void InstanceIdHash_Free();
void PendingLists_Create();
void PendingLists_Free();

// The live instance with that id, or null.
CInstance* Instance_FindById(int id);
