/*
 * Keeps two arrays of owned rooms, the stored ones and the run-time ones, with the names and the
 * play order beside them. Room_InitTables empties the stored side, Room_Load and Room_LoadOrder
 * fill it, and AppendRoom lengthens names and rooms together so that one index serves both.
 * Lookups check the index and answer null, -1 or a placeholder. Run-time rooms are deleted through
 * RunRooms_SetLength, because g_runState.currentRoom may point at one of them.
 */
#include "world/room_table.h"

#include <cstdio>
#include <cstring>

#include "vm/code_record.h"
#include "core/memory_manager.h"
#include "core/console.h"
#include "io/gui_size.h"
#include "io/game_data.h"
#include "world/room.h"
#include "world/room_chunk.h"
#include "world/run_state.h"

namespace {

RoomArray g_rooms;
RoomArray g_runRooms;
char** g_roomNames = nullptr;
int32_t g_roomNameCount = 0;
int32_t* g_roomOrder = nullptr;
int32_t g_roomOrderCount = 0;

// Strings past the new length are freed before the table shrinks, and added entries start null,
// which is what the readers test for.
void RoomNames_SetLength(int32_t length) {
  for (int32_t i = length; i < g_roomNameCount; ++i) MemoryManager_Free(g_roomNames[i]);
  if (length <= 0) {
    MemoryManager_Free(g_roomNames);
    g_roomNames = nullptr;
    g_roomNameCount = 0;
    return;
  }
  MemoryManager_Resize(g_roomNames, sizeof(char*) * length, __FILE__, __LINE__);
  for (int32_t i = g_roomNameCount; i < length; ++i) g_roomNames[i] = nullptr;
  g_roomNameCount = length;
}

// A new room at the end of the table, with its name.
int32_t AppendRoom(CRoom* room) {
  // The old length is the new index, so a table of 5 rooms gets "__newroom5" at index 5.
  const int32_t index = g_rooms.length;
  char name[128];
  std::snprintf(name, sizeof name, "__newroom%d", index);
  RoomNames_SetLength(index + 1);
  g_roomNames[index] = QZ_STRDUP(name);
  RoomArray_SetLength(&g_rooms, index + 1);
  g_rooms.items[index] = room;
  room->SetName(name);
  return index;
}

}  // namespace

void RoomArray_SetLength(RoomArray* array, int32_t length) {
  // A negative length counts as 0. The slot is emptied before the delete, so nothing that looks at
  // the table while the room is destroyed finds it there.
  for (int32_t i = length < 0 ? 0 : length; i < array->length; ++i) {
    CRoom* room = array->items[i];
    array->items[i] = nullptr;
    delete room;
  }
  if (length <= 0) {
    MemoryManager_Free(array->items);
    array->items = nullptr;
    array->length = 0;
    return;
  }
  MemoryManager_Resize(array->items, sizeof(CRoom*) * length, __FILE__, __LINE__);
  for (int32_t i = array->length; i < length; ++i) array->items[i] = nullptr;
  array->length = length;
}

void Room_InitTables() {
  RoomArray_SetLength(&g_rooms, 0);
  RoomNames_SetLength(0);
  RoomOrder_Free();
  GuiSize_Reset();
}

bool Room_Load(const uint8_t* data, uint32_t length, const uint8_t* base) {
  auto damaged = [](const char* what) {
    DebugConsole->Output("The game data is damaged: the ROOM chunk %s\n", what);
    return false;
  };
  if (!data || !base || data < base || length < 4) return damaged("is too short");
  const uint32_t count = GameData_U32(data);
  // Dividing the bytes left, instead of multiplying the count, cannot overflow: a chunk of 12
  // bytes has room for (12 - 4) / 4 = 2 offsets, so a count of 3 is refused.
  if (count > (length - 4) / 4) return damaged("counts more rooms than it holds");
  RoomChunkReader reader(base, data, length, g_gameData.bytecodeVersion);
  // The count and the offset table come off the budget first, so the entries can draw only on the
  // rest.
  reader.Spend(4 + 4ull * count);

  RoomArray_SetLength(&g_rooms, static_cast<int32_t>(count));
  RoomNames_SetLength(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    // Setting the length keeps slots that were already there, so a repeated load has to drop the
    // old name and room before it fills the slot.
    MemoryManager_Free(g_roomNames[i]);
    g_roomNames[i] = nullptr;
    delete g_rooms.items[i];
    g_rooms.items[i] = nullptr;
    const uint32_t offset = GameData_U32(data + 4 + 4 * i);
    if (offset == 0) continue;
    auto* room = new CRoom;
    // A room that fails to load ends the whole load; the rooms read before it stay in the table
    // and its own slot stays null.
    if (!room->LoadFromChunk(reader, offset)) {
      delete room;
      DebugConsole->Output("The game data is damaged: the ROOM chunk: room %u: %s\n", i, reader.error.c_str());
      return false;
    }
    g_rooms.items[i] = room;
    g_roomNames[i] = QZ_STRDUP(room->name);
  }
  return true;
}

