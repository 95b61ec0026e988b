// The room table: the stored room of each room index (read from the ROOM
// chunk), the room names and the room order from the header. Beside it the
// run-time room table: the copy of each room that has been entered (null
// until then; a persistent room's copy stays after it is left).
//
// Room indices never move: a new room takes the next index at the end. An
// index of the room order need not name a room (Room_Get gives null then).
#pragma once

#include <cstdint>

class CRoom;

// A counted array of owned rooms.
struct RoomArray {
  int32_t length = 0;
  CRoom** items = nullptr;
};
// Sets the length: rooms past it are deleted, new slots are empty; length 0
// frees the array.
void RoomArray_SetLength(RoomArray* array, int32_t length);

// Empties the rooms, names and order (start of the chunk pass), and puts the
// GUI size settings back to their defaults.
void Room_InitTables();
// Reads the ROOM chunk: a u32 room count, then that many u32 entry offsets
// (0 for an empty slot). False, with a message naming the chunk, when an
// entry or anything it refers to does not lie in the chunk.
bool Room_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
// Reads the room order list (u32 count, then the room indices) that the
// header holds at data; false with a message when it runs past the header.
bool Room_LoadOrder(const uint8_t* data, uint32_t length, int version);
// Rooms need no preparation after loading.
bool Room_Prepare();

int32_t Room_Count();
bool Room_Exists(int32_t index);
// The stored room, or null (outside the table, or an empty slot).
CRoom* Room_Get(int32_t index);
// The name, or "<undefined>" when the index names no room.
const char* Room_GetName(int32_t index);
// The first index whose room exists and whose name is exactly that; -1.
int Room_Find(const char* name);

// The room order; each gives -1 when there is no such room.
int32_t Room_OrderCount();
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Previous(int32_t room);
int32_t Room_Next(int32_t room);

// A new empty room named "__newroom<index>", in no order; returns the index.
int32_t Room_Add();
// A new room copied from another (its entries, not its instances); -1 when
// the index is not a room.
int32_t Room_Duplicate(int32_t room);
// Replaces the target by a copy of the source; false when either is not a
// room.
bool Room_Assign(int32_t target, int32_t source);
// Shutdown: the current room pointer is cleared; the run-time rooms, the
// rooms, the order, the names and the room code table are freed; the step
// counter is 0.
void Room_FreeAll();

// The run-time room table.
int32_t RunRooms_Length();
CRoom* RunRooms_Get(int32_t index);
// Puts the room into the slot (null empties it); what the slot held is not
// deleted. An index outside the table does nothing.
void RunRooms_Set(int32_t index, CRoom* room);
// As RoomArray_SetLength; deleting the current room clears the current room
// pointer.
void RunRooms_SetLength(int32_t length);

// Exit steps of the static set-up.
void RunRooms_Free();
void Rooms_Free();
void RoomNames_Free();
void RoomOrder_Free();
