// Cores of the commands that create and destroy instances, set their sprite,
// and deactivate or activate them. Queries treat an instance that is marked
// for destruction or deactivated as absent.
#pragma once

#include <cstdint>

class CInstance;

// A new instance of the object in the current room, after its create event;
// a missing object is reported (not fatal) and gives null.
CInstance* Instance_Create(int32_t objectIndex, float x, float y);
// Once per instance: the destroy event, then marked for destruction. The room
// removes marked instances before drawing.
void Instance_Destroy(CInstance* inst);
// A missing sprite is reported (not fatal) and changes nothing.
void Instance_SetSprite(CInstance* inst, int32_t sprite);

// For the game's native code: the new id, or -1.
int32_t Instance_CreateDirect(float x, float y, int32_t objectIndex);
void Instance_DestroyDirect(CInstance* inst);
void Game_EndDirect();

bool Instance_IsLive(const CInstance* inst);
// The flag changes at once; the room's lists follow when they are next
// brought up to date.
void Instance_Deactivate(CInstance* inst);
void Instance_Activate(CInstance* inst);