bool Room_LoadOrder(const uint8_t* data, uint32_t length, int) {
  // The old order goes before the checks, so a failed load leaves an empty order and not the
  // former one.
  RoomOrder_Free();
  if (!data || length < 4) {
    DebugConsole->Output("The game data is damaged: the room order runs past the end of the GEN8 chunk\n");
    return false;
  }
  const uint32_t count = GameData_U32(data);
  if (count > (length - 4) / 4) {
    DebugConsole->Output("The game data is damaged: the room order of the GEN8 chunk counts %u rooms, more than it holds\n",
                         count);
    return false;
  }
  if (count == 0) return true;
  g_roomOrder = static_cast<int32_t*>(QZ_ALLOC(sizeof(int32_t) * count));
  for (uint32_t i = 0; i < count; ++i) g_roomOrder[i] = static_cast<int32_t>(GameData_U32(data + 4 + 4 * i));
  g_roomOrderCount = static_cast<int32_t>(count);
  return true;
}

bool Room_Prepare() { return true; }

int32_t Room_Count() { return g_rooms.length; }

bool Room_Exists(int32_t index) { return Room_Get(index) != nullptr; }

CRoom* Room_Get(int32_t index) {
  if (index < 0 || index >= g_rooms.length) return nullptr;
  return g_rooms.items[index];
}

const char* Room_GetName(int32_t index) {
  if (!Room_Exists(index) || index >= g_roomNameCount || !g_roomNames[index]) return "<undefined>";
  return g_roomNames[index];
}

int Room_Find(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < g_rooms.length && i < g_roomNameCount; ++i) {
    if (g_rooms.items[i] && g_roomNames[i] && std::strcmp(g_roomNames[i], name) == 0) return i;
  }
  return -1;
}

int32_t Room_OrderCount() { return g_roomOrderCount; }

int32_t Room_First() { return g_roomOrderCount > 0 ? g_roomOrder[0] : -1; }

int32_t Room_Last() { return g_roomOrderCount > 0 ? g_roomOrder[g_roomOrderCount - 1] : -1; }

int32_t Room_Previous(int32_t room) {
  // Starts at 1, since the first entry has nothing before it. If a room is listed twice, the
  // earliest place from there counts: in the order 3, 5, 3, 7 the room before 3 is 5.
  for (int32_t i = 1; i < g_roomOrderCount; ++i) {
    if (g_roomOrder[i] == room) return g_roomOrder[i - 1];
  }
  return -1;
}

int32_t Room_Next(int32_t room) {
  // Searches backwards from the last entry that has a successor, so the latest place counts: in
  // the order 3, 5, 3, 7 the room after 3 is 7.
  for (int32_t i = g_roomOrderCount - 2; i >= 0; --i) {
    if (g_roomOrder[i] == room) return g_roomOrder[i + 1];
  }
  return -1;
}

int32_t Room_Add() {
  auto* room = new CRoom;
  room->InitEmptyEntry();
  return AppendRoom(room);
}

int32_t Room_Duplicate(int32_t source) {
  const CRoom* from = Room_Get(source);
  if (!from) return -1;
  auto* room = new CRoom;
  room->ownsEntries = 1;
  room->CopyFrom(from, false);
  return AppendRoom(room);
}

// The copy takes the source's entries, not live instances: live instances in
// a stored room would sit in the id map without being played, and would be
// made a second time when the room is entered.
bool Room_Assign(int32_t target, int32_t source) {
  const CRoom* from = Room_Get(source);
  CRoom* old = Room_Get(target);
  if (!from || !old) return false;
  auto* room = new CRoom;
  room->ownsEntries = 1;
  // The copy is complete before the old room is deleted, so a room may be assigned to itself. It
  // takes the target's name, which keeps it in step with the unchanged entry in g_roomNames.
  room->CopyFrom(from, false);
  room->SetName(old->name);
  g_rooms.items[target] = room;
  delete old;
  return true;
}

void Room_FreeAll() {
  g_runState.currentRoom = nullptr;
  // The run-time copies go first: they hold the live instances.
  RunRooms_Free();
  Rooms_Free();
  RoomOrder_Free();
  RoomNames_Free();
  Code_FreeRoomTable();
  g_runState.stepCounter = 0;
}

int32_t RunRooms_Length() { return g_runRooms.length; }

CRoom* RunRooms_Get(int32_t index) {
  if (index < 0 || index >= g_runRooms.length) return nullptr;
  return g_runRooms.items[index];
}

void RunRooms_Set(int32_t index, CRoom* room) {
  if (index < 0 || index >= g_runRooms.length) return;
  // The old pointer is simply overwritten, so the caller must already have dealt with the room it
  // named.
  g_runRooms.items[index] = room;
}

void RunRooms_SetLength(int32_t length) {
  // Only a current room that is about to be deleted is cleared; one below the new length stays
  // current.
  for (int32_t i = length < 0 ? 0 : length; i < g_runRooms.length; ++i) {
    if (g_runRooms.items[i] && g_runRooms.items[i] == g_runState.currentRoom) g_runState.currentRoom = nullptr;
  }
  RoomArray_SetLength(&g_runRooms, length);
}

void RunRooms_Free() { RunRooms_SetLength(0); }

void Rooms_Free() { RoomArray_SetLength(&g_rooms, 0); }

void RoomNames_Free() { RoomNames_SetLength(0); }

void RoomOrder_Free() {
  MemoryManager_Free(g_roomOrder);
  g_roomOrder = nullptr;
  g_roomOrderCount = 0;
}
