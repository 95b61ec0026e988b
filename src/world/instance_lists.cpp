#include "world/instance_lists.h"

Hash<CInstance> g_instanceIdHash;
PointerList<CInstance> g_pendingObjectChanges;
PointerList<CInstance> g_pendingDepthChanges;
PointerList<CInstance> g_pendingActivations;

void InstanceIdHash_Create() { g_instanceIdHash.Init(kInstanceIdHashBuckets); }

// The instances themselves are deleted by the run-time's shutdown before this.
void InstanceIdHash_Free() { g_instanceIdHash.Free(); }

void PendingLists_Create() {
  g_pendingObjectChanges.Init();
  g_pendingDepthChanges.Init();
  g_pendingActivations.Init();
}

void PendingLists_Free() {
  g_pendingActivations.Free();
  g_pendingDepthChanges.Free();
  g_pendingObjectChanges.Free();
}

CInstance* Instance_FindById(int id) { return g_instanceIdHash.Find(id); }
