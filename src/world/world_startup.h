// Entries of the game world that the boot sequence, the loader and shutdown
// call: objects, rooms, instances, the frame loop.
#pragma once

#include <cstdint>
#include <string>

#include "world/event.h"
#include "world/object.h"
#include "world/perform_event.h"
#include "world/room_table.h"

// A saved game queued by game_load is read at the start of the step; false
// when there was none or it could not be read.
bool Game_ProcessQueuedLoad();
void Instance_DeleteAll();
// Value slots of the global object and of every instance for the game's own
// variables.
void Variable_SetSlotCounts(int globalCount, int instanceSlotCount);
int CodeVariable_GetId(const char* name);
void Code_LoadChunk(const uint8_t* data, uint32_t length, const uint8_t* base);
void VARI_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void FUNC_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
// Checks the code of every CODE entry (after the fix-ups) before any of it
// runs; false, with the reason in message, at the first entry that could
// make the machine read one kind of stack item as another.
bool CODE_Verify(std::string* message);
void Script_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
